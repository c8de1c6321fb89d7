// The pieces of an imported XML file (".mem2" memory plans, ".chn2" loggers, any other ending)
// that the import command reads before anything is applied: the root markers, the instrument
// element, every data-file element's type and number and, in memory files, each element's
// content, the file name and the version. Texts are found by plain substring search from the
// positions the import names, not by XML structure, so files that are not well-formed still
// import as long as the pieces are there in order. A whole file is checked at once: any fault
// refuses it, and nothing out of it is used.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"

struct ImportDataFile {
    BYTE type = 0;
    BYTE number = 0;
    CString name{};  // its name attribute, decoded; empty when it has none
    bool operator==(const ImportDataFile&) const = default;
};

struct ImportPieces {
    CString instrument{};  // the instrument element's text, decoded
    std::vector<ImportDataFile> dataFiles{};
    CString fileName{};    // memory files: the file name element's text, decoded
    BYTE version = 0;    // memory files: the version element
};

// A file larger than this is not one the program or a meter wrote; it is refused unread.
inline constexpr unsigned long long kMaxImportFileBytes = 64ull * 1024 * 1024;

// The offset just past the first occurrence of key at or after offset, or 0 when there is none
// (a key never ends at offset 0).
size_t FindInFile(std::string_view file, std::string_view key, size_t offset);

// FindInFile for a key looked for from offsets that mostly grow, as readers walk a file. An
// offset between the previous one and the occurrence found from it has the same answer, so that
// text is not searched again: a file of many elements whose first content (or size) lies at its
// end is searched once, not once per element. Bytes searched are added to *steps when given.
class KeyFinder {
public:
    KeyFinder(std::string_view file, std::string_view key, size_t* steps = nullptr)
        : m_file(file), m_key(key), m_steps(steps) {}
    size_t Find(size_t offset);

private:
    std::string_view m_file;
    std::string_view m_key;
    size_t* m_steps;
    bool m_searched = false;
    size_t m_from = 0;
    size_t m_found = 0;
};

// The decimal value after the character at `at` (the opening quote, not looked at): 1 to
// maxDigits digits closed by a double quote.
std::optional<unsigned> QuotedValue(std::string_view file, size_t at, size_t maxDigits);

// Where an element's "size=" is looked for: after the name attribute that follows the value of
// its "number=" (numberAt just past it) when there is one, else from numberAt.
size_t SizeSearchStart(std::string_view file, size_t numberAt);

// Checks one file. FALSE, with pieces unspecified, when the import refuses it: shorter than 50
// bytes; both "<memfile" and "<logfile" in its first 47 bytes; no "<instrument>" or no
// "</instrument>" after it; a data-file type or number that is not 1 to 3 digits closed by a
// double quote or is above 255; and for a memory file, an element without its size or content,
// content that is not base64 of the announced size, or no file name or version element (the
// version 0 to 255 in 1 to 3 digits). For a logger file also: no data-file element; one of
// the eleven header elements ("<serialNumber>" to "<minAnCN>", each opening and closing tag)
// missing or not after the previous one's value; the first type-3 element absent, numbered other
// than the file's first element, or with content that is not base64 of its size.
BOOL ReadImportPieces(std::string_view file, BOOL memoryFile, ImportPieces& pieces, BOOL loggerFile = FALSE);

// The bytes that the last ReadImportPieces call on this thread searched and decoded: the check
// looks at each byte about once, which tests hold it to.
size_t LastImportCheckSteps();

// The whole file, at most kMaxImportFileBytes. FALSE when it cannot be opened or read, or is
// larger.
// `problem`, when given, then says what happened, naming the file.
BOOL LoadImportFile(const CString& path, std::string& bytes, CString* problem = nullptr);

// What happened to a file to import that did not open, naming it: "The file "NAME" does not
// exist." or "... cannot be read: REASON.".
CString ImportFileNotOpened(const CString& path, const CFileException& error);

// XML character references and UTF-8 sequences turned back into the program's text where they
// are valid; every other byte stays as it is. A character outside Windows-1252 becomes "?".
CString DecodeImportText(std::string_view text);

// The model code (18 to 104) whose display name equals the text exactly, the lowest first; 0
// when none does. Code 56 carries code 36's name, so no text names it.
int ImportModelCode(const CString& name);
