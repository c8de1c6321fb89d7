/*
 * Plays the two boards behind the simulated instrument. ConsoleMode or an opening Tunnel query
 * picks the decoder module's mode, and Input then sends the written bytes to that mode's handler:
 * console, Kermit, flash upload or XMODEM. The handlers append what the module says to m_said, and
 * Read hands it out in the counts asked for, so one answer may be spread over several reads.
 * Nothing runs by itself: repeated requests and the delayed closing message appear only when Read
 * looks at the clock. BoardStart and BoardBlock keep separate state, where the start chooses the
 * image that later blocks fill.
 */
#include "testing/sim_fixedframe_modules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/base/byte_order.h"
#include "platform/io/clock.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_module_peer.h"

namespace {

constexpr BYTE kInstrumentByte = 0x00;
constexpr size_t kClosedFrameLength = 6;
constexpr WORD kBoardTunnel = 100;
constexpr size_t kVersionText = 8;
const std::string kPrompt = "VARNO710x-REF> ";
const std::string kDots = ". . . . . . ";

// Kermit.
constexpr BYTE kMark = 0x01;
constexpr BYTE kCr = 0x0D;
// Kermit sends small numbers as printable characters: a count of 13 becomes 45, '-'.
BYTE ToChar(size_t n) { return static_cast<BYTE>(n + 32); }
// Below 32 the unsigned subtraction would wrap to a huge count.
size_t UnChar(BYTE c) { return c >= 32 ? c - 32u : 0; }

// XMODEM.
constexpr BYTE kEot = 0x04;
constexpr BYTE kAck = 0x06;
constexpr BYTE kNak = 0x15;
constexpr uint64_t kRequestEveryMs = 3000;
constexpr uint64_t kProgrammingMs = 5000;

// The flash upload.
constexpr WORD kEraseTargets[] = {0xF1, 0xF2};
constexpr WORD kReady = 504;
constexpr WORD kAccepted = 241;
constexpr WORD kDone = 242;

// The status word goes high byte first: 504 is 0x01F8, so its two bytes are 01 F8.
SimBytes StatusReply(WORD status) { return {'O', 'K', ' ', static_cast<BYTE>(status >> 8), static_cast<BYTE>(status), '\r'}; }

}  // namespace

