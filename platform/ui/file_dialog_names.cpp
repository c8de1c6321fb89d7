// What the file dialog shows of names and folders: names as people read them (bytes that are not
// UTF-8 written out, in natural order), paths typed with "~", and the places of the side list.
#include <stdlib.h>

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/profile.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_bridge.h"

namespace {

// The length of the UTF-8 character at s[at], 0 when the bytes there are none.
size_t CharacterLength(const std::string& s, size_t at) {
    // The lead byte sets the length to try. 0x80 to 0xC1 give 0, being continuation bytes or leads
    // of overlong forms only, and so does anything above 0xF4, which would pass the last Unicode
    // code point.
    const auto lead = static_cast<unsigned char>(s[at]);
    const size_t length = lead < 0x80                    ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    // This must come before the bytes are taken, since a lead byte near the end can promise more
    // bytes than the string still has.
    if (length == 0 || at + length > s.size()) return 0;
    // In "caf\xE9.chn" the byte 0xE9 promises three bytes, but ".c" cannot continue it. The round
    // trip through QString changes them, so the answer is 0.
    const QByteArray bytes(s.data() + at, static_cast<qsizetype>(length));
    // Overlong forms, surrogates and cut sequences do not come back the same.
    return QString::fromUtf8(bytes).toUtf8() == bytes ? length : 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// ASCII digits only; digits of other scripts are compared like letters in AfxCompareNatural.
bool IsDigit(QChar c) { return c >= '0' && c <= '9'; }

CString HomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset HOME and an empty one both give the root folder, so the result is never empty for
    // that reason.
    return AfxPathFromOs(home && *home ? home : "/");
}

// Returned by reference, so that AfxSetMountListFile can replace the value that
// AfxFileDialogPlaces reads later.
CString& MountListFile() {
    static CString file = "/proc/self/mounts";
    return file;
}

// A field of the mount list, its blanks and backslashes written as octal escapes ("\040").
std::string Unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // The first digit stops at 3 so that the value fits a byte (at most 255). "\040" gives
            // 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three such digits after it is
            // copied as it stands.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

}  // namespace

CString AfxFileNameForDisplay(const CString& name) {
    const std::string os = AfxOsPath(name);
    std::string shown;
    for (size_t i = 0; i < os.size();) {
        const size_t length = CharacterLength(os, i);
        if (length == 0) {
            static const char kHex[] = "0123456789ABCDEF";
            // Only one byte is consumed here, so the bytes after it get their own chance to start
            // a character.
            const auto byte = static_cast<unsigned char>(os[i++]);
            shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0x0F];
        } else if (os[i] == '\\') {
            // A backslash of the name itself is doubled, so that no name shows as another one
            // whose byte is written out.
            shown += "\\\\";
            ++i;
        } else {
            shown.append(os, i, length);
            i += length;
        }
    }
    return AfxPathFromOs(shown);
}

CString AfxFileNameFromDisplay(const CString& shown) {
    const std::string text = AfxOsPath(shown);
    std::string os;
    for (size_t i = 0; i < text.size(); ++i) {
        // The doubled backslash has to be tested before "\x". Otherwise the second half of a
        // doubled one followed by "xE9" would be read as an escape, and a name that really
        // contains the text "\xE9" would not come back.
        if (text.compare(i, 2, "\\\\") == 0) {
            os += '\\';
            ++i;
            continue;
        }
        if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size()) {
            const int high = HexValue(text[i + 2]), low = HexValue(text[i + 3]);
            // Display writes out only bytes from 0x80 up, as each lower byte is a character by
            // itself, so a high digit below 8 is no escape: a typed "\x41" stays four characters.
            // "\xE9" gives 14 * 16 + 9 = 233.
            if (high >= 8 && low >= 0) {
                os += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        os += text[i];
    }
    return AfxPathFromOs(os);
}

int AfxCompareNatural(const CString& a, const CString& b) {
    const QString x = AfxToQString(AfxFileNameForDisplay(a)), y = AfxToQString(AfxFileNameForDisplay(b));
    qsizetype i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (IsDigit(x[i]) && IsDigit(y[j])) {
            // A run of digits is a number: fewer digits (after the leading zeros) is smaller.
            while (i + 1 < x.size() && x[i] == '0' && IsDigit(x[i + 1])) ++i;
            while (j + 1 < y.size() && y[j] == '0' && IsDigit(y[j + 1])) ++j;
            qsizetype endX = i, endY = j;
            while (endX < x.size() && IsDigit(x[endX])) ++endX;
            while (endY < y.size() && IsDigit(y[endY])) ++endY;
            // Lengths are compared instead of converted numbers, so a run of any length cannot
            // overflow. In "plan2" and "plan10" the runs are 1 and 2 digits long, so "plan2" comes
            // first. The loops above leave the last digit of a run of zeros, so "000" counts as
            // "0".
            if (endX - i != endY - j) return endX - i < endY - j ? -1 : 1;
            // With equal lengths the first differing digit decides. If none differs, both indexes
            // end up just past their runs and the comparison goes on from there.
            for (; i < endX; ++i, ++j)
                if (x[i] != y[j]) return x[i] < y[j] ? -1 : 1;
            continue;
        }
        const QChar cx = x[i].toCaseFolded(), cy = y[j].toCaseFolded();
        if (cx != cy) return cx < cy ? -1 : 1;
        ++i, ++j;
    }
    // When one name is the beginning of the other, the shorter comes first: "plan" before "plan2".
    if (i < x.size() || j < y.size()) return i < x.size() ? 1 : -1;
    // Names that read the same ("Plan1", "plan01") keep one order: that of their bytes.
    return a.str() < b.str() ? -1 : a.str() == b.str() ? 0 : 1;
}

