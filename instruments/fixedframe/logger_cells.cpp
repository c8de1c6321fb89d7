/*
 * Turns the fixed-size records of a measurement logger into the text cells of a table row, and
 * keeps the cell text and column mask of rows held as raw bytes. DecodeLoggerRecord unpacks the
 * bytes; FormatLoggerCell then takes one column at a time, derives the measurement group from the
 * kind and hands both to the function for that column. The same record bytes mean different things
 * from group to group and sometimes from model to model, so those functions test the group first.
 * Formatting the noise margin also writes the margin back into the caller's record.
 */
#include "instruments/fixedframe/logger_cells.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <type_traits>

#include "channels/measure/measure_row.h"
#include "instruments/fixedframe/models.h"
#include "plan/level_codes.h"
#include "platform/base/byte_order.h"
#include "platform/base/c_text.h"
#include "platform/base/cstring.h"

namespace fixedframe {

// ---- Cell clean-up ----------------------------------------------------------------------------------

namespace {

// The micro sign in Windows-1252, which CleanCellText turns into a plain "u".
constexpr BYTE kMicroSign = 0xB5;

// Collects the kept characters in a zeroed buffer, so the text closes up and the rest of the cell
// becomes zeros. A cell whose kCellBytes characters are all kept has no terminator, so readers
// must bound their reads by kCellBytes.
void CompactCell(char* cell, bool microToU) {
    char kept[kCellBytes] = {};
    size_t n = 0;
    for (size_t i = 0; i < kCellBytes && cell[i] != '\0'; ++i) {
        const auto c = static_cast<BYTE>(cell[i]);
        if (microToU && c == kMicroSign)
            kept[n++] = 'u';
        else if (IsPrintable1252(c))
            kept[n++] = cell[i];
    }
    // The whole cell is written back, not just n characters, which clears what the longer text
    // left behind.
    std::memcpy(cell, kept, kCellBytes);
}

}  // namespace

void StripNonPrintable14(char* cell) { CompactCell(cell, false); }

void CleanCellText(char* cell) { CompactCell(cell, true); }

// ---- Rows ---------------------------------------------------------------------------------------------

char* CellAt(BYTE* rows, WORD row, int cell) {
    // The row is widened to size_t before the multiplication. Neither the row nor the cell is
    // checked against the buffer, so the caller must pass positions inside it.
    return reinterpret_cast<char*>(rows + static_cast<size_t>(row) * kMeasureRowLayout.size +
                                   static_cast<size_t>(cell) * kCellBytes);
}

void SetRowMask(BYTE* rows, WORD row, DWORD mask) {
    // The mask sits inside the row, behind its own offset, and is stored little-endian by bytes;
    // RowMask must read it back the same way.
    StoreLE32(rows + static_cast<size_t>(row) * kMeasureRowLayout.size + kMeasureRowLayout.maskOffset, mask);
}

DWORD RowMask(const BYTE* rows, WORD row) {
    return LoadLE32(rows + static_cast<size_t>(row) * kMeasureRowLayout.size + kMeasureRowLayout.maskOffset);
}

// ---- Column masks -------------------------------------------------------------------------------------

namespace {

// Several spellings of one measurement kind that share a column mask.
struct KindNames {
    std::span<const char* const> names;
    DWORD mask;
};

// One instrument class: the test for it, the kinds it knows and the mask for a kind it does not
// list.
struct KindMaskLine {
    bool (*is)(const CInstrument_X_7&);
    std::span<const KindNames> groups;
    DWORD fallback;
};

template <class Class>
bool IsA(const CInstrument_X_7& instrument) {
    // For the root class the answer is known at compile time, so no cast is made; derived classes
    // need the run-time type of the object. Each instantiation has the plain function signature
    // that the table below stores.
    if constexpr (std::is_base_of_v<Class, CInstrument_X_7>) {
        return true;
    } else {
        return dynamic_cast<const Class*>(&instrument) != nullptr;
    }
}

// Joins two classes in one test, since a table row holds a single function pointer.
bool IsZv32yHkLine(const CInstrument_X_7& instrument) {
    return IsA<CInstrument_ZV32Y_HK>(instrument) || IsA<CInstrument_ZV32Y_CHINA>(instrument);
}

constexpr const char* kFmRadioDab[] = {"FM RADIO", "DAB"};
constexpr const char* kRadio[] = {"RADIO"};
constexpr const char* kRadioDab[] = {"RADIO", "DAB"};
constexpr const char* kRadioDisable[] = {"RADIO", "DISABLE"};
constexpr const char* kAnTv[] = {"AN.TV"};
constexpr const char* kAnTvBoth[] = {"AN.TV", "AN.TV."};
constexpr const char* kAnTvStandards[] = {"AN.TV", "PAL", "NTSC", "SECAM"};
constexpr const char* kQam[] = {"QAM"};
constexpr const char* kQamCofdm[] = {"QAM", "COFDM"};
constexpr const char* kQamVsb[] = {"QAM", "VSB", "8VSB"};
constexpr const char* kQamDocsis[] = {"QAM", "DOCSIS"};
constexpr const char* kCofdm[] = {"COFDM"};
constexpr const char* kCofdmT2[] = {"COFDM", "COFDM T2"};
constexpr const char* kCofdmDtmb[] = {"COFDM", "DTMB"};
constexpr const char* kCofdmVsb[] = {"COFDM", "VSB", "8VSB"};
constexpr const char* kAnSat[] = {"AN.SAT"};
constexpr const char* kAnSatS1[] = {"AN.S S1", "AN.SAT"};
constexpr const char* kQpsk[] = {"QPSK"};
constexpr const char* kQpskS1S2[] = {"QPSK S1", "QPSK S2", "8PSK S2"};
constexpr const char* kQpskS1Usa[] = {"QPSK S1", "8PSK S2"};

const KindNames kX7Kinds[] = {
    {.names = kFmRadioDab, .mask = 0xA3B}, {.names = kAnTv, .mask = 0x3B7F}, {.names = kQamCofdm, .mask = 0x87BFF},
    {.names = kAnSat, .mask = 0xF3B},      {.names = kQpsk, .mask = 0xFDEFB},
};
// The masks equal those of kX7Kinds; what differs is the names of the two satellite kinds.
const KindNames kX7_8pskKinds[] = {
    {.names = kFmRadioDab, .mask = 0xA3B}, {.names = kAnTv, .mask = 0x3B7F},       {.names = kQamCofdm, .mask = 0x87BFF},
    {.names = kAnSatS1, .mask = 0xF3B},    {.names = kQpskS1S2, .mask = 0xFDEFB},
};
// Other kinds on this line take its fallback, 0xBF9CF, which is narrower than the 0xFFFFF of the
// lines derived from it.
const KindNames kW7Kinds[] = {
    {.names = kRadio, .mask = 0x80F}, {.names = kAnTv, .mask = 0x390F},
};
// The QAM mask 0x9B8CF lacks bit 14 (0x4000), which the K-7 and ZV32Y tables set in their 0x9F8CF.
const KindNames kXw7Kinds[] = {
    {.names = kRadio, .mask = 0x80F}, {.names = kAnTv, .mask = 0x390F}, {.names = kCofdm, .mask = 0xBF9CF},
    {.names = kAnSat, .mask = 0xE3B}, {.names = kQpsk, .mask = 0xBDEFB}, {.names = kQam, .mask = 0x9B8CF},
};
const KindNames kK7Kinds[] = {
    {.names = kRadio, .mask = 0x80F}, {.names = kAnTv, .mask = 0x390F},
    {.names = kCofdm, .mask = 0x9F9CF}, {.names = kQam, .mask = 0x9F8CF},
};
// This table and the USA, HK and serial-branch tables below use the same six masks and differ in
// the names they accept. A changed mask probably has to be changed in all four.
const KindNames kZv32yKinds[] = {
    {.names = kRadioDab, .mask = 0x80F}, {.names = kAnTv, .mask = 0x390F},      {.names = kQam, .mask = 0x9F8CF},
    {.names = kCofdmT2, .mask = 0xBF9CF}, {.names = kAnSatS1, .mask = 0xE3B},   {.names = kQpskS1S2, .mask = 0xBDEFB},
};
const KindNames kZv32yUsaKinds[] = {
    {.names = kRadioDab, .mask = 0x80F}, {.names = kAnTv, .mask = 0x390F},     {.names = kQamVsb, .mask = 0x9F8CF},
    {.names = kCofdm, .mask = 0xBF9CF},  {.names = kAnSatS1, .mask = 0xE3B},   {.names = kQpskS1Usa, .mask = 0xBDEFB},
};
const KindNames kZv32yHkKinds[] = {
    {.names = kRadioDab, .mask = 0x80F},   {.names = kAnTv, .mask = 0x390F},   {.names = kQamVsb, .mask = 0x9F8CF},
    {.names = kCofdmDtmb, .mask = 0xBF9CF}, {.names = kAnSatS1, .mask = 0xE3B}, {.names = kQpskS1Usa, .mask = 0xBDEFB},
};
const KindNames kSerialBranchKinds[] = {
    {.names = kRadioDab, .mask = 0x80F}, {.names = kAnTvBoth, .mask = 0x390F}, {.names = kQam, .mask = 0x9F8CF},
    {.names = kCofdmT2, .mask = 0xBF9CF}, {.names = kAnSatS1, .mask = 0xE3B},  {.names = kQpskS1S2, .mask = 0xBDEFB},
};
// Has no satellite kinds, and its COFDM mask lacks the bit 17 (0x20000) that the ZV32Y tables set.
const KindNames kKelvo5Kinds[] = {
    {.names = kRadioDisable, .mask = 0x80F}, {.names = kAnTvStandards, .mask = 0x390F},
    {.names = kCofdmVsb, .mask = 0x9F9CF},   {.names = kQamDocsis, .mask = 0x9F8CF},
};

// A class is tried before the classes it derives from.
const KindMaskLine kKindMaskLines[] = {
    {.is = IsA<CInstrument_KELVO5>, .groups = kKelvo5Kinds, .fallback = 0xFFFFF},
    {.is = IsA<CInstrument_BOLK_JVReu>, .groups = kSerialBranchKinds, .fallback = 0xFFFFF},
    {.is = IsZv32yHkLine, .groups = kZv32yHkKinds, .fallback = 0xFFFFF},
    {.is = IsA<CInstrument_ZV32Y_USA>, .groups = kZv32yUsaKinds, .fallback = 0xFFFFF},
    {.is = IsA<CInstrument_ZV32Y>, .groups = kZv32yKinds, .fallback = 0xFFFFF},
    {.is = IsA<CInstrument_K_7>, .groups = kK7Kinds, .fallback = 0xFFFFF},
    {.is = IsA<CInstrument_XW_7>, .groups = kXw7Kinds, .fallback = 0xFFFFF},
    {.is = IsA<CInstrument_W_7>, .groups = kW7Kinds, .fallback = 0xBF9CF},
    {.is = IsA<CInstrument_X7_8PSK>, .groups = kX7_8pskKinds, .fallback = 0xFDEFB},
    {.is = IsA<CInstrument_X_7>, .groups = kX7Kinds, .fallback = 0xFDEFB},
};

// Bounds the read by kCellBytes, so a full cell without a terminator can be passed, and strips
// spaces from both ends. " QAM  " has its first letter at 1 and its last at 3, which gives the
// three characters "QAM"; a blank cell gives the empty string.
std::string TrimmedKind(const char* kind) {
    std::string text(kind, strnlen(kind, kCellBytes));
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The first table row whose class test holds decides alone: a name it does not list takes that
// row's fallback and the search does not go on to the base classes. The comparison is exact and
// case-sensitive. A null kind becomes the empty name, which no group lists, and so takes the
// fallback as well.
DWORD MeasureKindMaskOf(const CInstrument_X_7& instrument, const char* kind) {
    const std::string name = kind ? TrimmedKind(kind) : std::string();
    for (const KindMaskLine& line : kKindMaskLines) {
        if (!line.is(instrument)) continue;
        for (const KindNames& group : line.groups)
            if (std::ranges::find(group.names, name) != group.names.end()) return group.mask;
        return line.fallback;
    }
    // Not reached as the table stands, because the test in its last row is true for every
    // instrument.
    return 0;
}

// ---- Records and groups -------------------------------------------------------------------------------

FfLoggerRecord DecodeLoggerRecord(std::span<const BYTE, kLoggerRecordSize> bytes) {
    // Reads each field at its fixed offset, multi-byte ones little-endian, so the result does not
    // depend on the layout of FfLoggerRecord. The static extent of the span guarantees the record
    // size.
    const BYTE* b = bytes.data();
    FfLoggerRecord r;
    r.kind = b[0];
    std::memcpy(r.label, b + 1, sizeof r.label);
    r.fraction = LoadLE32(b + 4);
    r.symbolRate = LoadLE16(b + 8);
    r.lnbDiseqc = b[10];
    r.frequencyMHz = LoadLE16(b + 12);
    std::memcpy(r.name, b + 14, sizeof r.name);
    // The cast to short restores the sign: the bytes 30 F8 load as 0xF830, which becomes -2000,
    // the code for a reading below the range.
    r.level = static_cast<short>(LoadLE16(b + 22));
    r.cn = static_cast<short>(LoadLE16(b + 24));
    r.berBefore = LoadLE16(b + 26);
    r.berAfter = LoadLE16(b + 28);
    r.field30 = static_cast<short>(LoadLE16(b + 30));
    r.margin = static_cast<short>(LoadLE16(b + 34));
    r.byte36 = b[36];
    r.byte37 = b[37];
    r.verdict = b[39];
    r.byte41 = b[41];
    r.byte43 = b[43];
    r.byte45 = b[45];
    r.byte47 = b[47];
    r.byte49 = b[49];
    return r;
}

namespace {

// Both ends of a range belong to it. The ranges do not overlap, so the order of the rows has no
// effect on the result.
struct KindGroupRow {
    BYTE first;
    BYTE last;
    FfMeasureGroup group;
};
// Kinds 12-16 are QAM kinds: the limits, references and standards below cover them.
constexpr KindGroupRow kKindGroups[] = {
    {.first = 0, .last = 0, .group = FfMeasureGroup::AnalogTv},
    {.first = 2, .last = 4, .group = FfMeasureGroup::AnalogTv},
    {.first = 5, .last = 16, .group = FfMeasureGroup::Qam},
    {.first = 19, .last = 24, .group = FfMeasureGroup::Cofdm},
    {.first = 35, .last = 35, .group = FfMeasureGroup::Cofdm},
    {.first = 25, .last = 30, .group = FfMeasureGroup::AnalogSat},
    {.first = 31, .last = 33, .group = FfMeasureGroup::Qpsk},
    {.first = 1, .last = 1, .group = FfMeasureGroup::Radio},
    {.first = 17, .last = 18, .group = FfMeasureGroup::Vsb},
};

// ---- Reference tables ----

struct KindValue {
    BYTE kind;
    // A C/N reference in tenths of dB in the first table of this type, a QAM standard number in
    // the second.
    short value;
};
// The C/N reference of the QAM and 8VSB kinds, tenths of dB.
constexpr KindValue kKindReferences[] = {
    {5, 154}, {12, 154}, {6, 185}, {13, 185}, {7, 240}, {10, 240}, {14, 240}, {8, 260},
    {15, 260}, {9, 280}, {11, 280}, {16, 280}, {17, 155}, {18, 240},
};
// COFDM: [constellation QPSK, 16QAM, 64QAM][code rate 1/2, 2/3, 3/4, 5/6, 7/8].
constexpr short kCofdmReferences[3][5] = {
    {63, 82, 90, 98, 104},
    {115, 134, 147, 155, 167},
    {161, 190, 207, 222, 235},
};
// DVB-T2: [QPSK, 16QAM, 64QAM, 256QAM][1/2, 3/5, 2/3, 3/4, 4/5, 5/6].
constexpr short kT2References[4][6] = {
    {13, 23, 32, 40, 47, 55},
    {63, 73, 82, 90, 97, 105},
    {115, 125, 134, 147, 151, 155},
    {161, 175, 190, 207, 217, 225},
};
// The kind GetNoiseMargin looks up by constellation and code rate. NoiseMargin passes it for every
// COFDM record that is not DVB-T2, whatever the record's own kind.
constexpr BYTE kCofdmKind = 24;

// The whole-dB limit of the QAM and 8VSB C/N by kind (kind 18 takes kind 17's), and the model
// that raises the first two.
struct CnLimitRow {
    std::span<const BYTE> kinds;
    int limit;
    int limitModel82;
};
constexpr BYTE kLimit36Kinds[] = {5, 6, 7, 10, 12, 13, 14, 17, 18};
constexpr BYTE kLimit38Kinds[] = {8, 15};
constexpr BYTE kLimit40Kinds[] = {9, 11, 16};
const CnLimitRow kCnLimits[] = {
    {.kinds = kLimit36Kinds, .limit = 36, .limitModel82 = 40},
    {.kinds = kLimit38Kinds, .limit = 38, .limitModel82 = 40},
    {.kinds = kLimit40Kinds, .limit = 40, .limitModel82 = 40},
};
constexpr int kModel82 = 82;

// Kind 8, for instance, gives 38, but 40 on model 82. The result is in whole dB, while the stored
// C/N is in tenths.
int CnLimit(BYTE kind, int model) {
    for (const CnLimitRow& row : kCnLimits)
        if (std::ranges::find(row.kinds, kind) != row.kinds.end()) return model == kModel82 ? row.limitModel82 : row.limit;
    // Kinds 5 to 18 are all listed above, so a QAM or 8VSB kind does not get this far.
    return kCnLimits[0].limit;
}

}  // namespace

// Kinds 34 and above 35 belong to no group; callers must handle the empty result.
std::optional<FfMeasureGroup> GetMeasureGroup(BYTE kind) {
    for (const KindGroupRow& row : kKindGroups)
        if (kind >= row.first && kind <= row.last) return row.group;
    return std::nullopt;
}

// Subtracts the reference for the modulation from the C/N, both in tenths of dB. For kind 24 with
// constellation 2 and code rate 2 the reference is 207, so a C/N of 300 leaves 93, that is 9.3 dB.
// The result is negative when the C/N lies below the reference.
std::optional<short> GetNoiseMargin(short cn, BYTE kind, BYTE codeRate, BYTE constellation) {
    if (kind == kCofdmKind) {
        // Both indices come from four-bit fields of the record and can exceed the table, so they
        // are checked before the lookup.
        if (constellation >= std::size(kCofdmReferences) || codeRate >= std::size(kCofdmReferences[0]))
            return std::nullopt;
        return static_cast<short>(cn - kCofdmReferences[constellation][codeRate]);
    }
    // Here the kind alone selects the reference; code rate and constellation are ignored.
    for (const KindValue& row : kKindReferences)
        if (row.kind == kind) return static_cast<short>(cn - row.value);
    return std::nullopt;
}

// The code rates are numbered differently from those of DVB-T: rate 2 is 2/3 here and 3/4 there,
// so the two tables cannot be exchanged. Constellation 3 with rate 2 has the reference 190.
std::optional<short> GetNoiseMarginT2(short cn, BYTE codeRate, BYTE constellation) {
    if (constellation >= std::size(kT2References) || codeRate >= std::size(kT2References[0])) return std::nullopt;
    return static_cast<short>(cn - kT2References[constellation][codeRate]);
}

// ---- Cell texts ------------------------------------------------------------------------------------------

// " <10-N", or the first digit and the exponent of the value in scientific notation.
std::string BerCellText(WORD code, int largestExponent) {
    // With a largest exponent of 8, "3.2E-05" becomes "3x10-5", while "2.0E-09" is beyond the
    // limit and becomes " <10-8".
    const std::string scientific = FormatInCLocale("%.1E", LevelCodeToDouble(code));
    const size_t e = scientific.find('E');
    // Stays 0 when no minus sign follows the E, as in "0.0E+00" for a zero rate, which then shows
    // as below the limit. The offset of 2 skips the E and the sign, so atoi reads "05" as 5.
    int exponent = 0;
    if (e != std::string::npos && e + 1 < scientific.size() && scientific[e + 1] == '-')
        exponent = std::atoi(scientific.c_str() + e + 2);
    if (exponent == 0 || exponent > largestExponent) return FormatInCLocale(" <10-%d", largestExponent);
    const size_t digit = scientific.find_first_of("0123456789");
    // The decimal is cut off, not rounded: 3.9E-05 shows as "3x10-5".
    return std::string(1, scientific[digit]) + FormatInCLocale("x10-%d", exponent);
}

// Fills up with spaces but never shortens; FormatLoggerCell does the cutting beforehand.
std::string PadCell(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

namespace {

constexpr const char* kNotMeasured = "----";
constexpr size_t kMaxCellText = 11;

std::string Id(UINT id) { return CString::FromId(id).GetString(); }

// Entry `index` of a table, "----" outside it.
template <size_t N>
std::string Entry(const char* const (&table)[N], int index) {
    // The index is signed so that a subtraction falling below zero, such as a code minus the first
    // code of a table, ends in "----" instead of wrapping round.
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : kNotMeasured;
}

// The label and name fields may fill their arrays without a terminator, so the length is bounded
// by the array size.
std::string Chars(const char* chars, size_t n) { return std::string(chars, strnlen(chars, n)); }

// Many record bytes pack two codes: 0x32 holds 2 in the low half and 3 in the high half.
int Low4(BYTE b) { return b & 0x0F; }
int High4(BYTE b) { return b >> 4; }

// Indexed by the numeric value of FfMeasureGroup without a range check, so the order must follow
// that enumeration.
constexpr UINT kModeIds[] = {21601, 21602, 21603, 21604, 21605, 22162, 21678, 21585};
// The texts of the QAM standards have consecutive ids: standard n is 21573 + n, up to 21585 for n
// = 12.
constexpr UINT kQamStandardFirstId = 21573;
constexpr int kQamStandards = 13;
constexpr UINT kIdLow = 22159;
constexpr UINT kIdHigh = 22160;
constexpr UINT kIdDbuv = 22066;

// Mode shows the first four characters of an entry and Fec the whole text, so the modulation must
// stay at the front.
const char* const kDvbS2Modes[] = {
    "DUMMY PL",   "QPSK 1/4",   "QPSK 1/3",   "QPSK 2/5",   "QPSK 1/2",   "QPSK 3/5",   "QPSK 2/3",   "QPSK 3/4",
    "QPSK 4/5",   "QPSK 5/6",   "QPSK 8/9",   "QPSK9/10",   "8PSK 3/5",   "8PSK 2/3",   "8PSK 3/4",   "8PSK 5/6",
    "8PSK 8/9",   "8PSK9/10",   "16APSK 3/5", "16APSK 2/3", "16APSK 3/4", "16APSK 5/6", "16APSK 8/9", "16APSK 9/10",
    "32APSK 3/5", "32APSK 2/3", "32APSK 3/4", "32APSK 5/6", "32APSK 8/9", "32APSK 9/10", "reserved",   "reserved",
};
// Code 6 is entry 0 and code 13 is entry 7, "QPSK 3/4". Lower codes lie outside this table.
constexpr int kFirstDvbS2Mode = 6;
const char* const kConstellations[] = {"QPSK", "16QAM", "64QAM", "256QAM"};
const char* const kSatelliteSystems[] = {"DVB", "DSS"};
const char* const kBandwidths[] = {"6 MHz", "7 MHz", "8 MHz"};
constexpr int kAudioCarriersKHz[] = {4500, 5500, 6000, 6500};
// The names are padded to four characters so that the system name appended by AudioOrFft starts at
// the same place.
const char* const kFfts[] = {"2K  ", "8K  ", "4K  ", "1K  ", "16K ", "32K "};
const char* const kLnbSupplies[] = {"OFF", "V L", "V H", "H L", "H H"};
const char* const kDiseqcPorts[] = {"NONE", "a", "b", "c", "d"};
const char* const kGuardIntervals[] = {"1/32", "1/16", "1/8 ", "1/4 ", "1/128", "19/128", "19/256"};
const char* const kDvbTCodeRates[] = {"1/2", "2/3", "3/4", "5/6", "7/8"};
const char* const kDvbT2CodeRates[] = {"1/2", "3/5", "2/3", "3/4", "4/5", "5/6"};
const char* const kSatelliteFecs[] = {"1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};
const char* const kVerdicts[] = {"FAIL", "MARG", "PASS", "----"};
const char* const kHierarchies[] = {"NO", "a=1", "a=2", "a=4"};

// QAM standard by kind (every other kind: 2).
constexpr KindValue kQamStandardOfKind[] = {
    {5, 0}, {12, 0}, {6, 1}, {13, 1}, {8, 3}, {15, 3}, {9, 4}, {16, 4}, {10, 5}, {11, 6}, {17, 12},
};
constexpr int kDefaultQamStandard = 2;

constexpr BYTE kDvbT2Kind = 35;
// Kind 35 is read as DVB-T2 on these models; on others it is decoded like any other COFDM record.
constexpr int kDvbT2Models[] = {60, 74};
constexpr BYTE kDvbS2Kind = 33;
constexpr BYTE kFirstSatKind = 31;
constexpr BYTE kDssKind = 32;
constexpr BYTE kDvbS2Bit = 0x80;
constexpr BYTE kDvbHBit = 0x80;
constexpr int kModel74 = 74;
constexpr int kModel76 = 76;
constexpr int kModel77 = 77;
// The three values below are codes stored in place of a reading. They must be tested before the
// division by 10, or -2000 would appear as -200.0.
constexpr short kBelowRange = -2000;
constexpr short kAboveRange = 2000;
constexpr short kNoAnalogCn = -4000;

// The column widths by cell; cells 7, 12 and 17 differ in some groups.
constexpr BYTE kWidths[kCellsPerRow] = {3, 9, 3, 7, 5, 8, 7, 11, 5, 3, 4, 9, 5, 9, 6, 6, 5, 7, 0, 4, 3};

// What one column function needs to know: the row number, the column, the record, its group and
// the model.
struct Cell {
    BYTE row;
    int k;
    // A reference to the caller's record; the margin functions write through it even though the
    // Cell itself is const.
    FfLoggerRecord& r;
    std::optional<FfMeasureGroup> group;
    int model;

    // False for a kind without a group, so such a record falls through to the last return of most
    // column functions.
    bool In(std::initializer_list<FfMeasureGroup> groups) const {
        return group && std::find(groups.begin(), groups.end(), *group) != groups.end();
    }
    bool Model(int code) const { return model == code; }
    bool DvbT2() const {
        return r.kind == kDvbT2Kind && std::ranges::find(kDvbT2Models, model) != std::end(kDvbT2Models);
    }
    // "----", or the empty text on the models that show none.
    std::string Unmeasured(bool emptyHere) const { return emptyHere ? std::string() : kNotMeasured; }
};

using G = FfMeasureGroup;

std::string Mode(const Cell& c) {
    if (!c.group) return kNotMeasured;
    std::string text = Id(kModeIds[static_cast<int>(*c.group)]);
    if (c.r.kind == kDvbS2Kind) {
        // Byte 45 set to 1, or a code up to 5, leaves the general text of the group in place. Code
        // 13 finds "QPSK 3/4" and shows "QPSK S2".
        if (c.r.byte45 != 1 && c.r.Byte30() > 5) {
            const std::string mode = Entry(kDvbS2Modes, c.r.Byte30() - kFirstDvbS2Mode);
            // A code past the table stays "----" without the suffix.
            return mode == kNotMeasured ? mode : mode.substr(0, 4) + " S2";
        }
    } else if (c.r.kind == kFirstSatKind || c.r.kind == kDssKind) {
        return text.substr(0, 4) + " S1";
    } else if (c.DvbT2()) {
        return text.substr(0, 5) + " T2";
    }
    return text;
}

std::string Frequency(const Cell& c) {
    // The fraction counts in units of 0.0001 MHz, so the whole MHz are scaled by 10000 before the
    // two are combined: 474 with a fraction of 5000 gives 474.50.
    const double base = static_cast<double>(c.r.frequencyMHz) * 10000.0;
    if (c.In({G::AnalogSat, G::Qpsk})) {
        const bool cBand = c.r.frequencyMHz >= 5000 && c.r.frequencyMHz <= 6000;
        // Between 5000 and 6000 MHz the fraction is subtracted: 5150 with a fraction of 40000000
        // gives 1150.0. Outside that band it is added.
        const double intermediate = cBand ? base - c.r.fraction : base + c.r.fraction;
        return FormatInCLocale("%5.1f", intermediate / 10000.0);
    }
    return FormatInCLocale("%3.2f", (base + c.r.fraction) / 10000.0);
}

std::string Standard(const Cell& c) {
    if (c.In({G::Qam, G::Vsb})) {
        int standard = kDefaultQamStandard;
        // Kinds 7, 14 and 18 are not in the table and keep standard 2.
        for (const KindValue& row : kQamStandardOfKind)
            if (row.kind == c.r.kind) standard = row.value;
        return standard < kQamStandards ? Id(kQamStandardFirstId + static_cast<UINT>(standard)) : kNotMeasured;
    }
    if (c.In({G::Cofdm})) {
        // Byte 47 equal to 1 marks the COFDM parameters as unmeasured; model 77 shows an empty
        // cell for it.
        if (c.r.byte47 == 1) return c.Unmeasured(c.Model(kModel77));
        // The constellation is in the high half of byte 36 for DVB-T2 and in the low half
        // otherwise.
        return Entry(kConstellations, c.DvbT2() ? High4(c.r.byte36) : Low4(c.r.byte36));
    }
    // Kinds 31 and 33 give 0, "DVB"; kind 32 gives 1, "DSS".
    if (c.In({G::Qpsk})) return Entry(kSatelliteSystems, (c.r.kind - kFirstSatKind) % 2);
    return {};
}

std::string SymbolRate(const Cell& c) {
    if (c.In({G::Qam, G::Qpsk, G::Vsb})) return FormatInCLocale("%1.3f MS/s", c.r.symbolRate / 1000.0);
    // For COFDM the symbol-rate field carries a bandwidth code in the low seven bits of its first
    // byte; 2 is "8 MHz" and bit 7 is dropped.
    if (c.In({G::Cofdm})) return Entry(kBandwidths, (c.r.symbolRate & 0xFF) & 0x7F);
    return {};
}

std::string AudioOrFft(const Cell& c) {
    if (c.In({G::AnalogTv})) {
        // Analogue TV of kind 2 has no audio carrier text.
        if (c.r.kind != 0 && c.r.kind != 3 && c.r.kind != 4) return {};
        const int code = c.r.symbolRate & 0xFF;
        if (code >= static_cast<int>(std::size(kAudioCarriersKHz))) return kNotMeasured;
        return FormatInCLocale("%1.3f   ", kAudioCarriersKHz[code] / 1000.0);
    }
    if (c.In({G::Cofdm})) {
        if (c.r.byte47 == 1) return c.Unmeasured(c.Model(kModel77));
        // DVB-T packs three things into byte 36: the constellation in the low half, the FFT size
        // in bits 4 and 5, and DVB-H in bit 7. 0x92 is 64QAM and shows "8K  DVB-H". DVB-T2 has
        // more sizes and keeps its code in a byte of its own.
        const std::string fft = Entry(kFfts, c.DvbT2() ? c.r.Byte30() : (c.r.byte36 >> 4) & 0x03);
        if (fft == kNotMeasured) return fft;
        if (c.DvbT2()) return fft + "DVB-T2";
        return fft + ((c.r.byte36 & kDvbHBit) ? "DVB-H" : "DVB-T");
    }
    return {};
}

std::string Level(const Cell& c) {
    if (c.r.level == kBelowRange) return Id(kIdLow);
    if (c.r.level == kAboveRange) return Id(kIdHigh);
    return FormatInCLocale("%3.1f", c.r.level / 10.0) + Id(kIdDbuv);
}

std::string CarrierToNoise(const Cell& c) {
    if (c.In({G::AnalogTv})) {
        if (c.Model(kModel77)) return {};
        // Analogue TV has its C/N in field30, because the cn field holds the ratio that
        // AudioRatioOrGuard shows for this group.
        const short v = c.r.field30;
        if (v == kNoAnalogCn) return {};
        if (v == kBelowRange) return Id(kIdLow);
        if (v == kAboveRange) return FormatInCLocale(">%2ddB", 51);
        return FormatInCLocale("%2.1fdB", v / 10.0);
    }
    if (c.In({G::Qam, G::Vsb, G::Cofdm})) {
        if (c.r.cn == 0) return kNotMeasured;
        const int limit = c.In({G::Cofdm}) ? 36 : CnLimit(c.r.kind, c.model);
        const double db = c.r.cn / 10.0;
        // A kind with the limit 36 shows 352 as "35.2dB" and 360 as ">36dB". The above-range code
        // 2000 needs no test of its own, since it also exceeds the limit.
        return db < limit ? FormatInCLocale("%2.1fdB", db) : FormatInCLocale(">%ddB", limit);
    }
    if (c.In({G::Qpsk})) {
        if (c.r.byte41 == 1) return kNotMeasured;
        const short v = c.r.cn;
        // Below 25 dB the cell shows the ratio and a percentage; from 250 tenths upwards just
        // ">25dB".
        if (v < 250) return FormatInCLocale("%2.1fdB %d%%", v / 10.0, TenthsDbToWholePercent(v));
        return FormatInCLocale(">%ddB", 25);
    }
    return {};
}

std::string AudioRatioOrGuard(const Cell& c) {
    if (c.In({G::AnalogTv})) {
        if (c.r.cn == kBelowRange) return Id(kIdLow);
        if (c.r.cn == kAboveRange) return FormatInCLocale(">%2.1fdB", 30.0);
        return FormatInCLocale("%2.1fdB", c.r.cn / 10.0);
    }
    if (c.In({G::Cofdm})) {
        if (c.r.byte47 == 1) return c.Unmeasured(c.Model(kModel77));
        // Byte31 packs two codes: 0x21 is guard interval 2, "1/8 ", here and hierarchy 1, "a=1",
        // in the last column.
        return Entry(kGuardIntervals, High4(c.r.Byte31()));
    }
    return {};
}

// Model 77 leaves an unmeasured error rate empty in every group that shows one, model 76 in the
// QAM group alone.
bool EmptyBerMark(const Cell& c) { return c.Model(kModel77) || (c.Model(kModel76) && c.In({G::Qam})); }

std::string BerBefore(const Cell& c) {
    if (!c.In({G::Qam, G::Cofdm, G::Qpsk, G::Vsb})) return {};
    if (c.r.byte43 == 1) return c.Unmeasured(EmptyBerMark(c));
    const int largest = c.In({G::Qam, G::Vsb}) ? 9 : 8;
    if (c.r.kind == kDvbS2Kind) {
        const std::string text = BerCellText(c.r.berBefore, largest);
        // For DVB-S2 the below-limit text is recognised by its beginning and replaced, so it
        // depends on the exact wording BerCellText produces.
        return text.starts_with(" <10-") ? "<1x10-7" : text;
    }
    return BerCellText(c.r.berBefore, largest);
}

std::string BerAfter(const Cell& c) {
    if (!c.In({G::Qam, G::Cofdm, G::Qpsk, G::Vsb})) return {};
    if (c.r.byte45 == 1) return c.Unmeasured(EmptyBerMark(c));
    // A code with the top bit set is not decoded but shown as a fixed rate.
    if (static_cast<short>(c.r.berAfter) < 0) return "1x10-2";
    return BerCellText(c.r.berAfter, c.In({G::Qam, G::Vsb}) ? 9 : 6);
}

// Stores the margin in tenths of dB in the record and shows whole dB, cut towards zero: 93 gives
// 9. Without a margin the record keeps the value it had.
std::string MarginText(std::optional<short> margin, bool aboveRange, FfLoggerRecord& r) {
    if (!margin) return kNotMeasured;
    r.margin = *margin;
    return FormatInCLocale(aboveRange ? ">%2d dB" : "%2d dB", *margin / 10);
}

// Models 76 and 77 measure the margin against one reference.
std::string FixedReferenceMargin(const Cell& c) {
    if (c.r.cn == 0) return kNotMeasured;
    // The reference is 19 dB whatever the modulation. A C/N of 300 leaves 110 and shows "11 dB";
    // from 391 upwards the margin is at least 201 and shows ">20 dB".
    c.r.margin = static_cast<short>(c.r.cn - 190);
    return c.r.margin < 201 ? FormatInCLocale("%2d dB", c.r.margin / 10) : std::string(">20 dB");
}

std::string NoiseMargin(const Cell& c) {
    if (c.In({G::Qam, G::Vsb})) {
        // Tested before byte 49, so on these two models that byte does not suppress the margin.
        if (c.Model(kModel76) || c.Model(kModel77)) return FixedReferenceMargin(c);
        if (c.r.byte49 == 1) return kNotMeasured;
        const bool above = c.r.cn == kAboveRange;
        // 2000 is a code and not a ratio, so the limit of the C/N column stands in for it. Kind 8
        // with the limit 38 gives 380 - 260 = 120, shown as ">12 dB".
        const short cn = above ? static_cast<short>(CnLimit(c.r.kind, c.model) * 10) : c.r.cn;
        return MarginText(GetNoiseMargin(cn, c.r.kind, Low4(c.r.byte37), Low4(c.r.byte36)), above, c.r);
    }
    if (c.In({G::Cofdm})) {
        if (c.Model(kModel77)) return FixedReferenceMargin(c);
        if (c.r.byte45 == 1) return kNotMeasured;
        const bool above = c.r.cn == kAboveRange;
        // The same 36 dB at which CarrierToNoise caps the COFDM ratio; the two must change
        // together.
        const short cn = above ? static_cast<short>(360) : c.r.cn;
        // A DVB-T2 row keeps its constellation and code rate in the high bits.
        const std::optional<short> margin = c.DvbT2()
                                                ? GetNoiseMarginT2(cn, High4(c.r.byte37), High4(c.r.byte36))
                                                : GetNoiseMargin(cn, kCofdmKind, Low4(c.r.byte37), Low4(c.r.byte36));
        return MarginText(margin, above, c.r);
    }
    if (c.In({G::Qpsk})) {
        if (c.r.byte45 == 1) return kNotMeasured;
        short cn = c.r.cn;
        // Works on a local copy, so the C/N column still shows the stored ratio. Unlike the other
        // groups, this one does not store its margin in the record.
        AddLevelOffsetNew(c.r.Byte30(), &cn);
        return FormatInCLocale("%2d dB", cn / 10);
    }
    return {};
}

std::string Fec(const Cell& c) {
    if (c.In({G::Cofdm})) {
        if (c.r.byte47 == 1) return c.Unmeasured(c.Model(kModel77));
        if (c.DvbT2()) return Entry(kDvbT2CodeRates, High4(c.r.byte37));
        const std::string high = Entry(kDvbTCodeRates, Low4(c.r.byte37));
        const std::string low = Entry(kDvbTCodeRates, High4(c.r.byte37));
        // DVB-T shows two rates, one from each half of byte 37: 0x21 gives "2/3 3/4". If either
        // code is outside the table, the whole cell is unmeasured.
        if (high == kNotMeasured || low == kNotMeasured) return kNotMeasured;
        return high + " " + low;
    }
    if (c.In({G::Qpsk})) {
        if (c.r.byte45 == 1) return kNotMeasured;
        const BYTE code = c.r.Byte30();
        if ((c.r.byte41 & kDvbS2Bit) == 0) {
            // Codes above 5 are held at the last entry, "7/8".
            int fec = std::min<int>(code, 5);
            if (c.r.kind == kDssKind && code == 3) fec = 5;
            return Entry(kSatelliteFecs, fec);
        }
        // With the DVB-S2 bit set, a code up to 5 has no entry and leaves the cell empty.
        if (code > 5) return Entry(kDvbS2Modes, code - kFirstDvbS2Mode);
    }
    return {};
}

std::string Verdict(const Cell& c) {
    const bool model7677 = c.Model(kModel76) || c.Model(kModel77);
    if (c.In({G::Qam})) {
        if (c.r.verdict == 1 && !model7677) return kNotMeasured;
        const bool lowBits = c.Model(kModel74) || model7677;
        // Most models store the verdict with 128 added, so 130 is "PASS" and a value below 128
        // falls outside the table. Models 74, 76 and 77 are read by the low two bits alone.
        return Entry(kVerdicts, lowBits ? c.r.verdict & 0x03 : c.r.verdict - 128);
    }
    if (c.In({G::Vsb})) {
        if (c.r.verdict == 1 && !c.Model(kModel77)) return kNotMeasured;
        return Entry(kVerdicts, c.Model(kModel77) ? c.r.verdict & 0x03 : c.r.verdict - 128);
    }
    if (c.In({G::Cofdm})) {
        if (c.r.byte45 == 1 && !c.Model(kModel77)) return kNotMeasured;
        return Entry(kVerdicts, c.r.verdict);
    }
    if (c.In({G::Qpsk})) {
        if (c.r.byte41 == 1) return kNotMeasured;
        // Satellite records keep the verdict in byte 49, the byte that marks a missing margin in
        // QAM records.
        return Entry(kVerdicts, c.r.byte49);
    }
    return {};
}

std::string Hierarchy(const Cell& c) {
    if (!c.In({G::Cofdm})) return {};
    if (c.r.byte47 == 1) return kNotMeasured;
    return Entry(kHierarchies, Low4(c.r.Byte31()));
}

int Width(const Cell& c) {
    if (c.k == 7 && c.In({G::Cofdm})) return 6;
    if (c.k == 12 && c.In({G::Qpsk})) return 10;
    // Width 0 means that the empty FEC cell of the remaining groups gets no padding.
    if (c.k == 17) return c.In({G::Qpsk}) ? 3 : c.In({G::Cofdm}) ? 7 : 0;
    return kWidths[c.k];
}

std::string Unpadded(const Cell& c) {
    // Also true for a record without a group, which is why the label column tests the group as
    // well.
    const bool terrestrial = !c.In({G::AnalogSat, G::Qpsk});
    switch (c.k) {
    case 0: return FormatInCLocale("%3d", c.row);
    case 1: return Mode(c);
    case 2: return c.group && terrestrial ? Chars(c.r.label, sizeof c.r.label) : std::string();
    case 3: return c.group ? Frequency(c) : std::string();
    case 4: return c.In({G::AnalogSat, G::Qpsk}) ? FormatInCLocale("%5u", c.r.frequencyMHz) : std::string();
    case 5: return Chars(c.r.name, sizeof c.r.name);
    case 6: return Standard(c);
    case 7: return SymbolRate(c);
    case 8: return AudioOrFft(c);
    // One byte holds both satellite settings, the supply in the top three bits and the port in the
    // low five: 0x42 shows "V H" here and "b" in the next column.
    case 9: return c.In({G::AnalogSat, G::Qpsk}) ? Entry(kLnbSupplies, c.r.lnbDiseqc >> 5) : std::string();
    case 10: return c.In({G::AnalogSat, G::Qpsk}) ? Entry(kDiseqcPorts, c.r.lnbDiseqc & 0x1F) : std::string();
    case 11: return Level(c);
    case 12: return CarrierToNoise(c);
    case 13: return AudioRatioOrGuard(c);
    case 14: return BerBefore(c);
    case 15: return BerAfter(c);
    case 16: return NoiseMargin(c);
    case 17: return Fec(c);
    case 19: return Verdict(c);
    case 20: return Hierarchy(c);
    // Column 18 has no text and a width of 0.
    default: return {};
    }
}

}  // namespace

std::string FormatLoggerCell(BYTE row, int cell, FfLoggerRecord& record, int model) {
    // Also protects the lookup in kWidths, which has no check of its own.
    if (cell < 0 || cell >= kCellsPerRow) return {};
    const Cell c{.row = row, .k = cell, .r = record, .group = GetMeasureGroup(record.kind), .model = model};
    // Cuts first and pads afterwards. The widths are minimums: a text longer than its column but
    // within 11 characters is returned whole.
    return PadCell(Unpadded(c).substr(0, kMaxCellText), static_cast<size_t>(Width(c)));
}

}  // namespace fixedframe
