// The file senders' texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
    {21619, "Updating MPEG Firmware"},
    {21933, "Updating Cable Modem Firmware"},
    {22012, "MPEG Flash Erasing Failure!\nProgramming Flash is aborted"},
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
