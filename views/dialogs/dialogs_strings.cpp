// The edit dialogs' texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
#include "views/dialogs/strings_dialogs.inc"
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
