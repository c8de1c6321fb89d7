// The texts of the firmware package reader, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
    {21752, "Internal Error (File Program.map )"},
    {21756, "Internal Error (File Prog_ext.map )"},
    {21764, "Internal Error (File Memory.map )"},
    {21765, "Error in Memory Range Upgrade File"},
    {21766, "Internal Error (File NID_Hex.map )"},
    {21767, "Error in Checksum Upgrade File"},
    {21768, "Code format or checksum error (File NID_hex.map )!"},
    {21924, "Error in Cable Modem Header File Upgrade"},
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
