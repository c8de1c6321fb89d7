// Description pieces that several custom-plan families share: the generic 34-code standard
// table with its kinds (the ZW family differs only in the name of its radio), the option texts,
// the duplicate fields and the plan lines; and what the terrestrial and cable meters' plans
// (the K7 and ZW families) share beyond that: the 25 kHz raster, the 24-byte stored programme,
// the first four columns and the common write operations (the ZV38 family takes the raster and
// the first three columns too). Also the three model codes that the families' rules read.
#pragma once

#include <array>
#include <limits>

#include "channels/custom/custom_plan.h"
#include "link/instrument.h"
#include "plan/app_state.h"

namespace custom_tables {

using enum CustomParameter;
using enum CustomParameterText;

inline constexpr std::array<CustomStandard, 34> kStandards = {{
    {.code = 0, .textId = 21568, .kind = 0, .subIndex = 0},    // NTSC
    {.code = 1, .textId = 21569, .kind = 5, .subIndex = 0},    // FM
    {.code = 2, .textId = 21570, .kind = 0, .subIndex = 2},    // SCRAMB
    {.code = 3, .textId = 21571, .kind = 0, .subIndex = 3},    // PAL
    {.code = 4, .textId = 21572, .kind = 0, .subIndex = 4},    // SECAM
    {.code = 5, .textId = 21573, .kind = 1, .subIndex = 0},    // 16 QAM A
    {.code = 6, .textId = 21574, .kind = 1, .subIndex = 1},
    {.code = 7, .textId = 21575, .kind = 1, .subIndex = 2},
    {.code = 8, .textId = 21576, .kind = 1, .subIndex = 3},
    {.code = 9, .textId = 21577, .kind = 1, .subIndex = 4},
    {.code = 10, .textId = 21578, .kind = 1, .subIndex = 5},   // 64 QAM B
    {.code = 11, .textId = 21579, .kind = 1, .subIndex = 6},
    {.code = 12, .textId = 21580, .kind = 1, .subIndex = 7},   // 16 QAM C
    {.code = 13, .textId = 21581, .kind = 1, .subIndex = 8},
    {.code = 14, .textId = 21582, .kind = 1, .subIndex = 9},
    {.code = 15, .textId = 21583, .kind = 1, .subIndex = 10},
    {.code = 16, .textId = 21584, .kind = 1, .subIndex = 11},
    {.code = 17, .textId = 21585, .kind = 7, .subIndex = 0},   // 8VSB
    {.code = 18, .textId = 21586, .kind = 7, .subIndex = 1},
    {.code = 19, .textId = 21587, .kind = 2, .subIndex = 0},   // QPSK 2K
    {.code = 20, .textId = 21588, .kind = 2, .subIndex = 1},
    {.code = 21, .textId = 21589, .kind = 2, .subIndex = 2},
    {.code = 22, .textId = 21590, .kind = 2, .subIndex = 3},
    {.code = 23, .textId = 21591, .kind = 2, .subIndex = 4},
    {.code = 24, .textId = 21592, .kind = 2, .subIndex = 5},
    {.code = 25, .textId = 21595, .kind = 3, .subIndex = 0},   // NORMAL 50
    {.code = 26, .textId = 21596, .kind = 3, .subIndex = 1},
    {.code = 27, .textId = 21597, .kind = 3, .subIndex = 2},
    {.code = 28, .textId = 21598, .kind = 3, .subIndex = 3},
    {.code = 29, .textId = 21593, .kind = 3, .subIndex = 4},   // POS AUTO
    {.code = 30, .textId = 21594, .kind = 3, .subIndex = 5},
    {.code = 31, .textId = 21599, .kind = 4, .subIndex = 0},   // DVB
    {.code = 32, .textId = 21600, .kind = 4, .subIndex = 1},   // DSS
    {.code = 33, .textId = 21678, .kind = 6, .subIndex = 0},   // DAB
}};

inline constexpr std::array<CustomKind, 8> kKinds = {{
    {.kind = 0, .nameId = 21601, .parameter = kIndex, .parameterText = kAudio},  // AN.TV.
    {.kind = 1, .nameId = 21602, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 5},
    {.kind = 2, .nameId = 21603, .parameter = kIndex, .parameterText = kBandwidth, .firstCode = 19},
    {.kind = 3,
     .nameId = 21604,
     .satellite = true,
     .band = CustomBand::kSatellite,
     .parameter = kThousandths,
     .parameterText = kSubcarrier,
     .firstCode = 25},
    {.kind = 4,
     .nameId = 21605,
     .satellite = true,
     .band = CustomBand::kSatellite,
     .parameter = kThousandths,
     .parameterText = kSymbolRate,
     .firstCode = 31},
    {.kind = 5, .nameId = 21606, .firstCode = 1, .perSubIndex = false},   // FM RADIO
    {.kind = 6, .nameId = 21678, .firstCode = 33, .perSubIndex = false},  // DAB
    {.kind = 7, .nameId = 21896, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 17},
}};
inline constexpr size_t kRadioRow = 1;  // code 1 in kStandards, kind 5 in kKinds

inline constexpr UINT kLnbTexts[] = {21607, 21608, 21609, 21610, 21611};     // OFF, V L, V H, H L, H H
inline constexpr UINT kDiseqcTexts[] = {21614, 21612, 21613, 21616, 21617};  // NONE, a, b, c, d
// The satellite meters' LNB options: OFF, VL(12V) - WB_V, VH (12V-22KHz), HL(18V) - WB_H,
// HH (18V-22KHz), RHCP (12V), LHCP (18V).
inline constexpr UINT kPolarisationTexts[] = {21607, 21621, 21622, 21623, 21624, 21626, 21625};
// The DiSEqC options with the two switch commands: ..., BON, BOFF.
inline constexpr UINT kDiseqcSwitchTexts[] = {21614, 21612, 21613, 21616, 21617, 21940, 21631};

// The generic table with code 1 and its kind named "RADIO" (the ZW and ZXW families).
inline constexpr UINT kRadioText = 2776;
inline constexpr auto kRadioStandards = [] {
    auto standards = kStandards;
    standards[kRadioRow].textId = kRadioText;
    return standards;
}();
inline constexpr auto kRadioKinds = [] {
    auto kinds = kKinds;
    for (CustomKind& kind : kinds)
        if (kind.kind == kStandards[kRadioRow].kind) kind.nameId = kRadioText;
    return kinds;
}();

// Standard, frequency, local oscillator, parameter bytes and option; not label, flags or name.
inline constexpr CustomBytes kDuplicateFields[] = {
    {.offset = 0, .length = 1},  {.offset = 8, .length = 4},  {.offset = 12, .length = 2},
    {.offset = 14, .length = 2}, {.offset = 16, .length = 1},
};

inline constexpr CustomLine kPlanLines[] = {CustomLine::kFileName, CustomLine::kFileNumber, CustomLine::kStandard};

// ---- The terrestrial and cable meters (K7, ZW) ----

// The frequency itself on the 25 kHz raster (a tie rounds down), listed with two decimals after
// 0.004 MHz is taken off, so the 25 and 75 kHz steps show truncated.
inline constexpr CustomBandRule kRasterRule = {.step = 250, .nudge = true, .format = "%6.2f", .textShift = 0.004};

// Programmes in files: 24 bytes, the flags byte 17 included; bytes 5-7 and 27 hold nothing.
inline constexpr CustomBytes kStoredWithFlags[] = {
    {.offset = 0, .length = 1},  {.offset = 1, .length = 4},  {.offset = 8, .length = 4},
    {.offset = 12, .length = 2}, {.offset = 14, .length = 2}, {.offset = 16, .length = 1},
    {.offset = 17, .length = 1}, {.offset = 18, .length = 9},
};

// The first four columns: number, mode, channel label and frequency.
inline constexpr CustomColumn kNumberColumn = {
    .title = "  Prg ", .cell = CustomCell::kNumber, .before = {.width = 4, .times = 2}, .after = {.width = 4}};
inline constexpr CustomColumn kModeColumn = {
    .title = "   Mode   ", .cell = CustomCell::kKindName, .after = {.width = 10}};
inline constexpr CustomColumn kChannelColumn = {.title = " Chan  ",
                                                .cell = CustomCell::kChannelLabel,
                                                .before = {.width = 8, .divisor = 2},
                                                .after = {.width = 8, .divisor = 2}};
inline constexpr CustomColumn kFrequencyColumn = {
    .title = "   Freq.[MHz]   ", .cell = CustomCell::kFrequency, .before = {.width = 16}};

// The properties form keeps the analogue defaults out of sight: Audio 1, Audio 2, Standard.
inline constexpr int kAnalogueFormControls[] = {1003, 1005, 1004};

inline int WriteA(CInstrument& instrument, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE*, BYTE) {
    return instrument.WriteMemPlanA(file, programs, count, name);
}
inline int WriteC(CInstrument& instrument, BYTE file, BYTE* programs, WORD count, const CString& name,
                  BYTE* header, BYTE) {
    return instrument.WriteMemPlanC(file, programs, count, name, header);
}

// Every model code.
inline constexpr ModelRange kEveryModel[] = {{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}};

// The download by category: an autoscan list after its custom header, a memory plan after its
// header, both with WriteMemPlanA and the category flag; the second download after the
// memory-plan header with WriteMemPlanC.
inline constexpr CustomWriter kCategoryWriters[] = {
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kAutoscan,
     .setsCategoryFlag = true,
     .header = CustomHeaderStep::kAutoscan,
     .write = WriteA},
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kMemoryPlan,
     .setsCategoryFlag = true,
     .header = CustomHeaderStep::kMemoryPlan,
     .write = WriteA},
    {.path = CustomWritePath::kDownloadAlt, .header = CustomHeaderStep::kMemoryPlan, .write = WriteC},
};

