/*
 * Sends the one-byte pass commands through the instrument's SendAndWaitAck, repeating the opening
 * ones until acknowledged, and reduces the outcome to 1 or 0.
 */
#include "instruments/earlier/kernel_passes.h"

#include <memory>

#include "link/instrument.h"

namespace {

constexpr BYTE kKernelAck = 0x06;
constexpr BYTE kWritePass = 'P';
constexpr BYTE kEndPass = 'X';
constexpr int kWriteTries = 5;

BOOL SendPassByte(CInstrument& instrument, BYTE command, int skip) {
    auto bytes = std::make_unique<CByteArray>();
    bytes->Add(command);
    // release() gives up ownership here, so each try needs a newly made array.
    return instrument.SendAndWaitAck(bytes.release(), &kKernelAck, skip);
}

BOOL SendUntilAcknowledged(CInstrument& instrument, BYTE command, int tries) {
    BOOL acknowledged = FALSE;
    for (int i = 0; i < tries && !acknowledged; ++i) acknowledged = SendPassByte(instrument, command, 0);
    return acknowledged;
}

}  // namespace

int KernelBeginWrite(CInstrument& instrument) { return SendUntilAcknowledged(instrument, kWritePass, kWriteTries) ? 1 : 0; }

int KernelBeginVerify(CInstrument& instrument, const KernelVerifyOpening& opening) {
    const BOOL acknowledged = SendUntilAcknowledged(instrument, opening.command, opening.tries);
    // With answerDecides false the result is 1 even when each try failed; the tries are still made
    // first.
    return acknowledged || !opening.answerDecides ? 1 : 0;
}

int KernelEndPass(CInstrument& instrument, int skip) { return SendPassByte(instrument, kEndPass, skip) ? 1 : 0; }
