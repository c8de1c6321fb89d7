// The data-logger channel lists of the oldest instruments: one entry per logged channel, with its
// place in a standard channel plan of the memory, its frequency and the quantities the logger
// measured there. Read-only records: filled entry by entry from the instrument's raw big-endian
// records, shown, printed and stored; never edited, never sent back, no properties form.
//
//   CChannel_Logger_analog   3  28-byte entries: level, C/N, sound-carrier ratios, stereo
//   CChannel_Logger_digital  4  32-byte entries: level, quality and three further values
//   CChannel_Logger_OFDM     5  44-byte entries: level, quality, two C/N values, BER, BEC
//   CChannel_Logger_QAM      6  32-byte entries: level, quality, C/N, BER, BEC, one more
//
// One body, CLoggerListRecord, driven by a constant LoggerListFamily. Entries are kept
// little-endian whatever the host (GetRecord and SetRecord copy them whole): bytes 0 plan
// position (among the occupied positions of the linked folder), 1 stored only, 2 entry number,
// 3 channel index in that plan, 4-7 frequency in kHz; the rest as the family says.
//
// Invariants: the entry array holds at least max(count, capacity) + 1 entries once allocated;
// capacity may lie below count (a lowered capacity) but the array never does.
#pragma once

#include <span>
#include <vector>

#include "plan/node_link.h"
#include "plan/program.h"

// Raw record bytes -> entry bytes: `count` fields of `width` bytes (1, 2 or 4), big-endian in the
// record, the fields following each other on both sides.
struct LoggerMove {
    BYTE raw;
    BYTE entry;
    BYTE width;
    BYTE count = 1;
};

// A stored field run: `count` fields of `width` bytes from the entry offset, each by itself.
struct LoggerField {
    BYTE offset;
    BYTE width;
    BYTE count = 1;
};

// What an optional column shows.
enum class LoggerValue : BYTE {
    kTenths,      // a 16-bit value / 10: "%6.2f" in a cell, "%4.2f" in a row
    kDifference,  // (16-bit at offset - 16-bit at `minus`) / 10, signed, as kTenths
    kStereo,      // "YES" when the 16-bit value is nonzero, else "NO"
    kInteger8,    // "%d" of a byte
    kInteger16,   // "%d" of a 16-bit value
};

struct LoggerColumn {
    const char* title;
    LoggerValue value;
    BYTE offset;
    BYTE minus = 0;
};

// What columns 3 and 4 show: the two sound carriers (analog) or modulation and parameter.
enum class LoggerCodeColumns : BYTE { kSoundCarriers, kModulation };

struct LoggerListFamily {
    BYTE typeCode;
    BYTE entrySize;
    std::span<const LoggerMove> moves;
    std::span<const LoggerField> stored;
    const char* codeTitles[2];  // columns 3 and 4
    std::span<const LoggerColumn> optional;  // columns 5 on, bit k for optional column k
    LoggerCodeColumns codes;
    BYTE centreWidth;        // columns 3 and 4 are centred in it
    BYTE pieceWidth;         // row pieces are padded to it
    bool codesRightAligned;  // row pieces of columns 3 and 4
    bool maskFromHeader;     // false: all columns shown whatever the header says
};

class CLoggerListRecord : public CProgram {
public:
    ~CLoggerListRecord() override = default;

    // Node part, counts, texts, mask, the property record (a CPropriety_TVAnalog on load) and
    // the count entries, each field by itself. Loading trusts no count and keeps the capacity.
    void Serialize(CArchive& ar) override;
    // Finds the folder at the reference path from the root of the tree; the answer of the look-up.
    int RefreshFileNumber() override;

