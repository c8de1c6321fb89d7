// The one exchange of the GXE2: the frame goes out one byte at a time, each written only once a
// chunk came back for the one before (or the answer is already complete), all under one 10 s
// time-out. Every byte taken while the frame goes out runs through the whole answer state
// machine; after the frame, only the data and the byte after them are looked at.
#include <memory>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/gxe2_instrument.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"

namespace {

// Four acknowledgements; a stray byte among them, or a trailer other than 11, goes back to
// waiting for the start with the count kept (and data after a wrong trailer are spent); the
// failure tells silence from an incomplete answer.
constexpr CControlByteRow kGxe2Framing = {
    .family = "GXE2",
    .acks = CbAcks::Fixed,
    .fixedAcks = 4,
    .brokenAck = CbBrokenAck::Waiting,
    .trailer = CbTrailer::EndElseSpent,
    .longUntilEnd = false,
    .counted = false,
    .wordStream = false,
    .rearmPerDataByte = false,
    .silence = CbSilence::NothingOrIncomplete,
};

// Feeds a chunk; in the data phase only bytes that the data states take count.
void Feed(CControlByteReceiver& receiver, const CByteArray& chunk, bool dataPhase) {
    for (BYTE byte : chunk.vec()) {
        if (receiver.Done()) return;
        if (dataPhase && !receiver.InData()) continue;
        receiver.Feed(byte);
    }
}

}  // namespace

CByteArray* CInstrument_GXE2::Transact(CByteArray* frame, WORD expected, int, int reportErrors, BYTE) {
    std::unique_ptr<CByteArray> owned(frame);
    if (!owned || !m_pPort) return nullptr;
    // No command asks for an answer of no data bytes.
    if (expected == 0) return nullptr;
    CSerialPortEx& port = *m_pPort;
    CControlByteReceiver receiver(kGxe2Framing, expected, kGxe2Framing.fixedAcks + 2);
    m_bTimedOut = 0;
    m_bComplete = 0;
    const uint64_t deadline = GetClock().NowMs() + kExchangeTimeoutMs;

    // A stage ends with the first chunk it takes, the time-out, or the answer complete.
    bool arrived = false;
    const auto stage = [&](bool dataPhase) {
        arrived = false;
        while (!receiver.Done()) {
            std::unique_ptr<CByteArray> chunk = NextChunkBefore(port, deadline);
            if (!chunk) {
                m_bTimedOut = 1;
                return;
            }
            arrived = true;
            Feed(receiver, *chunk, dataPhase);
            if (!dataPhase) return;
        }
    };

    for (BYTE byte : owned->vec()) {
        auto single = std::make_unique<CByteArray>();
        single->Add(byte);
        port.Write(std::move(single));
        stage(false);
        if (m_bTimedOut) break;
    }
    owned.reset();
    if (!receiver.Done() && !m_bTimedOut) stage(true);

    if (!receiver.Done()) {
        m_bTimedOut = 1;
        if (reportErrors) ReportIncomplete(kGxe2Framing, {.answer = nullptr, .arrived = arrived});
        return nullptr;
    }
    m_bComplete = 1;
    return receiver.TakeAnswer().release();
}
