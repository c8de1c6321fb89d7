// The two exchanges of the GZE2_3 family: Transact, the framed answer of every command, and
// TransactNoLength, the byte-paced one (one body with the KELVO2 family's).
#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/gze_instrument.h"
#include "instruments/earlier/paced_exchange.h"

namespace {

constexpr UINT IDS_GET_SCREEN = 21817;  // "Get Screen in progress: Wait..."

constexpr CbKindRule kGzeKinds[] = {
    {.kind = 1, .titleId = IDS_GET_SCREEN},  // the screen capture
};

// An optional 08, four acknowledgements (a first 06 counts as one), the marker; a broken
// handshake or a byte other than 11 after exact data leaves the answer to its time-out; one
// time-out of 8000 ms plus half an exact count, never given again; a failure tells silence
// from an incomplete answer.
constexpr CControlByteRow kGzeFraming = {
    .family = "GZE2_3",
    .acks = CbAcks::Fixed,
    .fixedAcks = 4,
    .brokenAck = CbBrokenAck::Dead,
    .trailer = CbTrailer::EndElseDead,
    .longUntilEnd = false,
    .counted = false,
    .wordStream = false,
    .rearmPerDataByte = false,
    .silence = CbSilence::NothingOrIncomplete,
    .titleId = kCbWaitingConnectionId,
    .baseTimeoutMs = 8000,
    .longTimeoutMs = 8000,
    .kinds = kGzeKinds,
};

}  // namespace

CByteArray* CInstrument_GZE2_3::Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportErrors,
                                         BYTE kind) {
    return CbTransact(*this, kGzeFraming, frame, answerMode, showProgress, reportErrors, kind);
}

int CInstrument_GZE2_3::TransactNoLength(CByteArray* frame, int showProgress, int reportErrors) {
    return TransactBytePaced(*this, frame, showProgress, reportErrors);
}
