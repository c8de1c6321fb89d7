// The length-framed family's model classes as data: per model code the class's constructor,
// its display name, what its instrument answers to the identify command, and where the class
// sets them, its frequency limits and its boot-loader banner. A class takes what its row leaves
// out from its base class.
#pragma once

#include <array>
#include <span>

#include "platform/base/types.h"

class CInstrument;
class CSerialPortEx;

struct LfFrequencyLimits {
    double terrMaxMHz;
    double terrMinMHz;
    double satMaxMHz;
    double satMinMHz;
};

// The banner that the boot loader answers to '?': its length, and the words taken out of it
// before the version is read.
struct LfBanner {
    size_t length;
    std::array<const char*, 4> removedWords;
};

// An identify reply (string id) and the display name (string id) the model then shows.
struct LfReply {
    UINT replyId = 0;
    UINT nameId = 0;
};

struct LfModelRow {
    int code;
    CInstrument* (*create)(CSerialPortEx* port);
    UINT nameId;
    UINT replyId;
    LfReply otherReply = {};                  // replyId 0: none
    const LfFrequencyLimits* limits = nullptr;  // null: the base class's
    const LfBanner* banner = nullptr;           // null: the base class's
};

// The VY line: the family's model codes 55 and up (55 to 105; 1001 is not one of them).
bool LfIsVyLine(int modelCode);

// Model sets as rows of inclusive code ranges.
struct LfCodeRange {
    int first;
    int last;
};
bool LfInRanges(int modelCode, std::span<const LfCodeRange> ranges);

// The upgrade's model sets: the first generation with a second processor (43, 44, 49, 1001),
// the second generation's models with one (programmed before the main processor), and the
// models with an FPGA. The second generation itself is the VY line.
bool LfIsFirstGenerationWithSecond(int modelCode);
bool LfIsSecondGenerationWithSecond(int modelCode);
bool LfHasFpga(int modelCode);

// The main processor's flash: the data bytes of a boot record, and what its erase clears (all
// the image may fill).
struct LfMainFlash {
    size_t dataBytes;
    DWORD eraseSize;
};
LfMainFlash LfMainFlashOf(int modelCode);
// The largest language image the model's language sender takes.
size_t LfLanguageImageLimit(int modelCode);
// The FPGA image's largest size: the pages of the five sectors its upgrade erases.
constexpr size_t kLfFpgaImageLimit = 5 * 256 * 256;
// A boot-loader image's check byte: the 8-bit sum of its bytes and of `closingBytes` 0xFF bytes
// after them, plus 3, negated.
BYTE LfImageCheck(std::span<const BYTE> bytes, size_t closingBytes);

// The models whose boot loaders take the probe ('l') and the second processor's records ('p') in
// lower case; the others take 'L' and 'P'.
bool LfUsesLowerCaseProbe(int modelCode);
// A record of the second processor's image: its letter and 2052 bytes of the image file.
constexpr size_t kLfSecondRecordLength = 2053;

// How many bytes the boot loader of the model takes for a record that begins with `first`; 0
// where it takes none.
size_t LfBootRecordLength(int modelCode, BYTE first);

// The rows in the order of the family's model table (code 37 first, 1001 last).
std::span<const LfModelRow> LengthFramedModels();
// Null for a code outside the family.
const LfModelRow* FindLengthFramedModel(int code);