// ---- The satellite-capable meters (ZV38, ZV32Y, ZXW) ----

// Two tables joined into one.
template <class T, size_t N, size_t M>
constexpr std::array<T, N + M> Joined(const std::array<T, N>& first, const std::array<T, M>& second) {
    std::array<T, N + M> joined{};
    for (size_t i = 0; i < N; ++i) joined[i] = first[i];
    for (size_t i = 0; i < M; ++i) joined[N + i] = second[i];
    return joined;
}

// Kinds of the ZV38 and ZV32Y families.
namespace sat_kinds {
enum : BYTE {
    kAnalogTv = 0,
    kQam = 1,
    kCofdm = 2,
    kAnalogSat = 3,
    kQpsk = 4,
    kRadio = 5,
    kDab = 6,
    kVsb = 7,
    kDtmb = 8,
};
}  // namespace sat_kinds

// Codes 0 to 33 of the ZV38 and ZV32Y families: cable QAM named DVB-C and J83, the C annex
// without a kind, a third QPSK code.
inline constexpr std::array<CustomStandard, 34> kSatMeterStandards = {{
    {.code = 0, .textId = 21568, .kind = sat_kinds::kAnalogTv, .subIndex = 0},  // NTSC
    {.code = 1, .textId = 2776, .kind = sat_kinds::kRadio, .subIndex = 0},      // RADIO
    {.code = 2, .textId = 21570, .kind = sat_kinds::kAnalogTv, .subIndex = 2},  // SCRAMB
    {.code = 3, .textId = 21571, .kind = sat_kinds::kAnalogTv, .subIndex = 3},  // PAL
    {.code = 4, .textId = 21572, .kind = sat_kinds::kAnalogTv, .subIndex = 4},  // SECAM
    {.code = 5, .textId = 21908, .kind = sat_kinds::kQam, .subIndex = 0},       // 16 QAM DVB-C
    {.code = 6, .textId = 21909, .kind = sat_kinds::kQam, .subIndex = 1},
    {.code = 7, .textId = 21910, .kind = sat_kinds::kQam, .subIndex = 2},
    {.code = 8, .textId = 21911, .kind = sat_kinds::kQam, .subIndex = 3},
    {.code = 9, .textId = 21912, .kind = sat_kinds::kQam, .subIndex = 4},
    {.code = 10, .textId = 21913, .kind = sat_kinds::kQam, .subIndex = 5},  // 64 QAM J83
    {.code = 11, .textId = 21914, .kind = sat_kinds::kQam, .subIndex = 6},
    {.code = 12, .textId = 21580},  // 16 QAM C to 256 QAM C: no kind in this family
    {.code = 13, .textId = 21581},
    {.code = 14, .textId = 21582},
    {.code = 15, .textId = 21583},
    {.code = 16, .textId = 21584},
    {.code = 17, .textId = 21585, .kind = sat_kinds::kVsb, .subIndex = 0},  // 8VSB
    {.code = 18, .textId = 21586, .kind = sat_kinds::kVsb, .subIndex = 1},
    {.code = 19, .textId = 21587, .kind = sat_kinds::kCofdm, .subIndex = 0},  // QPSK 2K
    {.code = 20, .textId = 21588, .kind = sat_kinds::kCofdm, .subIndex = 1},
    {.code = 21, .textId = 21589, .kind = sat_kinds::kCofdm, .subIndex = 2},
    {.code = 22, .textId = 21590, .kind = sat_kinds::kCofdm, .subIndex = 3},
    {.code = 23, .textId = 21591, .kind = sat_kinds::kCofdm, .subIndex = 4},
    {.code = 24, .textId = 21592, .kind = sat_kinds::kCofdm, .subIndex = 5},
    {.code = 25, .textId = 21595, .kind = sat_kinds::kAnalogSat, .subIndex = 0},  // NORMAL 50
    {.code = 26, .textId = 21596, .kind = sat_kinds::kAnalogSat, .subIndex = 1},
    {.code = 27, .textId = 21597, .kind = sat_kinds::kAnalogSat, .subIndex = 2},
    {.code = 28, .textId = 21598, .kind = sat_kinds::kAnalogSat, .subIndex = 3},
    {.code = 29, .textId = 21593, .kind = sat_kinds::kAnalogSat, .subIndex = 4},  // POS AUTO
    {.code = 30, .textId = 21594, .kind = sat_kinds::kAnalogSat, .subIndex = 5},
    {.code = 31, .textId = 21599, .kind = sat_kinds::kQpsk, .subIndex = 0},  // DVB
    {.code = 32, .textId = 21600, .kind = sat_kinds::kQpsk, .subIndex = 1},  // DSS
    {.code = 33, .textId = 21628, .kind = sat_kinds::kQpsk, .subIndex = 2},  // DVB
}};

