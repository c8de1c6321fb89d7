// The constant data of logger decoding: kinds, masks, model groups, name and rate tables,
// ceilings and required C/N. Rows read side by side with the logger record description.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/base/types.h"

// An empty run by default.
struct LoggerCodeRange {
    BYTE first = 1;
    BYTE last = 0;
};

// A kind's name and standard codes (at most two runs).
struct LoggerKindRow {
    const char* name;
    LoggerCodeRange codes[2];
};
inline constexpr int kLoggerKindCount = 12;
extern const LoggerKindRow kLoggerKinds[kLoggerKindCount];

struct LoggerMaskRow {
    const char* name;
    DWORD mask;
};
extern const std::span<const LoggerMaskRow> kLoggerMasks;
inline constexpr DWORD kLoggerOtherMask = 0xFFFFF;
extern const std::span<const LoggerMaskRow> kKojLoggerMasks;
inline constexpr DWORD kKojLoggerOtherMask = 0x60180D;

// Model groups by model code.
enum class LoggerModelGroup { kG1, kG2, kG3, kG4, kG5, kG6 };
bool InLoggerModelGroup(LoggerModelGroup group, int modelCode);

// QAM and 8VSB codes: constellation name (cell 6), C/N ceiling in dB (cell 12, models outside
// G4) and required C/N in tenths of dB (noise margin).
struct LoggerQamRow {
    BYTE code;
    const char* constellation;
    int ceilingDb;
    int16_t requiredCn;
};
extern const std::span<const LoggerQamRow> kLoggerQamCodes;
inline constexpr const char* kLoggerQamFallback = "QAM64 ";
inline constexpr int kLoggerQamFallbackCeilingDb = 36;
inline constexpr int kLoggerCeilingG4 = 42;

// A table of texts by index, with the index its first entry stands for.
struct LoggerTextTable {
    std::span<const char* const> texts;
    int first = 0;
    // The entry of index, or null outside the table.
    const char* At(int index) const {
        const int position = index - first;
        return position >= 0 && position < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(position)]
                                                                           : nullptr;
    }
};

extern const LoggerTextTable kVerdicts, kLnbSupplies, kDiseqcInputs, kLayers, kBandwidths, kCofdmConstellations,
    kDtmbConstellations, kIsdbtConstellations, kFftSizes, kCofdmGuards, kFrameHeaders, kIsdbtGuards, kT2Rates,
    kDvbtRates, kDtmbRates, kHierarchies, kS1A, kS1B, kS2A, kS2B, kS2C;
extern const int kSoundCarriersKHz[4];
// ISDB-T time interleaving by mode (1..3) and index.
extern const LoggerTextTable kIsdbtInterleaving[3];

// Required C/N, tenths of dB.
inline constexpr int16_t kCofdmRequiredCn[3][5] = {
    {63, 82, 90, 98, 104},
    {115, 134, 147, 155, 167},
    {161, 190, 207, 222, 235},
};
inline constexpr int16_t kDtmbRequiredCn[3][3] = {
    {31, 41, 53},
    {93, 101, 129},
    {153, 161, 192},
};
inline constexpr int16_t kT2RequiredCn[4][6] = {
    {13, 23, 32, 40, 47, 55},
    {63, 73, 82, 90, 97, 105},
    {115, 125, 134, 147, 151, 155},
    {161, 175, 190, 207, 217, 225},
};
