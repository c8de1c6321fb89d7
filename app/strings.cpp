// The application shell's texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
#include "app/resources/strings_shell.inc"
#include "app/resources/strings_file_manager.inc"
#include "app/resources/strings_import.inc"
#include "app/resources/strings_logger_import.inc"
#include "app/resources/strings_upgrade.inc"
};

const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
