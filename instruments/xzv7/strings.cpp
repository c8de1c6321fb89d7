/*
 * Registers the string rows of strings_xzv7.inc through a static registrar.
 */
#include "platform/base/string_table.h"

namespace {
const StringTableEntry kRows[] = {
#include "instruments/xzv7/strings_xzv7.inc"
};
const CStringTableRegistrar kRegistrar(kRows);
}  // namespace
