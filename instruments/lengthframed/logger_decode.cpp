// Logger records to text rows. Every cell's text is built whole and then cut to its first 12
// bytes, so no value, however odd, writes past a cell. Numbers are formatted in the "C" numeric
// locale for the length of each call: the rows are stored and reported, and keep a decimal point
// whatever language the desktop speaks.
#include "instruments/lengthframed/logger_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "channels/measure/channel_bin_koj.h"
#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/logger_tables.h"
#include "plan/level_codes.h"
#include "platform/base/byte_order.h"
#include "platform/base/c_text.h"
#include "platform/ui/progress_dlg.h"

namespace {

// Stands both for a null table entry, through TextOr, and for a cell whose flag marks its value as
// missing, through CellText.
constexpr const char kNotAvailable[] = "----";
constexpr const char kTooLow[] = "TOO LOW";
constexpr const char kTooHigh[] = "TOO HIGH";
constexpr const char kLevelUnit[] = "dBuV";
constexpr const char kReadingLogger[] = "Reading Logger File";
constexpr const char kReadingKojLogger[] = "Reading KOJ Logger File";
// Marker values inside the tenths-of-a-dB fields, not measurements: read as numbers they would
// print as -200.0 and 200.0. Formatting code has to test for them, or for a ceiling below them,
// before dividing by 10.
constexpr int16_t kBelowRange = -2000;
constexpr int16_t kAboveRange = 2000;
// Marks an absent error ratio. ErrorRatio then leaves its exponent at 0, which prints as the
// "below the floor" text rather than as "----".
constexpr uint16_t kNoRatio = 0xFFFF;
constexpr BYTE kCodeDvbS = 31;
constexpr BYTE kCodeDss = 32;
constexpr BYTE kCodeDvbS2 = 33;
constexpr BYTE kCodeDvbT2 = 35;
// Passed to LoggerNoiseMargin for COFDM records other than DVB-T2 in place of their own code. It
// works as long as LoggerMeasureKind maps this value to the COFDM kind.
constexpr BYTE kCodeCofdmMargin = 24;
constexpr BYTE kCodeDtmb = 36;
constexpr BYTE kCodeIsdbt = 37;
constexpr double kAnalogCnCeilingDb = 51.5;

std::string TextOr(const char* text) { return text ? text : kNotAvailable; }

int LowNibble(BYTE value) { return value & 0x0F; }
int HighNibble(BYTE value) { return value >> 4; }

// A fixed-size record field may be filled to its last byte with no terminator, so strnlen bounds
// the read by the field's size.
std::string Chars(const char* chars, size_t n) { return std::string(chars, strnlen(chars, n)); }

// ---- Cells -----------------------------------------------------------------------------------

struct CellInput {
    // A reference, not a copy: the measurement has to outlive the formatting call.
    const LoggerMeasurement& m;
    int kind;
    int model;
    BYTE row;
    int cell;
};

bool InGroup(const CellInput& in, LoggerModelGroup group) { return InLoggerModelGroup(group, in.model); }

// Returns null for a code the QAM table lacks, and each caller has its own answer to that: a
// fallback ceiling, a fallback constellation text, or no noise margin.
const LoggerQamRow* FindQamCode(BYTE code) {
    for (const LoggerQamRow& row : kLoggerQamCodes)
        if (row.code == code) return &row;
    return nullptr;
}

// The C/N ceiling of QAM and 8VSB records, in dB.
int QamCeilingDb(const CellInput& in) {
    // The model group outranks the record's code: for these models the table's ceiling is not
    // consulted.
    if (InGroup(in, LoggerModelGroup::kG4)) return kLoggerCeilingG4;
    const LoggerQamRow* row = FindQamCode(in.m.standard);
    return row ? row->ceilingDb : kLoggerQamFallbackCeilingDb;
}

// Differs from having no table row at all: a row with this text is still padded to its width,
// while a cell that no row takes yields a text of length zero.
std::string Empty(const CellInput&) { return {}; }

std::string RowNumber(const CellInput& in) { return FormatInCLocale("%3d", in.row); }

// Places a suffix at a position of the text and ends the text after it; a text shorter than the
// position ends before it and stays as it is.
std::string WithSuffix(std::string text, size_t at, const char* suffix) {
    // With at = 4, "ABCDEF" becomes "ABCD S2" and "ABC" stays "ABC". Without this test resize
    // would lengthen a short text with NUL characters before the suffix.
    if (text.size() < at) return text;
    text.resize(at);
    return text + suffix;
}

// The result is more than a label. FillRow looks up the text of cell 1 in the mask tables to
// decide which cells a row shows, so a changed name or suffix here needs the matching change in
// those tables.
std::string KindName(const CellInput& in) {
    if (in.kind == kKindNone) return kNotAvailable;
    std::string name = kLoggerKinds[in.kind].name;
    const BYTE code = in.m.standard;
    if (code == kCodeDvbS2) {
        // With flagC set the mode index is not consulted, and the kind's own name gets the suffix.
        if (!in.m.flagC) {
            const int j = in.m.modeIndex;
            const char* modulation = name.c_str();
            // The model group picks the table and the first index that names a modulation: 6 for
            // kG1, 0 for kG2, 5 for the rest. Below that index the kind's own name stays, and
            // SatelliteRate leaves its cell empty for the same indices.
            if (InGroup(in, LoggerModelGroup::kG1)) {
                if (j >= 6) modulation = kS2A.At(j);
            } else if (InGroup(in, LoggerModelGroup::kG2)) {
                modulation = kS2C.At(j);
            } else if (j >= 5) {
                modulation = kS2B.At(j);
            }
            if (!modulation) return kNotAvailable;
            name = modulation;
        }
        return WithSuffix(name, 4, " S2");
    }
    if (code == kCodeDvbS || code == kCodeDss) return WithSuffix(name, 4, " S1");
    if (code == kCodeDvbT2) return WithSuffix(name, 5, " T2");
    return name;
}

std::string Channel(const CellInput& in) { return Chars(in.m.channel, sizeof in.m.channel); }

// Frequency arithmetic in single precision, as the instruments' own displays do it.
float FrequencyMHz(const CellInput& in, bool cBand) {
    // The oscillator is in MHz and the frequency in units of 1/10000 MHz, so the oscillator is
    // scaled up first. Oscillator 10600 and frequency 11500000 give 106000000 + 11500000 =
    // 117500000, shown as 11750.0.
    const float lo = static_cast<float>(in.m.localOscillator) * 10000.0f;
    const float frequency = static_cast<float>(in.m.frequency);
    // In C band the oscillator lies above the received signal, so the frequency is subtracted from
    // it: oscillator 5150 and frequency 11500000 give 51500000 - 11500000 = 40000000, or 4000.0
    // MHz.
    const float sum = cBand ? lo - frequency : frequency + lo;
    return sum / 10000.0f;
}

std::string TerrestrialFrequency(const CellInput& in) { return FormatInCLocale("%3.2f", FrequencyMHz(in, false)); }

std::string SatelliteFrequency(const CellInput& in) {
    // An oscillator from 5000 to 6000 MHz, both ends included, is what marks a record as C band;
    // the record has no separate field read for it.
    const bool cBand = in.m.localOscillator >= 5000 && in.m.localOscillator <= 6000;
    return FormatInCLocale("%5.1f", FrequencyMHz(in, cBand));
}

std::string LocalOscillator(const CellInput& in) {
    return FormatInCLocale("%5u", static_cast<unsigned>(in.m.localOscillator));
}

std::string ProgrammeName(const CellInput& in) { return Chars(in.m.name, sizeof in.m.name); }

std::string QamConstellation(const CellInput& in) {
    const LoggerQamRow* row = FindQamCode(in.m.standard);
    return row && row->constellation ? row->constellation : kLoggerQamFallback;
}

std::string CofdmConstellation(const CellInput& in) {
    // The same byte is split differently by system: 0x23 selects entry 2 for DVB-T2 and entry 3
    // for other COFDM records.
    const BYTE c = in.m.standard == kCodeDvbT2 ? HighNibble(in.m.constellation) : LowNibble(in.m.constellation);
    return TextOr(kCofdmConstellations.At(c));
}

std::string SatelliteSystem(const CellInput& in) { return in.m.standard == kCodeDss ? "DSS" : "DVB"; }

std::string Vsb(const CellInput&) { return "8VSB"; }

std::string DtmbConstellation(const CellInput& in) {
    // The low nibble selects the name and bit 7 the suffix, so 0x83 is entry 3 followed by " S"
    // and 0x03 is entry 3 followed by " M".
    const char* name = kDtmbConstellations.At(LowNibble(in.m.constellation));
    if (!name) return kNotAvailable;
    return std::string(name) + ((in.m.constellation & 0x80) ? " S" : " M");
}

std::string IsdbtConstellation(const CellInput& in) {
    return TextOr(kIsdbtConstellations.At(LowNibble(in.m.constellation)));
}

std::string SymbolRate(const CellInput& in) { return FormatInCLocale("%1.3f MS/s", in.m.symbolRate / 1000.0); }

// Indices above 2 share the last entry. The result goes straight into a std::string with no null
// test, so entries 0 to 2 of the table must all be present.
std::string Bandwidth(const CellInput& in) { return kBandwidths.At(std::min<int>(in.m.bandIndex, 2)); }

std::string SoundCarrier(const CellInput& in) {
    const BYTE code = in.m.standard;
    // Code 2 gets an empty text, not "----". Of the remaining codes, 4 is labelled AM and the
    // others FM; a carrier of 5500 kHz reads "5.500 FM".
    if (code == 2) return {};
    if (in.m.bandIndex >= std::size(kSoundCarriersKHz)) return kNotAvailable;
    const double mhz = kSoundCarriersKHz[in.m.bandIndex] / 1000.0;
    return FormatInCLocale(code == 4 ? "%1.3f AM" : "%1.3f FM", mhz);
}

std::string FftSize(const CellInput& in) {
    const bool t2 = in.m.standard == kCodeDvbT2;
    // DVB-T2 takes the size from the mode index. Other records take it from bits 4 and 5 of the
    // constellation byte, with bit 7 telling DVB-H from DVB-T: 0x95 gives size entry 1 and
    // "DVB-H", while its low nibble, 5, is the constellation.
    const char* size = kFftSizes.At(t2 ? in.m.modeIndex : (in.m.constellation >> 4) & 0x03);
    if (!size) return kNotAvailable;
    const char* system = t2 ? "DVB-T2" : (in.m.constellation & 0x80) ? "DVB-H" : "DVB-T";
    return std::string(size) + system;
}

std::string DtmbInterleaving(const CellInput& in) {
    switch (LowNibble(in.m.byte36)) {
        case 1: return "B:52 M:240";
        case 2: return "B:52 M:720";
        default: return "UNDEF";
    }
}

// Maps high nibble 1 to mode 2, 2 to mode 3 and the rest to mode 1. The result stays within 1 to
// 3, which lets IsdbtInterleaving use it, less one, as an index with no further test.
int IsdbtMode(const LoggerMeasurement& m) {
    switch (HighNibble(m.constellation)) {
        case 1: return 2;
        case 2: return 3;
        default: return 1;
    }
}

std::string IsdbtInterleaving(const CellInput& in) {
    return TextOr(kIsdbtInterleaving[IsdbtMode(in.m) - 1].At(in.m.modeIndex));
}

// One byte serves two cells: the top three bits are the supply and the low five the DiSEqC input.
// For 0x65 the supply is entry 3 and the input is entry 5.
std::string LnbSupply(const CellInput& in) { return TextOr(kLnbSupplies.At(in.m.lnb >> 5)); }

// The low nibble of byte36 is read by kind: segments for ISDB-T, interleaving for DTMB, and the
// hierarchy entry for COFDM and DTMB. The high nibble holds the guard or frame header.
std::string IsdbtSegments(const CellInput& in) { return FormatInCLocale("%d", LowNibble(in.m.byte36)); }

std::string DiseqcInput(const CellInput& in) { return TextOr(kDiseqcInputs.At(in.m.lnb & 0x1F)); }

std::string IsdbtLayer(const CellInput& in) { return TextOr(kLayers.At(in.m.layer)); }

// The markers are compared first, as they are not tenths; other values are, so 653 with "%3.1f"
// gives "65.3".
std::string RangeText(int16_t value, const char* format) {
    if (value == kBelowRange) return kTooLow;
    if (value == kAboveRange) return kTooHigh;
    return FormatInCLocale(format, value / 10.0);
}

std::string Level(const CellInput& in) {
    std::string text = RangeText(in.m.level, "%3.1f");
    // The unit follows numbers only, so "TOO LOW" and "TOO HIGH" stand alone.
    if (in.m.level != kBelowRange && in.m.level != kAboveRange) text += kLevelUnit;
    return text;
}

std::string Tenths(int16_t value) { return FormatInCLocale("%2.1fdB", value / 10.0); }
std::string AboveDb(int db) { return FormatInCLocale(">%ddB", db); }

std::string AnalogCn(const CellInput& in) {
    if (in.m.analogCn == kBelowRange) return kTooLow;
    // The marker says only that the value is past the instrument's limit, so the text names that
    // limit: ">51.5dB".
    if (in.m.analogCn == kAboveRange) return FormatInCLocale(">%2.1fdB", kAnalogCnCeilingDb);
    return Tenths(in.m.analogCn);
}

std::string QamCn(const CellInput& in) {
    // A ratio of exactly 0 counts as no reading here and in the COFDM, DTMB and ISDB-T versions;
    // QpskMer has no such test.
    if (in.m.ratio == 0) return kNotAvailable;
    const int ceiling = QamCeilingDb(in);
    // The ceiling is in whole dB and the ratio in tenths. With a ceiling of 40, a ratio of 399
    // prints "39.9dB" and 400 prints ">40dB".
    return in.m.ratio >= ceiling * 10 ? AboveDb(ceiling) : Tenths(in.m.ratio);
}

std::string CofdmMer(const CellInput& in) {
    if (in.m.ratio == 0) return kNotAvailable;
    // NoiseMargin repeats these two ceilings in tenths, as 420 and 360; the pairs have to change
    // together.
    const int ceiling = InGroup(in, LoggerModelGroup::kG5) ? 42 : 36;
    return in.m.ratio >= ceiling * 10 ? AboveDb(ceiling) : Tenths(in.m.ratio);
}

std::string QpskMer(const CellInput& in) {
    // Below 25 dB the cell carries two figures, dB and a percentage. A text such as "12.3dB 45%"
    // fills the cell's width of 10 exactly.
    if (in.m.ratio >= 250) return AboveDb(25);
    return FormatInCLocale("%2.1fdB %d%%", in.m.ratio / 10.0, TenthsDbToWholePercent(in.m.ratio));
}

std::string DtmbMer(const CellInput& in) {
    if (in.m.ratio == 0) return kNotAvailable;
    const int c = LowNibble(in.m.constellation);
    // The ceiling depends on the constellation: 30 dB for 0 to 4 and 36 dB for 5. NoiseMargin uses
    // the same limits as 300 and 360.
    if (c <= 4 && in.m.ratio >= 300) return AboveDb(30);
    if (c == 5 && in.m.ratio >= 360) return AboveDb(36);
    return Tenths(in.m.ratio);
}

std::string IsdbtMer(const CellInput& in) {
    if (in.m.ratio == 0) return kNotAvailable;
    if (in.m.ratio < 360) return Tenths(in.m.ratio);
    return AboveDb(LowNibble(in.m.constellation) <= 1 ? 30 : 36);
}

// For kind 0 the ratio field is shown in this cell, and the carrier-to-noise cell reads analogCn
// instead.
std::string VideoAudio(const CellInput& in) { return RangeText(in.m.ratio, "%3.1fdB"); }

std::string CofdmGuard(const CellInput& in) { return TextOr(kCofdmGuards.At(HighNibble(in.m.byte36))); }

std::string FrameHeader(const CellInput& in) { return TextOr(kFrameHeaders.At(HighNibble(in.m.byte36))); }

std::string IsdbtModeGuard(const CellInput& in) {
    const char* guard = kIsdbtGuards.At(HighNibble(in.m.byte36));
    if (!guard) return kNotAvailable;
    return FormatInCLocale("%d   %s", IsdbtMode(in.m), guard);
}

// Error ratios: m and e from the value itself, its leading digit at two significant digits and
// its whole decimal exponent.
std::string ErrorRatio(const CellInput& in, uint16_t packed, bool postCorrection) {
    int m = 0;
    int e = 0;
    if (packed != kNoRatio) {
        // Letting printf round first keeps digit and exponent in step: 0.00032 becomes "3.2E-04",
        // so m = 3 and e = 4, and 0.0000996 becomes "1.0E-04", so m = 1 and e = 4 rather than a
        // digit of 10.
        const std::string text = FormatInCLocale("%.1E", LevelCodeToDouble(packed));
        const size_t exponent = text.find('E');
        if (!text.empty() && exponent != std::string::npos) {
            m = text[0] - '0';
            // The sign is dropped because the output text supplies its own minus, as in "3x10-4".
            // This suits ratios below 1.
            e = std::abs(std::atoi(text.c_str() + exponent + 1));
        }
        // A packed value with its top bit set is shown as "1x10-2" whatever it decodes to, but
        // only for the ratio after correction. The 0xFFFF marker also has that bit set and is kept
        // out by the enclosing test.
        if (postCorrection && static_cast<int16_t>(packed) < 0) {
            m = 1;
            e = 2;
        }
    }
    // Picks the floor below which no digits are shown. QAM and 8VSB use 9 for both ratios; other
    // kinds use 8 before correction and 6 after. An exponent of 7 after correction therefore
    // prints digits for QAM but " <10-6" for COFDM. An exponent of 0, left by an absent value,
    // also takes the floor text. The leading blank brings " <10-9" to the six characters of
    // "3x10-4".
    if (in.kind == kKindQam || in.kind == kKind8Vsb) {
        if (e == 0 || e > 9) return " <10-9";
    } else if (!postCorrection) {
        if (e == 0 || e > 8) return in.kind == kKindQpsk && in.m.standard == kCodeDvbS2 ? "<1x10-7" : " <10-8";
    } else if (e == 0 || e > 6) {
        return " <10-6";
    }
    return FormatInCLocale("%dx10-%d", m, e);
}

std::string ABer(const CellInput& in) { return ErrorRatio(in, in.m.aBer, false); }
std::string BBer(const CellInput& in) { return ErrorRatio(in, in.m.bBer, true); }

// Gives the distance between the measured ratio and what the record's mode requires. An
// above-range ratio is first replaced by the ceiling shown for that kind, so the result is a lower
// bound and is printed with ">" in whole dB. QPSK follows a path of its own and returns early.
std::string NoiseMargin(const CellInput& in) {
    int16_t value = in.m.ratio;
    const bool aboveRange = value == kAboveRange;
    const int c = LowNibble(in.m.constellation);
    const int r = LowNibble(in.m.codeRate);
    // Empty means the tables have no requirement for this mode, which must stay distinct from a
    // genuine margin of 0.
    std::optional<int16_t> margin;
    switch (in.kind) {
        case kKindQam:
        case kKind8Vsb:
            // With a ceiling of 40 dB the value becomes 400; against a requirement of 250 the
            // margin is 150, printed as ">15 dB".
            if (aboveRange) value = static_cast<int16_t>(QamCeilingDb(in) * 10);
            margin = LoggerNoiseMargin(value, in.m.standard, r, c);
            break;
        case kKindCofdm:
            if (aboveRange) value = InGroup(in, LoggerModelGroup::kG5) ? 420 : 360;
            // DVB-T2 keeps its constellation and rate in the high nibbles.
            margin = in.m.standard == kCodeDvbT2
                         ? LoggerNoiseMarginT2(value, HighNibble(in.m.codeRate), HighNibble(in.m.constellation))
                         : LoggerNoiseMargin(value, kCodeCofdmMargin, r, c);
            break;
        case kKindDtmb:
            if (aboveRange && c <= 4) value = 300;
            if (aboveRange && c == 5) value = 360;
            margin = LoggerNoiseMargin(value, kCodeDtmb, r, c);
            break;
        case kKindIsdbt:
            if (aboveRange) value = c <= 1 ? 300 : 360;
            margin = LoggerNoiseMargin(value, kCodeIsdbt, r, c);
            break;
        case kKindQpsk: {
            // QPSK uses no requirement table: the offset routine adjusts this copy in place
            // according to the mode index, and the outcome is printed directly, without the ">"
            // form.
            short corrected = value;
            // For kG3 models the record's own system decides which offset routine applies; for the
            // others membership of kG6 does, whatever the record holds.
            const bool newer = InGroup(in, LoggerModelGroup::kG3) ? in.m.standard == kCodeDvbS2
                                                                  : InGroup(in, LoggerModelGroup::kG6);
            (newer ? AddLevelOffsetNew : AddLevelOffset)(in.m.modeIndex, &corrected);
            return FormatInCLocale("%2.1f dB", corrected / 10.0);
        }
        default: return {};
    }
    if (!margin) return kNotAvailable;
    // Integer division drops the tenths, so a positive margin is not overstated: 157 prints ">15
    // dB".
    if (aboveRange) return FormatInCLocale(">%2d dB", *margin / 10);
    return FormatInCLocale("%2.1f dB", *margin / 10.0);
}

std::string CofdmRate(const CellInput& in) {
    // DVB-T2 has one rate, in the high nibble. The other systems have two, low nibble first: 0x21
    // prints entry 1, a blank, then entry 2.
    if (in.m.standard == kCodeDvbT2) return TextOr(kT2Rates.At(HighNibble(in.m.codeRate)));
    const char* high = kDvbtRates.At(LowNibble(in.m.codeRate));
    const char* low = kDvbtRates.At(HighNibble(in.m.codeRate));
    if (!high || !low) return kNotAvailable;
    return std::string(high) + " " + low;
}

std::string SatelliteRate(const CellInput& in) {
    const BYTE code = in.m.standard;
    int j = in.m.modeIndex;
    if (code != kCodeDvbS2) {
        // Outside DVB-S2, indices above 5 share entry 5, and DSS index 3 is redirected there too
        // unless the model is in kG2.
        j = std::min(j, 5);
        if (code == kCodeDss && !InGroup(in, LoggerModelGroup::kG2) && j == 3) j = 5;
    }
    const char* rate = nullptr;
    // The order of these tests matters for a model in more than one group: kG1 wins over kG2, and
    // kG3 is consulted only inside kG1.
    if (InGroup(in, LoggerModelGroup::kG1)) {
        if (code == kCodeDvbS2) {
            // An index without a DVB-S2 entry leaves the cell empty; "----" is kept for a table
            // entry that is null.
            if (j < 6) return {};
            rate = kS2A.At(j);
        } else {
            rate = (InGroup(in, LoggerModelGroup::kG3) ? kS1A : kS1B).At(j);
        }
    } else if (InGroup(in, LoggerModelGroup::kG2)) {
        rate = kS2C.At(j);
    } else if (code == kCodeDvbS2) {
        if (j < 5) return {};
        rate = kS2B.At(j);
    } else {
        rate = kS1A.At(j);
    }
    return TextOr(rate);
}

std::string DtmbRate(const CellInput& in) { return TextOr(kDtmbRates.At(LowNibble(in.m.codeRate))); }

std::string IsdbtRate(const CellInput& in) { return TextOr(kDvbtRates.At(LowNibble(in.m.codeRate))); }

std::string Verdict(const CellInput& in) { return TextOr(kVerdicts.At(in.m.verdict)); }

std::string Hierarchy(const CellInput& in) { return TextOr(kHierarchies.At(LowNibble(in.m.byte36))); }

// ---- The cell table --------------------------------------------------------------------------

constexpr uint32_t Bits(std::initializer_list<int> members) {
    uint32_t bits = 0;
    // Each member is a bit position in a 32-bit word, so cells and kinds passed here must lie
    // between 0 and 31.
    for (int member : members) bits |= 1u << member;
    return bits;
}
// Sits just above the twelve bits of kAnyKind. A thirteenth kind would take this bit, so both
// constants would have to change with the kind table.
constexpr uint32_t kNoKindBit = 1u << 12;
constexpr uint32_t kAnyKind = 0xFFF;                 // every kind of the table
constexpr uint32_t kAllKinds = kAnyKind | kNoKindBit;  // and records without one
constexpr uint32_t kRatioKinds = Bits({kKindQam, kKindCofdm, kKindQpsk, kKind8Vsb, kKindDtmb, kKindIsdbt});

// Ties a set of cells and a set of kinds to the function that writes their text. Cells 21 and 22
// share rows with 11 and 12: the same functions run, but on whichever measurement FillRow passes
// for that cell.
struct CellRow {
    uint32_t cells;
    uint32_t kinds;
    BYTE width;  // padded with blanks to it; 0: not padded
    std::string (*text)(const CellInput&);
    // A pointer to a member, so the row names the flag and the lookup happens on the measurement
    // at hand. Left null, the text function runs unconditionally.
    uint8_t LoggerMeasurement::*notAvailable = nullptr;  // the flag that shows "----"
};

// The first row for the cell and kind decides; a cell no row takes stays empty.
const CellRow kCellRows[] = {
    {.cells = Bits({0}), .kinds = kAllKinds, .width = 3, .text = RowNumber},
    {.cells = Bits({1}), .kinds = kAllKinds, .width = 9, .text = KindName},
    {.cells = Bits({2}), .kinds = Bits({0, 1, 2, 5, 6, 7, 8, 11}), .width = 3, .text = Channel},
    {.cells = Bits({2}), .kinds = kAnyKind, .width = 3, .text = Empty},
    {.cells = Bits({3}), .kinds = Bits({0, 1, 2, 5, 6, 7, 8, 11}), .width = 7, .text = TerrestrialFrequency},
    {.cells = Bits({3}), .kinds = Bits({3, 4}), .width = 7, .text = SatelliteFrequency},
    {.cells = Bits({3}), .kinds = Bits({9, 10}), .width = 7, .text = Empty},
    {.cells = Bits({4}), .kinds = Bits({3, 4}), .width = 5, .text = LocalOscillator},
    {.cells = Bits({4}), .kinds = kAnyKind, .width = 5, .text = Empty},
    {.cells = Bits({5}), .kinds = kAllKinds, .width = 8, .text = ProgrammeName},
    {.cells = Bits({6}), .kinds = Bits({1}), .width = 7, .text = QamConstellation},
    {.cells = Bits({6}), .kinds = Bits({2}), .width = 7, .text = CofdmConstellation,
     .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({6}), .kinds = Bits({4}), .width = 7, .text = SatelliteSystem},
    {.cells = Bits({6}), .kinds = Bits({7}), .width = 7, .text = Vsb},
    {.cells = Bits({6}), .kinds = Bits({8}), .width = 9, .text = DtmbConstellation,
     .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({6}), .kinds = Bits({11}), .width = 7, .text = IsdbtConstellation,
     .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({7}), .kinds = Bits({1, 4, 7}), .width = 11, .text = SymbolRate},
    {.cells = Bits({7}), .kinds = Bits({2, 8, 11}), .width = 6, .text = Bandwidth},
    {.cells = Bits({7}), .kinds = kAnyKind, .width = 11, .text = Empty},
    {.cells = Bits({8}), .kinds = Bits({0}), .width = 5, .text = SoundCarrier},
    {.cells = Bits({8}), .kinds = Bits({2}), .width = 5, .text = FftSize, .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({8}), .kinds = Bits({8}), .width = 10, .text = DtmbInterleaving,
     .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({8}), .kinds = Bits({11}), .width = 5, .text = IsdbtInterleaving,
     .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({9}), .kinds = Bits({3, 4}), .width = 3, .text = LnbSupply},
    {.cells = Bits({9}), .kinds = Bits({11}), .width = 8, .text = IsdbtSegments,
     .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({10}), .kinds = Bits({3, 4}), .width = 4, .text = DiseqcInput},
    {.cells = Bits({10}), .kinds = Bits({11}), .width = 6, .text = IsdbtLayer},
    {.cells = Bits({11, 21}), .kinds = kAllKinds, .width = 9, .text = Level},
    {.cells = Bits({12, 22}), .kinds = Bits({0}), .width = 0, .text = AnalogCn},
    {.cells = Bits({12, 22}), .kinds = Bits({1, 7}), .width = 5, .text = QamCn},
    {.cells = Bits({12, 22}), .kinds = Bits({2}), .width = 5, .text = CofdmMer},
    {.cells = Bits({12, 22}), .kinds = Bits({4}), .width = 10, .text = QpskMer,
     .notAvailable = &LoggerMeasurement::flagA},
    {.cells = Bits({12, 22}), .kinds = Bits({8}), .width = 5, .text = DtmbMer},
    {.cells = Bits({12, 22}), .kinds = Bits({11}), .width = 5, .text = IsdbtMer},
    {.cells = Bits({13}), .kinds = Bits({0}), .width = 9, .text = VideoAudio},
    {.cells = Bits({13}), .kinds = Bits({2}), .width = 9, .text = CofdmGuard, .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({13}), .kinds = Bits({8}), .width = 9, .text = FrameHeader,
     .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({13}), .kinds = Bits({11}), .width = 9, .text = IsdbtModeGuard,
     .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({13}), .kinds = kAnyKind, .width = 9, .text = Empty},
    {.cells = Bits({14}), .kinds = kRatioKinds, .width = 6, .text = ABer, .notAvailable = &LoggerMeasurement::flagB},
    {.cells = Bits({14}), .kinds = kAnyKind, .width = 6, .text = Empty},
    {.cells = Bits({15}), .kinds = kRatioKinds, .width = 6, .text = BBer, .notAvailable = &LoggerMeasurement::flagC},
    {.cells = Bits({15}), .kinds = kAnyKind, .width = 6, .text = Empty},
    {.cells = Bits({16}), .kinds = kRatioKinds, .width = 6, .text = NoiseMargin,
     .notAvailable = &LoggerMeasurement::flagC},
    {.cells = Bits({16}), .kinds = kAnyKind, .width = 6, .text = Empty},
    {.cells = Bits({17}), .kinds = Bits({2}), .width = 7, .text = CofdmRate, .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({17}), .kinds = Bits({4}), .width = 3, .text = SatelliteRate,
     .notAvailable = &LoggerMeasurement::flagC},
    {.cells = Bits({17}), .kinds = Bits({8}), .width = 3, .text = DtmbRate, .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({17}), .kinds = Bits({11}), .width = 7, .text = IsdbtRate, .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({19}), .kinds = Bits({0, 3, 4}), .width = 4, .text = Verdict,
     .notAvailable = &LoggerMeasurement::flagA},
    {.cells = Bits({19}), .kinds = Bits({1, 2, 7, 8, 11}), .width = 4, .text = Verdict,
     .notAvailable = &LoggerMeasurement::flagC},
    {.cells = Bits({19}), .kinds = Bits({5, 6, 9, 10}), .width = 4, .text = Empty},
    {.cells = Bits({20}), .kinds = Bits({2, 8}), .width = 3, .text = Hierarchy,
     .notAvailable = &LoggerMeasurement::flagD},
    {.cells = Bits({20}), .kinds = kAnyKind, .width = 3, .text = Empty},
};

const CellRow* FindCellRow(int cell, int kind) {
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so the cell is
    // checked before it becomes a bit.
    if (cell < 0 || cell >= 32) return nullptr;
    const uint32_t kindBit = kind >= 0 && kind < kLoggerKindCount ? 1u << kind : kNoKindBit;
    // Table order is part of the logic: the kAnyKind rows with an empty text are fallbacks and
    // must follow the specific rows for the same cell, or they would hide them.
    for (const CellRow& row : kCellRows)
        if ((row.cells & (1u << cell)) && (row.kinds & kindBit)) return &row;
    return nullptr;
}

void Pad(std::string& text, BYTE width) {
    // Longer texts are left uncut here. The test also keeps the copy below inside its buffer,
    // since a text that passes it is shorter than the width, and the table's widths go no higher
    // than 11.
    if (text.size() >= width) return;
    char buffer[32] = {};
    text.copy(buffer, text.size());
    PadWithBlanks(buffer, sizeof buffer, width);
    text = buffer;
}

std::string CellText(const CellInput& in) {
    const CellRow* row = FindCellRow(in.cell, in.kind);
    if (!row) return {};
    // The flag is tested before the text function runs, so a value marked as missing is not
    // formatted at all. "----" is then padded like other texts.
    std::string text = row->notAvailable && in.m.*row->notAvailable ? kNotAvailable : row->text(in);
    Pad(text, row->width);
    return text;
}

// Needed because cell texts arrive padded: the kind name is filled to 9 characters, and the mask
// tables are searched by exact match. A name of nothing but white space becomes empty.
std::string_view Trimmed(std::string_view name) {
    constexpr const char* kWhite = " \t\r\n\v\f";
    const size_t first = name.find_first_not_of(kWhite);
    if (first == std::string_view::npos) return {};
    return name.substr(first, name.find_last_not_of(kWhite) - first + 1);
}

// The comparison is exact and case-sensitive after trimming, and a name missing from the table
// gets the caller's default mask.
DWORD MaskOf(std::span<const LoggerMaskRow> rows, DWORD other, std::string_view name) {
    const std::string_view trimmed = Trimmed(name);
    for (const LoggerMaskRow& row : rows)
        if (trimmed == std::string_view(row.name)) return row.mask;
    return other;
}

// Record numbers start at 1, so callers must refuse 0 before the subtraction wraps. The second set
// follows all records of the first plus a gap: with count 3, record 2 of set 1 begins after the
// header, the gap and 3 + 1 = 4 records.
size_t RecordOffset(int set, WORD count, WORD i) {
    const size_t index = static_cast<size_t>(i) - 1;
    if (set == 0) return kLoggerHeaderSize + kLoggerRecordSize * index;
    return kLoggerHeaderSize + kKojSetGap + kLoggerRecordSize * (count + index);
}

// One row: the mask from cell 1's text, then each masked cell's first bytes, cleaned.
void FillRow(BYTE* row, const MeasureRowLayout& layout, BYTE number, const LoggerMeasurement& a,
             const LoggerMeasurement& b, int model) {
    const int kind = LoggerMeasureKind(a.standard);
    char work[kMeasureCellSize] = {};
    // Cell 1 is formatted ahead of the loop because its text selects the mask that the loop obeys;
    // the loop then formats it again if the mask includes it.
    FormatLoggerCell(number, 1, a, kind, model, work);
    const bool koj = layout.cells == kKojLoggerCells;
    // A text of full length leaves no terminator within these bytes, hence the bounded length.
    const std::string_view kindText(work, strnlen(work, kLoggerCellTextBytes));
    const DWORD mask = koj ? KojLoggerKindMask(kindText) : LoggerKindMask(kindText);
    StoreLE32(row + layout.maskOffset, mask);
    for (int k = 0; k < layout.cells; ++k) {
        char* cell = reinterpret_cast<char*>(row + k * layout.cellSize);
        // A hidden cell is ended at its first byte; its other bytes are not written.
        if (!(mask & (1u << k))) {
            cell[0] = '\0';
            continue;
        }
        // Cells from kLoggerCells on come from the second measurement but are still formatted with
        // the kind found from the first, so both records of a row are expected to be of the same
        // kind.
        FormatLoggerCell(number, k, k >= kLoggerCells ? b : a, kind, model, work);
        std::memcpy(cell, work, kLoggerCellTextBytes);
        StripCellNonPrintable(cell);
    }
}

// Lets the row loops report progress without testing for a dialog each time: with a null pointer
// each call does nothing. The dialog is borrowed and is not closed or freed here.
class CRowProgress {
public:
    CRowProgress(CProgressDlg* progress, const char* text, WORD count) : m_progress(progress) {
        if (!m_progress) return;
        m_progress->SetText(text);
        m_progress->SetRange(count);
    }
    void Step() {
        if (m_progress) m_progress->Step();
    }

private:
    CProgressDlg* m_progress;
};

}  // namespace

