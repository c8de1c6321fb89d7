#include "instruments/lengthframed/plan_layouts.h"

#include <iterator>

#include "plan/model_ranges.h"

namespace {

const ModelRange kShortPlanModels[] = {{64, 64}, {100, 100}, {102, 102}, {105, 105}};

const ModelRange kLayoutBModels[] = {{55, 55}, {58, 59}, {62, 65}, {67, 73}, {75, 75}, {78, 81}, {83, 105}};

// In the record's order. The label's and the name's closing zeros are the reader's.
const LfProgrammeField kProgrammeFields[] = {
    {.fileA = 0, .fileB = 0, .record = 0, .width = 1},     // standard code
    {.fileA = 4, .fileB = 4, .record = 4, .width = 3},     // channel label
    {.fileA = 8, .fileB = 8, .record = 12, .width = 4},    // frequency
    {.fileA = 12, .fileB = 12, .record = kLfProgrammeParameter, .width = 2},  // parameter
    {.fileA = 14, .fileB = 16, .record = 20, .width = 1},  // LNB supply and DiSEqC input
    {.fileA = 15, .fileB = 17, .record = 21, .width = 1},  // flags
    {.fileA = 16, .fileB = 18, .record = 22, .width = 2},  // local oscillator
    {.fileA = 18, .fileB = 20, .record = 24, .width = 8},  // programme name
    {.fileA = 26, .fileB = 28, .record = 36, .width = 4},  // last field
};

// Standard codes whose parameter bytes carry flags the program does not keep.
const struct ParameterMask {
    BYTE firstCode;
    BYTE lastCode;
    BYTE low;
    BYTE high;
} kParameterMasks[] = {
    {.firstCode = 19, .lastCode = 24, .low = 0x7F, .high = 0xFF},
    {.firstCode = 35, .lastCode = 36, .low = 0x7F, .high = 0xFF},
    {.firstCode = 37, .lastCode = 37, .low = 0x7F, .high = 0x03},
};

}  // namespace

size_t LfChannelPlanSlots(int modelCode) {
    return InRanges(kShortPlanModels, modelCode) ? kLfShortPlanSlots : kLfPlanSlots;
}

bool LfUsesProgrammeLayoutB(int modelCode) { return InRanges(kLayoutBModels, modelCode); }

std::span<const LfProgrammeField> LfProgrammeFields() { return kProgrammeFields; }

void LfMaskProgrammeParameter(BYTE standard, BYTE* parameter) {
    for (const ParameterMask& mask : kParameterMasks) {
        if (standard < mask.firstCode || standard > mask.lastCode) continue;
        parameter[0] &= mask.low;
        parameter[1] &= mask.high;
        return;
    }
}
