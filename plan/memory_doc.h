// CMemoryDoc: the document of a memory plan, the whole content of one instrument's memory as a
// plan tree with the identity of the instrument it came from. The memory manager creates it
// empty and the current instrument fills it (ReadInstrumentFiles); it is saved to and loaded
// from ".mem" files. Only one memory-plan file is open at a time, and it cannot be closed while
// channel-plan windows opened from it are open.
//
// The ".mem" file: the root node, model code, model name, serial number, firmware minor and
// major, five texts, export model code and filled flag, in this order (archive encoding). A
// save goes through the document layer's temporary file, so a failed save keeps the old file.
#pragma once

#include <cstdint>

#include "plan/plan_memory.h"
#include "platform/base/cstring.h"
#include "platform/ui/doc_view.h"

class CAppState;

// The instrument factory lives in the link above the plan; the link installs it here. The
// setters answer what they replace.
using MemoryDocInstrumentCreator = BOOL (*)(CAppState& app, int modelCode);
MemoryDocInstrumentCreator SetMemoryDocInstrumentCreator(MemoryDocInstrumentCreator creator);

// The main frame keeps the view of the open memory-plan document; the application shell
// installs a function that answers the address of that member (null while there is no main
// frame). Without it no memory view is tracked.
using MemoryViewSlot = CView** (*)();
MemoryViewSlot SetMemoryViewSlot(MemoryViewSlot slot);
// The main frame's memory-view member through the installed slot; null without one.
CView** MainFrameMemoryView();

class CMemoryDoc : public CDocument {
    DECLARE_DYNCREATE(CMemoryDoc)
public:
    static constexpr int kTextCount = 5;
    // The model whose instrument object a file with an unknown model falls back to when the
    // profile remembers none.
    static constexpr int kFallbackModelCode = 6;

    CMemoryDoc();
    ~CMemoryDoc() override;

    // Used by the instrument classes while they fill the document.
    void SetModelName(const CString& name) { m_strModelName = name; }
    void SetSerialNumber(DWORD serialNumber) { m_dwSerialNumber = serialNumber; }
    void SetFirmwareMajor(BYTE major) { m_byFirmwareMajor = major; }
    void SetFirmwareMinor(BYTE minor) { m_byFirmwareMinor = minor; }

    void SetCurrentDirectory(CPlan_Memory* node) { m_pCurrentDirectory = node; }
    CPlan_Memory* GetCurrentDirectory() { return m_pCurrentDirectory; }

    // Closes through the document's own OnCloseDocument (the model classes close the temporary
    // memory document that they fill with it).
    void CloseDocument() { OnCloseDocument(); }

    void Serialize(CArchive& ar) override;
    // Refuses a second memory file; makes the document's last view the memory view.
    BOOL OnOpenDocument(const char* pathName) override;
    // Refused while channel-plan windows of the memory plan are open (unless forced).
    void OnCloseDocument() override;
    // The Save command: lets the views hand over their edits, then saves (Save As without a
    // path name).
    void OnFileSave();

    // ---- Fields, in the order the program keeps them --------------------------------------------
    CString m_strModelName;
    DWORD m_dwSerialNumber = 0;
    BYTE m_byFirmwareMajor = 0;  // firmware version / 100
    BYTE m_byFirmwareMinor = 0;  // firmware version % 100
    CPlan_Memory* m_pCurrentDirectory = nullptr;  // the node the memory list view shows; not owned
    int32_t m_nExportModelCode = 0;  // the model the ".mem2" export prepares the instrument for
    int32_t m_nModelCode = 0;        // the model the plan belongs to; selects the instrument on loading
    CString m_strTexts[kTextCount];  // carried in the file, restored unchanged
    CPlan_Memory m_Root;
    int32_t m_bFilled = 0;  // 1 once the memory manager filled the document from the instrument
    // State of the memory views; cleared on opening and loading.
    int32_t m_bSelectChild = 0;    // the list opened a folder: the tree selects it
    int32_t m_nListRow = 0;        // first selected row of the list + 1; 0 for none
    int32_t m_bTreeSelection = 0;  // the current directory was chosen in the tree

protected:
    void ClearViewState();
    // The loading steps after the fields were read: the instrument for the stored model (or
    // the fallback), the identification state, the file numbers.
    void AfterLoading();

    BOOL m_bRefused = FALSE;  // OnOpenDocument refused this document
    BOOL m_bHoldsNoPlan = FALSE;  // the file read holds no memory plan and names no instrument

    DECLARE_MESSAGE_MAP()
};

// A new memory-plan document made with the application's ".mem" template (its second) when it
// has one, without a window.
CMemoryDoc* NewMemoryPlanDocument();

// The memory file of a run that reads the standard plans from a plan database: made with the
// title given and its root named "Instrument Files"; finished by marking it filled for the model,
// saving it (the user names the file, the title proposed) and closing it, saved or not.
CMemoryDoc* StartStandardPlanDocument(const CString& title);
void FinishStandardPlanDocument(CMemoryDoc* document, int modelCode);

