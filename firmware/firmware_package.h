// The firmware package of the older serial models turned into the work files that the page
// senders stream to the instrument, all in the upgrade's private work folder
// (platform/base/upgrade_work_folder.h):
//
//   Memory.map     the processor image followed by the external flash image, 0xFF where no
//                  record gives a byte
//   Program.map    one text line per page of the processor image: "P", the address as eight
//                  hexadecimal digits and the page's bytes as two digits each; then "XoraTlend"
//   Prog_ext.map   the same for the external image, with external addresses
//   NID_Hex.map    the auxiliary board's Intel HEX lines, when the package carries them
//   (a name given by the package)  the cable modem's image of model 25
//
// The package: an optional 40-byte ".vrn" header, Motorola S-records up to an S7 or S9 record,
// then optionally an "N" line with the auxiliary firmware's version followed by its HEX lines,
// or, for model 25, the line "StartCableModemFile" + two checksum digits and a binary block.
// The package is read as it streams: its header and tag first, then its size against the largest
// package any meter takes, then line by line, every S-record's count and checksum checked.
// Nothing here shows a message: the result names the text the caller shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "firmware/firmware_header.h"
#include "platform/base/cstring.h"

class CIntelHexImage;

// One decoded S-record. S1 records carry up to 252 data bytes, the most of any record.
struct CSRecord {
    static constexpr int kMaxData = 252;
    uint32_t address = 0;
    uint16_t length = 0;  // data bytes; 0 for records that carry none
    uint8_t data[kMaxData] = {};
    BOOL moreRecords = TRUE;  // FALSE after an S7 or S9 end record
    uint8_t checksum = 0;     // the record's own checksum pair
};

// Decodes one line (its line end may follow). FALSE for a line that is not an S-record, and for
// a numbered record (S0 to S9) with a character that is not a hexadecimal digit, a count that
// disagrees with the line's length or a checksum that does not match its bytes. A type that is
// no digit carries no data and is taken as it stands.
BOOL ParseSRecordLine(std::string_view line, CSRecord& record);

// The work files' names in the upgrade's work folder.
constexpr const char* kMemoryMapFile = "Memory.map";
constexpr const char* kProgramMapFile = "Program.map";
constexpr const char* kProgExtMapFile = "Prog_ext.map";
constexpr const char* kNidHexMapFile = "NID_Hex.map";
constexpr const char* kCableModemMapFile = "CableModem.map";
constexpr const char* kMapEndWord = "XoraTlend";
constexpr const char* kCableModemMarker = "StartCableModemFile";
constexpr const char* kNoNidVersion = "0.0";

// No meter takes a package larger than this: its flash areas and sections, written out as
// S-records or as the families' binary sections, stay far below it. A larger file is refused
// before it is read.
constexpr uint64_t kLargestFirmwarePackage = 64ull << 20;
// The refusal of a file above kLargestFirmwarePackage, naming the limit.
CString PackageTooLargeText(uint64_t size);

// The text of a work file that could not be made or written: the text of messageId (none: 0)
// and the folder or file with what the system said of it, so that a full disk or a folder of
// the wrong kind is never taken for a damaged package.
CString WorkFailureText(UINT messageId);

// What the package texts say, by string id.
enum : UINT {
    IDS_INTERNAL_ERROR_PROGRAM_MAP = 21752,
    IDS_INTERNAL_ERROR_PROG_EXT_MAP = 21756,
    IDS_INTERNAL_ERROR_MEMORY_MAP = 21764,
    IDS_ERROR_IN_MEMORY_RANGE = 21765,
    IDS_INTERNAL_ERROR_NID_HEX_MAP = 21766,
    IDS_ERROR_IN_CHECKSUM = 21767,
    IDS_NID_CODE_FORMAT_ERROR = 21768,
    IDS_ERROR_IN_CABLE_MODEM_HEADER = 21924,
};

// The instrument's side of an extraction: its model's layout going in, the counts and the
// auxiliary images' state coming out.
struct FirmwarePackageState {
    // In.
    int modelCode = 0;
    uint16_t flashPageSize = 0;
    uint32_t internalFlashSize = 0;
    uint32_t externalFlashStart = 0;  // in and out: a header without a value clears both
    uint32_t externalFlashEnd = 0;    // in and out: grows by the cable-modem image
    // Out.
    BOOL headerPresent = FALSE;
    FirmwareHeader header;
    uint16_t mapPageCount = 0;
    uint16_t programPageCount = 0;
    uint32_t programDataPages = 0;
    uint32_t externalDataPages = 0;
    BOOL nidPresent = FALSE;
    int32_t nidLineCount = 0;
    CString nidVersion;
    int32_t cableModemSize = 0;
    uint8_t cableModemChecksum = 0;
    CString cableModemFile;  // the image's full path, "" when none
};

struct FirmwarePackageHooks {
    // Asked once the header is read (state.headerPresent and state.header set): FALSE stops the
    // extraction without a message of its own.
    std::function<BOOL(const FirmwarePackageState&)> acceptPackage;
    // The package's bytes up to the end of the line that holds the cable-modem marker, 0 when
    // the marker does not occur.
    std::function<uint32_t()> findCableModemMarker;
};

struct FirmwarePackageResult {
    BOOL ok = FALSE;
    UINT messageId = 0;  // the text to show, 0 for none
    CString text;        // shown in place of messageId's when not empty
};

// Reads the package at path (with its ".vrn" header when hasHeader) into the work files of the
// upgrade's work folder and the auxiliary-board image.
FirmwarePackageResult ExtractFirmwarePackageFiles(const CString& path, BOOL hasHeader, FirmwarePackageState& state,
                                                  CIntelHexImage& nidImage, const FirmwarePackageHooks& hooks);

// Removes the work files and the upgrade's work folder; files that are not there are no failure.
void RemoveFirmwareWorkFiles();
