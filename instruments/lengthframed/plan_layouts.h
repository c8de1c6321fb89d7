// How the family's models lay out their plan files: the number of channel slots of a channel
// plan, and where a memory plan's 32-byte programme record keeps each field of the program's
// 40-byte programme record (two layouts by model). Multi-byte fields are little-endian on both
// sides.
#pragma once

#include <span>

#include "platform/base/types.h"

inline constexpr size_t kLfPlanSlots = 200;
inline constexpr size_t kLfShortPlanSlots = 150;
inline constexpr size_t kLfProgrammeBytes = 32;

// 150 on the models whose channel plans have 150 slots, else 200.
size_t LfChannelPlanSlots(int modelCode);
// Programme-record layout B (else A).
bool LfUsesProgrammeLayoutB(int modelCode);

// One field: its offset in the file's record in layout A and B, in the program's record, and its
// width.
struct LfProgrammeField {
    BYTE fileA;
    BYTE fileB;
    BYTE record;
    BYTE width;
};
// The fields in the record's order; the parameter word is the one at record offset 16.
std::span<const LfProgrammeField> LfProgrammeFields();
inline constexpr BYTE kLfProgrammeParameter = 16;

// The parameter word's bytes (low byte first) as the standard code lets them through.
void LfMaskProgrammeParameter(BYTE standard, BYTE* parameter);
