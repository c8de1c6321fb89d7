// The link view's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
    {21266, "Press the Print Key on your Analyzer... "},
    {21448, "Wait while reading instrument files"},
    {21710, "The file yet exist, do you want to overwrite it?"},
    {21726, "Do you want delete all screen?"},
    {21729, "Error exporting file!"},
    {21820, "The bitmap GetScreen cannot be save!!"},
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
