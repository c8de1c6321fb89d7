/*
 * Moves whole folders of plan records between the memory plan and the current instrument. An
 * upload goes through ReadList, which empties the folder and has one of the instrument's list
 * readers refill it through a CDirectoryNodeInfo. A master download sends the children in order,
 * then has the instrument erase the plans that are missing from the position table, so that table
 * must match the children by then. A list reading sets the read-failed state, which the master's
 * downloads check first. Model ranges settle how many programmes a plan holds and which record
 * types a custom folder takes.
 */
#include "plan/directory_special.h"

#include <algorithm>
#include <span>

#include "link/instrument.h"
#include "plan/channel_types.h"
#include "plan/model_ranges.h"
#include "plan/program.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"
#include "platform/base/messagebox.h"

// The last two arguments are the serial base and the schema: CObject rather than the C++ parent,
// and 2 for each class. MFC archives store the class name and the schema, so changing either one
// affects files already saved.
IMPLEMENT_SERIAL(CDirectory_Master, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_Bin, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_Custom, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_Oem, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_Thres, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_AutoscanTVAnalog, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_AutoscanTVDigital, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_DataloggerAnalog, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_DataloggerDigital, CObject, 2)

namespace {

constexpr UINT kIdBroadcast = 21256;
constexpr UINT kIdMasterFull = 21742;
constexpr UINT kIdEraseStandardFailed = 21848;

// What a list reading tells the instrument's list readers.
constexpr BYTE kListPositions = 99;
constexpr int kListPrograms = 200;

constexpr BYTE kTypeCustom = 13;

// Both ends of a range belong to it: 28 and 30 give 200 programmes, while 29 falls in the gap
// between them and gives 150.
constexpr ModelRange kTwoHundredPrograms[] = {{28, 28}, {30, 35}, {37, 44}, {46, 56},
                                              {58, 60}, {62, 105}, {1001, 1001}};

// The record kinds that a custom folder takes, by the model.
struct CustomKindRow {
    BYTE typeCodes[4];  // 0: unused
    // The span only refers to its array, so the range tables have to live as long as the rows do.
    std::span<const ModelRange> models;
};

constexpr ModelRange kCustomModels10[] = {{10, 10}};
constexpr ModelRange kCustomModelsCustom[] = {{6, 6}, {8, 9}, {14, 17}, {29, 29}};
constexpr ModelRange kCustomModelsKELVO[] = {{11, 12}, {25, 25}};
constexpr ModelRange kCustomModelsZX[] = {{18, 18}, {26, 27}, {57, 57}, {61, 61}, {1000, 1000}};
constexpr ModelRange kCustomModelsZW[] = {{19, 19}, {23, 23}};
constexpr ModelRange kCustomModelsZXW[] = {{20, 21}, {24, 24}, {45, 45}};
constexpr ModelRange kCustomModelsK7[] = {{22, 22}, {30, 30}, {36, 36}, {39, 39}, {46, 46}, {48, 48},
                                          {56, 56}, {66, 66}, {74, 74}, {76, 77}, {82, 82}};
constexpr ModelRange kCustomModelsZV32Y[] = {{28, 28}, {31, 35}, {38, 38}, {40, 41},
                                             {47, 47}, {50, 54}, {60, 60}};
constexpr ModelRange kCustomModelsZV38[] = {{37, 37}, {42, 44}, {49, 49}, {55, 55}, {58, 59}, {62, 65},
                                            {67, 73}, {75, 75}, {78, 81}, {83, 105}, {1001, 1001}};

// No model stands in more than one row, so the order of the rows does not affect the answer. A
// model in no row, such as 7 or 13, gets no record type accepted at all.
const CustomKindRow kCustomKinds[] = {
    {{7, 9, 10, 12}, kCustomModels10},
    {{13}, kCustomModelsCustom},
    {{17}, kCustomModelsKELVO},
    {{21}, kCustomModelsZX},
    {{23}, kCustomModelsZW},
    {{25}, kCustomModelsZXW},
    {{27}, kCustomModelsK7},
    {{30}, kCustomModelsZV32Y},
    {{32}, kCustomModelsZV38},
};

// The measurement and logger tables that a logger folder takes from every model.
constexpr BYTE kBinTypes[] = {14, 22, 24};

// Null for a child that is not a record, such as a subfolder; the loops below use this to tell the
// two apart.
CProgram* AsRecord(CPlan_Memory* node) { return dynamic_cast<CProgram*>(node); }

}  // namespace

