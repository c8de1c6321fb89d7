// The XZV7 packet link: 02, the payload with every 02, 03 and C0 preceded by C0, the XOR of the
// payload escaped the same way, 03. One answer packet is taken within 1000 ms; a broken packet
// (wrong checksum, bad escape) is not retried: the exchange waits out its second.
#include <memory>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/xzv7/xzv7_instrument.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/base/messagebox.h"

namespace {

constexpr UINT IDS_COMMUNICATION_ERROR = 21716;  // "Comunication Error"
constexpr UINT IDS_NOT_RESPONDING = 21717;       // "Instrument not responding"

constexpr BYTE kStart = 0x02;
constexpr BYTE kEnd = 0x03;
constexpr BYTE kEscape = 0xC0;
constexpr BYTE kContinue = 0x04;
constexpr BYTE kFailed = 0x05;
constexpr BYTE kUnanswered = 'A';  // payloads the instrument never answers

// Shared by sender and receiver, so that both agree on the escaped bytes; the receiver treats C0
// before any other byte as a broken packet.
bool NeedsEscape(BYTE b) { return b == kStart || b == kEnd || b == kEscape; }

// The checksum has to pass through here too: a payload of 03 has the checksum 03, which would end
// the packet early if sent bare.
void AppendEscaped(std::vector<BYTE>& packet, BYTE b) {
    if (NeedsEscape(b)) packet.push_back(kEscape);
    packet.push_back(b);
}

// The receiving side of one packet. Index and checksum restart at each 02.
class CPacketReceiver {
public:
    // Keeps a reference into the caller's array, which must outlive the receiver. The writing flag
    // is copied, so a later change of the member does not affect a packet under way.
    CPacketReceiver(bool writing, CByteArray& result) : m_bWriting(writing), m_result(result.vec()) {}

    // Takes the stream one byte at a time, so chunk borders may fall anywhere, even between C0 and
    // the byte it escapes. Done and Broken are final: further bytes change nothing.
    void Feed(BYTE b) {
        switch (m_state) {
        case State::Idle:
            // Outside a packet everything but 02 is skipped, a stray 03 or C0 included.
            if (b == kStart) {
                m_result.clear();
                m_checksum = 0;
                m_state = State::Payload;
            }
            return;
        case State::Payload:
            if (b == kStart) {
                // An interrupted packet: what was collected goes, and this 02 starts nothing.
                m_result.clear();
                // The rest of the interrupting packet is therefore skipped as well, and only a
                // later 02 begins a new one. An escaped 02 never gets here, since the Escaped
                // state takes it.
                m_state = State::Idle;
            } else if (b == kEnd) {
                // The sender's checksum was stored like the other bytes, so the XOR over a good
                // packet is zero: 74 ^ 41 ^ 42 ^ 77 = 0. A bare 02 03 also passes and gives an
                // empty result, so callers must check the size before reading the first byte.
                m_state = m_checksum == 0 ? State::Done : State::Broken;
            } else if (b == kEscape) {
                m_state = State::Escaped;
            } else if (b == kContinue && m_result.empty() && !m_bWriting) {
                // A continuation packet answers nothing outside a list write.
                m_state = State::Idle;
            } else {
                // An 04 after the first byte is ordinary data and lands here.
                Store(b);
            }
            return;
        case State::Escaped:
            if (NeedsEscape(b)) {
                Store(b);
                m_state = State::Payload;
            } else {
                // A good packet that follows is no longer accepted, so the exchange fails at its
                // deadline.
                m_state = State::Broken;
            }
            return;
        case State::Done:
        case State::Broken:
            return;
        }
    }

    bool Done() const { return m_state == State::Done; }

private:
    enum class State { Idle, Payload, Escaped, Done, Broken };

    // Gets bytes with their escapes already removed, the checksum byte among them; that is why a
    // finished result ends with the checksum.
    void Store(BYTE b) {
        m_result.push_back(b);
        m_checksum ^= b;
    }

    bool m_bWriting;
    std::vector<BYTE>& m_result;
    State m_state = State::Idle;
    BYTE m_checksum = 0;
};

}  // namespace

