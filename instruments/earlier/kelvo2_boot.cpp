// The KELVO2 and KELVO3 steps of the boot-mode upgrade. They take the root's classic road: the
// installed flash kernel is loaded, and it takes single-byte commands, 'P' to write the
// Program.map pages, 'V' to compare them, 'X' to end either. These models have no external
// flash, so its steps have nothing to do.
#include <memory>

#include "instruments/earlier/kelvo2_instrument.h"
#include "platform/base/messagebox.h"

namespace {

constexpr UINT IDS_EXIT_BOOT_MODE_AND_RESET = 21734;
constexpr BYTE kKernelAck = 0x06;
constexpr BYTE kWriteMode = 'P';
constexpr BYTE kVerifyMode = 'V';
constexpr BYTE kEndMode = 'X';
constexpr int kModeTries = 5;

// The byte sent up to `tries` times until the kernel acknowledges it; none when skip is set.
int SendKernelByte(CInstrument& instrument, BYTE byte, int tries, int skip) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        auto bytes = std::make_unique<CByteArray>();
        bytes->Add(byte);
        if (instrument.SendAndWaitAck(bytes.release(), &kKernelAck, skip)) return 1;
    }
    return 0;
}

}  // namespace

int CInstrument_KELVO2::BootBeginWrite(int) { return SendKernelByte(*this, kWriteMode, kModeTries, 0); }

int CInstrument_KELVO2::BootEndWrite(int failed) { return SendKernelByte(*this, kEndMode, 1, failed); }

int CInstrument_KELVO2::BootBeginVerify(int) { return SendKernelByte(*this, kVerifyMode, kModeTries, 0); }

int CInstrument_KELVO2::BootEndVerify(int failed) { return SendKernelByte(*this, kEndMode, 1, failed); }

int CInstrument_KELVO2::PromptExitBootMode() {
    return AfxMessageBox(IDS_EXIT_BOOT_MODE_AND_RESET, MB_OK | MB_ICONINFORMATION);
}

int CInstrument_KELVO2::RestartAfterMicroFlash() { return 1; }
int CInstrument_KELVO2::CheckExternalFlash(CByteArray&) { return 1; }
int CInstrument_KELVO2::VerifyExternalFlash(CByteArray&, int) { return 1; }
int CInstrument_KELVO2::EraseExternalFlash() { return 1; }
