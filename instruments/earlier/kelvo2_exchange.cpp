// The two exchanges of the KELVO2 family: Transact, the framed answer of every command, and
// TransactNoLength, the byte-paced one.
#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/kelvo2_instrument.h"
#include "instruments/earlier/paced_exchange.h"

namespace {

constexpr UINT IDS_GET_SCREEN = 21817;          // "Get Screen in progress: Wait..."
constexpr UINT IDS_SCANNING_FILES = 131;        // "Wait while scanning the files table"

constexpr CbKindRule kKelvo2Kinds[] = {
    {.kind = 1, .titleId = IDS_GET_SCREEN},  // the screen capture
    // The directory listing: the instrument scans its table first. A 15-step bar that moves on
    // once a second, from the write on.
    {.kind = '{',
     .titleId = IDS_SCANNING_FILES,
     .addedMs = 10000,
     .waitBeforeReadMs = 2000,
     .range = 15,
     .stepPerSecond = true},
};

// How KELVO2 instruments frame their answers, and how the family waits for them.
constexpr CControlByteRow kKelvo2Framing = CbFamilyRow("KELVO2", kKelvo2Kinds);

}  // namespace

CByteArray* CInstrument_KELVO2::Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                                         BYTE kind) {
    return CbTransact(*this, kKelvo2Framing, frame, answerMode, showProgress, reportSilence, kind, &m_bLastHeard);
}

int CInstrument_KELVO2::TransactNoLength(CByteArray* frame, int showProgress, int reportErrors) {
    return TransactBytePaced(*this, frame, showProgress, reportErrors);
}
