// The spectrum view's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
    {21893, "Wait while exporting file"},
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
