// A path's text taken on one line and handed to the system on the next.
#include <cstdio>
#include <string>

#include "platform/base/cstring.h"

std::FILE* PlantedTwoLineOpen(const CString& path) {
    std::string s = path.GetString();
    return fopen(s.c_str(), "rb");
}