inline constexpr std::array<CustomKind, 9> kSatMeterKinds = {{
    {.kind = sat_kinds::kAnalogTv, .nameId = 21601, .parameter = kIndex, .parameterText = kAudio},
    {.kind = sat_kinds::kQam, .nameId = 21602, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 5},
    {.kind = sat_kinds::kCofdm, .nameId = 21603, .parameter = kIndex, .parameterText = kBandwidth, .firstCode = 19},
    // The audio subcarrier is kept but not shown.
    {.kind = sat_kinds::kAnalogSat,
     .nameId = 21604,
     .satellite = true,
     .band = CustomBand::kSatellite,
     .parameter = kThousandths,
     .parameterText = kBlanks,
     .firstCode = 25},
    {.kind = sat_kinds::kQpsk,
     .nameId = 21605,
     .satellite = true,
     .band = CustomBand::kSatellite,
     .parameter = kThousandths,
     .parameterText = kSymbolRate,
     .firstCode = 31},
    {.kind = sat_kinds::kRadio, .nameId = 2776, .firstCode = 1, .perSubIndex = false},
    {.kind = sat_kinds::kDab, .nameId = 21678, .firstCode = 34, .perSubIndex = false},
    {.kind = sat_kinds::kVsb, .nameId = 21896, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 17},
    {.kind = sat_kinds::kDtmb, .nameId = 21963, .parameter = kIndex, .parameterText = kBandwidth, .firstCode = 36},
}};

