// The text header at the start of a ".vrn" firmware file and the table that turns its model tag
// into a model code. Only ReadFirmwareHeaderReporting shows a message: the other callers say
// what went wrong.
//
// The header is five lines: model tag, second tag, version "major.minor", header value ("none"
// or two characters and six hexadecimal digits) and checksum (two hexadecimal digits). Written
// with CR LF and full-width fields it is 40 bytes, where the package body starts.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/cstring.h"

struct FirmwareHeader {
    char modelTag[9] = {};   // the first 8 characters of line 1
    char secondTag[9] = {};  // the first 8 characters of line 2, kept, not interpreted
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    uint32_t headerValue = 0;  // 24 bits used
    uint8_t checksum = 0;
};

constexpr uint32_t kFirmwareHeaderBytes = 40;

// What the callers say when a header cannot be read.
enum : UINT { IDS_ERROR_IN_HEADER_FILE_UPGRADE = 21714, IDS_ERROR_IN_FILE_UPGRADE = 21728 };

enum class FirmwareHeaderRead { Ok, CannotOpen, Damaged };

// Reads the header of the file at path. On anything but Ok the header is left as it was. With
// valueIsNone, tells whether line 4 held the word "none" rather than a value.
FirmwareHeaderRead ReadFirmwareHeaderFile(const char* path, FirmwareHeader& header, bool* valueIsNone = nullptr);
// The same, showing 21728 for a file that cannot be opened and 21714 for a damaged header.
BOOL ReadFirmwareHeaderReporting(const char* path, FirmwareHeader& header);

// What a firmware file begins with, told from its bytes whatever its name: Motorola S-record
// text, Intel HEX text, nothing at all, or else a ".vrn" header (whose reader then says whether
// it is one).
enum class FirmwareFileStart { Header, SRecords, IntelHex, Empty };
FirmwareFileStart FirmwareFileStartOf(std::span<const uint8_t> firstBytes);
// The same for the file at path; Header for a file that cannot be opened (the header reader
// names that).
FirmwareFileStart ReadFirmwareFileStart(const char* path);
inline bool FirmwareFileHasHeader(const char* path) { return ReadFirmwareFileStart(path) == FirmwareFileStart::Header; }
// A folder, a pipe or a device chosen as the firmware file is refused at once with a message
// naming it (a pipe is never waited on); TRUE when the path names a file that may be read.
BOOL CheckFirmwareFileIsAFile(const char* path);
// The refusal of a file that is no package of a family that takes only ".vrn" packages.
CString NotAPackageText(FirmwareFileStart start);

// 0 to 15 for a hexadecimal digit of either case, 255 for anything else.
uint8_t HexDigitValue(char ch);

// The tag without blanks (or a line end) at either end.
CString TrimmedTag(const char* tag);

// ASCII letters compared without regard to case, everything else exactly.
bool TagEquals(const char* a, const char* b);

// One model code and the tags a header may carry for it (null-terminated list).
struct FirmwareTagRow {
    int code;
    const char* tags[5];
};

// The firmware tag table in the order it is searched: 3, 1, 2, 6, 8, 9, 5, 7, 4, then 10 to 105.
std::span<const FirmwareTagRow> FirmwareTagTable();

// The model of the header's tag, or 0 when no row carries it. Codes that share a tag give the
// first in the search order (8 for "ZK7/8J", 11 for "KELVO2/3"); 13, 1000 and 1001 never come out.
int FirmwareTagModel(const char* tag);

// TRUE with the model code in model when the header's tag is in the table.
BOOL FindFirmwareModel(const FirmwareHeader& header, int& model);
