// Shared by the tests of the "Modify Program" form and dialogs: what an opener lends the form.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "channels/broadcast/channel_ter_std.h"
#include "channels/broadcast/memory_image_test_support.h"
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

// A programme as the openers hand it: the first channel of the first country, symbol rate 27.5,
// number 1 of 99.
inline void HandIn(modify_program::ProgramValues& v, int mode, int type, double mhz, double lo, const char* name) {
    v.mode = mode;
    v.type = type;
    v.frequencyMHz = mhz;
    v.localOscMHz = lo;
    v.country = 0;
    v.channel = 0;
    v.parameter = 27.5;
    v.name = name;
    v.programNumber = 1;
    v.maxPrograms = 99;
}

// A new-format plan converted from a table 8 MHz apart; channel 1's digital centre moved to
// 484.5 so that it differs from carrier + 2.75.
inline std::unique_ptr<CChannel_ter_std_new> NewFormatPlan(int model) {
    std::unique_ptr<CChannel_ter_std> source(NewChannelTable("UHF", 2, {{"21", 474.0}, {"22", 482.0}, {"23", 490.0}}));
    auto plan = std::make_unique<CChannel_ter_std_new>(static_cast<WORD>(10));
    plan->SetCount(3);
    EXPECT_EQ(plan->ConvertFromStdPlan(source.get()), 1);
    EXPECT_EQ(plan->SetFrequenciesAt(1, 482.0, 484.5), 1);
    plan->m_nModelCode = model;
    return plan;
}
