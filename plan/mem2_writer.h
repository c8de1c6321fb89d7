// The ".mem2" memory file: a "memfile" XML document whose content is one data-file element per
// instrument file, the file's image in base64. The export opens the program's one writer,
// writes the header, lets the plan tree hand over each record's image (through the instrument's
// save operations), writes the footer and closes it.
//
// The writer is a file of the platform: lines end with LF alone except inside the base64
// content, which keeps the encoder's CR LF. Text is written as UTF-8 with the XML special
// characters as entities, so that any model, plan or file name gives a well-formed file.
// The file is built beside the target and replaces it only when closed: a failed export never
// leaves half a file in place of an older one.
#pragma once

#include <ctime>
#include <string>

#include "plan/program_version.h"
#include "platform/base/cstring.h"
#include "platform/base/file.h"
#include "platform/base/types.h"

// Base64 flags.
enum : DWORD {
    BASE64_FLAG_NONE = 0,
    BASE64_FLAG_NOPAD = 1,   // no "=" after a last group of 1 or 2 bytes
    BASE64_FLAG_NOCRLF = 2,  // one line, no CR LF every 76 characters
};

// Encodes length bytes into output (no terminating zero). *outputLength holds the room in
// characters and, on success, the characters written. FALSE when an argument is missing or the
// room is smaller than Base64EncodedSize. Without NOCRLF the lines hold 76 characters and end
// with CR LF, except the last one; an input of a multiple of 57 bytes (not 0) ends with CR LF.
BOOL Base64Encode(const BYTE* data, int length, char* output, int* outputLength, DWORD flags);
// The room that Base64Encode needs for length bytes: an upper bound, not the exact length.
int Base64EncodedSize(int length, DWORD flags);

// The display name of a model code, supplied by the instrument link (its model table), which
// sits above the plan: until it is installed the instrument element is empty. Answers the
// source it replaces.
using Mem2ModelNameSource = CString (*)(int modelCode);
Mem2ModelNameSource SetMem2ModelNameSource(Mem2ModelNameSource source);

class CMem2Writer : public CMirrorFile {
public:
    // The program version that the comment line names (5.91).
    static constexpr int kProgramVersion = kKavloVersion;

    CMem2Writer() = default;

    using CMirrorFile::Open;
    // Creates the file (or truncates it) for writing; false when it cannot be created.
    bool Open(const char* path);
    // The prologue, the header elements and the opening content tag. The dates are the clock's
    // time in UTC; the file name, the model and the version come from the application state.
    void WriteHeader();
    // The opening tag of one data-file element: type, number and name from the image (bytes 0,
    // 1 and 4 to 11 up to the first zero byte) and size. Write errors throw CFileException.
    void WriteDatFileStart(const BYTE* data, WORD size);
    // The image in base64 and the element's closing tag.
    void WriteDatFileContent(const BYTE* data, WORD size);
    // The closing content and memfile tags.
    void WriteFooter();
    // Closes the file; it then replaces the target. Throws CFileException when that fails.
    void Close() override;

    // The time source of the header dates; tests pin it. Null restores the system clock.
    using Clock = std::time_t (*)();
    void SetClock(Clock clock) { m_clock = clock; }

private:
    void WriteText(const std::string& text);

    Clock m_clock = nullptr;
};

// The program's one writer, made on first use.
CMem2Writer* GetMem2Writer();

// Text for an XML element or attribute value: Windows-1252 to UTF-8, the five special
// characters as entities, and control characters (which XML cannot carry) as '?'.
std::string XmlText(const CString& text);
