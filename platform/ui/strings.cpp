// The user-interface layer's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
#include "platform/ui/strings_progress.inc"
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
