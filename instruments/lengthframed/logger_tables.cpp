/*
 * Gives the logger decoder its constant data: the kind of a standard code, the columns a kind
 * shows, the limits of the QAM and 8VSB codes, and the texts for the small index fields of a
 * record. The arrays are private to the file and reach the decoder through the spans and text
 * tables defined at the end, so a text's position is its meaning and inserting one shifts those
 * after it. The model code chooses between tables that read the same index differently, through
 * the one lookup function here.
 */
#include "instruments/lengthframed/logger_tables.h"

#include <algorithm>
#include <iterator>

// The row's position is its LoggerKind value, so the order must follow that enum. Ranges include
// both ends, and together they cover codes 0 to 37 without overlap: code 1 is RADIO and splits the
// AN.TV. codes into 0 and 2 to 4, and 35 is COFDM apart from 19 to 24.
const LoggerKindRow kLoggerKinds[kLoggerKindCount] = {
    {.name = "AN.TV.", .codes = {{0, 0}, {2, 4}}},
    {.name = "QAM", .codes = {{5, 16}}},
    {.name = "COFDM", .codes = {{19, 24}, {35, 35}}},
    {.name = "AN.SAT", .codes = {{25, 30}}},
    {.name = "QPSK", .codes = {{31, 33}}},
    {.name = "RADIO", .codes = {{1, 1}}},
    {.name = "DAB", .codes = {{34, 34}}},
    {.name = "8VSB", .codes = {{17, 18}}},
    {.name = "DTMB", .codes = {{36, 36}}},
    {.name = "DOCSIS", .codes = {}},  // no code
    {.name = "DISABLE", .codes = {}},  // no code
    {.name = "ISDBT", .codes = {{37, 37}}},
};