// The position in kLoggerKinds is itself the kind number used by the bit sets in kCellRows, so
// reordering that table changes what each cell row applies to. Ranges include both ends, and the
// lowest kind wins if ranges overlap.
int LoggerMeasureKind(BYTE code) {
    for (int kind = 0; kind < kLoggerKindCount; ++kind)
        for (const LoggerCodeRange& range : kLoggerKinds[kind].codes)
            if (code >= range.first && code <= range.last) return kind;
    return kKindNone;
}

DWORD LoggerKindMask(std::string_view name) { return MaskOf(kLoggerMasks, kLoggerOtherMask, name); }

DWORD KojLoggerKindMask(std::string_view name) { return MaskOf(kKojLoggerMasks, kKojLoggerOtherMask, name); }

bool DecodeLoggerMeasurement(std::span<const BYTE> file, int set, WORD count, WORD i, LoggerMeasurement& m) {
    if (i == 0) return false;
    const size_t offset = RecordOffset(set, count, i);
    // The offset is compared first so that the subtraction cannot wrap. On failure the measurement
    // is left as the caller passed it.
    if (offset > file.size() || file.size() - offset < kLoggerRecordSize) return false;
    const BYTE* r = file.data() + offset;
    m.standard = r[0];
    std::memcpy(m.channel, r + 1, sizeof m.channel);
    m.frequency = LoadLE32(r + 5);
    // Bytes 9 and 10 are read twice: together as the symbol rate, and singly as band index and
    // layer. The record's kind decides which reading has meaning, and the cell table picks the
    // function accordingly.
    m.symbolRate = LoadLE16(r + 9);
    m.bandIndex = r[9];
    m.layer = r[10];
    m.lnb = r[11];
    // The formatting functions here read none of the carried fields; they are kept for callers
    // that want the whole record.
    m.carried12 = r[12];
    m.localOscillator = LoadLE16(r + 13);
    std::memcpy(m.name, r + 15, sizeof m.name);
    std::memcpy(m.carried23, r + 23, sizeof m.carried23);
    // The cast restores the sign, without which the below-range marker would be missed: 0xF830 is
    // 63536 unsigned and -2000 signed.
    m.level = static_cast<int16_t>(LoadLE16(r + 27));
    m.ratio = static_cast<int16_t>(LoadLE16(r + 29));
    m.aBer = LoadLE16(r + 31);
    m.bBer = LoadLE16(r + 33);
    // Bytes 35 and 36 overlap in the same way: 0x03 followed by 0x02 is mode index 3 and byte36 =
    // 2, or an analog ratio of 0x0203 = 515, that is 51.5 dB.
    m.modeIndex = r[35];
    m.analogCn = static_cast<int16_t>(LoadLE16(r + 35));
    m.byte36 = r[36];
    m.carried37 = LoadLE16(r + 37);
    m.carried39 = LoadLE16(r + 39);
    m.constellation = r[41];
    m.codeRate = r[42];
    std::memcpy(m.carried43, r + 43, sizeof m.carried43);
    // The flags hide values: nonzero means "----" in the cells whose table row names the flag.
    // Besides that, flagC keeps KindName from using the DVB-S2 mode index.
    m.flagA = r[46];
    m.carried47 = r[47];
    m.flagB = r[48];
    m.carried49 = r[49];
    m.flagC = r[50];
    m.carried51 = r[51];
    m.flagD = r[52];
    m.carried53 = r[53];
    m.verdict = r[54];
    return true;
}

