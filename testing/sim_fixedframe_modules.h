// The boards behind a simulated fixed-frame instrument, written from the boards' side: the MPEG
// decoder module that the instrument reaches through its module tunnel, and model 38's
// multistream board.
//
// The decoder module reports its type and version (0xA1) and speaks by its type:
//   console (after 'r' 0x60 0x6D): a boot loader that echoes each command line, answers the
//     commands of its upgrade ("prot off all", "era", "loadb", "cp.b", "iminfo") with their
//     messages, progress dots, "done" and its prompt "VARNO710x-REF> "; after "loadb" a Kermit
//     receiver (type-1 check, '#' control prefixes) that acknowledges S, F, D, Z and B packets;
//     "cp.b" copies what was loaded into the flash.
//   download (after the tunnel opens, 0x9D 1 or 2): "d" CR answers "Mode DOWNLOAD"; then types 2
//     and 5 take the flash upload (erase by target 0xF1/0xF2 with the size as text, status
//     replies "OK " + word + CR: 504 ready, 241 per piece), type 3 an XMODEM-1K receiver that asks
//     with 'C' every 3 s until the first block, acknowledges blocks whose number and CRC are
//     right, and says "OK" once the end of transmission came.
// With a transfer peer (sim_module_peer.h) a receiver program takes the Kermit download and the
// XMODEM-1K download in the module's place: the module passes it the bytes and says what it
// writes, and its file is what the module loaded (Kermit) or programmed (XMODEM). The
// receiver's first request is the module's, repeated every 3 s of the clock until the first
// block as the module's own receiver repeats it.
// A read of count bytes (0x9F, 0xA0) answers the instrument's byte 0 and the first count bytes
// the module has said; when it has said fewer, the instrument's byte alone after the read's
// wait, and nothing is taken.
//
// The multistream board answers 0xAA (start) with its start answer, the tunnel query 0x9D 100
// with its tunnel size, and keeps the 261-byte blocks of 0xAB frames, acknowledged with 6.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/sim_faces.h"
#include "testing/sim_xmodem.h"

class CSimModulePeer;

struct CSimFfDecoder {
    BYTE type = 1;
    std::string version = "7.12.34";
    int notReadyAnswers = 0;    // the first reports of the type are 0xFF
    WORD tunnelLength = 0;      // 0: 264 for types 2 and 5, 1038 for type 3
    bool saysOk = true;         // type 3: "OK" after the transfer
    std::string verifyReply = "   Image Name:   decoder\r\n   Verifying Checksum ... OK\r\n";
};

struct CSimFfBoard {
    std::optional<BYTE> startAnswer = 8;  // none: silent
    WORD tunnelSize = 265;
    int refusedBlocks = 0;  // the next blocks answered 0x15
};

class CSimFfModules {
public:
    CSimFfDecoder decoder;
    CSimFfBoard board;
    // The receiver program of the next transfer, or none (the module's own receivers).
    CSimModulePeer* transferPeer = nullptr;

    // The module has said these bytes (a test's start).
    void Said(const SimBytes& bytes) { m_said.insert(m_said.end(), bytes.begin(), bytes.end()); }

    SimBytes Version();
    // The tunnel's frame length after the query (6 when it closed).
    SimBytes Tunnel(BYTE action, size_t& frameLength);
    void ConsoleMode(bool on);
    void Input(WORD target, const SimBytes& data);
    SimAnswer Read(BYTE count, WORD waitMs);
    SimAnswer BoardStart(BYTE selector, BYTE version);
    // The board's acknowledgement byte.
    SimBytes BoardBlock(WORD block, const SimBytes& data);

    // What the decoder module's flash holds.
    SimBytes flash;
    // The console's command lines, without their CR.
    std::vector<std::string> transcript;
    // What the Kermit receiver took in, and the name its file header gave.
    SimBytes loaded;
    std::string loadedName;
    // The board's blocks by selector (0 image, 0xFF FPGA) and the versions its starts gave.
    std::map<BYTE, std::map<WORD, SimBytes>> boardBlocks;
    std::map<BYTE, BYTE> boardVersions;
    // The board's blocks of a selector in number order, as it assembles them.
    SimBytes BoardImage(BYTE selector) const;
    // Protocol faults the module saw.
    std::vector<std::string> errors;

private:
    enum class Mode { Idle, Console, Kermit, Download, Upload, Xmodem };
    void Say(const std::string& text);
    void ConsoleLine(const std::string& line);
    void KermitBytes(const SimBytes& data);
    void KermitPacket(const SimBytes& packet);
    void UploadData(WORD target, const SimBytes& data);
    void XmodemBytes(const SimBytes& data);
    void StartXmodem();
    // Whether the bytes of the transfer under way go to the transfer peer.
    bool PeerTransfers() const;
    void PeerInput(const SimBytes& data);
    void EndPeerTransfer();
    // After a Kermit download: its size and the prompt, back in the console.
    void AnnounceLoaded();

    Mode m_mode = Mode::Idle;
    std::deque<BYTE> m_said;
    std::string m_line;
    SimBytes m_packet;
    CSimXmodemReceiver m_xmodem;
    size_t m_xmodemErrors = 0;  // of the receiver's, those taken into errors
    bool m_started = false;
    uint64_t m_lastRequestMs = 0;
    bool m_requested = false;
    BYTE m_request = 'C';
    uint64_t m_okAtMs = 0;
    size_t m_expected = 0;
    BYTE m_lastSelector = 0;
};

// Bits of the two boards' protocols that tests build by hand.
WORD SimXmodemCrc(const BYTE* data, size_t size);
BYTE SimKermitCheck(const SimBytes& packet, size_t end);
