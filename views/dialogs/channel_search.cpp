/*
 * Frequencies are converted from MHz to whole kHz before they are compared, so equal channels
 * match as integers. ChannelMHz guards the plan access for the offset and the search alike, giving
 * 0 for a position outside the plan. SearchOffsetKilohertz reads the held channel, so a caller
 * must take the offset before FindChannel overwrites that channel.
 */
#include "views/dialogs/channel_search.h"

#include <cmath>

#include "channels/broadcast/std_plan.h"

namespace {

constexpr int64_t kRasterStep = 625;       // 62.5 kHz in 0.1 kHz
constexpr int64_t kRoundUpAbove = 315;
constexpr double kTenthsKilohertz = 10000.0;

int Count(CStdPlanRecord& plan) { return plan.GetCount(); }

int64_t RasterKilohertz(CStdPlanRecord& plan, int channel) { return WholeKilohertz(ChannelMHz(&plan, channel)); }

}  // namespace

CStdPlanRecord* CountryPlan(const std::vector<CStdPlanRecord*>& plans, int count, int country) {
    if (country < 0 || country >= count || static_cast<size_t>(country) >= plans.size()) return nullptr;
    return plans[static_cast<size_t>(country)];
}

int64_t WholeKilohertz(double mhz) { return static_cast<int64_t>(std::trunc(mhz * 1000.0)); }

double ChannelMHz(CStdPlanRecord* plan, int channel) {
    double paired = 0.0;
    if (!plan || channel < 0 || channel >= Count(*plan)) return 0.0;
    return plan->GetFrequencyAt(static_cast<WORD>(channel), paired);
}

int64_t SearchOffsetKilohertz(CStdPlanRecord& plan, int channel) {
    const int n = Count(plan);
    if (channel >= n) channel = n - 1;
    const auto held = static_cast<uint32_t>(RasterKilohertz(plan, channel));
    const auto next = static_cast<uint32_t>(RasterKilohertz(plan, channel + 1));
    // With the last channel at 121000 kHz, 0 - 121000 wraps to 4294846296, which selects 2750.
    const uint32_t spacing = next - held;
    return spacing <= 6500 ? 1750 : spacing <= 7500 ? 2250 : 2750;
}

int FindChannel(CStdPlanRecord* plan, int64_t t, int& channel) {
    const int n = plan ? Count(*plan) : 0;
    if (n <= 0) return 0;
    const auto f = [&](int i) { return RasterKilohertz(*plan, i); };
    if (t > f(n - 1)) return channel = n - 1, +1;
    if (t < f(0)) return channel = 0, -1;
    if (t == f(n - 1)) return channel = n - 1, 0;
    if (t == f(0)) return channel = 0, 0;
    int lo = 0, hi = n - 1;
    // The end checks leave f(lo) < t < f(hi), and each halving keeps that, so the loop ends with t
    // between two neighbours.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (t == f(mid)) return channel = mid, 0;
        if (t > f(mid)) {
            lo = mid;
            if (t == f(hi)) return channel = hi, 0;
        } else {
            hi = mid;
            if (t == f(lo)) return channel = lo, 0;
        }
    }
    if (f(hi) - t < t - f(lo)) return channel = hi, -1;
    return channel = lo, +1;
}

double RoundToRaster(double mhz, double offsetMHz) {
    int64_t r = static_cast<int64_t>(std::trunc(mhz * kTenthsKilohertz)) +
                static_cast<int64_t>(std::trunc(offsetMHz * kTenthsKilohertz));
    const int64_t remainder = r % kRasterStep;
    // 100.035 MHz is 1000350 tenths of a kHz with remainder 350, so 275 is added and the result is
    // 100.0625.
    if (remainder != 0) r += remainder > kRoundUpAbove ? kRasterStep - remainder : -remainder;
    return static_cast<double>(r) / kTenthsKilohertz;
}
