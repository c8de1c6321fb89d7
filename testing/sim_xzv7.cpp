/*
 * Plays the meter's end of an escaped packet link. OnBytes strips the framing one byte at a time
 * and passes each payload with a matching checksum on without that checksum; AnswerFrame turns a
 * payload into an answer, with Reply choosing the contents and Shaped putting them into a packet,
 * spoiled when a fault is armed. The list, the announced count and the read index carry over from
 * packet to packet: a reading asks for the count, then the first entry, then one more entry with
 * each 04.
 */
#include "testing/sim_xzv7.h"

#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

constexpr BYTE kStart = 0x02;
constexpr BYTE kEnd = 0x03;
constexpr BYTE kEscape = 0xC0;
constexpr BYTE kContinue = 0x04;
constexpr BYTE kFailureNote = 0x05;
constexpr BYTE kAck = 0x06;
constexpr size_t kNumberByte = 10;
constexpr size_t kMask1Chars = 12;
constexpr size_t kMask2Chars = 16;
constexpr BYTE kGarbage[] = {0x55, 0xAA};

// OnBytes and Put both rely on this set, so a byte added here changes the packets in both
// directions.
bool Special(BYTE b) { return b == kStart || b == kEnd || b == kEscape; }

void Put(SimBytes& packet, BYTE b) {
    if (Special(b)) packet.push_back(kEscape);
    packet.push_back(b);
}

// XOR over a payload together with its checksum gives 0, which is the test OnBytes makes: 61 00
// has the checksum 61, and 61 ^ 00 ^ 61 is 0.
BYTE Checksum(const SimBytes& payload) {
    BYTE x = 0;
    for (BYTE b : payload) x ^= b;
    return x;
}

// Stops at the end of the frame, so a text write that is too short yields a shorter string.
std::string Text(const SimBytes& frame, size_t from, size_t count) {
    std::string text;
    for (size_t i = from; i < from + count && i < frame.size(); ++i) text.push_back(static_cast<char>(frame[i]));
    return text;
}

}  // namespace

SimBytes SimXzv7Entry(WORD frequency, WORD lnb, WORD symbolRate, BYTE polarization, BYTE fec, WORD position,
                      BYTE standard) {
    SimBytes e = SimBigEndian(frequency, 2);
    for (const SimBytes& part : {SimBigEndian(lnb, 2), SimBigEndian(symbolRate, 2)})
        e.insert(e.end(), part.begin(), part.end());
    e.push_back(polarization);
    e.push_back(fec);
    const SimBytes p = SimBigEndian(position, 2);
    e.insert(e.end(), p.begin(), p.end());
    // The number byte falls at offset 10, after three words, two single bytes and the position; it
    // must match kNumberByte.
    e.push_back(0);
    e.push_back(standard);
    return e;
}

SimBytes SimXzv7Packet(const SimBytes& payload) {
    SimBytes packet = {kStart};
    for (BYTE b : payload) Put(packet, b);
    // The checksum can itself be a framing byte and needs the same escape: the payload 04 06 gives
    // 02, sent as C0 02.
    Put(packet, Checksum(payload));
    packet.push_back(kEnd);
    return packet;
}

CSimXzv7::CSimXzv7(CSimXzv7Identity identity) : m_identity(std::move(identity)) {}

// Shutdown has to run here, because the members and overrides of this class are gone once the base
// destructor starts.
CSimXzv7::~CSimXzv7() { Shutdown(); }

// ---- the packets the program sends --------------------------------------------------------------

