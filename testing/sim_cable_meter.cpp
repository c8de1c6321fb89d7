/*
 * Plays a meter and the modem console behind it on a simulated line, one byte at a time.
 * TakeOwnByte sorts each byte by state: boot loader, console or application frame. Whole frames go
 * to TakeFrame. A granted console frame hands the line to TakeConsole, which cuts lines for
 * ConsoleLine, and "xdownload" passes it on to TakeXmodem until the transfer ends or is cancelled.
 * The release text gives the line back to the meter. The frame length carries over from one frame
 * to the next, so the order of frames matters.
 */
#include "testing/sim_cable_meter.h"

#include <algorithm>

#include "testing/sim_fixedframe.h"
#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

constexpr BYTE kAck = 0x06;
constexpr BYTE kNak = 0x15;
constexpr BYTE kSoh = 0x01;
constexpr BYTE kStx = 0x02;
constexpr BYTE kEot = 0x04;
constexpr BYTE kCan = 0x18;
// A block frame is 'r', 0x93, a two-byte index and 256 data bytes: 2 + 2 + 256 = 260. An erase
// frame is one byte longer, and TakeFrame tells the two apart by that size alone.
constexpr size_t kBlockFrame = 260;
constexpr size_t kEraseFrame = 261;
// The flash loader's erase confirmation as the program sends it by default.
constexpr BYTE kConfirmation[2] = {0x55, 0xAA};
constexpr DWORD kConsoleGapMs = 200;
constexpr DWORD kReleaseGapMs = 10;
constexpr DWORD kFlashingMs = 5000;
constexpr DWORD kRegistersAfterMs = 1500;
constexpr DWORD kSecondRequestMs = 1500;
// A receiver asks again and again until a block starts, as XMODEM receivers do: a request the
// sender's reads happened to take together with the one before is not the last it hears.
constexpr DWORD kRequestAgainMs = 3000;
constexpr int kLaterRequests = 10;

const char* kPrompt = "MAIN>";
const char* kRegisters = "Initializing Cable Modem DS/US Registers";

