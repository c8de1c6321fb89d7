// A cable meter (models 39, 46, 48) as its firmware upgrade meets it, built on the boot persona
// (CSimBoot: the line, the restart, the boot loader's raw bytes and packets) with the meter's
// application frames and the console of the cable modem behind it.
//
// Application frames ('r', the command, four parameters; 260 bytes after 0x92, 0xA4 or a 0x93 block
// until a 0x60 frame announces 6 again; an erase frame, 0x93 with the confirmation bytes, 261):
//   'r' the model's identify reply     0x99 "HI", then the meter restarts into its boot loader
//   's' version word, 't' revision, 'e' serial number (the model's identity, revision as set)
//   0xC2 the second revision word (or raw bytes as told)   0x92, 0xA4 01 04   0x60 the frame length
//   'n' a key (kept)                    'm' ("rmodem") the tunnel answer
//   0x93 erase: the area (byte 4) is erased, 08; block: bytes 2-3 the index, the 256 bytes kept
//        in the area last erased (0 before any erase), answered with the echo and 06 (a block
//        answer can be spoilt at one byte)
//   the console frame (the meter's own key): 'y' and three bytes, then the line belongs to the
//        modem's console ('n' or silence when told)
// Boot loader: 'L', 'E', 'G' and the 'P', 'Q' packets as CSimBoot; 'c' -> 06; 'p' packets (2051
// bytes). On models 46 and 48 'G' restarts the meter into its application.
//
// The modem's console, line by line (CR): model 39 first prints its registers text, then answers
// "findds 1" with the prompt "MAIN>"; models 46 and 48 print the prompt at once. "ver" prints
// "Software - <version>" (39) or "VERSION = <version>" and two characters (46, 48), then the
// prompt; "xdownload" starts an XMODEM receiver that asks with 'C' (twice, 1.5 s apart), takes
// SOH or STX blocks with CRC-16, acknowledges them and EOT, and keeps what it received. The
// release text (the modem's own key, no CR) is answered 'y' and gives the line back to the
// meter. The console's keys never enter the frame log.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/sim_boot.h"

struct CSimModemTransfer {
    SimBytes received;          // the data fields of the blocks, in order
    std::vector<size_t> blockSizes;
    bool ended = false;         // EOT acknowledged
};

class CSimCableMeter : public CSimBoot {
public:
    // The keys the meter and the modem know: the console frame and the release text.
    CSimCableMeter(int modelCode, SimBytes consoleFrame, SimBytes releaseText);
    // The keys a meter of the model leaves the factory with.
    static SimBytes FactoryConsoleFrame();
    static SimBytes FactoryReleaseText(int modelCode);
    ~CSimCableMeter() override;

    // Silent: no answer, the line stays the meter's; SilentOpen: no answer, but the line is the
    // modem's all the same.
    enum class Grant { Yes, No, Silent, SilentOpen };
    void SetConsoleGrant(Grant grant);
    // Model 39: the first `misses` "findds 1" get no prompt.
    void SetPromptMisses(int misses);
    // The version field of the modem's "ver" line; none: the line stops before its end.
    void SetModemVersion(std::optional<std::string> version);
    void SetSecondRevision(WORD word, size_t answerBytes = 2);
    // The second revision's frame answered with these bytes as they are (none: silence), in
    // place of the acknowledged word.
    void AnswerSecondRevisionRaw(SimBytes bytes);
    void SetFirmwareRevision(WORD revision);
    void SetTunnelAnswer(SimBytes data);
    // The next block answers of the 0x93 frames: the n-th from now gets byte `at` changed.
    void SpoilBlockEcho(size_t nth, size_t at);
    // The receiver cancels (two CAN) at the block with this number (from 1).
    void CancelTransferAt(size_t block);
    void SetRestartAfterStart(DWORD delayMs);
    // How long the meter is gone after the upgrade command before its boot loader listens.
    void SetBootRestartDelay(DWORD delayMs);

    std::vector<CSimModemTransfer> Transfers() const;
    bool ConsoleOpen() const;
    int Releases() const;
    std::vector<std::string> ConsoleCommands() const;
    // The blocks programmed into an area, by index; and the indexes in the order they came.
    std::map<WORD, SimBytes> AreaBlocks(BYTE area) const;
    std::vector<WORD> AreaOrder(BYTE area) const;
    std::vector<BYTE> ErasedAreas() const;
    std::vector<BYTE> Keys() const;
    // 'P' packets taken without an opening packet: the slices 1.. and slice 0 last, joined.
    std::optional<SimBytes> PacketImage() const;
    // The display: the 'p' packets taken, by index, the last for each index counting; and
    // whether the first came blank before the others and whole at the end.
    std::map<WORD, SimBytes> DisplayPackets() const;
    std::vector<WORD> DisplayOrder() const;

private:
    bool TakeOwnByte(BYTE b) override;
    void TakeFrame(const SimBytes& frame);
    void TakeConsole(BYTE b);
    void ConsoleLine(const std::string& line);
    void TakeXmodem(BYTE b);
    void Say(const std::string& text, DWORD gapMs = 0);

    int m_model;
    SimBytes m_consoleFrame, m_releaseText;
    Grant m_grant = Grant::Yes;
    int m_promptMisses = 0;
    std::optional<std::string> m_version = std::string("2.1.7");
    WORD m_secondRevision = 0;
    size_t m_secondRevisionBytes = 2;
    std::optional<SimBytes> m_secondRevisionRaw;
    WORD m_firmwareRevision = 0;
    SimBytes m_tunnelAnswer{'y', 'o', 'k'};
    std::map<size_t, size_t> m_spoil;
    size_t m_blockAnswers = 0;
    std::optional<size_t> m_cancelAt;
    std::optional<DWORD> m_restartAfterStart;
    DWORD m_bootRestartMs = 2000;

    size_t m_frameLength = 6;
    SimBytes m_frame;
    BYTE m_area = 0;
    std::map<BYTE, std::map<WORD, SimBytes>> m_areas;
    std::map<BYTE, std::vector<WORD>> m_areaOrder;
    std::vector<BYTE> m_erased;
    std::vector<BYTE> m_keys;

    bool m_console = false;
    int m_releases = 0;
    std::string m_line;
    SimBytes m_tail;  // the last bytes, for the release text
    std::vector<std::string> m_commands;
    bool m_xmodem = false;
    SimBytes m_block;
    std::vector<CSimModemTransfer> m_transfers;
};
