/*
 * Holds one constant row of settings for each model line and picks the row for an instrument by
 * its class. LineOf tests the object's dynamic type from the most derived line upwards and hands
 * out a reference into the static table, so callers neither own nor free it. The model code is a
 * separate key, read from the application state at each call; it matters where one class covers
 * several models, as in the model lists of the cleared standards.
 */
#include "instruments/fixedframe/lines.h"

#include "instruments/fixedframe/models.h"
#include "plan/app_state.h"

namespace {

constexpr BYTE kSpectrum = 8;
constexpr BYTE kSpectrumZv32y = 9;
constexpr BYTE kUserData = 9;
constexpr BYTE kUserDataZv32y = 10;

constexpr FfClearedStandards kW7Cleared[] = {{.first = 19, .last = 24}};
constexpr FfClearedStandards kK7Cleared[] = {{.first = 20, .last = 25}};
constexpr int kModels47And50[] = {47, 50};
constexpr int kModel60[] = {60};
constexpr int kModels32To41[] = {32, 35, 40, 41};
// Code 35 appears twice with different models: model 60 gets it alone, while 32, 35, 40 and 41 get
// 35 to 37. The first range names no models and so holds for the whole line.
constexpr FfClearedStandards kZv32yCleared[] = {
    {.first = 19, .last = 24},
    {.first = 34, .last = 34, .models = kModels47And50},
    {.first = 35, .last = 35, .models = kModel60},
    {.first = 35, .last = 37, .models = kModels32To41},
};

// The rows stand in the order of the FfLine enumerators because Row uses the enumerator as the
// index. FfLine::K7 has the value 3 and takes the fourth row, so a new line goes into the same
// place in both.
const FfLineRow kLines[] = {
    {.line = FfLine::X7, .spectrumCategory = kSpectrum, .userDataCategory = kUserData, .keepsAutoscans = false,
     .keepsFurtherItems = false, .announcedDirectory = false, .customPlans = false, .mapsPolarisation = true,
     .readBackFollowsRplMode = false, .pauseAfterEntries = true, .erasesUnlistedAutoscans = false,
     .clearedStandards = {}},
    {.line = FfLine::W7, .spectrumCategory = kSpectrum, .userDataCategory = kUserData, .keepsAutoscans = true,
     .keepsFurtherItems = false, .announcedDirectory = false, .customPlans = true, .mapsPolarisation = false,
     .readBackFollowsRplMode = true, .pauseAfterEntries = false, .erasesUnlistedAutoscans = false,
     .clearedStandards = kW7Cleared},
    {.line = FfLine::XW7, .spectrumCategory = kSpectrum, .userDataCategory = kUserData, .keepsAutoscans = true,
     .keepsFurtherItems = false, .announcedDirectory = false, .customPlans = true, .mapsPolarisation = true,
     .readBackFollowsRplMode = true, .pauseAfterEntries = false, .erasesUnlistedAutoscans = false,
     .clearedStandards = kW7Cleared},
    {.line = FfLine::K7, .spectrumCategory = kSpectrum, .userDataCategory = kUserData, .keepsAutoscans = true,
     .keepsFurtherItems = true, .announcedDirectory = true, .customPlans = true, .mapsPolarisation = false,
     .readBackFollowsRplMode = true, .pauseAfterEntries = false, .erasesUnlistedAutoscans = false,
     .clearedStandards = kK7Cleared},
    {.line = FfLine::ZV32Y, .spectrumCategory = kSpectrumZv32y, .userDataCategory = kUserDataZv32y,
     .keepsAutoscans = true, .keepsFurtherItems = false, .announcedDirectory = false, .customPlans = true,
     .mapsPolarisation = true, .readBackFollowsRplMode = true, .pauseAfterEntries = false,
     .erasesUnlistedAutoscans = true, .clearedStandards = kZv32yCleared},
};

const FfLineRow& Row(FfLine line) { return kLines[static_cast<int>(line)]; }

}  // namespace

// A line is tried before the lines it derives from: ZV32Y derives from XW-7, XW-7 and K-7 from W-7.
const FfLineRow& LineOf(const CInstrument_X_7& instrument) {
    const CInstrument_X_7* x7 = &instrument;
    if (dynamic_cast<const CInstrument_ZV32Y*>(x7)) return Row(FfLine::ZV32Y);
    if (dynamic_cast<const CInstrument_K_7*>(x7)) return Row(FfLine::K7);
    if (dynamic_cast<const CInstrument_XW_7*>(x7)) return Row(FfLine::XW7);
    if (dynamic_cast<const CInstrument_W_7*>(x7)) return Row(FfLine::W7);
    // A class outside the four lines above ends here, so the lookup cannot fail.
    return Row(FfLine::X7);
}

int FfCurrentModelCode() {
    const CAppState* app = GetAppState();
    return app ? app->m_nModelCode : 0;
}
