/*
 * Turns the five text lines at the start of a firmware file into a header record, finds the model
 * code for its tag, and tells from the first bytes which kind of file it is.
 * ReadFirmwareHeaderFile takes the lines in order through ReadLine and decodes them into a local
 * record, which reaches the caller only when all five have passed. FindFirmwareModel hands that
 * record's model tag to FirmwareTagModel, which trims it and walks the constant table until a tag
 * matches. The functions share no changing state, so the file-kind check can run before or without
 * the header read.
 */
#include "firmware/firmware_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"

namespace {

// Rows in search order; a row without tags (13) is never found from a header.
constexpr FirmwareTagRow kTagTable[] = {
    {3, {"GXE2"}},
    {1, {"GZE2/3"}},
    {2, {"GZE5"}},
    {6, {"ZK4J"}},
    {8, {"ZK7/8J"}},
    {9, {"ZK7/8J"}},
    {5, {"ZK9"}},
    {7, {"ZK3"}},
    {4, {"XZV7"}},
    {10, {"ZK9K"}},
    {11, {"KELVO2/3"}},
    {12, {"KELVO2/3"}},
    {13, {}},
    {14, {"ZV35J"}},
    {15, {"ZV35K"}},
    {16, {"ZK8R"}},
    {17, {"ZV31"}},
    {18, {"ZX52", "ZX2_L"}},
    {19, {"ZW743"}},
    {20, {"ZXW4446"}},
    {21, {"XW9", "XW9-2"}},
    {22, {"K7"}},
    {23, {"W8"}},
    {24, {"OZ87", "OZ87-2"}},
    {25, {"KELVO6"}},
    {26, {"ZX2_8PSK"}},
    {27, {"ZX2_R"}},
    {28, {"ZV32Y"}},
    {29, {"ZV31J"}},
    {30, {"KELVO7"}},
    {31, {"ZV32YUSA"}},
    {32, {"ZV32YCHN"}},
    {33, {"TRUVALON"}},
    {34, {"JVR", "JVR+"}},
    {35, {"TRUV_CHN", "TRUV-CHN"}},
    {36, {"PLOV_DRI"}},
    {37, {"ZV38", "ZV38_HW2"}},
    {38, {"ZV13"}},
    {39, {"KELVO5", "KE5_HW2"}},
    {40, {"ZV32CINA"}},
    {41, {"TRUVCINA"}},
    {42, {"JVR8", "JVR8_HW2"}},
    {43, {"KEDOTALP", "TALP_HW2"}},
    {44, {"UXELSVRA", "USVA_HW2", "UXELSVA+", "USVA+HW2"}},
    {45, {"XW7+"}},
    {46, {"KELVO1"}},
    {47, {"UXELVY", "UXVY_HW2"}},
    {48, {"KELVO48"}},
    {49, {"PRELKNVO", "PNVO_HW2"}},
    {50, {"UXELPELD", "UXVYPHW2"}},
    {51, {"BJVREU"}},
    {52, {"BJVRUS"}},
    {53, {"PLOVISeu"}},
    {54, {"PLOVISus"}},
    {55, {"TALPVY"}},
    {56, {"PDRI_KAF"}},
    {57, {"PLOV_VOK"}},
    {58, {"VYKIRNO"}},
    {59, {"VYMIV"}},
    {60, {"VYTAVeu"}},
    {61, {"VOKDRUKA"}},
    {62, {"VYSOVRA"}},
    {63, {"VYBELTIS"}},
    {64, {"VYVBLTIS"}},
    {65, {"TALPVYUS"}},
    {66, {"VYXU"}},
    {67, {"VYMIVUS"}},
    {68, {"VYPLKCHN"}},
    {69, {"VYKNOCHN"}},
    {70, {"VYMIVCHN"}},
    {71, {"VYBLTSUS"}},
    {72, {"VYNEK2"}},
    {73, {"WUNTNVO"}},
    {74, {"W7DRUSKA"}},
    {75, {"VYBLTCHN"}},
    {76, {"XUDRUSKA"}},
    {77, {"XUNIVKO"}},
    {78, {"VYNEK2CN"}},
    {79, {"VYMIVBRS"}},
    {80, {"VYPLKBRS"}},
    {81, {"VYKNOBRS"}},
    {82, {"HUVDRUKA"}},
    {83, {"VYNEK8"}},
    {84, {"VYNEK2US"}},
    {85, {"VYNEK2BR"}},
    {86, {"VYNEK8US"}},
    {87, {"VYNEK8CN"}},
    {88, {"VYNEK8BR"}},
    {89, {"VYN2+"}},
    {90, {"VYN2+US"}},
    {91, {"VYN2+CN"}},
    {92, {"VYN2+BR"}},
    {93, {"VYMN_KAF"}},
    {94, {"VYMNK_US"}},
    {95, {"VYMNK_CN"}},
    {96, {"VYMNK_BR"}},
    {97, {"KEL_5888"}},
    {98, {"KEL58_US"}},
    {99, {"ZELPOVS8"}},
    {100, {"VYVOK"}},
    {101, {"WUNTNVUS"}},
    {102, {"PVOKAXU"}},
    {103, {"NEK255"}},
    {104, {"NEK855"}},
    {105, {"VYN2BVOK"}},
};
// Counts rows only: a row lost or added stops the build, while a repeated code would pass here.
static_assert(std::size(kTagTable) == 105);

// Plain range checks, unlike std::tolower, do not depend on the locale and accept negative char
// values.
char AsciiLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f'; }

// Two indexes close in from both ends: " ZK9  " gives begin 1 and end 4, so three characters are
// kept. For text of blanks alone begin reaches end first and the result is empty.
std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Reads one whole line without its line end (LF or CR LF); false at the end of the file.
// One line, of which the first 1023 characters are kept: the rest of a longer line is skipped
// unread into memory, so a file without line ends never fills it.
bool ReadLine(std::istream& in, std::string& line) {
    constexpr size_t kMaxLine = 1023;
    line.clear();
    bool read = false;
    // c is an int so that a byte 0xFF stays distinct from the end-of-file value.
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        // Set before the line-end test, so that an empty line still counts as a line.
        read = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
        if (line.size() == kMaxLine) {
            // Eats the rest of the line with its LF; otherwise the next call would return the tail
            // as a line of its own and shift every later field.
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            break;
        }
    }
    // Only a call that got no byte at all fails: a last line without a line end is still returned.
    if (!read) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Reads count hexadecimal digits of line from position first, most significant first; a
// position past the line's end is no digit.
bool HexField(const std::string& line, size_t first, int count, uint32_t& value) {
    // On failure value holds the digits read so far, so a caller must not use it after false.
    value = 0;
    for (int i = 0; i < count; ++i) {
        const size_t at = first + static_cast<size_t>(i);
        const uint8_t digit = at < line.size() ? HexDigitValue(line[at]) : 255;
        // The 255 that marks a non-digit has its top bit set, which no value from 0 to 15 has.
        if (digit & 0x80) return false;
        value = (value << 4) + digit;
    }
    return true;
}

// Clearing all nine bytes and copying at most eight keeps a closing zero: "VYNEK2USX" becomes
// "VYNEK2US". Blanks stay in the tag and are dropped only when it is compared.
void CopyTag(const std::string& line, char (&tag)[9]) {
    std::memset(tag, 0, sizeof tag);
    std::memcpy(tag, line.data(), std::min<size_t>(line.size(), 8));
}

}  // namespace

