// The channel search of the dialogs that tie a frequency to a country plan's channels: a
// channel sets the frequency, a typed frequency selects the nearest channel. Plain functions
// over one plan, so every dialog of that kind shares them.
#pragma once

#include <cstdint>
#include <vector>

class CStdPlanRecord;

// The country plan at that position among the first count plans a dialog offers; null outside
// them.
CStdPlanRecord* CountryPlan(const std::vector<CStdPlanRecord*>& plans, int count, int country);

// MHz as whole kHz, toward zero.
int64_t WholeKilohertz(double mhz);

// The channel's frequency in MHz (its raster); 0 without a plan or past its count.
double ChannelMHz(CStdPlanRecord* plan, int channel);

// The centre offset in kHz that the digital search takes off a typed frequency, from the
// spacing between the held channel and the next one (unsigned: after the last channel the next
// reads as 0): up to 6500 kHz 1750, up to 7500 kHz 2250, else 2750. A held channel past the
// last counts as the last.
int64_t SearchOffsetKilohertz(CStdPlanRecord& plan, int channel);

// Searches the plan's rising channels for the frequency in whole kHz and sets channel to the
// one found: on a channel 0; nearer to a channel above it -1 (the frequency lies below that
// channel); otherwise +1 with the lower neighbour (ties too); above the last +1 on the last,
// below the first -1 on the first. Without a plan or channels: 0, channel unchanged.
int FindChannel(CStdPlanRecord* plan, int64_t kilohertz, int& channel);

// The frequency moved onto the 62.5 kHz raster, in 0.1 kHz: down, or up when the remainder is
// above 315 (31.5 kHz).
double RoundToRaster(double mhz, double offsetMHz = 0.0);