void FormatLoggerCell(BYTE row, int cell, const LoggerMeasurement& m, int kind, int modelCode, char* text) {
    // std::string::copy adds no terminator, so clearing first is what ends a short text. A text of
    // kLoggerCellTextBytes or more fills the space without one, and readers must bound their
    // length.
    std::memset(text, 0, kLoggerCellTextBytes);
    const std::string whole = CellText({.m = m, .kind = kind, .model = modelCode, .row = row, .cell = cell});
    whole.copy(text, kLoggerCellTextBytes);
}

// Works in tenths of a dB: a value of 345 against a requirement of 280 gives 65, or 6.5 dB. The
// code selects the kind and with it the table; an unknown code, a kind without a table or an index
// outside the table gives an empty result. Negative margins are valid results.
std::optional<int16_t> LoggerNoiseMargin(int16_t value, BYTE code, BYTE codeRate, BYTE constellation) {
    std::optional<int> required;
    switch (LoggerMeasureKind(code)) {
        case kKindQam:
        case kKind8Vsb:
            if (const LoggerQamRow* row = FindQamCode(code)) required = row->requiredCn;
            break;
        case kKindCofdm:
        case kKindIsdbt: {
            // ISDB-T counts DQPSK and QPSK as one row.
            const int row = code == kCodeIsdbt && constellation >= 1 ? constellation - 1 : constellation;
            // For ISDB-T, constellations 0 and 1 both reach row 0, 2 reaches row 1 and 3 reaches
            // row 2. Nibbles from the file can go up to 15, so both indices are checked.
            if (row < 3 && codeRate < 5) required = kCofdmRequiredCn[row][codeRate];
            break;
        }
        case kKindDtmb: {
            // Constellations 0 to 2 share the first row, 3 has the second, and higher ones use the
            // third. Rates 0 and 1 share the first column; a rate of 4 or more has no column and
            // gives no margin.
            const int row = constellation <= 2 ? 0 : constellation == 3 ? 1 : 2;
            const int column = codeRate >= 1 ? codeRate - 1 : 0;
            if (column < 3) required = kDtmbRequiredCn[row][column];
            break;
        }
        default: break;
    }
    if (!required) return std::nullopt;
    return static_cast<int16_t>(value - *required);
}