int ProgramsPerPlan(int modelCode) { return InRanges(kTwoHundredPrograms, modelCode) ? 200 : 150; }

// ---- List folders ---------------------------------------------------------------------------

int CListDirectory::ReadList(int (CInstrument::*readList)(CDirectoryNodeInfo* info), int programs, bool withText) {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 0;
    CDirectoryNodeInfo info;
    info.m_pNode = this;
    int ok = instrument->ReadDirectory();
    // Sent before ok is tested, so it also follows a directory reading that failed.
    instrument->SendHomeKey();
    if (ok) {
        // The old records go only once the directory has been read: a failure before this point
        // leaves the children and the read-failed state as they were. Pointers to the former
        // children are invalid from here on.
        DeleteAllChildren();
        info.m_nDefaultValue = -1;
        info.m_byPositions = kListPositions;
        // 99 * 200 = 19800 and 99 * 150 = 14850 both fit 16 bits; above 661 programmes per file
        // the product would wrap.
        info.m_nCapacity = static_cast<uint16_t>(kListPositions * programs);
        info.m_nReserved = 0;
        info.m_strPath = GetName();
        if (withText) info.m_strText = GetText();
        info.m_pNode = this;
        ok = (instrument->*readList)(&info);
        instrument->SendHomeKey();
        // The readers inserted new records: the table follows them.
        RebuildPositions();
        // Emptied and refilled: it now holds all the instrument has, or less.
        SetReadFailed(!ok);
    }
    return ok;
}

int CListDirectory::ExportChildren() {
    if (!IsDirectory()) return 0;
    int answer = 1;
    // Only a record can change the answer, so a subfolder never ends the loop, and an empty folder
    // answers 1.
    for (INT_PTR i = 0; answer && i < GetCount(); ++i) {
        CPlan_Memory* child = GetAt(i);
        if (CProgram* record = AsRecord(child))
            answer = record->ExportToDatabase();
        else
            child->ExportToDatabase();
    }
    return answer;
}

// ---- Master directory -----------------------------------------------------------------------

int CDirectory_Master::UploadAll() {
    // The model code 0 merely stands in when there is no instrument; ReadList then returns 0
    // before it uses the count.
    CInstrument* instrument = CurrentInstrument();
    return ReadList(&CInstrument::ReadMasterList, ProgramsPerPlan(instrument ? instrument->m_nModelCode : 0), false);
}

// Stops at the first child that fails, leaving the later ones unsent; an empty folder answers 1.
int CDirectory_Master::WritePlans() {
    int answer = 1;
    for (INT_PTR i = 0; answer && i < GetCount(); ++i) {
        CPlan_Memory* child = GetAt(i);
        if (CProgram* record = AsRecord(child)) {
            answer = record->DownloadToInstrumentAlt();
            if (!answer) ShowDownloadAborted(record);
        } else if (child->IsDirectory()) {
            answer = DownloadSubfolder(child);
        }
        // Runs before the loop tests the answer, so a child that failed is counted in the progress
        // as well.
        StepInstrumentProgress();
    }
    return answer;
}

int CDirectory_Master::EraseUnlistedPlans() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 1;
    // One byte per place in the position table: with plans at places 0 and 2 of three, the
    // instrument receives 1, 0, 1.
    CByteArray occupied = OccupiedList();
    return instrument->EraseUnlistedChPlans(occupied.vec());
}

// The erase runs after a failed plan too (it removes what the user took out), and it decides the
// result as much as the plans do: a failed one leaves plans in the meter that the user took out.
int CDirectory_Master::DownloadAll() {
    // After a failed reading the table may lack plans that the instrument still holds, and the
    // erase below would remove them.
    if (!IsDirectory() || ReadFailed()) return 0;
    const int answer = WritePlans();
    // Kept in its own statement: inside the && below it would be skipped whenever a plan had
    // failed.
    const int erased = EraseUnlistedPlans();
    return answer && erased ? 1 : 0;
}

