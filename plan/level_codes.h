// Level codes and option tables shared by the instrument families and the record classes:
// the instruments' packed one-word level code, dB-to-ratio conversion, the code-byte table,
// the two per-type level-offset tables, fixed-width text padding, and the option texts.
#pragma once

#include <cstddef>

#include "platform/base/cstring.h"

// A level code packs a value as digits (high byte) / 10^places (low byte); 0xFFFF is no value.
inline constexpr WORD kNoLevelCode = 0xFFFF;

// Pads a 0-terminated text in a buffer of bufferSize bytes with blanks up to n characters.
// No terminator is written: the byte at position n must already end the text (callers pass
// zero-filled buffers). Texts of n or more characters are left alone; nothing is written at or
// beyond the buffer's last byte, and a buffer holding no terminator is left alone.
void PadWithBlanks(char* text, size_t bufferSize, BYTE n);

// -1.0 for 0xFFFF; otherwise digits divided by 10.0 once per place. Only the low 16 bits count.
double LevelCodeToDouble(UINT code);

// 0xFFFF for values of 0 or less (and for values that are not numbers or infinite); otherwise
// the value is scaled by ten until it is at least 1 and packed as (integer part & 0xFF) * 256
// + places. Positive values too small to count their places in one byte give 0x0000.
WORD DoubleToLevelCode(double value);

// 100 / 10^(d / 20), d = the tenths of dB truncated to whole dB.
double TenthsDbToPercent(short tenthsDb);
// The same, truncated to a whole percent and held to what an int holds (a ratio far below
// range gives more than 10^12 percent).
int TenthsDbToWholePercent(short tenthsDb);

// The code-byte table: entry i holds (i mod 5) * 0x20 + (i div 5).
inline constexpr int kCodeTableSize = 20;
extern const BYTE kCodeTable[kCodeTableSize];

// Index of the first code-table entry equal to key, or kCodeTableSize when none is; stores
// kCodeTableSize through tableSize when it is given. The first argument is not used.
int CodeTableIndex(WORD unused, BYTE key, BYTE* tableSize);

// Adds the type's level offset (tenths of dB) to *level with 16-bit wrap-around; types the
// table does not list change nothing. Only the low byte of type counts.
void AddLevelOffset(UINT type, short* level);
// The same with the table of the newer instruments.
void AddLevelOffsetNew(UINT type, short* level);

// One row of the level-offset tables; kNoLevelOffset marks a type that a table leaves unchanged.
struct LevelOffsetRow {
    BYTE type;
    short offset;     // AddLevelOffset
    short offsetNew;  // AddLevelOffsetNew
};
inline constexpr short kNoLevelOffset = 0;
inline constexpr int kLevelOffsetRows = 35;
extern const LevelOffsetRow kLevelOffsets[kLevelOffsetRows];

// Option texts, constructed before the entry point.
inline constexpr int kHumTypeCount = 5;
inline constexpr int kSweepTimeCount = 10;
extern const CString g_strHumTypes[kHumTypeCount];
extern const CString g_strSweepTimes[kSweepTimeCount];

// The entry for a record's stored byte, or an empty text when the byte is outside the table.
CString GetHumTypeText(int index);
CString GetSweepTimeText(int index);

// The S-record text that the firmware reader's S-record decoder extends; empty at start-up.
extern CString g_strSRecord;
