// The user's Unicode texts (UTF-8) against the program's Windows-1252 files.
#pragma once

#include <string_view>

#include "platform/base/cstring.h"

// The characters of a UTF-8 text that Windows-1252 cannot hold, each once, in the order they
// first appear, named by their code points for a message ("U+0416, U+1F600"); empty when the
// whole text fits. Bytes that are no UTF-8 count as U+FFFD.
CString CharactersOutside1252(std::string_view utf8);
