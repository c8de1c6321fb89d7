// The instrument link's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
#include "link/strings_link.inc"
#include "link/strings_connect.inc"
#include "link/strings_ports.inc"
#include "link/strings_usb.inc"
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