uint8_t HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0');
    if (ch >= 'a' && ch <= 'f') return static_cast<uint8_t>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F') return static_cast<uint8_t>(ch - 'A' + 10);
    return 255;
}

// A null tag counts as an empty one.
CString TrimmedTag(const char* tag) { return CString(Trimmed(tag ? tag : "").c_str()); }

// The loop stops where the shorter string ends, and the last comparison then demands that both
// ended: "ZK7/8" against "ZK7/8J" compares a zero with 'J' and fails. Neither pointer may be null.
bool TagEquals(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    }
    return *a == *b;
}

FirmwareHeaderRead ReadFirmwareHeaderFile(const char* path, FirmwareHeader& header, bool* valueIsNone) {
    CFileInStream in(path);
    if (!in) return FirmwareHeaderRead::CannotOpen;
    // Filled in place of the caller's record, so a failure at any line leaves that one unchanged.
    FirmwareHeader read;
    std::string line;
    if (!ReadLine(in, line)) return FirmwareHeaderRead::Damaged;
    CopyTag(line, read.modelTag);
    if (!ReadLine(in, line)) return FirmwareHeaderRead::Damaged;
    CopyTag(line, read.secondTag);

    if (!ReadLine(in, line)) return FirmwareHeaderRead::Damaged;
    int major = 0, minor = 0;
    // Both numbers must convert: "2,7" yields only one and is refused. They are decimal, so "2.07"
    // has the minor number 7.
    if (std::sscanf(line.c_str(), "%d.%d", &major, &minor) != 2) return FirmwareHeaderRead::Damaged;
    // Each number is kept as one byte, as the instrument stores it.
    read.versionMajor = static_cast<uint8_t>(major & 0xFF);
    // A larger number keeps its low byte: 300 becomes 44.
    read.versionMinor = static_cast<uint8_t>(minor & 0xFF);

    if (!ReadLine(in, line)) return FirmwareHeaderRead::Damaged;
    const bool none = TagEquals(Trimmed(line).c_str(), "none");
    if (none) {
        // A line "0x000000" gives 0 as well; only valueIsNone tells the two apart, and
        // ExtractFirmwarePackageFiles drops the external flash range on that flag.
        read.headerValue = 0;
    } else if (!HexField(line, 2, 6, read.headerValue)) {  // the first two characters hold "0x"
        return FirmwareHeaderRead::Damaged;
    }

    if (!ReadLine(in, line)) return FirmwareHeaderRead::Damaged;
    uint32_t checksum = 0;
    if (!HexField(line, 0, 2, checksum)) return FirmwareHeaderRead::Damaged;
    // Only stored here. ExtractFirmwarePackageFiles compares it with 0xFF minus the low byte of
    // the sum of its data records' checksum bytes.
    read.checksum = static_cast<uint8_t>(checksum);

    header = read;
    // Written only on success, like the header; the pointer may be null.
    if (valueIsNone) *valueIsNone = none;
    return FirmwareHeaderRead::Ok;
}

