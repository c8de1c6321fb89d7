// Writing a finished report: the bytes go into a temporary file beside the target, which is
// renamed over the target only when complete, so a failed write never costs the old report.
#pragma once

#include <cstddef>

#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"

// FALSE when the file could not be written (`error` then says which file and why); an existing
// file then stays as it was.
BOOL SaveReportFile(const CString& path, const void* data, size_t size, CFileException* error = nullptr);