std::optional<int16_t> LoggerNoiseMarginT2(int16_t value, BYTE codeRate, BYTE constellation) {
    // Both values are nibbles when they come from NoiseMargin, so they can exceed the four rows
    // and six columns of the table.
    if (constellation >= 4 || codeRate >= 6) return std::nullopt;
    return static_cast<int16_t>(value - kT2RequiredCn[constellation][codeRate]);
}

// The trailer follows both record sets, so count 3 puts it after the header, the gap and six
// records. The caller supplies room for four values: three 16-bit numbers from the file and the
// sum of the first two. If the file ends too early all four are 0 and the result is false.
bool ReadKojTrailer(std::span<const BYTE> file, WORD count, int32_t* trailer) {
    const size_t offset = kLoggerHeaderSize + kKojSetGap + 2 * kLoggerRecordSize * count;
    const bool inFile = offset <= file.size() && file.size() - offset >= 6;
    for (int k = 0; k < 3; ++k) trailer[k] = inFile ? LoadLE16(file.data() + offset + 2 * k) : 0;
    trailer[3] = trailer[0] + trailer[1];
    return inFile;
}

// Removes characters in place by closing the gap, so the text gets shorter instead of gaining
// blanks. The argument must have kMeasureCellSize bytes, as the whole cell is shifted.
void StripCellNonPrintable(char* cell) {
    size_t i = 0;
    while (i < kMeasureCellSize && cell[i] != '\0') {
        if (IsPrintable1252(static_cast<BYTE>(cell[i]))) {
            ++i;
            continue;
        }
        // The next character moves here and is looked at in turn.
        std::memmove(cell + i, cell + i + 1, kMeasureCellSize - i - 1);
        // The shift leaves the last byte duplicated; clearing it keeps the tail from growing and
        // ends the text.
        cell[kMeasureCellSize - 1] = '\0';
    }
}

