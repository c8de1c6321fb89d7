// What the OEM-settings and threshold records share: their archive forms write chosen fields of
// a byte block in a fixed order (the block is little-endian, like the archive), and every set,
// load or read of a setup-file number also becomes the program-wide memory-file version.
#pragma once

#include <span>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CArchive;
class CInstrument;

struct BlockField {
    WORD offset;
    BYTE width;
};

// Stores the fields in order, or loads them into block (a short archive throws endOfFile).
void SerializeBlockFields(CArchive& ar, BYTE* block, std::span<const BlockField> fields);
// Loads exactly count bytes; a short archive throws endOfFile.
void ReadExact(CArchive& ar, void* buffer, UINT count);
// Keeps the number as the program-wide setup-file number (the memory-file version).
void SetProgramSetupNumber(BYTE number);
// The current instrument, or null.
CInstrument* CurrentInstrument();

class CPlan_Memory;
// Keeps the node's parent and finds path from the node's root: the node found, or null.
CPlan_Memory* FindFromRoot(CPlan_Memory* node, const CString& path, CPlan_Memory*& parent);
