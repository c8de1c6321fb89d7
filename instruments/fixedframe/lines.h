// The family's model lines: the classes whose bodies of the directory reader and of the
// memory-plan transfers differ from the root's, with what each changes. A class that is not a
// line's head takes the row of the nearest one above it (CInstrument_W_8 that of W-7, the
// serial branches those of ZV32Y and K-7, and so on).
#pragma once

#include <cstddef>
#include <span>

#include "platform/base/types.h"

class CInstrument_X_7;

enum class FfLine { X7, W7, XW7, K7, ZV32Y };

// Standard codes first to last whose first parameter byte a memory-plan read stores with bit 7
// cleared, on the models listed (none listed: every model of the line).
struct FfClearedStandards {
    BYTE first{};
    BYTE last{};
    std::span<const int> models{};
};

struct FfLineRow {
    FfLine line;
    // ---- The directory reader -----------------------------------------------------------------
    BYTE spectrumCategory;    // the category filed into the spectrum list
    BYTE userDataCategory;    // the category whose pairs go to the user-data pair list
    bool keepsAutoscans;      // category 11 to the autoscan list, which each read empties
    bool keepsFurtherItems;   // category 5 to the further item list, which each read empties
    // Reception resumed around the command on every link, a pause before it, and a missing
    // answer reported to the user.
    bool announcedDirectory;
    // ---- Memory plans -------------------------------------------------------------------------
    bool customPlans;            // custom-plan headers and erases (category 11)
    bool mapsPolarisation;       // in the entry writers
    bool readBackFollowsRplMode; // the entry writers read category 11 back for custom plans
    bool pauseAfterEntries;      // another 50 ms in WriteMemPlanC
    bool erasesUnlistedAutoscans;
    std::span<const FfClearedStandards> clearedStandards;
};

// The row of the line the object's class belongs to.
const FfLineRow& LineOf(const CInstrument_X_7& instrument);

// The application's current model code (0 without one): the family tells models of one class
// apart by it.
int FfCurrentModelCode();

// The channel positions of a standard plan on the current model: 200, or 150 on models 18-24,
// 26, 27, 36, 45, 57 and 61.
size_t FfStandardPlanSlots();
