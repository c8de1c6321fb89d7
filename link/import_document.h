// What every family's import of a memory file does to the new document before it reads the
// files: the title from the file's name, and no meter identity anywhere.
#pragma once

#include "platform/base/cstring.h"

class CInstrument;
class CMemoryDoc;

// An imported file's name: the path after its last slash or backslash (the whole path without).
CString ImportedFileName(const CString& path);

// A memory file carries no meter identity: the instrument's serial number and firmware version
// become 0, and so do the document's and the connection state's.
void ClearMeterIdentity(CInstrument& instrument, CMemoryDoc& doc);
