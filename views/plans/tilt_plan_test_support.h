// A K7 plan of model 74 whose programmes are all tilt channels, for the tests that print and
// export it: on the instruments 74, 76 and 77 only the first eight tilt channels say "ENABLE".
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "channels/custom/channel_custom_k7.h"
#include "channels/custom/custom_plan_test_support.h"

inline constexpr int kTiltPlanModel = 74;
inline constexpr int kTiltsShown = 8;

inline std::unique_ptr<CChannel_Custom_K7> TiltPlan(WORD programmes) {
    auto plan = std::make_unique<CChannel_Custom_K7>(MakeCustomPropriety("TILTS", 0, 0, 20));
    plan->m_nModelCode = kTiltPlanModel;
    plan->SetCount(programmes);
    for (WORD i = 0; i < programmes; ++i) {
        const CustomProgram p = MakeProgram({.standard = 3, .frequency = 4712500 + 80000u * i, .flags = 1, .name = "TILT"});
        EXPECT_EQ(plan->SetRecord(i, p.Bytes()), 1) << i;
    }
    return plan;
}

inline size_t Occurrences(const std::string& text, const std::string& word) {
    size_t found = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++found;
    return found;
}
