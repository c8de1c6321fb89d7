// What the file layer knows of a path beyond opening it: its absolute form, and whether it names
// a file a reader may open. For code that hands a path to another library (which would open a
// pipe and wait on it) and for the document layer, which names each open document once.
#pragma once

#include <string>

#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"

// The cause of a CFileException for a folder, a pipe or a device where a file was expected:
// CFile::Open and CMirrorFile::Open refuse them at once, never waiting on a pipe's other end.
constexpr int kNotRegularFile = CFileException::endOfFile + 1;

// The path from the root: a relative one follows the current folder; "." and ".." are folded as
// written (links are not followed). Every byte of the name is kept.
CString AfxAbsolutePath(const char* path);

// Whether path names a folder (a link to one counts).
BOOL AfxIsFolder(const char* path);

// Whether the file at path opens to be read as CFile opens it: a regular file, without waiting
// on a pipe or a device; FALSE and the cause in *error (when given).
BOOL AfxCheckReadableFile(const char* path, CFileException* error = nullptr);

// Why a file could not be opened or read, as the end of a sentence ("Is a directory", "it is
// not a file (a folder, a pipe or a device)"): the system's text where it gave one.
std::string AfxFileFailureReason(const CFileException& error);
