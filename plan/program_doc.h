// The channel-plan document (CProgramDoc, ".chn") and the spectrum document
// (CProgramSpettroDoc, ".spt") each edit one channel record in its own window. The record
// being edited is a working copy; the document also knows the plan node the copy came from:
// a record of the open memory plan, one read from the instrument's file manager, or one of a
// private copy of the memory tree loaded with the file. Copies between records go through the
// records' own archive forms.
//
// The file: title and four info lines, a stored value, the plan type; when the document has a
// node, the working copy, the node's path and the memory tree that holds the node; then model
// code, instrument name, serial number, a second name, a text list and two texts.
#pragma once

#include <cstdint>
#include <memory>

#include "plan/node_link.h"
#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/ui/doc_view.h"

class CPlan_Memory;
class CProgram;
class CFont;
class CCmdUI;

// Commands of the plan documents.
inline constexpr UINT kCmdPageSetup = 2790;             // "Pa&ge Setup"
inline constexpr UINT kCmdSaveInMemoryManager = 2809;   // "Save in  Memory Manager"

// The page-setup dialog (title and four info lines) belongs to the application shell, which
// installs it here. It edits the five texts in place when the user confirms and answers IDOK
// or IDCANCEL. The setter answers what it replaces; without a dialog the command does nothing.
inline constexpr int kPageSetupTextCount = 5;
using PageSetupDialog = int (*)(CString texts[kPageSetupTextCount]);
PageSetupDialog SetPageSetupDialog(PageSetupDialog dialog);
// Runs the installed dialog on the five texts; answers IDCANCEL without one.
int RunPageSetupDialog(CString texts[kPageSetupTextCount]);

// The channel types of the spectrum records, the ones a spectrum window draws: 16, 20, 38, 39.
BOOL IsSpectrumType(int typeCode);

// The model code that a record's model name stands for (compared without regard to case), or
// 0 for a name the program does not map.
int ModelCodeForModelName(const CString& modelName);

// The title of a record's window when the record has no file of its own: its name and the
// folders above it, each followed by a blank.
CString RecordWindowTitle(CProgram& record);

// What the two documents share; each adds its differences.
class CPlanRecordDoc : public CDocument {
public:
    ~CPlanRecordDoc() override;

    // Creates the working copy for a channel type code (replacing the one before) and sets the
    // plan type; 0, with no copy and plan type 0, when the document takes no record of it.
    int SetupByType(WORD typeCode);
    // Makes node (null: none) the document's subject and copies it into a new working copy. 0
    // when the record does not copy (its stored form does not load back): the window would show
    // nothing of it, so it is not shown (SayCannotShow).
    int AttachNode(CProgram* node);
    // Tells the user that the record's window cannot show it.
    static void SayCannotShow(CProgram* record);
    // The working copy into the node and back.
    int StoreIntoPlan();
    int ReloadFromPlan();
    // Copies source into destination through their archive forms. 0, with the destination
    // unchanged, when either is missing or the copy cannot be made.
    int CopyThroughArchive(CProgram* destination, CProgram* source);
    // Opens the file and loads the document from it; 0 when it cannot be opened. Archive
    // errors reach the caller.
    virtual int LoadFromFile(const char* path);

    void SetModifiedFlag(BOOL modified = TRUE) override;
    // A file that does not open, or holds no record this document shows (a zero-filled file, a
    // document saved without its record, another document's file), is refused with a message
    // naming it; nothing was changed, so its window closes without a question.
    BOOL OnOpenDocument(const char* pathName) override;
    // Records the file's path in the node while saving; a failed save leaves the node as it was.
    // Saving to a file stores nothing into the memory plan: changes not stored there stay
    // marked as such (AskToStoreIntoPlan asks about them).
    BOOL OnSaveDocument(const char* pathName) override;
    // A window of the memory plan without a file of its own keeps its changes in the memory
    // plan: its close asks the memory question only (AskOnClose), never to save a file.
    BOOL SaveModified() override;
    void Serialize(CArchive& ar) override;
    // A window opened from a plan proposes the record's name as it is now (renamed in the
    // window or not), with its folders as in the window's title.
    CString GetSaveAsName() const override;

    // Changes not yet stored into the plan node (a write of the memory plan would leave them
    // out), whatever file the window was also saved to: asks whether to store them, as closing
    // the window does. FALSE when the user cancels.
    BOOL AskToStoreIntoPlan();

