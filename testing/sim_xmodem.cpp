/*
 * Gathers the bytes sent to it in m_block and works off whole units from the front: an EOT, a CAN
 * or a data block. A block may therefore arrive split over several calls of Take, or several
 * blocks in one. The data and the expected block number only move on when a block is intact and
 * next in line.
 */
#include "testing/sim_xmodem.h"

#include "testing/sim_fixedframe_modules.h"

namespace {

constexpr BYTE kSoh = 0x01;
constexpr BYTE kStx = 0x02;
constexpr BYTE kEot = 0x04;
constexpr BYTE kAck = 0x06;
constexpr BYTE kNak = 0x15;
constexpr BYTE kCan = 0x18;

}  // namespace

SimBytes CSimXmodemReceiver::Take(const SimBytes& bytes) {
    SimBytes said;
    m_block.insert(m_block.end(), bytes.begin(), bytes.end());
    while (!m_block.empty()) {
        const BYTE first = m_block[0];
        if (first == kEot) {
            m_block.erase(m_block.begin());
            m_ended = true;
            said.push_back(kAck);
            continue;
        }
        if (first == kCan) {
            m_errors.push_back("the transfer was cancelled");
            m_block.clear();
            m_cancelled = true;
            break;
        }
        if (first != kSoh && first != kStx) {
            m_errors.push_back("a block that begins with " + SimHex({first}));
            m_block.clear();
            said.push_back(kNak);
            break;
        }
        const size_t size = first == kStx ? 1024 : 128;
        // A short block stays in m_block for the next call; a 128-byte block needs 133 bytes, a
        // 1024-byte one 1029.
        if (m_block.size() < 3 + size + 2) break;
        const BYTE number = m_block[1];
        const WORD crc = static_cast<WORD>(m_block[3 + size] << 8 | m_block[4 + size]);
        const bool intact = static_cast<BYTE>(~number) == m_block[2] && crc == SimXmodemCrc(&m_block[3], size);
        if (intact && number == m_nextBlock) {
            m_data.insert(m_data.end(), m_block.begin() + 3, m_block.begin() + 3 + static_cast<std::ptrdiff_t>(size));
            // The number is one byte, so 255 is followed by 0.
            ++m_nextBlock;
            said.push_back(kAck);
        } else if (intact && number == static_cast<BYTE>(m_nextBlock - 1)) {
            // A sender that missed the ACK repeats the block; a NAK here would make it repeat
            // forever.
            said.push_back(kAck);
        } else {
            m_errors.push_back("a damaged block " + std::to_string(number));
            said.push_back(kNak);
        }
        m_block.erase(m_block.begin(), m_block.begin() + static_cast<std::ptrdiff_t>(3 + size + 2));
    }
    return said;
}