// CRC-16 with polynomial 0x1021, high bit first, starting from 0 and with no final step:
// "123456789" gives 0x31C3, no data gives 0.
WORD SimXmodemCrc(const BYTE* data, size_t size) {
    WORD crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc = static_cast<WORD>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<WORD>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Sums the bytes after the mark up to `end` and folds the sum's top two bits into its low six. An
// empty acknowledgement '#' ' ' 'Y' sums to 35 + 32 + 89 = 156; the top bits give 2, 158 & 0x3F is
// 30, and the check is 62, '>'.
BYTE SimKermitCheck(const SimBytes& packet, size_t end) {
    unsigned sum = 0;
    for (size_t i = 1; i < end; ++i) sum += packet[i];
    sum &= 0xFF;
    return ToChar((sum + ((sum & 0xC0) >> 6)) & 0x3F);
}

void CSimFfModules::Say(const std::string& text) { m_said.insert(m_said.end(), text.begin(), text.end()); }

SimBytes CSimFfModules::Version() {
    // The type is chosen before the count goes down, so a count of 1 still gives one 0xFF report.
    const BYTE type = decoder.notReadyAnswers > 0 ? BYTE{0xFF} : decoder.type;
    if (decoder.notReadyAnswers > 0) --decoder.notReadyAnswers;
    const size_t text = std::min(decoder.version.size(), kVersionText);
    return JoinBytes({type}, reinterpret_cast<const BYTE*>(decoder.version.data()), text, kVersionText - text);
}

// `frameLength` comes in as the length in force and leaves as the new one. The answer is the new
// size, high byte first (264 is 01 08), except on closing, where it is the length in force until
// then.
SimBytes CSimFfModules::Tunnel(BYTE action, size_t& frameLength) {
    WORD size = static_cast<WORD>(frameLength);
    if (action == kBoardTunnel) {
        size = board.tunnelSize;
        frameLength = size;
    } else if (action == 1 || action == 2) {
        size = decoder.tunnelLength ? decoder.tunnelLength : decoder.type == 3 ? 1038 : 264;
        frameLength = size;
        m_mode = Mode::Download;
        m_said.clear();
    } else {
        frameLength = kClosedFrameLength;
        // Closing ends the download modes but leaves a console session or its Kermit transfer
        // standing.
        if (m_mode != Mode::Console && m_mode != Mode::Kermit) m_mode = Mode::Idle;
    }
    return {static_cast<BYTE>(size >> 8), static_cast<BYTE>(size)};
}

// Drops a half-typed line; what the module has already said stays readable.
void CSimFfModules::ConsoleMode(bool on) {
    m_mode = on ? Mode::Console : Mode::Idle;
    m_line.clear();
}

void CSimFfModules::Input(WORD target, const SimBytes& data) {
    switch (m_mode) {
    case Mode::Console:
        for (BYTE b : data) {
            if (b != '\r') {
                m_line.push_back(static_cast<char>(b));
                continue;
            }
            const std::string line = m_line;
            // Cleared before the command runs, so that the next byte begins a new line.
            m_line.clear();
            ConsoleLine(line);
        }
        break;
    case Mode::Kermit:
        if (PeerTransfers())
            PeerInput(data);
        else
            KermitBytes(data);
        break;
    case Mode::Download:
        // The command must come whole in one call; 'd' and CR in separate writes are recorded as
        // errors.
        if (data == SimBytes{'d', '\r'}) {
            Say("\r\nMode DOWNLOAD active\r\n");
            if (decoder.type == 3)
                StartXmodem();
            else
                m_mode = Mode::Upload;
        } else {
            errors.push_back("bytes before the download command");
        }
        break;
    case Mode::Upload:
        UploadData(target, data);
        break;
    case Mode::Xmodem:
        if (!transferPeer) {
            XmodemBytes(data);
            break;
        }
        if (!m_started) {
            // The first block ends the module's requests; what the receiver repeated of its
            // request meanwhile is dropped with them.
            m_started = true;
            // Done before the block is passed on, or the leftover requests would be read as its
            // answer.
            transferPeer->TakeRest();
        }
        PeerInput(data);
        break;
    case Mode::Idle:
        errors.push_back("bytes for a module that listens to nothing");
        break;
    }
}

// Lines are matched as exact text and recorded whether known or not. Each answer begins with the
// echo of the line.
void CSimFfModules::ConsoleLine(const std::string& line) {
    transcript.push_back(line);
    const auto answer = [&](const std::string& message, const std::string& tail) {
        Say(line + "\r\n" + message + "\r\n" + tail);
    };
    if (line == "prot off all") {
        answer("Un-Protect Flash Bank # 1", kDots + "done\r\n" + kPrompt);
    } else if (line == "era 1:30-127") {
        answer("Erase Flash Sectors 30-127 in Bank # 1", kDots + "done\r\n" + kPrompt);
    } else if (line == "loadb a4000000") {
        // No prompt follows here: it comes from AnnounceLoaded once the transfer is over.
        Say(line + "\r\n## Ready for binary (kermit) download to 0xA4000000 at 115200 bps...\r\n\n");
        loaded.clear();
        m_packet.clear();
        m_mode = Mode::Kermit;
    } else if (line == "cp.b a4000000 a01e0000 $filesize") {
        // "$filesize" is plain text here: all of the last download replaces the flash.
        flash = loaded;
        answer("Copy to Flash...", kDots + "done\r\n" + kPrompt);
    } else if (line == "iminfo a01e0000") {
        answer("## Checking Image at a01e0000 ...", decoder.verifyReply + kPrompt);
    } else {
        answer("Unknown command '" + line + "' - try 'help'", kPrompt);
    }
}

// Packets may arrive split or joined, so bytes gather in m_packet until one is whole. Anything
// before a mark is dropped, and without a mark the buffer empties.
void CSimFfModules::KermitBytes(const SimBytes& data) {
    m_packet.insert(m_packet.end(), data.begin(), data.end());
    for (;;) {
        const auto mark = std::find(m_packet.begin(), m_packet.end(), kMark);
        m_packet.erase(m_packet.begin(), mark);
        if (m_packet.size() < 2) return;
        // Mark and length byte, the counted bytes, then the CR, which is not counted: '#' means 3,
        // so the packet has 6 bytes.
        const size_t total = 2 + UnChar(m_packet[1]) + 1;
        if (m_packet.size() < total) return;
        const SimBytes packet(m_packet.begin(), m_packet.begin() + static_cast<std::ptrdiff_t>(total));
        m_packet.erase(m_packet.begin(), m_packet.begin() + static_cast<std::ptrdiff_t>(total));
        KermitPacket(packet);
    }
}

void CSimFfModules::KermitPacket(const SimBytes& packet) {
    const size_t checkAt = packet.size() - 2;
    const BYTE sequence = packet[2];
    const BYTE type = packet[3];
    const auto reply = [&](BYTE kind, const SimBytes& data) {
        // The length counts sequence, type, data and check, hence the 3. The last argument leaves
        // room for check and CR, filled in below.
        SimBytes out = JoinBytes({kMark, ToChar(data.size() + 3), sequence, kind}, data.data(), data.size(), 2);
        out[out.size() - 2] = SimKermitCheck(out, out.size() - 2);
        out.back() = kCr;
        m_said.insert(m_said.end(), out.begin(), out.end());
    };
    // A damaged packet is refused before its data is looked at, so a repeat cannot store it twice.
    if (packet.back() != kCr || packet[checkAt] != SimKermitCheck(packet, checkAt)) {
        errors.push_back("a Kermit packet with a wrong check: " + SimHex(packet));
        reply('N', {});
        return;
    }
    const SimBytes data(packet.begin() + 4, packet.begin() + static_cast<std::ptrdiff_t>(checkAt));
    switch (type) {
    case 'S':
        // These settings match the code here: '-' is 13, the closing CR, '#' the prefix undone
        // under 'D', and '1' the one-byte check.
        reply('Y', {'~', '%', ' ', '@', '-', '#', 'N', '1', ' ', ' '});
        return;
    case 'F':
        loadedName.assign(data.begin(), data.end());
        break;
    case 'D':
        for (size_t i = 0; i < data.size(); ++i) {
            BYTE c = data[i];
            if (c == '#' && i + 1 < data.size()) {
                c = data[++i];
                const BYTE low = c & 0x7F;
                // "#M" becomes 0x0D and "#?" 0x7F, while "##" stays '#'. The test ignores the high
                // bit and the flip keeps it.
                if ((low >= 0x40 && low <= 0x5F) || low == 0x3F) c ^= 0x40;
            }
            loaded.push_back(c);
        }
        break;
    case 'Z':
        break;
    case 'B':
        // Acknowledged first, so the sender finds its reply ahead of the console text.
        reply('Y', {});
        AnnounceLoaded();
        return;
    default:
        errors.push_back(std::string("a Kermit packet of type ") + static_cast<char>(type));
        reply('N', {});
        return;
    }
    reply('Y', {});
}

void CSimFfModules::AnnounceLoaded() {
    char text[160];
    std::snprintf(text, sizeof text, "## Total Size      = 0x%08zX = %zu Bytes\r\n## Start Addr      = 0xA4000000\r\n",
                  loaded.size(), loaded.size());
    Say(text + kPrompt);
    m_mode = Mode::Console;
}

// An erase target starts afresh and gives the total size in decimal; any other target adds a
// piece. With a size of 600 and pieces of 256, the first two answer 241 and the third, at 768
// bytes, 242.
void CSimFfModules::UploadData(WORD target, const SimBytes& data) {
    if (std::find(std::begin(kEraseTargets), std::end(kEraseTargets), target) != std::end(kEraseTargets)) {
        flash.clear();
        m_expected = std::strtoul(std::string(data.begin(), data.end()).c_str(), nullptr, 10);
        const SimBytes first = StatusReply(kAccepted);
        const SimBytes ready = StatusReply(kReady);
        m_said.insert(m_said.end(), first.begin(), first.end());
        m_said.insert(m_said.end(), ready.begin(), ready.end());
        return;
    }
    flash.insert(flash.end(), data.begin(), data.end());
    const SimBytes status = StatusReply(flash.size() >= m_expected ? kDone : kAccepted);
    m_said.insert(m_said.end(), status.begin(), status.end());
}

void CSimFfModules::XmodemBytes(const SimBytes& data) {
    // The receiver keeps all its data, so only what lies beyond the old size is new to the flash.
    const size_t kept = m_xmodem.Data().size();
    const SimBytes said = m_xmodem.Take(data);
    m_said.insert(m_said.end(), said.begin(), said.end());
    flash.insert(flash.end(), m_xmodem.Data().begin() + static_cast<std::ptrdiff_t>(kept), m_xmodem.Data().end());
    // The first accepted data stops the requests that Read repeats.
    m_started = !m_xmodem.Data().empty();
    for (; m_xmodemErrors < m_xmodem.Errors().size(); ++m_xmodemErrors) errors.push_back(m_xmodem.Errors()[m_xmodemErrors]);
    if (m_xmodem.Cancelled()) {
        m_mode = Mode::Idle;
    } else if (m_xmodem.Ended()) {
        m_mode = Mode::Idle;
        if (decoder.saysOk) m_okAtMs = GetClock().NowMs() + kProgrammingMs;
    }
}

void CSimFfModules::StartXmodem() {
    m_mode = Mode::Xmodem;
    m_started = false;
    // Makes the first Read ask at once instead of after the interval.
    m_requested = false;
    m_xmodem = CSimXmodemReceiver();
    m_xmodemErrors = 0;
    m_request = 'C';
    if (!transferPeer) return;
    // The receiver asks as soon as it runs: its request, CRC or checksum, is the module's.
    if (const std::optional<SimBytes> request = transferPeer->Take(1, kRequestEveryMs))
        m_request = request->front();
    else
        errors.push_back("the receiver program never asked for the first block");
}

// In XMODEM this stays false until the first block, so that Read, not the peer, repeats the
// request.
bool CSimFfModules::PeerTransfers() const {
    return transferPeer && (m_mode == Mode::Kermit || (m_mode == Mode::Xmodem && m_started));
}

void CSimFfModules::PeerInput(const SimBytes& data) {
    // Only a lone EOT in XMODEM sets the flag; a 0x04 among other data is just data.
    transferPeer->Write(data, m_mode == Mode::Xmodem && data == SimBytes{kEot});
}

void CSimFfModules::EndPeerTransfer() {
    // What it said last comes before the module's own words.
    const SimBytes rest = transferPeer->TakeRest();
    m_said.insert(m_said.end(), rest.begin(), rest.end());
    transferPeer->WaitForExit();
    if (m_mode == Mode::Kermit) {
        loaded = transferPeer->Received();
        AnnounceLoaded();
    } else {
        flash = transferPeer->Received();
        m_mode = Mode::Idle;
        if (decoder.saysOk) m_okAtMs = GetClock().NowMs() + kProgrammingMs;
    }
}

// Gathers what is due, then answers all `count` bytes or none: when too few were said they stay in
// m_said for a later read.
SimAnswer CSimFfModules::Read(BYTE count, WORD waitMs) {
    uint64_t now = GetClock().NowMs();
    // An unread request holds back the next. After one at 1000 ms, a read at 3999 adds none and
    // one at 4000 does.
    if (m_mode == Mode::Xmodem && !m_started && m_said.empty() &&
        (!m_requested || now - m_lastRequestMs >= kRequestEveryMs)) {
        m_said.push_back(m_request);
        m_requested = true;
        m_lastRequestMs = now;
    }
    DWORD waitLeft = waitMs;
    if (PeerTransfers() && m_said.size() < count) {
        if (const std::optional<SimBytes> bytes = transferPeer->Take(count - m_said.size(), waitMs)) {
            m_said.insert(m_said.end(), bytes->begin(), bytes->end());
        } else if (transferPeer->Ended()) {
            EndPeerTransfer();
        }
        // The instrument waited for the module meanwhile.
        const uint64_t waited = GetClock().NowMs() - now;
        // Clamped because the difference is unsigned: of 500 ms, 200 spent leave 300, and 700
        // spent leave 0.
        waitLeft = waited >= waitMs ? 0 : static_cast<DWORD>(waitMs - waited);
        now = GetClock().NowMs();
    }
    // Zero means no message is pending. One set at 10000 ms is due from 15000 on.
    if (m_okAtMs != 0 && now >= m_okAtMs) {
        Say("Flash programmed OK\r\n");
        m_okAtMs = 0;
    }
    if (m_said.size() >= count) {
        SimBytes data(1 + count);
        data[0] = kInstrumentByte;
        std::copy(m_said.begin(), m_said.begin() + static_cast<std::ptrdiff_t>(count), data.begin() + 1);
        m_said.erase(m_said.begin(), m_said.begin() + count);
        return {{FfAnswer(data), 0}};
    }
    return {{SimBytes{kFfAckFirst, kFfAckSecond}, 0}, {SimBytes{kInstrumentByte, kFfEnd}, waitLeft}};
}

// Forgets the selector's earlier blocks, and does so even when the board is set to stay silent.
SimAnswer CSimFfModules::BoardStart(BYTE selector, BYTE version) {
    boardVersions[selector] = version;
    m_lastSelector = selector;
    boardBlocks[selector].clear();
    if (!board.startAnswer) return {};
    return {{FfAnswer({*board.startAnswer}), 0}};
}

// A refused block is not stored. A number sent again replaces its block, so a repeat does not
// lengthen the image.
SimBytes CSimFfModules::BoardBlock(WORD block, const SimBytes& data) {
    if (board.refusedBlocks > 0) {
        --board.refusedBlocks;
        return {kNak};
    }
    // The block goes to the image that the last start announced.
    boardBlocks[m_lastSelector][block] = data;
    return {kAck};
}

SimBytes CSimFfModules::BoardImage(BYTE selector) const {
    SimBytes image;
    auto blocks = boardBlocks.find(selector);
    if (blocks == boardBlocks.end()) return image;
    // The map gives the blocks in number order; a missing number leaves no gap.
    for (const auto& [number, data] : blocks->second) image.insert(image.end(), data.begin(), data.end());
    return image;
}
