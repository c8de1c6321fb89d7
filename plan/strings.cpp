// The plan model's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
#include "plan/strings_plan.inc"
#include "plan/strings_props.inc"
#include "plan/strings_memfiles.inc"
#include "plan/strings_dirs.inc"
#include "plan/strings_docs.inc"
#include "plan/strings_models.inc"
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
