// What the family's folder readers share (list_readers.cpp, memory_reading.cpp and the import
// path): the reader table, the kind's list read in ascending order and put back as received, the
// property record a reader starts each file with, where records go in, and the end of a reader
// after a failed file.
#pragma once

#include <memory>
#include <vector>

#include "instruments/lengthframed/instrument_zv38.h"
#include "plan/directory.h"
#include "plan/plan_memory.h"

class CPlanDatabase;
class CPropriety;

namespace lengthframed {

inline constexpr short kNoDefaultValue = -1;  // 0xFFFF
inline constexpr UINT kIdUploadError = 21889;

// One row of the readers' table: the file kind and its list, the property record, its text
// (numbered " %d" with the file number + 1 unless `numbered` is false), capacity (0: the model's
// programme slots) and positions (0: the number of files in the kind's list).
enum class ListReader { kMaster, kCustom, kAutoscan, kBin, kSubLoggers, kSpectrum, kThreshold, kOem, kUserData, kRpl };
struct ListReaderRow {
    ListReader reader;
    BYTE kind;
    CInstrument_ZV38::DirectoryList list;
    CPropriety* (*newPropriety)();
    UINT textId;
    bool numbered = true;
    WORD capacity = 0;
    BYTE positions = 0;
};
const ListReaderRow& ReaderRow(ListReader reader);

// A new property record of the row for file `number`: file number, default value, text,
// capacity and positions set.
std::unique_ptr<CPropriety> NewListPropriety(const CInstrument_ZV38& instrument, const ListReaderRow& row, int number);

// "text n+1".
CString NumberedText(UINT textId, int number);

// Sorts the kind's list for one reader and puts the order it was received in back when the reader
// returns; both block buffers are freed then too, so that no later read decodes a file left over.
class CListReading {
public:
    CListReading(CInstrument_ZV38& instrument, CInstrument_ZV38::DirectoryList list, bool triples = false);
    ~CListReading();
    CListReading(const CListReading&) = delete;
    CListReading& operator=(const CListReading&) = delete;
    // The list in reading order.
    const std::vector<BYTE>& Sorted() const { return m_sorted; }
    // The list as received.
    const std::vector<BYTE>& Received() const { return m_received; }

private:
    CInstrument_ZV38& m_instrument;
    CByteArray& m_list;
    std::vector<BYTE> m_received;
    std::vector<BYTE> m_sorted;
};

// Inserts the record into the folder under the name and, unless `placeLater`, rebuilds the
// folder's positions; the folder then owns it. FALSE when the folder refuses it (the record is
// deleted).
template <class Record>
bool InsertRecord(CPlan_Memory& folder, const CString& name, std::unique_ptr<Record>& record,
                  bool placeLater = false) {
    if (!folder.InsertChild(name, record.get())) {
        record.reset();
        return false;
    }
    record.release();
    if (!placeLater) folder.RebuildPositions();
    return true;
}

// Rebuilds the folder's positions once, when the list read into it ends however it ends: a
// rebuild walks every record of the folder, and a list of hundreds would walk them after each.
class CPositionsPlacedAtEnd {
public:
    explicit CPositionsPlacedAtEnd(CPlan_Memory& folder) : m_folder(folder) {}
    ~CPositionsPlacedAtEnd() { m_folder.RebuildPositions(); }
    CPositionsPlacedAtEnd(const CPositionsPlacedAtEnd&) = delete;
    CPositionsPlacedAtEnd& operator=(const CPositionsPlacedAtEnd&) = delete;

private:
    CPlan_Memory& m_folder;
};

// The reference fields a plan, threshold or OEM record gets from the caller's node record, then
// its links resolved.
template <class Record>
void SetReferences(Record& record, const CDirectoryNodeInfo& info) {
    record.SetReferenceName(info.m_strPath);
    record.SetReferencePath(info.m_strText);
    record.RefreshFileNumber();
}

// Message 21889 (warning) and the directory snapshot emptied, so that the next comparison
// reports a change; FALSE.
int FailReader(CInstrument_ZV38& instrument);

bool IsConnected();
CPlanDatabase* RunningPlanDatabase();

}  // namespace lengthframed
