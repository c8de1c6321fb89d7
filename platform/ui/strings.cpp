// The user-interface layer's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
#include "platform/ui/strings_progress.inc"
    {61714, "Please enter an integer between %1 and %2."},
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
