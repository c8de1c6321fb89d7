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
    {21990, "Error, check your internet connection"},
    {21991, "Server error, please wait a moment and try again"},
    {21992, "Invalid Username and/or password"},
    {21998, "Insert username and password"},
    {21999, "Wait while connecting to server"},
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
