// The user-data item as the instruments keep it: the category, the item number, the length of
// the line area (big-endian), the first 8 characters of the name, 0, 0, 0, 0x37, then each of
// the thirteen lines: its characters (at most 38) and a zero.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "channels/broadcast/installer_template.h"
#include "platform/base/types.h"

class CString;

inline constexpr size_t kUserDataLengthAt = 2;
inline constexpr size_t kUserDataNameAt = 4;
inline constexpr size_t kUserDataNameChars = 8;
inline constexpr size_t kUserDataMarkAt = 15;
inline constexpr BYTE kUserDataMark = 0x37;
inline constexpr size_t kUserDataLinesAt = 16;
inline constexpr size_t kUserDataLineChars = 38;
inline constexpr const char* kDefaultUserDataName = "UserData";

struct UserDataImage {
    std::array<BYTE, kUserDataLinesAt> header;
    // Each line as it is sent: its characters up to the first zero or the 38th, and a zero.
    std::array<std::vector<BYTE>, kInstallerTemplateLines> lines;
};

// The item of name and lines under (category, item). Bytes 12 to 14 stay 0: user data is never
// read-only.
UserDataImage MakeUserDataImage(BYTE category, BYTE item, const CString& name, const CString* lines);

// What an instrument offers before its owner writes any: "UserData" and the template lines
// (into lines when given).
void DefaultUserData(CString& name, CString* lines);