// Satellite intermediate frequencies on the 100 kHz raster, the oscillator added (subtracted
// from a C-band one).
inline constexpr CustomBandRule kSatelliteRule = {
    .step = 1000, .addsOscillator = true, .cBandFirst = 5000, .cBandLast = 6000, .format = "%6.1f"};

// Columns 3 to 5: the frequency of a programme whose code has a kind, the Type and the audio,
// symbol rate or bandwidth; both family cells.
inline constexpr CustomColumn kSatFrequencyColumn = {
    .title = "  Freq.[MHz]  ", .cell = CustomCell::kFrequency, .before = {.width = 14}, .kindOnly = true};
inline constexpr CustomColumn kWideTypeColumn = {
    .title = "      Type      ", .cell = CustomCell::kFamily, .before = {.width = 16}};
inline constexpr CustomColumn kWideAudioColumn = {
    .title = " Audio/S.R./B.W.", .cell = CustomCell::kFamily, .before = {.width = 15, .fixed = 1}};
inline constexpr CustomColumn kOscillatorColumn = {
    .title = " Loc.Osc. ", .cell = CustomCell::kLocalOscillator, .before = {.width = 10}, .satelliteOnly = true};
// "ENABLE" or nothing, a family cell.
inline constexpr CustomColumn kTiltChannelColumn = {
    .title = "Tilt Channel", .cell = CustomCell::kFamily, .before = {.width = 11, .fixed = 1}};

