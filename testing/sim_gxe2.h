// The GXE2 satellite meter (model 3), written from the instrument's side: a memory-map meter that
// answers its six-byte command frames ('r', letter, four parameters) one byte at a time. Each
// frame byte is answered as it comes with one control byte: 08 for the first, 06 for the next
// four, 13 for the last; then the data follow in a chunk of their own with the end byte 11.
//
// One memory with 16-bit addresses (unwritten bytes read 0):
//   'k' code         the address of an area (2 bytes, high first); a code without an area
//                    stays silent after its control bytes
//   '|' address, length   the memory bytes, then 11; a byte 11 in memory ends the answer early
//                    on the program's side, as on the instrument
//   'j' address, ',', value   stores the byte; an empty answer
// 'r' the identify reply, 'z' the version answer, 'y' the revision answer, 'u' the screen
// (2048 bytes); 'n' (key) and 'd' (byte 2) are logged and answered empty. Any other letter is
// logged as an error and gets no 13.
//
// Faults, besides CSimDevice's (SilenceNext silences the 13 and the data, the control bytes of
// the first five still come): a late 13, a stray byte among the acknowledgements, a trailer other
// than 11, and a meter that answers nothing at all.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/sim_device.h"
#include "testing/sim_item_store.h"

constexpr size_t kGxe2ScreenSize = 2048;
constexpr size_t kGxe2FrameLength = 6;

struct CSimGxe2Identity {
    std::string identifyReply = "VOK6295";
    SimBytes versionAnswer = {0x01, 0x2C};  // 300: firmware 3.00
    SimBytes revisionAnswer = {0x01, 0x02};
    SimBytes screen = SimBytes(kGxe2ScreenSize, 0);
};

// The areas the meter tells by default: 10 the digital table (and the satellite block behind
// it), 9 the analog table.
constexpr WORD kGxe2DigitalArea = 0x1000;
constexpr WORD kGxe2AnalogArea = 0x2000;
constexpr WORD kGxe2SerialAddress = 0x0460;

class CSimGxe2 : public CSimDevice {
public:
    explicit CSimGxe2(CSimGxe2Identity identity = {});
    ~CSimGxe2() override;

    // ---- the instrument ----
    void SetIdentity(CSimGxe2Identity identity);
    void SetArea(BYTE code, WORD address);
    void RemoveArea(BYTE code);
    void SetMemory(WORD address, const SimBytes& bytes);
    SimBytes Memory(WORD address, size_t count) const;

    // What the logged commands carried: the letter of every frame, byte 2 of each 'n' and 'd',
    // how many 'j' writes were stored, and the address of each.
    std::string Letters() const;
    SimBytes Keys() const;
    SimBytes DCommands() const;
    int Writes() const;
    std::vector<WORD> WriteAddresses() const;

    // ---- faults ----
    // The 13 of the next frames (with their data) comes this long after their last byte.
    void LateMarkerNext(DWORD delayMs, int frames = 1);
    // The third frame byte of the next frames is answered with this byte before its 06.
    void StrayAmongAcksNext(BYTE stray = 0x55, int frames = 1);
    // The next answers end with this byte instead of 11.
    void WrongTrailerNext(BYTE instead = 0x12, int answers = 1);
    // While muted the meter takes in and answers no byte (switched off).
    void Mute(bool muted);

private:
    void OnBytes(const SimBytes& bytes, SimBoundary boundary) override;
    SimAnswer AnswerFrame(const SimBytes& frame) override;
    void OnVerify() override;
    // The control byte of frame byte `index` (0 to 4), with the faults that touch it.
    SimBytes Acknowledgement(size_t index);
    // The data of a frame; none for one the meter does not answer.
    std::optional<SimBytes> Data(const SimBytes& frame);

    CSimGxe2Identity m_identity;
    std::map<BYTE, WORD> m_areas;
    CSimByteMemory m_memory;
    SimBytes m_partial;  // the bytes of the frame coming in

    std::string m_letters;
    SimBytes m_keys;
    SimBytes m_dCommands;
    std::vector<WORD> m_writes;

    DWORD m_lateMarkerMs = 0;
    int m_lateMarkers = 0;
    BYTE m_stray = 0;
    int m_strays = 0;
    BYTE m_wrongTrailer = 0;
    int m_wrongTrailers = 0;
    bool m_muted = false;
};
