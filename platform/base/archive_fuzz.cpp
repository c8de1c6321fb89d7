// libFuzzer target: archive loading must end in data or an archive error, never in a crash,
// an unbounded allocation, a leak or a read out of bounds.
#include "platform/base/archive_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadArchiveOps(data, size);
    return 0;
}
