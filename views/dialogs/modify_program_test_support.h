// Shared by the tests of the "Modify Program" form and dialogs: what an opener lends the form.
#pragma once

#include <utility>
#include <vector>

#include "views/dialogs/modify_program_form.h"

// The country plans given, ranges 45-875 and 950-2150 MHz, the six DC supplies.
inline void LendContext(modify_program::ProgramContext& c, std::vector<CStdPlanRecord*> plans) {
    c.countryCount = static_cast<int>(plans.size());
    c.countryPlans = std::move(plans);
    c.terrMinMHz = 45;
    c.terrMaxMHz = 875;
    c.satMinMHz = 950;
    c.satMaxMHz = 2150;
    c.dcSupplyTexts = {"OFF", "12V", "5V", "18V", "15V", "24V"};
}
