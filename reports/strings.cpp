// The reports' texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
    {21971, "ERROR extracting data from loggers!"},
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
