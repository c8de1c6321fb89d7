// The folder's texts join the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kBroadcastStrings[] = {
#include "channels/broadcast/strings_broadcast.inc"
};

const CStringTableRegistrar kRegistrar(kBroadcastStrings);

}  // namespace