void CSimXzv7::OnBytes(const SimBytes& bytes, SimBoundary) {
    for (BYTE b : bytes) {
        switch (m_in) {
        case In::Idle:
            if (b == kStart) {
                m_partial.clear();
                m_in = In::Payload;
            } else {
                Log().AddError("a byte outside a packet", {b});
            }
            break;
        case In::Payload:
            if (b == kEscape) {
                m_in = In::Escaped;
            } else if (b == kStart) {
                // The new start byte wins: what was gathered is dropped and the state stays
                // Payload, so the packet that begins here is still read whole.
                Log().AddError("a 02 inside a packet", m_partial);
                m_partial.clear();
            } else if (b == kEnd) {
                m_in = In::Idle;
                // The empty case is tested apart because the XOR of no bytes is 0 too, and
                // pop_back needs a byte to remove. A packet 02 00 03 passes with an empty payload,
                // which is why AnswerFrame and Reply check for an empty frame.
                if (m_partial.empty() || Checksum(m_partial) != 0) {
                    Log().AddError("a packet with a wrong checksum", m_partial);
                    break;
                }
                m_partial.pop_back();
                Dispatch(m_partial);
            } else {
                m_partial.push_back(b);
            }
            break;
        case In::Escaped:
            // The byte is kept even after a bad escape, so the checksum still decides whether the
            // packet counts.
            if (!Special(b)) Log().AddError("a bad escape", {kEscape, b});
            m_partial.push_back(b);
            m_in = In::Payload;
            break;
        }
    }
}

// m_partial may keep its old bytes here, since the next start byte clears it.
void CSimXzv7::OnVerify() {
    if (m_in == In::Idle) return;
    Log().AddError("a packet left incomplete", m_partial);
    m_in = In::Idle;
}

// ---- the answers ----------------------------------------------------------------------------------

SimAnswer CSimXzv7::AnswerFrame(const SimBytes& frame) {
    const BYTE command = frame.empty() ? 0 : frame[0];
    auto silent = m_silentNth.find(command);
    // Counts down on each frame of the command: armed with 2, the first frame brings it to 1 and
    // is answered, the second brings it to 0 and is not. Erasing the entry lets later frames
    // through again.
    if (silent != m_silentNth.end() && --silent->second == 0) {
        m_silentNth.erase(silent);
        // Not acted on either: the instrument did not take it.
        return {};
    }
    // Reply has already changed the state by the time a fault is applied, and a command without an
    // answer leaves the armed faults for the next one that has one.
    std::optional<SimBytes> payload = Reply(frame);
    if (!payload) return {};
    return Shaped(*payload);
}

SimAnswer CSimXzv7::Shaped(const SimBytes& payload) {
    SimBytes good = SimXzv7Packet(payload);
    if (!Take(m_faults)) return {{good, 0}};
    SimBytes bad;
    switch (m_fault) {
    case Fault::WrongChecksum:
    {
        // Flipping the lowest bit makes the checksum wrong. If that lands on a framing byte, a
        // second bit is flipped so that the wrong value needs no escape: a right 03 becomes 02 and
        // then 12.
        BYTE wrong = Checksum(payload) ^ 0x01;
        if (Special(wrong)) wrong ^= 0x10;
        bad = {kStart};
        for (BYTE b : payload) Put(bad, b);
        Put(bad, wrong);
        bad.push_back(kEnd);
        break;
    }
    case Fault::BadEscape:
        bad = {kStart, kEscape, 0x41, kEnd};
        break;
    case Fault::SecondStart:
        // No end byte is sent, so the start byte of the good packet that follows falls inside this
        // one.
        bad = {kStart, payload.empty() ? BYTE{0x41} : payload[0]};
        break;
    case Fault::BytesAround: {
        SimBytes around(std::begin(kGarbage), std::end(kGarbage));
        around.insert(around.end(), good.begin(), good.end());
        around.insert(around.end(), std::begin(kGarbage), std::end(kGarbage));
        // Returns directly because the good packet is already inside; falling through would send
        // it twice.
        return {{around, 0}};
    }
    }
    return {{bad, 0}, {good, 0}};
}

SimBytes CSimXzv7::Ack() const { return m_ackWithContinue ? SimBytes{kContinue, kAck} : SimBytes{kAck}; }

