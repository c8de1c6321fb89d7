// Names and folders made from instrument texts: the export folder that the import command
// asks for, named after the instrument's first file, its display name and its serial number.
#pragma once

#include <set>

#include "platform/base/cstring.h"

class CLinkLossScope;

// The name with every character that a file name cannot hold ("/", "\", control characters
// and the characters other systems refuse: ':', '*', '?', '"', '<', '>', '|') replaced by "-".
// Model names such as "PLOVIS-JVR / JVR+" would otherwise become a path of folders.
CString MakeFileNameSafe(const CString& name);

// "<first file>_<display name>_<serial>", made safe as a file name.
CString ProposedExportName(const CString& firstFileName, const CString& displayName, DWORD serialNumber);

// The save dialog's filter of the export kinds; the chosen kind is the last three characters
// of the path the dialog returns.
extern const char kExportFolderFilter[];

// The chosen path ends with the extension of the chosen kind; the folder is the path without
// it. Creates the folder and answers the chosen path unchanged, or shows "Unable to create
// the directory: " with the path and answers empty.
CString CreateExportFolder(const CString& chosenPath);

// The path a save dialog answered, ending in the chosen filter's extension: a typed ending
// other than the filter's own stays part of the name ("logs.2024" under "*.chn" gives
// "logs.2024.chn", so the folder is "logs.2024").
CString WithFilterExtension(const CString& path, const char* filter, DWORD filterIndex);

// The file "<folder>/<name><extension>" of one export: a name taken already within the export
// (taken holds the names given so far), or empty, gets "_2", "_3", ..., so no file overwrites
// another.
CString UniqueTarget(const CString& folder, const CString& name, const char* extension, std::set<CString>& taken);

// The end of an export: "Upload succesfully!" when every file was written, else "Error during
// upload: possible loss of data!!" and "UpLoad is aborted" in one message.
void ShowExportResult(BOOL saved);
// The same as the closing box of the command `scope` belongs to: shown even when a lost link was
// told meanwhile, for the files come from what was read before and the text says what the PC
// now holds.
void CloseWithExportResult(CLinkLossScope& scope, BOOL saved);
