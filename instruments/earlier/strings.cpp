/*
 * Registers the included string rows during static initialization, through a namespace-scope
 * constant.
 */
#include "platform/base/string_table.h"

namespace {
const StringTableEntry kRows[] = {
#include "instruments/earlier/strings_earlier.inc"
};
const CStringTableRegistrar kRegistrar(kRows);
}  // namespace