    void OnPageSetup();
    void OnSaveInMemoryManager();
    void OnUpdateSaveInMemoryManager(CCmdUI* cmdUI);

    CProgram* GetWorkingCopy() const { return m_pWorkingCopy.get(); }
    CProgram* GetPlanNode() const { return m_pNode; }
    CPlan_Memory* GetPrivateTree() const { return m_pPrivateTree.get(); }

    // ---- Fields, in the order the program keeps them --------------------------------------------
    BYTE m_byPlanType = 0;
    CString m_strInstrumentName;
    DWORD m_dwSerialNumber = 0;
    int32_t m_bFromInstrument = 0;
    // Opening the window from the memory plan raised the memory plan's count of open plan
    // windows.
    int32_t m_bCountedWindow = 0;
    int32_t m_bDownloaded = 0;
    int32_t m_nStoredValue = 0;
    CString m_strTitle;
    CString m_strInfo[4];
    int32_t m_nModelCode = 0;
    CString m_strInstrumentName2;
    CStringArray m_textList;
    CString m_strText1;
    CString m_strText2;
    CString m_strText3;  // not stored
    std::unique_ptr<CFont> m_pListFont;
    int32_t m_bModifiedMirror = 0;
    int32_t m_bChanged = 0;
    int32_t m_bLinkedFromFile = 0;
    int32_t m_bTitleSet = 0;  // the title was made from a record's name, not from a file
    // The file just read holds no record, and bytes after what it holds.
    BOOL m_bBytesAfterPlan = FALSE;

protected:
    CPlanRecordDoc() = default;

    // The channel-type codes the document makes a working copy of.
    virtual BOOL TakesType(int typeCode) const = 0;
    // What the document shows, as the refusal of a file without it names it ("spectrum").
    virtual const char* RecordKind() const = 0;
    // The file just read holds nothing this document shows: it is refused.
    virtual BOOL HoldsNothingToShow() const;
    // Loading, after the working copy was read.
    virtual void AfterRecordLoaded() {}
    // The close questions; FALSE when the user keeps the document open.
    BOOL AskOnClose(BOOL instrumentFileTest, BOOL skipForModelFour);
    // The window closes: the memory plan's count of open plan windows drops when it counted it.
    void ForgetCountedWindow();
    // Answers whether the instrument holds the working copy's file (channel-plan document).
    virtual int FileIsOnInstrument() { return 0; }

    std::unique_ptr<CProgram> m_pWorkingCopy;
    // Not owned. When the record is deleted (a memory plan saved without it, its tree closed)
    // the document keeps its working copy and loses the link.
    CNodeLink<CProgram> m_pNode{[this] { OnNodeDeleted(); }};
    std::unique_ptr<CPlan_Memory> m_pPrivateTree;

private:
    void OnNodeDeleted();
    // The question whether to store the window's changes into the plan; FALSE on Cancel.
    BOOL AskAndStore();
    void StoreMemoryTree(CArchive& ar);
    void LoadRecordAndTree(CArchive& ar);
    CString m_strSavingPath;  // the file being written by OnSaveDocument
};

class CProgramDoc : public CPlanRecordDoc {
    DECLARE_DYNCREATE(CProgramDoc)
public:
    CProgramDoc() = default;

    // 1 when the current instrument's file list holds the working copy's file (flag chooses
    // the file type of the custom plans), else 0.
    int IsOnInstrument(int flag);
    // Asks the close questions, then lowers the count of open plan windows when this window
    // raised it.
    void OnCloseDocument() override;

protected:
    BOOL TakesType(int typeCode) const override;
    const char* RecordKind() const override { return "channel plan"; }
    // The model that the record's model name stands for becomes the current model.
    void AfterRecordLoaded() override;
    int FileIsOnInstrument() override { return IsOnInstrument(0); }

    DECLARE_MESSAGE_MAP()
};

class CProgramSpettroDoc : public CPlanRecordDoc {
    DECLARE_DYNCREATE(CProgramSpettroDoc)
public:
    CProgramSpettroDoc() = default;

    // Asks the close questions, then lowers the count of open plan windows when this window
    // raised it.
    void OnCloseDocument() override;

protected:
    BOOL TakesType(int typeCode) const override;
    const char* RecordKind() const override { return "spectrum"; }
    // A spectrum file without a spectrum record (saved without it, a channel plan named ".spt").
    BOOL HoldsNothingToShow() const override;

    DECLARE_MESSAGE_MAP()
};