int CDirectory_Master::DownloadDirectory(int mode) {
    if (!IsDirectory() || ReadFailed()) return 0;
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 0;
    int answer = instrument->EraseStandardMemory();
    if (!answer)
        AfxMessageBox(kIdEraseStandardFailed, MB_OK);
    else
        answer = WritePlans();
    // Also reached when the standard memory could not be erased; answer is 0 by then, so the
    // result stays 0.
    const int erased = EraseUnlistedPlans();
    return answer && erased ? 1 : 0;
}

CProgram* CDirectory_Master::AddNewPlan() {
    if (!IsDirectory()) return nullptr;
    const int n = static_cast<int>(GetCount());
    // Without properties there are 0 positions, so the folder counts as full.
    const int positions = GetProperties() ? GetProperties()->GetPositions() : 0;
    if (n >= positions) {
        AfxMessageBox(kIdMasterFull, MB_OK);
        return nullptr;
    }
    CString text;
    text.Format(" %d", n + 1);
    text = CString::FromId(kIdBroadcast) + text;
    CInstrument* instrument = CurrentInstrument();

    // Belongs to this method until SetPropriety hands it to the plan. That is why the first
    // failure below deletes the property record and the second deletes only the plan.
    auto* propriety = new CPropriety_Broad;
    // The file number counts from 0, the name and the positions from 1: with two children the new
    // plan is "Broadcast 3", file number 2, positions 3.
    propriety->SetFileNumber(static_cast<BYTE>(n));
    propriety->SetDefaultValue(-1);
    propriety->SetText(text);
    propriety->SetCapacity(static_cast<WORD>(ProgramsPerPlan(instrument ? instrument->m_nModelCode : 0)));
    propriety->SetPositions(static_cast<BYTE>(n + 1));
    propriety->SetName(text);

    CProgram* plan = CreateChannelRecord(kTypeTerStd);
    if (!plan) {
        delete propriety;
        return nullptr;
    }
    // A plan made from its property record: its values, and room for its capacity.
    plan->SetPropriety(propriety);
    plan->LoadFromPropriety();
    plan->SetCapacity(propriety->GetCapacity());
    if (!InsertChild(text, plan)) {
        delete plan;
        return nullptr;
    }
    RebuildPositions();
    return plan;
}

void CDirectory_Master::NumberByOrder() {
    if (!IsDirectory()) return;
    const int n = CountPositions();
    // With no positions the file numbers are left alone too.
    if (n == 0) return;
    ResetPositions(n);
    for (INT_PTR i = 0; i < GetCount(); ++i) {
        CProgram* record = AsRecord(GetAt(i));
        if (!record) continue;
        // The index counts subfolders as well: with a subfolder first, the two plans after it get
        // 1 and 2, and place 0 stays empty. Children past the end of the table still get a number
        // but no place.
        if (record->GetPropriety()) record->GetPropriety()->SetFileNumber(static_cast<BYTE>(i));
        if (i < n) PlaceAt(i, record);
    }
}

// ---- Logger and custom folders --------------------------------------------------------------

int CDirectory_Bin::UploadAll() { return ReadList(&CInstrument::ReadBinList, kListPrograms, true); }

CProgram* CDirectory_Bin::NewEmptyItem() { return CreateChannelRecord(kTypeCustom); }

int CDirectory_Bin::AcceptsType(int typeCode, int modelCode) {
    return std::find(std::begin(kBinTypes), std::end(kBinTypes), typeCode) != std::end(kBinTypes) ? 1 : 0;
}

int CDirectory_Custom::UploadAll() { return ReadList(&CInstrument::ReadCustomList, kListPrograms, true); }

CProgram* CDirectory_Custom::NewEmptyItem() { return CreateChannelRecord(kTypeCustom); }

// Type and model must match in the same row: type 27 with model 36 is accepted, while with model
// 37 no row holds both and the answer is 0.
int CDirectory_Custom::AcceptsType(int typeCode, int modelCode) {
    for (const CustomKindRow& row : kCustomKinds) {
        // Code 0 is refused first, because it would otherwise match the unused slots that fill up
        // most rows.
        if (typeCode == 0 || std::find(std::begin(row.typeCodes), std::end(row.typeCodes), typeCode) ==
                                 std::end(row.typeCodes))
            continue;
        if (InRanges(row.models, modelCode)) return 1;
    }
    return 0;
}
