// CDirectory: a numbered folder of a memory plan. The instrument keeps the files of one category
// at numbered positions; the directory's position table says which record holds which position
// (the record's property file number), and its erase marks say which positions are to be erased
// on the instrument when the directory is written. It creates records of the right class for the
// model when a channel-plan file is loaded into it and keeps the names of its records unique.
//
// CDirectoryNodeInfo is the record that the instrument's document-tree operations and the
// families' list readers share: the parent node goes in, the new folder comes back.
#pragma once

#include <cstdint>

#include "plan/plan_memory.h"
#include "platform/base/collections.h"
#include "platform/base/cstring.h"

class CInstrument;
class CProgram;
class CPropriety_Directory;

class CDirectoryNodeInfo {
public:
    CDirectoryNodeInfo() = default;

    CPlan_Memory* m_pNode = nullptr;  // in: the parent; out: the new directory
    CString m_strPath;                // out: the new folder's path, handed on by the list readers
    CString m_strText;                // in: the new directory's second text
    int16_t m_nDefaultValue = -1;     // in: for the new property record
    uint16_t m_nCapacity = 0;         // in
    uint8_t m_byPositions = 0;        // in
    int32_t m_nReserved = 0;          // set to 0 by the callers; not read
};

class CDirectory : public CPlan_Memory {
    DECLARE_SERIAL(CDirectory)
public:
    // An empty node without a property record.
    CDirectory() = default;
    // A directory (with an empty child list) of that name.
    explicit CDirectory(CString name);
    // Deletes the property record, then the subtree.
    ~CDirectory() override;

    // The node part, then the property flag, the second text and the property record. Loading
    // rebuilds the position table and clears the erase marks.
    void Serialize(CArchive& ar) override;

    // ---- Plan-node operations -----------------------------------------------------------------
    // The children's uploads in order; the first 0 stops the walk and is the answer.
    [[nodiscard]] int UploadAll() override;
    // Writes the records, then erases the positions marked for it and the instrument's unlisted
    // files. Answers the last record's answer.
    [[nodiscard]] int DownloadAll() override;
    // As DownloadAll, as part of a whole memory plan. Mode 0 also refuses an empty directory and
    // erases unlisted memory plans, mode 1 unlisted autoscans, mode 2 nothing unlisted.
    [[nodiscard]] int DownloadDirectory(int mode) override;
    int IsDirectoryObject() override { return 1; }
    int RebuildPositions() override;

    // ---- Directory operations -----------------------------------------------------------------
    // Follows a record that was given file number newPosition while it sat at oldPosition.
    virtual void MoveItem(BYTE newPosition, BYTE oldPosition);
    // Takes ownership (a record attached before is deleted); sizes the tables to its positions
    // and answers them.
    virtual int SetProperties(CPropriety_Directory* propriety);
    virtual CPropriety_Directory* GetProperties() { return m_pPropriety; }
    // The n-th occupied position (from 0). Past the last record, record is the last entry walked.
    virtual int GetOccupied(int n, CProgram*& record);
    virtual void SetText(CString text) { m_strText = text; }
    virtual CString GetText() { return m_strText; }
    virtual CProgram* AddNewPlan() { return nullptr; }
    virtual void NumberByOrder() {}
    // Creates a record for the model from a copy of source and inserts it; 1 on success.
    virtual int CreateItem(CProgram* source, int modelCode);
    // A free position and a record to fill it (new, or an erase-marked one); null when full.
    virtual CProgram* GetFreeSlot(int& position);
    virtual int GetFreeCount();
    // A new empty record of the directory's kind (the caller owns it); null when none.
    virtual CProgram* NewEmptyItem();
    virtual int AcceptsType(int typeCode, int modelCode);
    virtual int MakeUniqueName(CProgram* record);

    // Copies source into destination through their archive forms (which may convert between
    // record classes). 0, with destination unchanged, when the copy cannot be made.
    int CopyItemThroughArchive(CProgram* destination, CProgram* source);

    // A folder whose read from the instrument failed holds less than the instrument does: it is
    // never written back (its downloads answer 0 and send nothing) until a read fills it. The
    // mark lives with the open document only.
    void SetReadFailed(bool failed) { m_bReadFailed = failed; }
    bool ReadFailed() const { return m_bReadFailed; }
    // Marks the node when it is a folder; the node may be null.
    static void MarkReadFailed(CPlan_Memory* node);
    // A subfolder written as part of its folder (DownloadAll): an empty one is no failure.
    static int DownloadSubfolder(CPlan_Memory* child);

    // The position table: the record at a position, or null.
    INT_PTR GetPositionCount() const { return m_positions.GetSize(); }
    CProgram* GetAtPosition(INT_PTR position) const;
    BYTE GetEraseMark(INT_PTR position) const;

protected:
    // The directory's positions: the property record's number, else the number of children.
    int CountPositions() const;
    void ResetPositions(INT_PTR count);
    void PlaceAt(INT_PTR position, CProgram* record);
    void SetEraseMark(INT_PTR position, BYTE mark);
    // One byte per file number: 1 when the folder holds the record of that number. It covers
    // the positions and any record numbered beyond them (which the folder shows all the same).
    CByteArray OccupiedList() const;
    // Deletes every child and empties the tables.
    void DeleteAllChildren();
    // The current instrument object, or null.
    static CInstrument* CurrentInstrument();
    // Error box: the record's name followed by " download  is aborted".
    static void ShowDownloadAborted(CProgram* record);
    // Steps the global bar of the current instrument's progress window, when there is one.
    static void StepInstrumentProgress();

    CString m_strText;
    CPropriety_Directory* m_pPropriety = nullptr;  // owned
    int32_t m_bHasPropriety = 0;
    CObArray m_positions;  // CProgram*, not owned
    CByteArray m_eraseMarks;
    bool m_bReadFailed = false;
};
