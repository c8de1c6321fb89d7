// The channel-plan views' texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
#include "views/plans/strings_plans.inc"
#include "views/plans/strings_memory.inc"
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
