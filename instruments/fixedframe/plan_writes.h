// What the family's plan writers share: the refresh key, the pauses and the messages of a
// verified write, and the element that carries a plan's image into a ".mem2" export; the
// progress steps on the window an operation was handed come from link/reading_window.h.
#pragma once

#include "link/reading_window.h"
#include "plan/mem2_writer.h"
#include "platform/base/types.h"
#include "platform/ui/progress_dlg.h"

namespace fixedframe {

constexpr BYTE kRefreshKey = 14;
constexpr WORD kPlanWritePauseMs = 50;
constexpr UINT kIdVerificationFail = 21715;
constexpr UINT kIdTransmissionFault = 21907;
// The bytes a block buffer carries beyond its answer: two zeros.
constexpr size_t kBlockTail = 2;

// One data-file element of the open ".mem2" export: the image's first `size` bytes.
inline void WriteDatElement(const BYTE* image, WORD size) {
    CMem2Writer* writer = GetMem2Writer();
    writer->WriteDatFileStart(image, size);
    writer->WriteDatFileContent(image, size);
}

}  // namespace fixedframe