// The caller provides count rows of kMeasureRowLayout.size bytes. A record that the file does not
// fully contain gives a zeroed row and a false result, but the remaining rows are still decoded.
bool DecodeLoggerFileRows(std::span<const BYTE> file, BYTE* rows, WORD count, int modelCode,
                          CProgressDlg* progress) {
    CRowProgress steps(progress, kReadingLogger, count);
    bool complete = true;
    for (WORD i = 1; i <= count; ++i) {
        BYTE* row = rows + static_cast<size_t>(i - 1) * kMeasureRowLayout.size;
        LoggerMeasurement m;
        if (DecodeLoggerMeasurement(file, 0, count, i, m)) {
            // A plain logger row has one measurement, so it is passed for both sources.
            FillRow(row, kMeasureRowLayout, static_cast<BYTE>(i), m, m, modelCode);
        } else {
            std::memset(row, 0, kMeasureRowLayout.size);
            complete = false;
        }
        steps.Step();
    }
    return complete;
}

bool DecodeKojLoggerFileRows(std::span<const BYTE> file, BYTE* rows, WORD count, int32_t* trailer,
                             int modelCode, CProgressDlg* progress) {
    CRowProgress steps(progress, kReadingKojLogger, count);
    bool complete = true;
    for (WORD i = 1; i <= count; ++i) {
        BYTE* row = rows + static_cast<size_t>(i - 1) * kCellRow23Layout.size;
        LoggerMeasurement a;
        LoggerMeasurement b;
        // A row pairs record i of both sets. If either is missing the whole row is zeroed, even
        // when the first was read.
        if (DecodeLoggerMeasurement(file, 0, count, i, a) && DecodeLoggerMeasurement(file, 1, count, i, b)) {
            FillRow(row, kCellRow23Layout, static_cast<BYTE>(i), a, b, modelCode);
        } else {
            std::memset(row, 0, kCellRow23Layout.size);
            complete = false;
        }
        steps.Step();
    }
    // The trailer call stands on the left of && so that it runs, and fills the caller's four
    // values, even when rows were incomplete.
    return ReadKojTrailer(file, count, trailer) && complete;
}