// The LNB option of a satellite programme, centred in 15 characters; other kinds leave it blank.
inline constexpr CustomColumn kLnbColumn = {.title = "    Lnb.Pol    ",
                                            .cell = CustomCell::kOptionText,
                                            .before = {.width = 14, .divisor = 2, .fixed = 1},
                                            .after = {.width = 14, .divisor = 2, .oneMoreBelow = 8},
                                            .satelliteOnly = true};

// On the meters whose plans tie the analogue standard to the main audio carrier, a changed
// carrier sets the standard: 4.500 NTSC, 5.500 to 6.500 PAL, 5.742 SECAM (kept as 6.500).
inline void FollowAudioCarrier(ProgramFields fields, BYTE before) {
    constexpr BYTE kNtsc = 0, kPal = 3, kSecam = 4, kLastAudio = 3;
    if (fields.Parameter() == before) return;
    if (fields.Parameter() > kLastAudio) {
        fields.SetParameter(kLastAudio);
        fields.SetStandard(kSecam);
    } else {
        fields.SetStandard(fields.Parameter() == 0 ? kNtsc : kPal);
    }
}

// The audio column of an analogue programme on those meters: the carrier and "FM" (NTSC, PAL)
// or "AM" (SECAM); any other code its standard text.
inline CString AnalogueSoundCell(BYTE code, const CString& carrier, const CString& standardText) {
    constexpr BYTE kNtsc = 0, kPal = 3, kSecam = 4;
    CString text;
    if (code == kNtsc || code == kPal) {
        text.Format("%s  FM", carrier.GetString());
        return text;
    }
    if (code == kSecam) {
        text.Format("%s  AM", carrier.GetString());
        return text;
    }
    return standardText;
}

// ---- Model codes ----

// The application's current model code (0 without an application state).
inline int ApplicationModel() {
    const CAppState* app = GetAppState();
    return app ? app->m_nModelCode : 0;
}

// The current instrument's own model code (0 without an instrument).
inline int InstrumentModel() {
    const CAppState* app = GetAppState();
    return app && app->m_pInstrument ? app->m_pInstrument->m_nModelCode : 0;
}

}  // namespace custom_tables