    // ---- Channel interface ----
    void SetCount(WORD count) override;
    WORD GetCount() override { return m_wCount; }
    void CopyRecord(WORD from, WORD to) override;
    WORD GetRecordSize() override { return m_family.entrySize; }
    int GetRecord(WORD index, BYTE* destination) override;
    int SetRecord(WORD index, const BYTE* source) override;
    BYTE GetColumnCount() override;
    // Empty text and 0 past the column count.
    int GetColumnHeader(int column, CString& text) override;
    // Empty text and 0 past the count or the column count.
    int GetCellText(WORD row, int column, CString& text) override;
    // The titles of the shown columns joined; answers 0.
    int GetHeaderLine(CString& text) override;
    int GetRowText(WORD row, CString& text) override;
    WORD GetCapacity() override { return m_wCapacity; }
    // Below the capacity: the capacity becomes n + 1, the array stays. Otherwise an array of
    // n + 1 entries (0, nothing changed, when it cannot be had) and the capacity n + 1.
    int SetCapacity(WORD n) override;

    // ---- Own slots ----
    virtual void SetReferenceName(CString name) { m_strReferenceName = name; }
    virtual void SetReferencePath(CString path) { m_strReferencePath = path; }
    // Appends the entry decoded from one raw instrument record of the family's entry size; the
    // entry number is its index. 0 when the list holds 65535 entries or cannot grow.
    virtual int AddEntry(const BYTE* record);
    // The mask from bytes 4-7 of the area's header record (big-endian); all columns for the
    // lists that show them whatever the header says.
    virtual void SetColumnMask(const BYTE* header);

    // The entry's frequency in MHz; 0.0 past the count.
    double GetFrequencyMHz(WORD index) const;
    DWORD GetColumnMask() const { return m_dwColumnMask; }
    CString GetReferencePath() const { return m_strReferencePath; }
    CString GetReferenceName() const { return m_strReferenceName; }
    CPlan_Memory* GetLinkedPlans() const { return m_linkedPlans.get(); }

protected:
    explicit CLoggerListRecord(const LoggerListFamily& family);
    CLoggerListRecord(const LoggerListFamily& family, WORD capacity);

private:
    BYTE* Entry(WORD index) { return &m_entries[static_cast<size_t>(index) * m_family.entrySize]; }
    const BYTE* Entry(WORD index) const { return &m_entries[static_cast<size_t>(index) * m_family.entrySize]; }
    size_t Slots() const { return m_entries.size() / m_family.entrySize; }
    // The logical column of a shown one (0-4 as they are, then 5 + the optional column), -1 past them.
    int LogicalColumn(int column) const;
    CString ChannelName(const BYTE* entry) const;
    CString CodeText(const BYTE* entry, int column) const;
    CString ValueText(const BYTE* entry, const LoggerColumn& column, bool forRow) const;
    CString CellOf(WORD row, int logical, bool forRow) const;

    const LoggerListFamily& m_family;
    std::vector<BYTE> m_entries;
    DWORD m_dwColumnMask = 0;
    WORD m_wCount = 0;
    WORD m_wCapacity = 0;
    CString m_strReferencePath;
    CNodeLink<CPlan_Memory> m_linkedPlans;
    CString m_strReferenceName;
};

class CChannel_Logger_analog : public CLoggerListRecord {
    DECLARE_SERIAL(CChannel_Logger_analog)
public:
    CChannel_Logger_analog();
    explicit CChannel_Logger_analog(WORD capacity);
};

class CChannel_Logger_digital : public CLoggerListRecord {
    DECLARE_SERIAL(CChannel_Logger_digital)
public:
    CChannel_Logger_digital();
    explicit CChannel_Logger_digital(WORD capacity);
};

class CChannel_Logger_OFDM : public CLoggerListRecord {
    DECLARE_SERIAL(CChannel_Logger_OFDM)
public:
    CChannel_Logger_OFDM();
    explicit CChannel_Logger_OFDM(WORD capacity);
};

class CChannel_Logger_QAM : public CLoggerListRecord {
    DECLARE_SERIAL(CChannel_Logger_QAM)
public:
    CChannel_Logger_QAM();
    explicit CChannel_Logger_QAM(WORD capacity);
};
