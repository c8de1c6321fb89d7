// The folder's texts join the string table when the library loads.
#include <iterator>

#include "platform/base/string_table.h"

namespace {

const StringTableEntry kCustomStrings[] = {
#include "channels/custom/strings_custom.inc"
};

const bool kRegistered = (RegisterStringTable(kCustomStrings, std::size(kCustomStrings)), true);

}  // namespace
