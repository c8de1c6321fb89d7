/*
 * Answers each text with its echo plus a reply that depends on a small state: the memory, the boot
 * status flag and the list of refused texts. Take picks the reply by trying the refusals, the
 * version query and records in that order; Record parses a record to bytes, checks it and carries
 * it out. The boot status record changes what later version queries answer, so the settings for
 * the time after an upgrade have no effect before it.
 */
#include "testing/sim_nid_board.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr BYTE kCarriageReturn = 0x0D;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes after ':', or nothing when a character is not a hex digit or a pair is cut.
bool RecordBytes(const std::string& line, SimBytes& bytes) {
    // At least one digit pair must follow the colon, and no half pair: ":000" has three digits and
    // fails.
    if (line.size() < 3 || line[0] != ':' || (line.size() - 1) % 2 != 0) return false;
    for (size_t i = 1; i + 1 < line.size(); i += 2) {
        const int high = HexValue(line[i]), low = HexValue(line[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<BYTE>(high << 4 | low));
    }
    return true;
}

SimBytes Text(const char* text) { return SimBytes(text, text + std::char_traits<char>::length(text)); }

}  // namespace

CSimNidBoard::CSimNidBoard(int major, int minor) : m_major(major), m_minor(minor) {}

void CSimNidBoard::SetVersionAfterUpgrade(int major, int minor) {
    m_newMajor = major;
    m_newMinor = minor;
}

void CSimNidBoard::Refuse(std::string text) { m_refused.push_back(std::move(text)); }

void CSimNidBoard::SilentAfterUpgrade() { m_bSilentAfterUpgrade = true; }

SimBytes CSimNidBoard::Memory(size_t address, size_t count) const {
    // This check comes first because the subtraction below is unsigned and would wrap. A count
    // past the end is cut: 0x20 bytes from 0xFFF0 give 0x10.
    if (address > m_memory.size()) return {};
    count = std::min(count, m_memory.size() - address);
    return SimBytes(m_memory.begin() + static_cast<std::ptrdiff_t>(address),
                    m_memory.begin() + static_cast<std::ptrdiff_t>(address + count));
}

SimBytes CSimNidBoard::Take(const SimBytes& text) {
    std::string line(text.begin(), text.end());
    // One trailing carriage return is dropped for matching and logging; the echo keeps the text as
    // it came.
    if (!line.empty() && line.back() == static_cast<char>(kCarriageReturn)) line.pop_back();
    m_texts.push_back(line);
    SimBytes reply = text;
    SimBytes answer;
    // Refusals are looked up first, so a listed record gets "X" and changes nothing.
    if (std::find(m_refused.begin(), m_refused.end(), line) != m_refused.end()) {
        answer = Text("X\r\n");
    } else if (line == "VER") {
        if (!(m_bSilentAfterUpgrade && m_bBootStatusReset)) {
            // A negative new major means that no later version was set, and the old one is kept
            // even after the reset.
            const bool upgraded = m_bBootStatusReset && m_newMajor >= 0;
            char version[16];
            std::snprintf(version, sizeof version, "%02d.%02d", upgraded ? m_newMajor : m_major,
                          upgraded ? m_newMinor : m_minor);
            answer = Text(version);
        }
    } else if (!line.empty() && line[0] == ':') {
        answer = Record(line);
    } else {
        answer = Text("\r\n");
    }
    reply.insert(reply.end(), answer.begin(), answer.end());
    return reply;
}

SimBytes CSimNidBoard::Record(const std::string& line) {
    const SimBytes refused = Text("X\r\n");
    const SimBytes done = Text(".\r\n");
    SimBytes bytes;
    // Count, two address bytes, type and checksum make 5 bytes besides the data, so a count of 1
    // needs 6 bytes in all.
    if (!RecordBytes(line, bytes) || bytes.size() < 5 || bytes[0] + 5u != bytes.size()) return refused;
    BYTE sum = 0;
    // The checksum brings the byte sum to 0 modulo 256: in ":0100000307F5" the first five bytes
    // add up to 0x0B, and 0xF5 makes it 0x100.
    for (BYTE b : bytes) sum = static_cast<BYTE>(sum + b);
    if (sum != 0) return refused;
    const size_t address = static_cast<size_t>(bytes[1]) << 8 | bytes[2];
    const SimBytes data(bytes.begin() + 4, bytes.end() - 1);
    switch (bytes[3]) {
    case 0x00:
        // Data may end at the last byte but does not wrap: two bytes at 0xFFFF are refused before
        // anything is written.
        if (address + data.size() > m_memory.size()) return refused;
        std::copy(data.begin(), data.end(), m_memory.begin() + static_cast<std::ptrdiff_t>(address));
        return done;
    case 0x01: return done;
    case 0x03:
        if (data == SimBytes{0x07}) {
            std::fill(m_memory.begin(), m_memory.end(), 0xFF);
            m_bErased = true;
            return done;
        }
        if (data == SimBytes{0x06, 0x00, 0x00}) {
            m_bBootStatusReset = true;
            return done;
        }
        return refused;
    case 0x04: {
        if (data.size() != 5 || data[4] != 0x01) return refused;
        const size_t from = static_cast<size_t>(data[0]) << 8 | data[1];
        const size_t to = static_cast<size_t>(data[2]) << 8 | data[3];
        if (from > to) return refused;
        // The end address is included, hence the plus one; two address bytes cannot exceed 0xFFFF,
        // so the range stays inside the memory.
        const bool blank = std::all_of(m_memory.begin() + static_cast<std::ptrdiff_t>(from),
                                       m_memory.begin() + static_cast<std::ptrdiff_t>(to + 1),
                                       [](BYTE b) { return b == 0xFF; });
        return blank ? done : refused;
    }
    default: return refused;
    }
}
