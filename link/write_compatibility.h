// Which plans may be written into which meter. A memory plan (Write Mem) and a single channel
// plan (Write File) each have their own fixed relation on model codes, kept here side by side:
// they look alike but differ on purpose (the pairs of 73, 79 and 82, and a one-way exception of
// the channel-plan write), and neither follows from the instrument families.
#pragma once

#include "platform/base/cstring.h"

// The name of a model code as the write refusals show and compare it: "NONE" for 0, the display
// name for 1 to 105, 1000 and 1001, empty for any other code.
CString WriteCheckModelName(int modelCode);

// Write Mem: the plan's model and the connected model have the same (non-empty) name, or the
// pair is in the write-memory table. Equal codes always match.
BOOL IsWriteMemCompatible(int planModelCode, int connectedModelCode);

// Write File: equal codes, or both codes in one group of the write-file table, except a plan of
// model 9 of plan type 18 into a meter of model 8.
BOOL IsWriteFileCompatible(int planModelCode, int connectedModelCode, BYTE planType);
