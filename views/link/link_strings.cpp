// The link view's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
    {21266, "Press the Print Key on your Analyzer... "},
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
