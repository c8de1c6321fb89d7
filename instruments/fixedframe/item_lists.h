// What the family's folder readers share (plan_lists.cpp, spectra_items.cpp): the item list read
// in ascending order and put back as it was found, the text of an item numbered from 1, the
// folder a reader fills, where each record goes in, the custom-plan record of a model line, and
// the end of a reader after a failed read.
#pragma once

#include <memory>
#include <vector>

#include "instruments/fixedframe/instrument_x_7.h"
#include "plan/plan_memory.h"

class CCustomPlanRecord;
class CPlan_Memory;
class CPropriety;

namespace fixedframe {

constexpr short kNoDefaultValue = -1;  // 0xFFFF

// Sorts the list for the reading and puts the order it found back when it goes.
class CAscendingList {
public:
    explicit CAscendingList(CByteArray& list);
    ~CAscendingList();
    CAscendingList(const CAscendingList&) = delete;
    CAscendingList& operator=(const CAscendingList&) = delete;
    // The numbers in the order they are read.
    const std::vector<BYTE>& Numbers() const { return m_sorted; }

private:
    CByteArray& m_list;
    std::vector<BYTE> m_found;
    std::vector<BYTE> m_sorted;
};

// "text n+1": the string and the item's number as the user counts it.
CString NumberedText(UINT textId, int number);

// The folder the node record names; null when there is none.
CPlan_Memory* FolderOf(const CDirectoryNodeInfo* info);

// Inserts the record into the folder under the name; the folder then owns it. FALSE when the
// folder refuses it: the record is then deleted.
template <class Record>
bool InsertRecord(CPlan_Memory& folder, const CString& name, std::unique_ptr<Record>& record) {
    if (!folder.InsertChild(name, record.get())) {
        record.reset();
        return false;
    }
    record.release();
    return true;
}

// The custom-plan record that the model line makes of a memory plan or an autoscan item.
std::unique_ptr<CCustomPlanRecord> NewCustomRecord(const CInstrument_X_7& instrument, CPropriety* propriety);
std::unique_ptr<CCustomPlanRecord> NewAutoscanRecord(const CInstrument_X_7& instrument, CPropriety* propriety);

// Message 21889, the instrument reset through its modem lines (nothing in this family) and the
// directory pair list emptied; FALSE.
BOOL FailUpload(CInstrument_X_7& instrument);

// TRUE when the object belongs to the first serial branch.
bool IsFirstSerialBranch(const CInstrument_X_7& instrument);
// TRUE when the object is one of the cable meters (the second serial branch).
bool IsCableBranch(const CInstrument_X_7& instrument);
// The cable meters' "Customize" folder: the OEM record read from the meter into the one record
// the folder of the node record holds; the read's result (FALSE for any other model).
BOOL FillCustomizeFolder(CInstrument_X_7& instrument, CDirectoryNodeInfo& info);

}  // namespace fixedframe
