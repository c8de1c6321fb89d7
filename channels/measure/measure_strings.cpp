// The folder's texts join the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kMeasureStrings[] = {
#include "channels/measure/strings_measure.inc"
};

const CStringTableRegistrar kRegistrar(kMeasureStrings);

}  // namespace
