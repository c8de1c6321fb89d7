// The family's texts (the replies its instruments give to the identify command) join the string
// table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kLengthFramedStrings[] = {
#include "instruments/lengthframed/strings_lengthframed.inc"
};

const CStringTableRegistrar kRegistrar(kLengthFramedStrings);

}  // namespace
