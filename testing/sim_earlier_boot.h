// The GZE2_3, GZE5, GXE2, KELVO2, KELVO3, KELVO4 and XZV7 meters in boot mode, as the firmware
// upgrade meets them: the flash kernel the program loads runs in the meter's RAM (CSimBoot's classic road) over
// the meter's 128 KB of processor flash; none of them has external flash. Two kernels serve the
// seven models:
//   the 2124-byte kernel (GZE2_3, GZE5, GXE2, KELVO2, KELVO3): pages of 32 bytes, write pass 'P', verify pass
//   'V' comparing each page with the flash; after 'N' it takes code 10 and listens at 57600 baud;
//   the 1120-byte kernel (KELVO4, XZV7): pages of 128 bytes, the whole upgrade at 9600 baud; its
//   second pass is opened with 'P' as well, so its pages are written once more (the first page
//   last) and only a page re-announced with 'V' is compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "testing/sim_boot.h"

struct CSimEarlierBootModel {
    int modelCode;
    size_t kernelLength;
    size_t pageSize;
    size_t flashSize;
    std::map<BYTE, uint32_t> baudCodes;  // the speed after 'N' and its code
};

// The row of a model code; null for a model that is not one of the seven.
const CSimEarlierBootModel* SimEarlierBootModel(int modelCode);

// The meter of the model in boot mode, waiting for the program's sync bytes, all its flash
// erased. FALSE for a model that is not one of the seven.
bool StartEarlierBoot(CSimBoot& sim, int modelCode);
