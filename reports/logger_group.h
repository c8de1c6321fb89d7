// The loggers of one logger group, as every report dialog reaches them. A logger group is a
// node of the instrument file tree whose children are loggers: measurement tables whose rows are
// logger records of 21 text cells (measure_row.h). The report dialogs derive from
// CLoggerGroupAccess, so each carries the lookup, the count and the copy as its own members,
// working on its own group node and logger count. Nothing here owns a plan node.
#pragma once

#include <span>

#include "channels/measure/measure_row.h"
#include "platform/base/cstring.h"

class CPlan_Memory;
class CProgram;

// The cells of a logger record that the reports read.
enum LoggerCell : int {
    kCellProgramme = 0,
    kCellType = 1,
    kCellChannel = 2,
    kCellFrequency = 3,
    kCellOffset = 4,  // or a satellite record's local-oscillator frequency
    kCellName = 5,
    kCellAudioCarrier = 8,
    kCellLevel = 11,
    kCellCnMer = 12,
    kCellVa = 13,
    kCellBerA = 14,
    kCellBerB = 15,
};

// The record types; a type's position is the signal kind code the reports use.
enum SignalKind : BYTE {
    kKindAnalogTv = 0,
    kKindQam = 1,
    kKindCofdm = 2,
    kKindAnalogSat = 3,
    kKindQpskS1 = 4,
    kKindRadio = 5,
    kKindDab = 6,
    kKind8Vsb = 7,
    kKindQpskS2 = 8,
    kKindQpsk = 9,
    kKindSecam = 10,
    kKind8PskS2 = 11,
};
inline constexpr const char* kRecordTypes[] = {"AN.TV",  "QAM", "COFDM", "AN.SAT", "QPSKS1", "RADIO",
                                               "DAB",    "8VSB", "QPSKS2", "QPSK",  "SECAM",  "8PSKS2"};
// The type text of a signal kind code, "????" beyond the table.
const char* RecordTypeText(BYTE kind);

// Models whose loggers can be counted and copied (the application's current model code).
bool IsIctRecordModel(int modelCode);
// Models whose logger folder holds one folder per logger group.
bool IsLoggerGroupModel(int modelCode);

// A logger's name as the reports list and look it up: every blank, "\", "|", "/", "*", "?",
// double quote, "<" and ">" removed.
CString CleanLoggerName(CString name);
// The same after white space at both ends is trimmed: the entries of the dialogs' logger lists.
CString ListedLoggerName(CString name);

// The record type: cell 1 without blanks, cut to 13 characters and written back over the start
// of the cell; the answer is that cell.
CString GetRecordType(MeasureRow& record);

// A cell's text cut to the 12 characters of a report field; an out-of-range reading ("SIGNAL TOO
// LOW" or "SIGNAL TOO HIGH", which read "SIGNAL TOO L" and "SIGNAL TOO H" once cut) becomes the
// report's text for below or above.
CString OverflowText(const CString& cell, const char* below, const char* above);
// Levels: "<25.0" below the range, ">125.0" above it.
CString LevelText(const CString& cell);

// A text read as a decimal number the way the reports read measured values: leading blanks, a
// sign, digits with a decimal point and an exponent; whatever follows is ignored and a text that
// starts with no number reads 0. Never the desktop's decimal comma.
double ReadDecimal(const char* text);

class CLoggerGroupAccess {
public:
    // Loggers beyond this index are never looked up: the index of a logger is one byte.
    static constexpr int kMaxLoggers = 256;

    explicit CLoggerGroupAccess(CPlan_Memory* group = nullptr) : m_pLoggerGroup(group) {}
    virtual ~CLoggerGroupAccess() = default;

    // The first logger among the first min(256, m_loggerCount) children whose cleaned name is
    // exactly name (the name itself is not cleaned); index is left alone when none is.
    BOOL FindLoggerByName(const CString& name, BYTE& index) const;
    // Records of the logger: 0 for a missing logger or a model outside the ICT record models,
    // else the low 16 bits of its count.
    WORD GetLoggerRecordCount(BYTE index) const;
    // Record j of logger i, or an all-zero record with ok cleared (missing logger, model outside
    // the ICT record models, j not below the record count).
    MeasureRow GetLoggerRecord(BYTE logger, WORD record, BOOL& ok) const;
    // The logger at the index, or null when the group has no record there.
    CProgram* GetLogger(BYTE index) const;

    CPlan_Memory* m_pLoggerGroup;  // not owned
    int m_loggerCount = 0;         // the group's child count, set before the dialog runs
};
