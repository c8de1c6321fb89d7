// The folder's texts join the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kExchangeStrings[] = {
#include "exchange/strings_exchange.inc"
};

const CStringTableRegistrar kRegistrar(kExchangeStrings);

}  // namespace