// The span points at static data and stays valid for the whole run.
std::span<const FirmwareTagRow> FirmwareTagTable() { return kTagTable; }

int FirmwareTagModel(const char* tag) {
    const std::string wanted = Trimmed(tag ? tag : "");
    for (const FirmwareTagRow& row : kTagTable) {
        // Relies on a null after the last tag: the five places hold at most four tags and the
        // unfilled ones are null. Row 13 starts with that null, so it is passed over.
        for (const char* const* t = row.tags; *t; ++t) {
            if (TagEquals(wanted.c_str(), *t)) return row.code;
        }
    }
    // No row has the code 0, so it can mean "not found".
    return 0;
}

BOOL FindFirmwareModel(const FirmwareHeader& header, int& model) {
    const int found = FirmwareTagModel(header.modelTag);
    if (found == 0) return FALSE;
    // Reached only with a match, so model keeps its old value when the tag is unknown.
    model = found;
    return TRUE;
}

FirmwareFileStart FirmwareFileStartOf(std::span<const uint8_t> firstBytes) {
    if (firstBytes.empty()) return FirmwareFileStart::Empty;
    if (firstBytes[0] == ':') return FirmwareFileStart::IntelHex;
    // 'S' needs a digit behind it, so a first line such as "SECOND12" still counts as a header. No
    // tag in the table begins with 'S' or ':'.
    if (firstBytes.size() >= 2 && firstBytes[0] == 'S' && firstBytes[1] >= '0' && firstBytes[1] <= '9')
        return FirmwareFileStart::SRecords;
    return FirmwareFileStart::Header;
}

FirmwareFileStart ReadFirmwareFileStart(const char* path) {
    CFileInStream in(path);
    if (!in) return FirmwareFileStart::Header;
    char first[2] = {};
    in.read(first, sizeof first);
    // The count really read decides: judging both bytes of the zero-filled buffer would take an
    // empty file for a header.
    const auto got = static_cast<size_t>(in.gcount());
    return FirmwareFileStartOf(std::span(reinterpret_cast<const uint8_t*>(first), got));
}

BOOL CheckFirmwareFileIsAFile(const char* path) {
    // m_cause is looked at only after the check has failed. TRUE also comes back for a missing
    // file, so the caller must still handle a failed open.
    CFileException refused;
    // A file that is missing or unreadable is named by the header and package readers.
    if (AfxCheckReadableFile(path, &refused) || refused.m_cause != kNotRegularFile) return TRUE;
    AfxMessageBox(refused.GetErrorMessage(), MB_OK | MB_ICONERROR);
    return FALSE;
}

// Meant for the three kinds other than Header, which would share the word "nothing" with Empty.
CString NotAPackageText(FirmwareFileStart start) {
    const char* what = start == FirmwareFileStart::SRecords   ? "Motorola S-record text"
                       : start == FirmwareFileStart::IntelHex ? "Intel HEX text"
                                                              : "nothing";
    CString text;
    text.Format("%s\nThe file holds %s, not a firmware package (.vrn) for this meter: nothing was sent.",
                CString::FromId(IDS_ERROR_IN_FILE_UPGRADE).GetString(), what);
    return text;
}
