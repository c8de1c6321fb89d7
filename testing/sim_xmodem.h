// An XMODEM receiver as an instrument's console runs it, fed the bytes the program sends: blocks
// of 128 (SOH) or 1024 (STX) data bytes with a CRC-16, each answered ACK when whole and in order
// (a repeated block too, without keeping it again) or NAK; EOT ends the transfer (ACK), CAN
// cancels it (no answer). The data are kept as they came, padding included.
#pragma once

#include <string>
#include <vector>

#include "testing/sim_faces.h"

class CSimXmodemReceiver {
public:
    // Takes the bytes; answers what the receiver says back (ACK or NAK per block, ACK to EOT).
    SimBytes Take(const SimBytes& bytes);
    bool Ended() const { return m_ended; }
    bool Cancelled() const { return m_cancelled; }
    const SimBytes& Data() const { return m_data; }
    // What was wrong: damaged blocks, stray bytes.
    const std::vector<std::string>& Errors() const { return m_errors; }

private:
    SimBytes m_block;
    SimBytes m_data;
    BYTE m_nextBlock = 1;
    bool m_ended = false;
    bool m_cancelled = false;
    std::vector<std::string> m_errors;
};
