// CProgram: the base of every channel record, a leaf of the plan tree holding one instrument
// file. Its virtual operations are the channel interface through which views, dialogs,
// documents, reports and instrument classes handle any record; each has a neutral default
// here and the record classes override what they support. Every record class sets its
// channel type code (channel_types.h) in its constructors and writes its own archive layout.
#pragma once

#include <vector>

#include "plan/plan_memory.h"
#include "platform/base/messages.h"
#include "platform/base/collections.h"

class CPropriety;
class CStdioFile;
class CWnd;
class CFrameWnd;
class CView;
class CFont;

// GetSatFinderPrograms hands out this many programme numbers (three, six on some models).
inline constexpr int kSatFinderSlots = 6;

class CProgram : public CPlan_Memory {
    DECLARE_SERIAL(CProgram)
public:
    CProgram();
    // Deletes the property record.
    ~CProgram() override;

    // The bare record's layout; record classes write their own instead.
    void Serialize(CArchive& ar) override;

    // ---- Channel interface, in slot order ----------------------------------------------------
    virtual int EditRecord(WORD index) { return 0; }
    virtual int ApplyOemData(int count, const CStringArray& names) { return 0; }
    virtual int InitOemData() { return 0; }
    virtual int InitThresholds() { return 0; }
    virtual int GetFileNumber() { return -1; }
    virtual void SetText1(CString text) {}
    virtual void SetText2(CString text) {}
    virtual CString GetText1() { return CString(); }
    virtual CString GetText2() { return CString(); }
    // The number of GetInfoLine calls up to the one that answers 0 (the info lines + 1).
    virtual int GetInfoLineCount();
    virtual void UpdateSatFinderPrograms() {}
    virtual void SetCount(WORD count) {}
    virtual WORD GetCount() { return 0; }
    virtual void SetPlanNumber(int number) { m_nPlanNumber = number; }
    virtual void CopyRecord(WORD from, WORD to) {}
    virtual WORD GetRecordSize() { return 0; }
    virtual int GetRecord(WORD index, BYTE* destination) { return 0; }
    virtual int SetRecord(WORD index, const BYTE* source) { return 0; }
    virtual BYTE GetColumnCount() { return 0; }
    virtual int GetColumnHeader(int column, CString& text) { return 0; }
    virtual int GetCellText(WORD row, int column, CString& text) { return 0; }
    // The cell as a workbook export keeps it: the table's text, with what the table leaves out
    // of some rows (a terrestrial programme's name in some families) given too.
    virtual int GetWorkbookCellText(WORD row, int column, CString& text) { return GetCellText(row, column, text); }
    virtual void ClearSelection() {}
    virtual int GetCellDetail(WORD row, BYTE mode, BYTE item, CString& text, BYTE& count) { return 0; }
    virtual int GetSeparatorLine(CString& text) { return 0; }
    virtual int GetSeparatorLine2(CString& text) { return 0; }
    // 2 when the column at the display position is an audio-frequency column, 1 a video/audio
    // ratio column, 0 any other: the print path leaves them out of the second table.
    virtual int IsAudioColumn(int column) { return 0; }
    virtual int GetHeaderLine(CString& text) { return 0; }
    // The second table's next title line (not a row): 0 with the third.
    virtual int GetRowText2(CString& text) { text.Empty(); return 0; }
    virtual int GetRowText(WORD row, CString& text) { return 0; }
    // The second table's text of a whole row (not a cell); 0 for a row beyond the count.
    virtual int GetCellText2(WORD row, CString& text) { text.Empty(); return 0; }
    // The next line of the information block; 0 with the last line.
    virtual int GetInfoLine(CString& text) { text.Empty(); return 0; }
    virtual int GetDataFileLine(CString& text) { text.Empty(); return 0; }
    virtual int GetCableModemText(CString& text) { text.Empty(); return 0; }
    virtual int GetInstallerInfoKind() { return 0; }
    virtual WORD GetCapacity() { return 0; }
    virtual int SetCapacity(WORD count) { return 0; }
    virtual int AppendRecord() { return 0; }
    virtual int InsertRecord(WORD index) { return 0; }
    virtual int DeleteRecord(WORD index) { return 0; }
    [[nodiscard]] virtual int DownloadToInstrument() { return 0; }
    [[nodiscard]] virtual int DownloadToInstrumentAlt() { return 0; }
    [[nodiscard]] virtual int DownloadCustomized() { return 0; }
    [[nodiscard]] virtual int UploadFromInstrument() { return 0; }
    virtual void LoadFromPropriety() {}
    // Record classes that read text files override it; the base says it cannot.
    virtual int ImportFromTextFile(CString path);
    virtual int ReadEntriesFromTextFile(CStdioFile* file) { return 0; }
    virtual int MarkForErase() { m_bEraseMark = 1; return 1; }
    virtual int ClearEraseMark() { m_bEraseMark = 0; return 1; }
    virtual int IsMarkedForErase() { return m_bEraseMark; }
    virtual int GetPropertiesDialogId() { return 0; }
    virtual int FillPropertiesForm(CWnd* form) { return 0; }
    virtual void ReadPropertiesForm(CWnd* form) {}
    // Takes ownership; a property record attached before is deleted.
    virtual void SetPropriety(CPropriety* propriety);
    // Lets go of the property record without deleting it: a temporary record made on another
    // record's property record hands it back before it is deleted.
    CPropriety* DetachPropriety();
    virtual CPropriety* GetPropriety() { return m_pPropriety; }
    virtual void SetTerrMaxFreq(float frequency) { m_fTerrMaxFreq = frequency; }
    virtual void SetTerrMinFreq(float frequency) { m_fTerrMinFreq = frequency; }
    virtual float GetTerrMaxFreq() { return m_fTerrMaxFreq; }
    virtual float GetTerrMinFreq() { return m_fTerrMinFreq; }
    virtual CString GetExportText() { return CString(); }
    virtual void SetSatMaxFreq(float frequency) { m_fSatMaxFreq = frequency; }
    virtual void SetSatMinFreq(float frequency) { m_fSatMinFreq = frequency; }
    virtual float GetSatMaxFreq() { return m_fSatMaxFreq; }
    virtual float GetSatMinFreq() { return m_fSatMinFreq; }
    virtual int SetCaption(DWORD serialNumber, CString modelText, const CStringArray& installerLines,
                           CString customer, CString notes, CString secondText) {
        return 1;
    }
    // A new font that the caller deletes, or null.
    virtual CFont* GetPrintFont() { return nullptr; }
    virtual void GetInstallerLine(int index, CString& text) { text.Empty(); }
    virtual int SetCustomer(CString customer) { return 0; }
    virtual int SetNotes(CString notes) { return 0; }
    virtual CString GetCustomer() { return CString(); }
    virtual CString GetNotes() { return CString(); }
    virtual CString GetModelName() { return CString(); }
    virtual int GetInstallerLines(CStringArray& lines) { return 0; }
    virtual int SetFileNumber(int number) { return 0; }
    // The 1-based numbers of the Sat Finder programmes; entries the record does not use keep
    // their values.
    virtual void GetSatFinderPrograms(int (&programs)[kSatFinderSlots]) {}
    virtual int SetEntryNibble(WORD index, BYTE value) { return 0; }