// A null payload goes out as an empty one, 02 00 03. Without a port nothing is written, but the
// payload is still consumed.
void CInstrument_XZV7::SendPacket(std::unique_ptr<CByteArray> payload) {
    auto packet = std::make_unique<CByteArray>();
    std::vector<BYTE>& bytes = packet->vec();
    bytes.push_back(kStart);
    BYTE checksum = 0;
    if (payload) {
        for (BYTE b : payload->vec()) {
            AppendEscaped(bytes, b);
            // Computed over the bytes before escaping: 02 41 gives 43, and the inserted C0 does
            // not count.
            checksum ^= b;
        }
    }
    AppendEscaped(bytes, checksum);
    bytes.push_back(kEnd);
    payload.reset();
    if (m_pPort) m_pPort->Write(std::move(packet));
}

std::unique_ptr<CByteArray> CInstrument_XZV7::ReceivePacket(WORD, int reportErrors) {
    auto result = std::make_unique<CByteArray>();
    // Both flags are cleared first so that the previous exchange's outcome cannot linger; exactly
    // one of them is set on the way out.
    m_bExchangeExpired = 0;
    m_bAnswerComplete = 0;
    bool arrived = false;
    CPacketReceiver receiver(m_bWriting != 0, *result);
    // Fixed once for the whole packet: chunks that trickle in do not extend it.
    const uint64_t deadline = GetClock().NowMs() + kPacketTimeoutMs;
    // Without a port the loop is skipped and the call fails at once as not responding.
    while (m_pPort && !receiver.Done()) {
        std::unique_ptr<CByteArray> chunk = NextChunkBefore(*m_pPort, deadline);
        if (!chunk) break;
        arrived = true;
        // Bytes after the end of the packet are not looked at.
        for (BYTE b : chunk->vec()) {
            receiver.Feed(b);
            if (receiver.Done()) break;
        }
    }
    if (!receiver.Done()) {
        m_bExchangeExpired = 1;
        // Any received byte, even noise outside a packet, selects the communication error.
        if (reportErrors) AfxMessageBox(arrived ? IDS_COMMUNICATION_ERROR : IDS_NOT_RESPONDING, MB_OK);
        return nullptr;
    }
    m_bAnswerComplete = 1;
    return result;
}

// Takes ownership of the payload, and the caller owns the array returned.
CByteArray* CInstrument_XZV7::Transact(CByteArray* payload, WORD expected, int, int reportErrors, BYTE) {
    std::unique_ptr<CByteArray> owned(payload);
    // Must be read before the payload is moved into SendPacket.
    const bool unanswered = owned && owned->GetSize() > 0 && owned->GetAt(0) == kUnanswered;
    SendPacket(std::move(owned));
    if (unanswered) return nullptr;
    std::unique_ptr<CByteArray> answer = ReceivePacket(expected, reportErrors);
    if (!answer) {
        auto failed = std::make_unique<CByteArray>();
        failed->Add(kFailed);
        // Nothing is awaited after the 05, so a failed exchange costs one timeout and not two.
        SendPacket(std::move(failed));
    }
    return answer.release();
}

void CInstrument_XZV7::SendContinue() {
    auto payload = std::make_unique<CByteArray>();
    payload->Add(kContinue);
    SendPacket(std::move(payload));
}

// Wraps the raw pointers of Transact so that ownership stays explicit on both sides.
std::unique_ptr<CByteArray> CInstrument_XZV7::Exchange(std::unique_ptr<CByteArray> payload, int reportErrors) {
    return std::unique_ptr<CByteArray>(Transact(payload.release(), kOpenLength, 0, reportErrors, 0));
}

std::unique_ptr<CByteArray> CInstrument_XZV7::Command(std::initializer_list<BYTE> payload, int reportErrors) {
    if (!m_pPort) return nullptr;
    auto bytes = std::make_unique<CByteArray>();
    bytes->vec().assign(payload);
    // Reception has to be on before the request goes out, or an immediate answer could be missed.
    m_pPort->ResumeRx();
    std::unique_ptr<CByteArray> answer = Exchange(std::move(bytes), reportErrors);
    // Reached for a null answer too, so a failed command also leaves reception suspended.
    m_pPort->SuspendRx();
    return answer;
}
