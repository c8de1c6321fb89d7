// Data-file entries of ".mem2" memory files, read back when files go to an instrument.
// CInstrument::LoadDatFileEntry (link/instrument.h) finds the element of a type, number and
// position by scanning the file for its fixed texts (no XML parser: the file is what the
// ".mem2" writer makes), decodes its base64 content and hands the bytes to SetDataBuffer. It
// reads the file whole (as the import check does, at most kMaxImportFileBytes) and scans it in
// memory; CInstrument::FindTextInFile is the same scan over an open file, for callers that
// search one themselves. Both treat the file as hostile: a malformed value,
// a missing tag, content that is not base64 or a size that does not match fail with
// "Error! Invalid file format!" and never read outside the file's bytes.
#pragma once

#include <string>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

// While one lives, LoadDatFileEntry reads a memory file once and finds its elements in an index
// made by one scan, instead of reading and scanning the whole file for each element: an import
// of many plans takes each of them in turn. Main thread only; scopes nest.
class CDatFileReads {
public:
    CDatFileReads();
    // The file at path, already read whole (bytes): the elements are taken from these bytes,
    // the ones the caller checked, without reading the file again.
    CDatFileReads(const CString& path, std::string bytes);
    ~CDatFileReads();
    CDatFileReads(const CDatFileReads&) = delete;
    CDatFileReads& operator=(const CDatFileReads&) = delete;
};

// Standard base64 (A-Z, a-z, 0-9, "+", "/"): line breaks, tabs, blanks and "=" are skipped;
// each 4 characters give 3 bytes, a last 3 or 2 give 2 or 1, a lone last one gives nothing.
// *outputLength holds the room in bytes and, on success, the bytes written. FALSE when an
// argument is missing, a character is neither base64 nor skipped, or the bytes do not fit.
BOOL Base64Decode(const char* text, int length, BYTE* output, int* outputLength);
