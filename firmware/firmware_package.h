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
    char type = '\0';    // the digit after "S"
    uint32_t address = 0;  // the data records' load address; the S5/S6 records' count
    uint16_t length = 0;   // data bytes; 0 for records that carry none
    uint8_t data[kMaxData] = {};
    BOOL moreRecords = TRUE;  // FALSE after an S7, S8 or S9 end record
    uint8_t checksum = 0;     // the record's own checksum pair
};

// What is wrong with a line taken for one S-record.
enum class SRecordFault {
    None,
    NotARecord,   // no "S" and a type at its start
    UnknownType,  // S4, or no digit after the "S"
    NotHex,       // a character that is not a hexadecimal digit
    WrongCount,   // the count disagrees with the line's length or the record's type
    WrongChecksum,
};

// Decodes one line (its line end may follow) as srec_cat reads a record: a known type (S0, S1 to
// S3, S5, S6, S7 to S9), hexadecimal pairs only, a count that matches the line and a checksum
// that completes the sum of the count, address and data bytes to 0xFF.
SRecordFault DecodeSRecordLine(std::string_view line, CSRecord& record);
// The same, TRUE for a record without a fault.
BOOL ParseSRecordLine(std::string_view line, CSRecord& record);

// The one grammar of an S-record file, taken line by line: every line a well-formed record of a
// known type; an S0 header only as the first record; an S5 or S6 count equal to the number of
// data records before it; exactly one end record (S7, S8 or S9), after which only blank lines
// may follow (what a package carries behind its records is read by the package's reader, which
// ends the S-record part there); no blank line before it. A fault is named with the line's
// number as an editor counts it.
class CSRecordGrammar {
public:
    // firstLine: the number of the file's line that the first line taken is.
    explicit CSRecordGrammar(uint32_t firstLine = 1) : m_line(firstLine) {}
    // Takes the next line without its line end: FALSE once the file is known to be bad (Fault()).
    // A data record is in `record` when TRUE is returned and record.length or the type says so.
    BOOL Take(std::string_view line, CSRecord& record);
    bool Ended() const { return m_ended; }
    // Counts a line that the package's reader took as its own (behind the end record).
    void Pass() { ++m_line; }
    // The number of the line taken last.
    uint32_t Line() const { return m_line - 1; }
    // What is wrong, with its line; empty while nothing is.
    const CString& Fault() const { return m_fault; }

private:
    // "Line N: why"; FALSE.
    BOOL Refuse(const CString& why);
    uint32_t m_line;
    uint32_t m_records = 0;  // records read, of any type
    uint32_t m_dataRecords = 0;
    bool m_ended = false;
    CString m_fault;
};

// What is said of a file that has no end record: it may have been cut.
constexpr const char* kNoEndRecordText = "The file has no end record (S7, S8 or S9): the file may be cut.";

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

// What the section-framed readers say of a package found damaged from the file alone, before
// anything is sent: what is wrong with the file, never a failure of the meter's.
// A section ("language", "memory plan") whose entries run to the end of the file without the
// byte that closes them.
CString SectionCutText(const char* section);
// An image ("firmware image", "FPGA image", ...) whose bytes do not give the check byte its
// header names.
CString ImageCheckText(const char* image);
// A package that ends with its header: no firmware image behind it.
CString NoImageText();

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
    // false where the model's upgrade has no step that writes its external flash: records that
    // give it data are refused, since they could never reach the meter.
    bool externalFlashWritten = true;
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
