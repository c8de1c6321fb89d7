// The file images the family's meters store, built once for both ways they leave the program: the
// whole-image downloads and the ".mem2" export. Every image starts with the 16-byte header: kind,
// file number, the length after the header (low byte first), the name (8), byte 12, 0, 0, 0x37.
#pragma once

#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

enum class LfPlanFormat { kOld, kNew };

// A channel plan of `slots` slots (labels of every slot, then the old format's frequency words or
// the new format's codes and the first `count` channels' groups); byte 12 is 1. The name is the
// plan's own, cut or blanked to 8 characters.
std::vector<BYTE> LfChannelPlanImage(LfPlanFormat format, BYTE file, const BYTE* entries, const CString& name,
                                     WORD count, const BYTE* block, size_t slots);
// A memory plan of `count` programmes in the current model's record layout; byte 12 is readOnly.
std::vector<BYTE> LfMemoryPlanImage(BYTE file, const BYTE* entries, WORD count, const BYTE* block, BYTE readOnly);
// The OEM settings file (56 bytes) from the record's 40-byte block, and the OEM reference file (17).
std::vector<BYTE> LfOemImage(BYTE file, const BYTE* block, const BYTE* name, BYTE byte12);
std::vector<BYTE> LfOemRefImage(BYTE file, BYTE reference, BYTE byte12);
