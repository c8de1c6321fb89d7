// The numbers of the boot-mode upgrade's texts (strings_boot.cpp, strings_package.cpp): the
// maps' page senders of the root and the families' own flash steps report with them.
#pragma once

#include "platform/base/types.h"

namespace boot_texts {

enum : UINT {
    IDS_EXTERNAL_ERASING_FAILURE = 21751,
    IDS_PROGRAM_MAP_ERROR = 21752,
    IDS_MICRO_WRITE_REFUSED = 21753,
    IDS_MICRO_UPGRADING_FAILURE = 21754,
    IDS_MICRO_VERIFY_REFUSED = 21755,
    IDS_PROG_EXT_MAP_ERROR = 21756,
    IDS_EXTERNAL_UPGRADING_FAILURE = 21757,
    IDS_EXTERNAL_VERIFY_FAILURE = 21758,
    IDS_MICRO_VERIFY_FAILURE = 21759,
    IDS_MICRO_ERASING_FAILURE = 21760,
    IDS_ERASING_EXTERNAL_FLASH = 21809,
    IDS_PROGRAMMING_MICRO_FLASH = 21810,
    IDS_VERIFYING_MICRO_FLASH = 21811,
    IDS_PROGRAMMING_EXTERNAL_FLASH = 21812,
    IDS_VERIFYING_EXTERNAL_FLASH = 21813,
};

}  // namespace boot_texts