std::optional<SimBytes> CSimXzv7::Reply(const SimBytes& frame) {
    const BYTE command = frame.empty() ? 0 : frame[0];
    auto entryAnswer = [this](size_t index) {
        SimBytes answer = {'c'};
        // An index past the list gives twelve zero bytes, as for 'b' on an empty list or when the
        // announced count exceeds the entries held.
        const SimBytes entry = index < m_list.size() ? m_list[index] : SimBytes(kXzv7EntrySize, 0);
        answer.insert(answer.end(), entry.begin(), entry.end());
        return answer;
    };
    switch (command) {
    case 'p':
    case 'q': {
        const std::string& text = command == 'p' ? m_identity.mask1 : m_identity.mask2;
        SimBytes answer = {'t'};
        answer.insert(answer.end(), text.begin(), text.end());
        return answer;
    }
    case 'u':
        return m_identity.versionAnswer;
    case 0x60:
        m_readIndex = 0;
        return SimBytes{'a', m_announced ? *m_announced : static_cast<BYTE>(m_list.size())};
    case 'b':
        m_readIndex = 1;
        return entryAnswer(0);
    case kContinue: {
        // The announced count, when set, also decides how many 04 are answered. With two entries
        // and no announced count, 'b' gives the first and sets the index to 1, the next 04 gives
        // the second, and the 04 after that finds 2 >= 2 and counts as the closing one.
        const size_t count = m_announced ? *m_announced : m_list.size();
        if (m_readIndex >= count) {
            ++m_closings;
            return std::nullopt;
        }
        return entryAnswer(m_readIndex++);
    }
    case 'd':
        // A 'd' without a count byte leaves -1, the same value as before any 'd'.
        m_writtenCount = frame.size() > 1 ? frame[1] : -1;
        m_list.clear();
        return Ack();
    case 'e': {
        if (frame.size() != 1 + kXzv7EntrySize) {
            Log().AddError("an entry write of " + std::to_string(frame.size()) + " bytes", frame);
            return std::nullopt;
        }
        const SimBytes entry(frame.begin() + 1, frame.end());
        const size_t number = entry[kNumberByte];
        if (number == 0) {
            Log().AddError("an entry numbered 0", frame);
            return std::nullopt;
        }
        // Entries may come in any order, since their own number places them: number 3 on an empty
        // list makes three entries, the first two all zeros. A repeated number overwrites.
        if (m_list.size() < number) m_list.resize(number, SimBytes(kXzv7EntrySize, 0));
        m_list[number - 1] = entry;
        return Ack();
    }
    case 'r':
    case 's': {
        const size_t chars = command == 'r' ? kMask1Chars : kMask2Chars;
        // A wrong length is only logged; the text is still stored, cut to the expected length if
        // too long, and acknowledged.
        if (frame.size() != 1 + chars)
            Log().AddError("a text write of " + std::to_string(frame.size()) + " bytes", frame);
        (command == 'r' ? m_writtenMask1 : m_writtenMask2) = Text(frame, 1, chars);
        return Ack();
    }
    case 'A':
        return std::nullopt;
    case kFailureNote:
        ++m_failureNotes;
        return std::nullopt;
    default:
        Log().AddError("no command " + SimHex({command}), frame);
        return std::nullopt;
    }
}

// ---- the test's side --------------------------------------------------------------------------

void CSimXzv7::SetIdentity(CSimXzv7Identity identity) { SetLocked(m_identity, std::move(identity)); }

void CSimXzv7::SetList(std::vector<SimBytes> entries) { SetLocked(m_list, std::move(entries)); }

std::vector<SimBytes> CSimXzv7::List() const { return Locked(m_list); }

void CSimXzv7::AnnounceCount(BYTE count) { SetLocked(m_announced, count); }

void CSimXzv7::AckWithContinue(bool on) { SetLocked(m_ackWithContinue, on); }

int CSimXzv7::WrittenCount() const { return Locked(m_writtenCount); }

std::string CSimXzv7::WrittenMask1() const { return Locked(m_writtenMask1); }

std::string CSimXzv7::WrittenMask2() const { return Locked(m_writtenMask2); }

int CSimXzv7::Closings() const { return Locked(m_closings); }

int CSimXzv7::FailureNotes() const { return Locked(m_failureNotes); }

void CSimXzv7::FaultNext(Fault fault, int answers) {
    // Fault and count are handed over in one call because Shaped reads them as a pair.
    SetLocked(std::tie(m_fault, m_faults), std::tuple(fault, answers));
}

void CSimXzv7::SilenceNthOf(BYTE command, int nth) {
    auto lock = Lock();
    m_silentNth[command] = nth;
}
