/*
 * Builds the user-data item in the form the instruments keep it, and supplies the default texts.
 * The lines are encoded first, because the header needs the sum of their sizes.
 */
#include "channels/broadcast/user_data_image.h"

#include <algorithm>
#include <string>

#include "platform/base/byte_order.h"
#include "platform/base/cstring.h"

namespace {

// Without a zero in the text, find gives npos, the largest size, and drops out of the minimum. A
// text of 40 characters becomes 38 and a zero, 39 bytes.
std::vector<BYTE> LineBytes(const CString& line) {
    const std::string& text = line.str();
    const size_t chars = std::min({text.size(), text.find('\0'), kUserDataLineChars});
    std::vector<BYTE> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(chars));
    bytes.push_back(0);
    return bytes;
}

}  // namespace

// The lines must point to as many strings as the image has; null is not accepted here.
UserDataImage MakeUserDataImage(BYTE category, BYTE item, const CString& name, const CString* lines) {
    UserDataImage image{.header = {category, item}, .lines = {}};
    size_t lineArea = 0;
    for (size_t i = 0; i < image.lines.size(); ++i) {
        image.lines[i] = LineBytes(lines[i]);
        lineArea += image.lines[i].size();
    }
    // Terminators count too: thirteen empty lines make 13, thirteen full ones 13 * 39 = 507.
    StoreBE16(image.header.data() + kUserDataLengthAt, static_cast<WORD>(lineArea));
    // A name shorter than 8 leaves zeros behind it; one of 8 has no terminator within the field.
    std::copy_n(name.GetString(), std::min<size_t>(kUserDataNameChars, static_cast<size_t>(name.GetLength())),
                image.header.begin() + kUserDataNameAt);
    image.header[kUserDataMarkAt] = kUserDataMark;
    return image;
}

void DefaultUserData(CString& name, CString* lines) {
    name = kDefaultUserDataName;
    if (lines) std::copy(kInstallerTemplate.begin(), kInstallerTemplate.end(), lines);
}
