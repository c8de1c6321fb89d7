// The fixed-frame family's texts, added to the string table when the library is loaded.
#include "platform/base/string_table.h"

namespace {
const StringTableEntry kRows[] = {
#include "instruments/fixedframe/strings_fixedframe.inc"
#include "instruments/fixedframe/strings_upgrade.inc"
};
const CStringTableRegistrar kRegistrar(kRows);
}  // namespace