namespace {

// Bit k shows cell k: 0x82F is cells 0 to 3, 5 and 11. The keys are compared with the trimmed text
// of cell 1, which for satellite kinds includes the S1 or S2 suffix, so a changed cell text needs
// a changed key here. AN.TV stands with and without its final dot because both spellings must
// match.
constexpr LoggerMaskRow kMasks[] = {
    {"RADIO", 0x82F},     {"DAB", 0x82F},      {"AN.TV", 0x8392F},    {"AN.TV.", 0x8392F},
    {"QAM", 0x9F8EF},     {"COFDM", 0xBF9EF},  {"COFDM T2", 0xBF9EF}, {"DTMB", 0xBF9EF},
    {"AN.S S1", 0xE3B},   {"AN.SAT", 0xE3B},   {"QPSK S1", 0xBDEFB},  {"QPSK S2", 0xBDEFB},
    {"8PSK S2", 0xBDEFB}, {"ISDBT", 0xBFFEF},
};

// Lists the kinds that show cells 0, 2, 3, 11 and 21. Other names get the KOJ default, which adds
// the ratio cells 12 and 22.
constexpr LoggerMaskRow kKojMasks[] = {
    {"RADIO", 0x20080D},
    {"DAB", 0x20080D},
    {"AN.TV", 0x20080D},
    {"AN.TV.", 0x20080D},
};

// The groups overlap, and a new model may need several entries. As they stand, a model of group 1
// is in exactly one of groups 3 and 6, group 5 lies within group 3, and 103 and 104 are in group 6
// but not in group 1. A model in none of them, such as 55, takes the remaining branch of each
// choice.
constexpr int kGroup1[] = {59, 62, 63, 64, 67, 70, 71, 72, 73, 75, 78, 79, 83, 84, 85, 86, 87, 88,
                           89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 105};
constexpr int kGroup2[] = {103, 104};
constexpr int kGroup3[] = {59, 67, 70, 79, 83, 86, 87, 88, 93, 94, 95, 96};
constexpr int kGroup4More[] = {97, 98};
constexpr int kGroup5[] = {59, 83, 93};
constexpr int kGroup6[] = {62, 63, 64, 71, 72, 73, 75, 78, 84, 85, 89, 90,
                           91, 92, 97, 98, 99, 100, 101, 102, 103, 104, 105};

bool Contains(std::span<const int> codes, int modelCode) {
    return std::find(codes.begin(), codes.end(), modelCode) != codes.end();
}

// The two limits differ in unit: ceilingDb is in whole dB and requiredCn in tenths. For code 9 a
// ratio of 300 is 30.0 dB, under the ceiling of 40, with a margin of 300 − 280 = 20, or 2.0 dB.
// Codes 17 and 18 are 8VSB and have no constellation text, so the pointer must be tested before
// use.
constexpr LoggerQamRow kQamCodes[] = {
    {.code = 5, .constellation = "QAM16 ", .ceilingDb = 36, .requiredCn = 154},
    {.code = 6, .constellation = "QAM32 ", .ceilingDb = 36, .requiredCn = 185},
    {.code = 7, .constellation = "QAM64 ", .ceilingDb = 36, .requiredCn = 240},
    {.code = 8, .constellation = "QAM128", .ceilingDb = 38, .requiredCn = 260},
    {.code = 9, .constellation = "QAM256", .ceilingDb = 40, .requiredCn = 280},
    {.code = 10, .constellation = "QAM64 ", .ceilingDb = 36, .requiredCn = 240},
    {.code = 11, .constellation = "QAM256", .ceilingDb = 40, .requiredCn = 280},
    {.code = 12, .constellation = "QAM16 ", .ceilingDb = 36, .requiredCn = 154},
    {.code = 13, .constellation = "QAM32 ", .ceilingDb = 36, .requiredCn = 185},
    {.code = 14, .constellation = "QAM64 ", .ceilingDb = 36, .requiredCn = 240},
    {.code = 15, .constellation = "QAM128", .ceilingDb = 38, .requiredCn = 260},
    {.code = 16, .constellation = "QAM256", .ceilingDb = 40, .requiredCn = 280},
    {.code = 17, .constellation = nullptr, .ceilingDb = 36, .requiredCn = 155},
    {.code = 18, .constellation = nullptr, .ceilingDb = 36, .requiredCn = 240},
};

// The fourth verdict is itself the dashes, so index 3 looks the same as an index past the table.
constexpr const char* kVerdictTexts[] = {"FAIL", "MARG", "PASS", "----"};
constexpr const char* kLnbSupplyTexts[] = {"OFF", "V L", "V H", "H L", "H H"};
constexpr const char* kDiseqcInputTexts[] = {"NONE", "a", "b", "c", "d"};
constexpr const char* kLayerTexts[] = {"A", "B", "C"};
constexpr const char* kBandwidthTexts[] = {"6 MHz", "7 MHz", "8 MHz"};
constexpr const char* kCofdmConstellationTexts[] = {"QPSK", "16QAM", "64QAM", "256QAM"};
constexpr const char* kDtmbConstellationTexts[] = {"UNDEF", "4QAM_NR", "4QAM", "16QAM", "32QAM", "64QAM"};
constexpr const char* kIsdbtConstellationTexts[] = {"DQPSK", "QPSK", "16QAM", "64QAM"};
// The order is that of the record's index, not of size. The blanks are part of the text and keep
// the cell's columns aligned.
constexpr const char* kFftSizeTexts[] = {"2K  ", "8K  ", "4K  ", "1K  ", "16K ", "32K "};
constexpr const char* kCofdmGuardTexts[] = {"1/32", "1/16", "1/8 ", "1/4 ", "1/128", "19/128", "19/256"};
constexpr const char* kFrameHeaderTexts[] = {"UNDEF", "420 1/9", "595", "945 1/4"};
constexpr const char* kIsdbtGuardTexts[] = {"1/4 ", "1/8 ", "1/16", "1/32"};
// T2 and DVB-T number their rates differently: index 1 is 3/5 here and 2/3 in the table below.
constexpr const char* kT2RateTexts[] = {"1/2", "3/5", "2/3", "3/4", "4/5", "5/6"};
constexpr const char* kDvbtRateTexts[] = {"1/2", "2/3", "3/4", "5/6", "7/8"};
constexpr const char* kDtmbRateTexts[] = {"UNDEF", "0.4", "0.6", "0.8"};
constexpr const char* kHierarchyTexts[] = {"NO", "a=1", "a=2", "a=4"};
// Two numberings of the same six rates. Their last entries differ, which shows for an index past
// the end: 7 gives 6/7 from this table and 7/8 from the next.
constexpr const char* kS1ATexts[] = {"2/3", "3/4", "5/6", "7/8", "1/2", "6/7"};
constexpr const char* kS1BTexts[] = {"1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};

// Modulation and code rate of DVB-S2 by the mode index; S2-A starts at 6, S2-B at 5, S2-C at 0.
constexpr const char* kS2ATexts[] = {
    "DUMMY PL",   "QPSK 1/4",   "QPSK 1/3",   "QPSK 2/5",    "QPSK 1/2",   "QPSK 3/5",   "QPSK 2/3",
    "QPSK 3/4",   "QPSK 4/5",   "QPSK 5/6",   "QPSK 8/9",    "QPSK9/10",   "8PSK 3/5",   "8PSK 2/3",
    "8PSK 3/4",   "8PSK 5/6",   "8PSK 8/9",   "8PSK9/10",    "16APSK 3/5", "16APSK 2/3", "16APSK 3/4",
    "16APSK 5/6", "16APSK 8/9", "16APSK 9/10", "32APSK 3/5", "32APSK 2/3", "32APSK 3/4", "32APSK 5/6",
    "32APSK 8/9", "32APSK 9/10", "reserved",  "reserved",
};
constexpr const char* kS2BTexts[] = {
    "QPSK 1/4",   "QPSK 1/3",   "QPSK 2/5",   "QPSK 1/2",    "QPSK 3/5",   "QPSK 2/3",    "QPSK 3/4",
    "QPSK 4/5",   "QPSK 5/6",   "QPSK 8/9",   "QPSK 9/10",   "8PSK 3/5",   "8PSK 2/3",    "8PSK 3/4",
    "8PSK 5/6",   "8PSK 8/9",   "8PSK 9/10",  "16APSK 3/5",  "16APSK 2/3", "16APSK 3/4",  "16APSK 5/6",
    "16APSK 8/9", "16APSK 9/10", "32APSK 3/5", "32APSK 2/3", "32APSK 3/4", "32APSK 5/6", "32APSK 8/9",
    "32APSK 9/10", "reserved",  "reserved",
};
// The first six entries are bare rates without a modulation; the DVB-S2 modes begin at index 6.
// The 16APSK and 32APSK rates also differ from those of the other two tables, so the three can't
// be merged by shifting the index.
constexpr const char* kS2CTexts[] = {
    "2/3",        "3/4",        "5/6",        "6/7",         "7/8",        "1/2",         "QPSK 1/4",
    "QPSK 1/3",   "QPSK 2/5",   "QPSK 1/2",   "QPSK 3/5",    "QPSK 2/3",   "QPSK 3/4",    "QPSK 4/5",
    "QPSK 5/6",   "QPSK 8/9",   "QPSK 9/10",  "8PSK 3/5",    "8PSK 2/3",   "8PSK 3/4",    "8PSK 5/6",
    "8PSK 8/9",   "8PSK 9/10",  "16APSK 2/3", "16APSK 3/4",  "16APSK 4/5", "16APSK 5/6",  "16APSK 8/9",
    "16APSK 9/10", "32APSK 3/4", "32APSK 4/5", "32APSK 5/6", "32APSK 8/9", "32APSK 9/10", "reserved",
    "reserved",
};
// The last valid mode index is 37 for S2-A and 35 for the other two. A text added or lost would
// shift the later ones, and the changed count stops the build; two swapped texts would pass.
static_assert(std::size(kS2ATexts) == 37 - 6 + 1 && std::size(kS2BTexts) == 35 - 5 + 1 &&
              std::size(kS2CTexts) == 35 - 0 + 1);

// The same index means half the length in each higher mode: index 3 is 16 in mode 1, 8 in mode 2
// and 4 in mode 3.
constexpr const char* kInterleavingMode1[] = {"0", "4", "8", "16", "32"};
constexpr const char* kInterleavingMode2[] = {"0", "2", "4", "8", "16"};
constexpr const char* kInterleavingMode3[] = {"0", "1", "2", "4", "8"};

}  // namespace

const std::span<const LoggerMaskRow> kLoggerMasks = kMasks;
const std::span<const LoggerMaskRow> kKojLoggerMasks = kKojMasks;
const std::span<const LoggerQamRow> kLoggerQamCodes = kQamCodes;

// Group 4 is group 3 with 97 and 98 added, and is built from both lists so that a model added to
// group 3 joins it too.
bool InLoggerModelGroup(LoggerModelGroup group, int modelCode) {
    switch (group) {
        case LoggerModelGroup::kG1: return Contains(kGroup1, modelCode);
        case LoggerModelGroup::kG2: return Contains(kGroup2, modelCode);
        case LoggerModelGroup::kG3: return Contains(kGroup3, modelCode);
        case LoggerModelGroup::kG4: return Contains(kGroup3, modelCode) || Contains(kGroup4More, modelCode);
        case LoggerModelGroup::kG5: return Contains(kGroup5, modelCode);
        case LoggerModelGroup::kG6: return Contains(kGroup6, modelCode);
    }
    // Reached for a value that is none of the enumerators. Without a default label, compilers can
    // warn when a new group has no case.
    return false;
}

const LoggerTextTable kVerdicts{kVerdictTexts};
const LoggerTextTable kLnbSupplies{kLnbSupplyTexts};
const LoggerTextTable kDiseqcInputs{kDiseqcInputTexts};
const LoggerTextTable kLayers{kLayerTexts};
const LoggerTextTable kBandwidths{kBandwidthTexts};
const LoggerTextTable kCofdmConstellations{kCofdmConstellationTexts};
const LoggerTextTable kDtmbConstellations{kDtmbConstellationTexts};
const LoggerTextTable kIsdbtConstellations{kIsdbtConstellationTexts};
const LoggerTextTable kFftSizes{kFftSizeTexts};
const LoggerTextTable kCofdmGuards{kCofdmGuardTexts};
const LoggerTextTable kFrameHeaders{kFrameHeaderTexts};
const LoggerTextTable kIsdbtGuards{kIsdbtGuardTexts};
const LoggerTextTable kT2Rates{kT2RateTexts};
const LoggerTextTable kDvbtRates{kDvbtRateTexts};
const LoggerTextTable kDtmbRates{kDtmbRateTexts};
const LoggerTextTable kHierarchies{kHierarchyTexts};
const LoggerTextTable kS1A{kS1ATexts};
const LoggerTextTable kS1B{kS1BTexts};
// The second value is the mode index of the first text. Index 13 takes entry 13 − 6 = 7 here,
// "QPSK 3/4", entry 8 of S2-B, "QPSK 5/6", and entry 13 of S2-C, "QPSK 4/5".
const LoggerTextTable kS2A{kS2ATexts, 6};
const LoggerTextTable kS2B{kS2BTexts, 5};
const LoggerTextTable kS2C{kS2CTexts, 0};
// A plain array without a range check of its own, so the index byte must be tested against 4
// before use. Index 3 is 6500, shown as 6.500.
const int kSoundCarriersKHz[4] = {4500, 5500, 6000, 6500};
// Indexed by the mode counted from 0, so a high nibble of 1 in the record's constellation byte
// selects the mode 2 table.
const LoggerTextTable kIsdbtInterleaving[3] = {{kInterleavingMode1}, {kInterleavingMode2}, {kInterleavingMode3}};
