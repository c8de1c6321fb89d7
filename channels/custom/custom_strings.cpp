// The folder's texts join the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kCustomStrings[] = {
#include "channels/custom/strings_custom.inc"
};

const CStringTableRegistrar kRegistrar(kCustomStrings);

}  // namespace