// ---- The family's members --------------------------------------------------------------------

int CInstrument_ZV38::DecodeLoggerRows(BYTE* rows, WORD count) {
    return DecodeLoggerFileRows(m_block1.Bytes(), rows, count, LfCurrentModelCode(), m_pProgress) ? 1 : 0;
}

int CInstrument_ZV38::DecodeKojLoggerRows(BYTE* rows, WORD count, int32_t* trailer) {
    return DecodeKojLoggerFileRows(m_block1.Bytes(), rows, count, trailer, LfCurrentModelCode(), m_pProgress) ? 1
                                                                                                              : 0;
}

int CInstrument_ZV38::DecodeLoggerRecord(int set, WORD count, WORD i, LoggerMeasurement& measurement) {
    return DecodeLoggerMeasurement(m_block1.Bytes(), set, count, i, measurement) ? 1 : 0;
}

int CInstrument_ZV38::GetMeasureKind(BYTE code) { return LoggerMeasureKind(code); }

// The model code is fetched at each call, so the same measurement can yield a different text once
// the current model changes.
void CInstrument_ZV38::FormatLoggerField(BYTE row, int cell, const LoggerMeasurement& measurement, int kind,
                                         char* text) {
    FormatLoggerCell(row, cell, measurement, kind, LfCurrentModelCode(), text);
}

std::optional<short> CInstrument_ZV38::ComputeNoiseMargin(short value, BYTE code, BYTE codeRate,
                                                          BYTE constellation) {
    return LoggerNoiseMargin(value, code, codeRate, constellation);
}

std::optional<short> CInstrument_ZV38::ComputeNoiseMarginT2(short value, BYTE codeRate, BYTE constellation) {
    return LoggerNoiseMarginT2(value, codeRate, constellation);
}

int CInstrument_ZV38::ReadKojLoggerTrailer(WORD count, int32_t* trailer) {
    return ReadKojTrailer(m_block1.Bytes(), count, trailer) ? 1 : 0;
}

void CInstrument_ZV38::StripNonPrintable(char* text) { StripCellNonPrintable(text); }

// The length is passed along with the pointer, so the lookup covers the whole CString instead of
// stopping at a terminator.
DWORD CInstrument_ZV38::GetMeasureKindMask(const CString& name) {
    return LoggerKindMask(std::string_view(name.GetString(), static_cast<size_t>(name.GetLength())));
}

DWORD CInstrument_ZV38::GetKojMeasureKindMask(const CString& name) {
    return KojLoggerKindMask(std::string_view(name.GetString(), static_cast<size_t>(name.GetLength())));
}
