// The firmware upgrade's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
    {21714, "Error in Header File Upgrade"},
    {21728, "Error in File Upgrade"},
    {21787, "Loading firmware for"},
    {21788, ". You Select"},
    {21789, ". Continue?"},
    {21981, "Meter doesn't match with selected FW"},
    {21982, "Cannot download FW of"},
    {21983, "on"},
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