CString AfxResolveTypedPath(const CString& typed, const CString& folder) {
    CString path = typed;
    // Mid(1) keeps the slash, so "~/k2-day.mem" becomes the home folder followed by "/k2-day.mem".
    // A form such as "~ann/x" is not expanded and counts as relative to folder.
    if (path == "~" || path.Left(2) == "~/") path = HomeFolder() + path.Mid(1);
    else if (path.Left(1) != "/") path = (folder == "/" ? CString("/") : folder + "/") + path;
    return AfxAbsolutePath(path);
}

std::vector<CString> AfxMountedDrives(const std::string& mountList) {
    std::vector<CString> drives;
    std::istringstream lines(mountList);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (!(fields >> device >> mountPoint)) continue;
        // Unescaping comes after the split into fields; done earlier, a blank in a folder name
        // would cut the mount point short.
        const std::string folder = Unescaped(mountPoint);
        bool removable = false;
        // The folder must be longer than the root with its slash: "/mnt/usb" is taken, "/mnt"
        // itself is not.
        for (const char* root : {"/media/", "/run/media/", "/mnt/"})
            removable = removable || (folder.compare(0, std::string(root).size(), root) == 0 && folder.size() > std::string(root).size());
        const CString path = AfxPathFromOs(folder);
        // A folder mounted over more than once is listed once, at its first position in the mount
        // list.
        if (removable && std::find(drives.begin(), drives.end(), path) == drives.end()) drives.push_back(path);
    }
    return drives;
}

CString AfxSetMountListFile(const char* path) {
    // A copy, taken before the assignment below changes the shared value, so a test can hand it
    // back to restore the earlier file.
    CString previous = MountListFile();
    MountListFile() = path && *path ? CString(path) : CString("/proc/self/mounts");
    return previous;
}

std::vector<FileDialogPlace> AfxFileDialogPlaces() {
    std::vector<FileDialogPlace> places;
    // The first name given to a folder wins, so the order of the calls below matters: if the
    // desktop location is the home folder itself, it appears only as "Home".
    auto add = [&places](const char* name, const CString& folder) {
        if (folder.IsEmpty() || !AfxIsFolder(folder)) return;
        for (const FileDialogPlace& place : places)
            if (place.folder == folder) return;
        places.push_back({name, folder, false});
    };
    const auto standard = [](QStandardPaths::StandardLocation where) {
        return AfxPathFromQString(QStandardPaths::writableLocation(where));
    };
    add("Home", HomeFolder());
    add("Desktop", standard(QStandardPaths::DesktopLocation));
    add("Documents", GetDocumentsFolder());
    add("Downloads", standard(QStandardPaths::DownloadLocation));
    // A mount list that cannot be opened reads as empty text, which gives no drives and leaves the
    // other places as they are.
    std::ifstream in(AfxOsPath(MountListFile()));
    const std::string mounts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A mount point is there while it is mounted.
    for (const CString& drive : AfxMountedDrives(mounts))
        places.push_back({AfxFileNameForDisplay(drive.Mid(drive.ReverseFind('/') + 1)), drive, true});
    return places;
}
