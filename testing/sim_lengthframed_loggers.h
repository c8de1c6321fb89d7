// What a simulated length-framed meter holds for the logger reports: file images of the family,
// its 63-byte logger records and the loggers of one building in two logger groups.
#pragma once

#include <cstdint>
#include <vector>

#include "testing/sim_lengthframed.h"

// A file image of the family: kind, index, the length of what follows the 16-byte header (low
// byte first), the name at 4, the header's end mark 37 at 15.
SimBytes SimLfImage(BYTE kind, BYTE index, size_t size, const char* name);

// A 63-byte logger record of the family: standard code, channel, frequency in 100 Hz, symbol
// rate (or the bandwidth index in its low byte), LNB byte, local oscillator, name, level and
// ratio in tenths, the two packed error ratios, the mode byte and the verdict; multi-byte fields
// low byte first.
struct SimLfRecord {
    BYTE code;
    const char* channel;
    uint32_t frequency;
    uint16_t rateOrBand;
    BYTE lnb;
    uint16_t oscillator;
    const char* name;
    int16_t level, ratio;
    uint16_t aBer, bBer;
    BYTE mode, verdict;
};

SimBytes SimLfRecordBytes(const SimLfRecord& r);

// A logger file: the 48-byte header (the record count at 37, the group text from 38), then its
// records.
SimBytes SimLfLogger(BYTE kind, BYTE index, const char* name, const char* group, const std::vector<SimLfRecord>& records);

// The loggers of a building: group "Zone 1/A" is logger ROOF with HEADOUT, FLAT1A and FLAT9C
// attached, each holding one DVB-T multiplex and one DVB-S transponder; group "SPARE" is a
// logger alone.
void SimLfPutBuildingLoggers(CSimLengthFramed& meter);