// CRC-16 of XMODEM (polynomial 0x1021, start 0), bit by bit.
WORD Crc(const SimBytes& bytes, size_t from, size_t count) {
    WORD crc = 0;
    for (size_t i = from; i < from + count; ++i) {
        // The byte enters at the top of the register, since << binds tighter than ^. A lone byte
        // 0x01 makes 0x0100, seven shifts make 0x8000, and the eighth pushes that bit out and
        // leaves 0x1021.
        crc = static_cast<WORD>(crc ^ bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<WORD>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

}  // namespace

CSimCableMeter::CSimCableMeter(int modelCode, SimBytes consoleFrame, SimBytes releaseText)
    : m_model(modelCode), m_consoleFrame(std::move(consoleFrame)), m_releaseText(std::move(releaseText)) {
    // Both keys are handed to the log before the meter starts, so they are known there ahead of
    // the first traffic.
    Log().Withhold({m_consoleFrame, m_releaseText});
    StartIn(Mode::Application);
    SetRecordLengths({{'P', 2053}, {'Q', 261}, {'p', 2051}}, 261, 5);
    // Model 39 leaves m_restartAfterStart empty, and TakeOwnByte then does not treat 'G' itself.
    if (modelCode != 39) SetRestartAfterStart(2000);
}

// Shutdown has to run here: once the base destructor is reached, this class's members are gone and
// virtual calls no longer arrive at TakeOwnByte.
CSimCableMeter::~CSimCableMeter() { Shutdown(); }

SimBytes CSimCableMeter::FactoryConsoleFrame() { return Text("rldebu"); }

SimBytes CSimCableMeter::FactoryReleaseText(int modelCode) {
    return Text(modelCode == 39 ? "Pybu_9v_Qentmexr_..._Yxjwuyz_Bhgmfkxdqmn_Papep_OP"
                                : "Lelm_5m_Pkihmrfr_.._Asgiqfy_Kbhqmlnnfgc_Gjapatery");
}

void CSimCableMeter::SetConsoleGrant(Grant grant) { SetLocked(m_grant, grant); }
void CSimCableMeter::SetPromptMisses(int misses) { SetLocked(m_promptMisses, misses); }
void CSimCableMeter::SetModemVersion(std::optional<std::string> version) { SetLocked(m_version, std::move(version)); }
// The word and its length are set in one call, so that an answer does not pair a new word with an
// old length.
void CSimCableMeter::SetSecondRevision(WORD word, size_t answerBytes) {
    SetLocked(std::tie(m_secondRevision, m_secondRevisionBytes), std::tuple(word, answerBytes));
}
void CSimCableMeter::AnswerSecondRevisionRaw(SimBytes bytes) {
    SetLocked(m_secondRevisionRaw, std::optional<SimBytes>(std::move(bytes)));
}
void CSimCableMeter::SetFirmwareRevision(WORD revision) { SetLocked(m_firmwareRevision, revision); }
void CSimCableMeter::SetTunnelAnswer(SimBytes data) { SetLocked(m_tunnelAnswer, std::move(data)); }
// Counts from the block answers already given, with 0 as the next one. After three answers, nth 1
// is stored under 4 and hits the fifth block. `at` indexes the 256 echoed data bytes, so it must
// stay below 256.
void CSimCableMeter::SpoilBlockEcho(size_t nth, size_t at) {
    auto lock = Lock();
    m_spoil[m_blockAnswers + nth] = at;
}
void CSimCableMeter::CancelTransferAt(size_t block) { SetLocked(m_cancelAt, std::optional<size_t>(block)); }
void CSimCableMeter::SetRestartAfterStart(DWORD delayMs) { SetLocked(m_restartAfterStart, std::optional<DWORD>(delayMs)); }
void CSimCableMeter::SetBootRestartDelay(DWORD delayMs) { SetLocked(m_bootRestartMs, delayMs); }

std::vector<CSimModemTransfer> CSimCableMeter::Transfers() const { return Locked(m_transfers); }
bool CSimCableMeter::ConsoleOpen() const { return Locked(m_console); }
int CSimCableMeter::Releases() const { return Locked(m_releases); }
std::vector<std::string> CSimCableMeter::ConsoleCommands() const { return Locked(m_commands); }
std::vector<BYTE> CSimCableMeter::ErasedAreas() const { return Locked(m_erased); }
std::vector<BYTE> CSimCableMeter::Keys() const { return Locked(m_keys); }

std::map<WORD, SimBytes> CSimCableMeter::AreaBlocks(BYTE area) const {
    auto lock = Lock();
    const auto found = m_areas.find(area);
    return found == m_areas.end() ? std::map<WORD, SimBytes>{} : found->second;
}

// Repeated indexes are all listed, and an erase does not empty this list, although it empties the
// blocks that AreaBlocks returns.
std::vector<WORD> CSimCableMeter::AreaOrder(BYTE area) const {
    auto lock = Lock();
    const auto found = m_areaOrder.find(area);
    return found == m_areaOrder.end() ? std::vector<WORD>{} : found->second;
}

// Puts the slice that came last in front of the others: acknowledged 'P' packets with data A, B, C
// give C A B. A single packet is the image by itself, and none gives nullopt. Each slice is what
// follows the 'P' byte.
std::optional<SimBytes> CSimCableMeter::PacketImage() const {
    std::vector<SimBytes> slices;
    for (const CSimBootRecord& record : Records())
        if (record.acked && record.bytes[0] == 'P') slices.push_back(Tail(record.bytes, 1));
    if (slices.empty()) return std::nullopt;
    SimBytes image = slices.back();
    for (size_t i = 0; i + 1 < slices.size(); ++i) image.insert(image.end(), slices[i].begin(), slices[i].end());
    return image;
}

std::map<WORD, SimBytes> CSimCableMeter::DisplayPackets() const {
    std::map<WORD, SimBytes> packets;
    for (const CSimBootRecord& record : Records())
        if (record.acked && record.bytes[0] == 'p') packets[Word(record.bytes, 1)] = Tail(record.bytes, 3);
    return packets;
}

// Unlike the map from DisplayPackets, this keeps an index that came twice in both places, so a
// first packet sent again at the end can be seen.
std::vector<WORD> CSimCableMeter::DisplayOrder() const {
    std::vector<WORD> order;
    for (const CSimBootRecord& record : Records())
        if (record.acked && record.bytes[0] == 'p') order.push_back(Word(record.bytes, 1));
    return order;
}

// ---- bytes in -------------------------------------------------------------------------------------

bool CSimCableMeter::TakeOwnByte(BYTE b) {
    if (ModeLocked() == Mode::BootLoader) {
        // Once an 'r' has come, the next five bytes belong to its frame, so a 'c' or 'G' among
        // them is not taken as a boot command.
        if (!m_frame.empty() || b == 'r') {
            // An application frame reaches the boot loader: it takes it whole and says nothing.
            m_frame.push_back(b);
            if (m_frame.size() == 6) Answer(std::exchange(m_frame, {}), {});
            return true;
        }
        if (b == 'c') {
            Answer({b}, {{{kAck}, 0}});
            return true;
        }
        if (b == 'G' && m_restartAfterStart) {
            Answer({b}, {{{kAck}, 0}});
            // The application starts again with six-byte frames, whatever length was in force
            // before the upgrade.
            m_frameLength = 6;
            GoAway(Mode::Application, *m_restartAfterStart);
            return true;
        }
        return false;
    }
    if (m_console) {
        TakeConsole(b);
        return true;
    }
    // What is not a frame of the meter (a console text sent to a meter that kept its line) is
    // dropped unlogged.
    if (m_frame.empty() && b != 'r') return true;
    m_frame.push_back(b);
    // The second byte decides early whether this can be a frame. The console frame's own second
    // byte is let through as well, since it need not be a command. Otherwise both bytes are
    // dropped and the search for an 'r' begins anew.
    constexpr BYTE kCommands[] = {'r', 's', 't', 'e', 0x99, 0xC2, 0x92, 0xA4, 0x60, 'n', 'm', 0x93};
    if (m_frame.size() == 2 && std::find(std::begin(kCommands), std::end(kCommands), b) == std::end(kCommands) &&
        b != At(m_consoleFrame, 1)) {
        m_frame.clear();
        return true;
    }
    // 0x93 frames have their own length, whatever was announced. The confirmation bytes are not
    // known until four bytes are in; until then the block length stands, which is far enough off
    // not to cut the frame short.
    size_t length = m_frameLength;
    if (m_frame.size() >= 2 && m_frame[1] == 0x93)
        length = m_frame.size() >= 4 && m_frame[2] == kConfirmation[0] && m_frame[3] == kConfirmation[1] ? kEraseFrame
                                                                                                        : kBlockFrame;
    if (m_frame.size() < length) return true;
    TakeFrame(std::exchange(m_frame, {}));
    return true;
}

void CSimCableMeter::TakeFrame(const SimBytes& frame) {
    const BYTE command = frame[1];
    SimAnswer answer;
    // Sets the answer that is sent after the switch. A case that does not call it leaves the
    // answer empty, and the frame is met with silence.
    const auto reply = [&](const SimBytes& data) { answer = {{FfAnswer(data), 0}}; };
    // The whole frame is compared, length included, so the key padded out to a longer frame does
    // not open the console.
    if (frame == m_consoleFrame) {
        if (m_grant == Grant::Silent || m_grant == Grant::SilentOpen) {
            m_console = m_grant == Grant::SilentOpen;
            Answer(frame, {});
            return;
        }
        const BYTE granted = m_grant == Grant::Yes ? 'y' : 'n';
        Answer(frame, {{{0x08, 0x13, granted, '0', '0', '0'}, 0}});
        // The grant is answered first and the console's text queued behind it. Model 39 shows no
        // prompt yet; that takes a "findds 1".
        if (m_grant == Grant::Yes) {
            m_console = true;
            m_line.clear();
            if (m_model == 39) Say(std::string(kRegisters) + "\r\n", kRegistersAfterMs);
            else Say(std::string(kPrompt), kConsoleGapMs);
        }
        return;
    }
    switch (command) {
    case 'r': {
        const std::string text = FfIdentityOf(m_model).identifyReply;
        reply(Text(text));
        break;
    }
    case 0x99:
        // Answered here and left with return, because a break would lead to a second answer below.
        Answer(frame, {{FfAnswer({'H', 'I'}), 0}});
        m_frameLength = 6;
        GoAway(Mode::BootLoader, m_bootRestartMs);
        return;
    case 's': reply(SimBigEndian(FfIdentityOf(m_model).versionWord, 2)); break;
    case 't': reply(SimBigEndian(m_firmwareRevision, 2)); break;
    case 'e': reply(SimBigEndian(FfIdentityOf(m_model).serialNumber, 4)); break;
    case 0xC2:
        if (m_secondRevisionRaw) {
            answer = m_secondRevisionRaw->empty() ? SimAnswer{} : SimAnswer{{*m_secondRevisionRaw, 0}};
            break;
        }
        // Keeps the low bytes of the word written as four. 0x0107 is 00 00 01 07: two bytes give
        // 01 07, three give 00 01 07. The limit of 4 keeps the subtraction from wrapping below
        // zero.
        reply(Tail(SimBigEndian(m_secondRevision, 4), 4 - std::min<size_t>(m_secondRevisionBytes, 4)));
        break;
    case 0x92:
    case 0xA4:
        // This frame is already whole, so the new length counts from the next one. A 0x60 frame
        // that ends the long frames must therefore still come in the long form.
        m_frameLength = kBlockFrame;
        reply({0x01, 0x04});
        break;
    case 0x60:
        m_frameLength = frame[2];
        reply({});
        break;
    case 'n':
        m_keys.push_back(frame[2]);
        reply({});
        break;
    case 'm':
        if (frame == Text("rmodem")) reply(m_tunnelAnswer);
        else Log().AddError("not a frame of the meter", frame);
        break;
    case 0x93:
        m_frameLength = kBlockFrame;
        if (frame.size() == kEraseFrame) {
            // The area chosen here holds for the blocks that follow, as they carry only an index.
            m_area = frame[4];
            m_areas[m_area].clear();
            m_erased.push_back(m_area);
            reply({0x08});
        } else {
            const WORD index = Word(frame, 2);
            SimBytes data = Tail(frame, 4);
            // Stored before the echo is spoilt, so the area keeps the right data and only the
            // answer differs. A block sent again replaces the earlier one.
            m_areas[m_area][index] = data;
            m_areaOrder[m_area].push_back(index);
            const size_t n = m_blockAnswers++;
            if (auto spoil = m_spoil.find(n); spoil != m_spoil.end()) data[spoil->second] ^= 0xFF;
            data.push_back(kAck);
            reply(data);
        }
        break;
    default: Log().AddError("not a frame of the meter", frame); break;
    }
    Answer(frame, std::move(answer));
}

void CSimCableMeter::Say(const std::string& text, DWORD gapMs) { QueueReply({{Text(text), gapMs}}); }

void CSimCableMeter::TakeConsole(BYTE b) {
    // During a transfer the bytes are image data, so neither line ends nor the release text are
    // looked for.
    if (m_xmodem) {
        TakeXmodem(b);
        return;
    }
    // A sliding window as long as the release text, kept apart from m_line, so the text is found
    // even in the middle of a line.
    m_tail.push_back(b);
    if (m_tail.size() > m_releaseText.size()) m_tail.erase(m_tail.begin());
    if (m_tail == m_releaseText) {
        m_tail.clear();
        m_line.clear();
        m_console = false;
        ++m_releases;
        // A placeholder goes to Answer as the frame, which keeps the key itself out of it.
        Answer({'<', 'r', 'e', 'l', 'e', 'a', 's', 'e', '>'}, {{{'y'}, kReleaseGapMs}});
        return;
    }
    if (b != '\r') {
        m_line.push_back(static_cast<char>(b));
        return;
    }
    ConsoleLine(std::exchange(m_line, {}));
}

void CSimCableMeter::ConsoleLine(const std::string& line) {
    m_commands.push_back(line);
    const SimBytes frame = Text(line);
    const std::string echo = line + "\r\n";
    if (line == "findds 1" && m_model == 39) {
        // Each miss is used up by one "findds 1" and leaves out the prompt; the next one after the
        // last miss finds it.
        if (m_promptMisses > 0) {
            --m_promptMisses;
            Answer(frame, {{Text(echo + "no downstream\r\n"), kConsoleGapMs}});
        } else {
            Answer(frame, {{Text(echo + "downstream found\r\n" + kPrompt), kConsoleGapMs}});
        }
    } else if (line == "ver") {
        std::string text = echo;
        if (m_version) {
            // With version 2.1.7, model 39 prints "Software - 2.1.7" and the others "VERSION =
            // 2.1.7#1".
            text += m_model == 39 ? "Software - " + *m_version + "\r\n" : "VERSION = " + *m_version + "#1\r\n";
            text += kPrompt;
            Answer(frame, {{Text(text), kConsoleGapMs}});
        } else {
            // The line breaks off: the marker and no end.
            Answer(frame, {{Text(text + (m_model == 39 ? "Software - " : "VERSION = ")), kConsoleGapMs}});
        }
    } else if (line == "xdownload") {
        m_xmodem = true;
        m_block.clear();
        m_transfers.push_back({});
        // Twelve requests in all: one after the echo, one 1.5 s later, then ten at 3 s. The first
        // block's start byte takes back those not yet sent.
        SimAnswer requests{{Text(echo), kConsoleGapMs}, {{'C'}, kConsoleGapMs}, {{'C'}, kSecondRequestMs}};
        for (int i = 0; i < kLaterRequests; ++i) requests.push_back({{'C'}, kRequestAgainMs});
        Answer(frame, std::move(requests));
    } else {
        Answer(frame, {{Text(echo + "unknown command\r\n" + kPrompt), kConsoleGapMs}});
    }
}

void CSimCableMeter::TakeXmodem(BYTE b) {
    CSimModemTransfer& transfer = m_transfers.back();
    if (m_block.empty()) {
        // EOT counts only between blocks; the same value inside a block is data.
        if (b == kEot) {
            transfer.ended = true;
            m_xmodem = false;
            // The prompt once the image is in the modem's flash.
            Answer({kEot}, {{{kAck}, 0}, {Text("\r\n" + std::string(kPrompt)), kFlashingMs}});
            return;
        }
        if (b != kSoh && b != kStx) {
            Log().AddError("not the start of a block", {b});
            return;
        }
        // Without this, leftover 'C's would arrive among the acknowledgements. It must come before
        // the first block is accepted, while blockSizes is still empty.
        if (transfer.blockSizes.empty()) DropUnsentChunks();  // no more requests
    }
    m_block.push_back(b);
    const size_t size = m_block[0] == kStx ? 1024 : 128;
    // Start byte, number and its complement, data, two CRC bytes: 133 bytes after SOH, 1029 after
    // STX.
    if (m_block.size() < 3 + size + 2) return;
    const SimBytes block = std::exchange(m_block, {});
    // Block numbers start at 1 and wrap in a byte: after 255 accepted blocks the next is 0, then 1
    // again.
    const BYTE number = static_cast<BYTE>(transfer.blockSizes.size() + 1);
    const WORD crc = static_cast<WORD>(block[3 + size] << 8 | block[4 + size]);
    SimBytes head(block.begin(), block.begin() + 3);
    // Uses the unwrapped count, so blocks past 255 can be chosen too. It comes before the checks,
    // so even a damaged block is cancelled.
    if (m_cancelAt && *m_cancelAt == transfer.blockSizes.size() + 1) {
        m_xmodem = false;
        Answer(head, {{{kCan, kCan}, 0}});
        return;
    }
    // Looked at before the number check, which would refuse the repeat with a NAK. At the start
    // there is no block before, and a block 0 must not pass for one.
    const BYTE previous = static_cast<BYTE>(number - 1);
    if (!transfer.blockSizes.empty() && block[1] == previous && block[2] == static_cast<BYTE>(~previous) &&
        Crc(block, 3, size) == crc) {
        // The sender did not hear the ACK of the block before: it is taken once, acknowledged again.
        Answer(head, {{{kAck}, 0}});
        return;
    }
    if (block[1] != number || block[2] != static_cast<BYTE>(~number) || Crc(block, 3, size) != crc) {
        Answer(head, {{{kNak}, 0}});
        return;
    }
    // Data and size are added together, as the count of sizes gives the next expected number. Any
    // padding in the last block stays in the data.
    transfer.received.insert(transfer.received.end(), block.begin() + 3, block.begin() + 3 + static_cast<std::ptrdiff_t>(size));
    transfer.blockSizes.push_back(size);
    Answer(head, {{{kAck}, 0}});
}
