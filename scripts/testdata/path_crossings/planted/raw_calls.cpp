// Each call marked "planted" hands program text to the file system.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/base/cstring.h"

CString DocumentsFile(const char* name);

void Planted(const CString& path, const CString& folder) {
    std::FILE* file = std::fopen(path.GetString(), "rb");                    // planted
    std::filesystem::remove(DocumentsFile("csv_database.txt").GetString());  // planted
    std::ifstream in(path.ToUtf8(), std::ios::binary);                       // planted
    ::unlink(folder);                                                        // planted
    std::ofstream out((folder + "/x").GetString());                          // planted
    ::open(DocumentsFile("x"), 0);                                           // planted
    QFile logo(AfxToQString(path));                                          // planted
    std::rename((const char*)path, "b");                                     // planted
    QImage picture;
    picture.load(AfxToQString(folder));                                      // planted
    std::filesystem::path(path.GetString());                                 // planted
}
