// The serial link's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
#include "platform/io/strings_serial.inc"
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