    // The record's kind (channel_types.h); 0 in the base.
    BYTE GetTypeCode() const { return m_byTypeCode; }
    int GetPlanNumber() const { return m_nPlanNumber; }

    CString m_strStoredPath;       // where a channel-plan document last saved this record
    int m_bHasStoredPath = 0;
    // The child frame showing the record and its active view, by handle (FindMessageSink): a
    // closed window is found as none.
    HWND m_hFrame = 0;
    HWND m_hView = 0;
    int m_nModelCode = 0;          // the model whose record this is

protected:
    int m_nPlanNumber = 0;
    int m_bHasPropriety = 0;
    int m_bEraseMark = 0;
    float m_fTerrMaxFreq = 0.0f;
    float m_fTerrMinFreq = 0.0f;
    float m_fSatMaxFreq = 0.0f;
    float m_fSatMinFreq = 0.0f;
    CPropriety* m_pPropriety = nullptr;  // owned
    BYTE m_byTypeCode = 0;
};

// Copies a record through its archive form (the only way records are copied; it also converts
// between record classes with compatible stored forms). The bytes go through memory, never a
// file on disk. A trial load into a fresh record of the destination's class comes first, so a
// stored form that does not fit leaves the destination as it was. Answers 1, or 0 on failure.
int CopyRecordThroughArchive(CProgram* destination, CProgram* source);
// The record's archive form (what a saved file holds of it); empty when it cannot be written.
std::vector<BYTE> StoredForm(CProgram& record);
