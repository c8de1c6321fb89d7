#include "views/dialogs/channel_search.h"

#include <gtest/gtest.h>

#include <memory>

#include "channels/broadcast/memory_image_test_support.h"

namespace {

// Four channels 8 MHz apart.
std::unique_ptr<CChannel_ter_std> EightMHzPlan() {
    return std::unique_ptr<CChannel_ter_std>(
        NewChannelTable("UHF", 0, {{"21", 474.0}, {"22", 482.0}, {"23", 490.0}, {"24", 498.0}}));
}

TEST(FindChannel, OnNearAndOutsideTheRaster) {
    auto plan = EightMHzPlan();
    struct {
        double mhz;
        int channel, result;
    } const cases[] = {
        {474.0, 0, 0},    {482.0, 1, 0},   {498.0, 3, 0},    // on the first, a middle, the last
        {478.0, 0, +1},                                       // halfway: the lower one, up
        {486.001, 2, -1},                                     // nearer the upper one: it, down
        {485.999, 1, +1},
        {510.0, 3, +1},                                       // above the top: the last, up
        {470.0, 0, -1},                                       // below the first: the first, down
        {482.001, 1, +1},                                     // 1 kHz above: that channel, up
        {497.999, 3, -1},
    };
    for (const auto& c : cases) {
        int channel = 99;
        EXPECT_EQ(FindChannel(plan.get(), WholeKilohertz(c.mhz), channel), c.result) << c.mhz;
        EXPECT_EQ(channel, c.channel) << c.mhz;
    }
}

TEST(FindChannel, NoPlanOrNoChannelsLeavesTheChannel) {
    int channel = 7;
    EXPECT_EQ(FindChannel(nullptr, 474000, channel), 0);
    EXPECT_EQ(channel, 7);
    std::unique_ptr<CChannel_ter_std> empty(NewChannelTable("NONE", 0, {}));
    EXPECT_EQ(FindChannel(empty.get(), 474000, channel), 0);
    EXPECT_EQ(channel, 7);
    std::unique_ptr<CChannel_ter_std> one(NewChannelTable("ONE", 0, {{"A", 100.0}}));
    EXPECT_EQ(FindChannel(one.get(), 100000, channel), 0);
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(FindChannel(one.get(), 100001, channel), +1);
    EXPECT_EQ(FindChannel(one.get(), 99999, channel), -1);
}

// The digital search takes off an offset by the spacing after the held channel, in kHz.
TEST(FindChannel, TheDigitalOffsetFollowsTheSpacingToTheNextChannel) {
    std::unique_ptr<CChannel_ter_std> plan(
        NewChannelTable("MIX", 0, {{"A", 100.0}, {"B", 106.0}, {"C", 113.0}, {"D", 121.0}}));
    EXPECT_EQ(SearchOffsetKilohertz(*plan, 0), 1750);
    EXPECT_EQ(SearchOffsetKilohertz(*plan, 1), 2250);
    EXPECT_EQ(SearchOffsetKilohertz(*plan, 2), 2750);
    EXPECT_EQ(SearchOffsetKilohertz(*plan, 3), 2750) << "the last channel: the next reads as 0";
    EXPECT_EQ(SearchOffsetKilohertz(*plan, 9), 2750) << "past the last counts as the last";

    auto eight = EightMHzPlan();
    int channel = 0;
    EXPECT_EQ(FindChannel(eight.get(), WholeKilohertz(476.75) - SearchOffsetKilohertz(*eight, channel), channel), 0);
    EXPECT_EQ(channel, 0);
}

TEST(RoundToRaster, RoundsUpOnlyAbove315Of625) {
    struct {
        double mhz, rounded;
    } const cases[] = {
        {100.035, 100.0625},   // remainder 350
        {100.03, 100.0},       // 300
        {100.0313, 100.0},     // 313
        {100.0315, 100.0},     // 314: the double lies just below
        {100.0316, 100.0625},  // 316
        {476.75, 476.75},      // on the raster
    };
    for (const auto& c : cases) EXPECT_EQ(RoundToRaster(c.mhz), c.rounded) << c.mhz;
    EXPECT_EQ(RoundToRaster(474.0, 2.75), 476.75) << "the offset joins in 0.1 kHz";
}

}  // namespace

namespace {

// A new-format channel's own bandwidth decides its centre offset.
TEST(CentreOffset, ByTheNewFormatChannelsBandwidth) {
    std::unique_ptr<CChannel_ter_std> source(
        NewChannelTable("MIX", 0, {{"A", 100.0}, {"B", 106.0}, {"C", 113.0}}));
    CChannel_ter_std_new plan(static_cast<WORD>(10));
    plan.SetCount(3);
    ASSERT_EQ(plan.ConvertFromStdPlan(source.get()), 1);
    ASSERT_EQ(plan.GetBandwidthAt(0), 6);
    EXPECT_EQ(CentreOffsetByBandwidthMHz(plan, 0), 1.75f);
    EXPECT_EQ(CentreOffsetByBandwidthMHz(plan, 1), 2.25f);
    EXPECT_EQ(CentreOffsetByBandwidthMHz(plan, 2), 2.75f) << "the last channel: 8 MHz";
}

}  // namespace
