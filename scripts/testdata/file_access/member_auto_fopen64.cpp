// A path returned by a member, kept in an auto variable, opened with the 64-bit call.
#include <cstdio>

#include "platform/ui/doc_view.h"

std::FILE* PlantedMemberOpen(const CDocument* doc) {
    auto name = doc->GetPathName();
    return fopen64(name, "rb");
}
