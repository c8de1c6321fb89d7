// COrvaneDoc: the instrument-link document (".ovn"). It keeps what the instrument sent as
// print lines and screen captures in a page list of 5000 entries, with the identity of the
// instrument it came from and the texts printed at the top of its pages. The link view appends
// received text and captured screens through the entry operations below and draws, prints and
// exports the pages.
//
// The ".ovn" file: the page list, a plan node, the current index and the two counts, model
// code, model name, serial number, firmware minor and major, five page texts, the
// instrument-known flag and a reserved 0, in this order (archive encoding, little-endian).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "plan/measure.h"
#include "plan/plan_memory.h"
#include "platform/ui/doc_view.h"

class CAppState;
class CBitmap;

// A new link document needs the serial link open. The port-settings dialog and the port live
// in the link above the plan, which installs this: it shows the dialog and, on OK, configures
// and opens the port (reception suspended, no receiver window). The setter answers what it
// replaces; without an opener the document cannot connect.
enum class OrvaneLinkResult { cancelled, opened, failed };
using OrvaneLinkOpener = OrvaneLinkResult (*)(CAppState& app);
OrvaneLinkOpener SetOrvaneLinkOpener(OrvaneLinkOpener opener);

class COrvaneDoc : public CDocument {
    DECLARE_DYNCREATE(COrvaneDoc)
public:
    static constexpr WORD kPageCount = 5000;
    static constexpr int kDisplayDumpSize = 2048;    // 16 bands of 128 bytes
    static constexpr int kDisplayImageSize = 8192;   // 256 rows of 32 bytes
    static constexpr int kScreenBufferSize = 41078;
    static constexpr int kInfoLineCount = 4;

    // Takes the model and the identity from the program's connection state.
    COrvaneDoc();
    ~COrvaneDoc() override;

    // ---- Entries (indices outside the list answer an empty entry) ------------------------------
    BYTE GetPageKind(WORD index) const;
    CString* GetTextPage(WORD index) const;
    CBitmap* GetPicturePage(WORD index) const;
    int GetPageCount() const { return m_nTextCount + m_nPictureCount; }
    // The text entry that receives the characters of the current line.
    CString* GetCurrentTextPage();
    // Moves to the next entry and answers it as an empty text (the last entry of a full list
    // is emptied instead).
    CString* NewTextPage();
    // A new picture without a bitmap for the caller to fill.
    CBitmap* NewPicturePage();
    CBitmap* NextPicturePage();
    // Removes the current entry; the index steps back unless it is 0.
    void RemoveCurrentPage();
    // The 256 x 256 one-bit image (rows top-down, leftmost pixel in the top bit, 0 dark) of
    // the instrument's 2048-byte display dump, turned a quarter counter-clockwise for the
    // instruments with the other screen layout. Empty without a dump.
    std::vector<BYTE> ConvertDisplayDump(const BYTE* dump) const;

    // ---- Document ------------------------------------------------------------------------------
    // Only the document's own flag: the framework never asks to save a link document, closing
    // does.
    void SetModifiedFlag(BOOL modified = TRUE) override;
    BOOL OnNewDocument() override;
    // A file that holds neither a page nor a plan (a zero-filled file reads as one) is refused
    // with a message naming it, before the program's model is changed for it.
    BOOL OnOpenDocument(const char* pathName) override;
    // Asks "Do you want save change on Document?" when modified; after Yes the document stays
    // open when the save was cancelled or failed.
    void OnCloseDocument() override;
    void OnPageSetup();
    void Serialize(CArchive& ar) override;

    WORD GetCurrentIndex() const { return m_wCurrentIndex; }
    WORD GetTextCount() const { return m_nTextCount; }
    WORD GetPictureCount() const { return m_nPictureCount; }
    BOOL IsOwnModified() const { return m_bOwnModified != 0; }
    CMeasure& GetPages() { return m_pages; }

    // ---- Fields, in the order the program keeps them --------------------------------------------
protected:
    WORD m_wCurrentIndex = 0;
    WORD m_nTextCount = 0;
    WORD m_nPictureCount = 0;
    CMeasure m_pages;
    int32_t m_bOwnModified = 0;

public:
    CString m_strModelName;
    DWORD m_dwSerialNumber = 0;
    BYTE m_byFirmwareMajor = 0;
    BYTE m_byFirmwareMinor = 0;
    // Working fields of the link view: the copy of the last "Display.hex" capture, a byte and
    // a text.
    std::vector<BYTE> m_displayHexCopy;
    BYTE m_byViewFlag = 0;
    CString m_strViewText;
    int32_t m_bInstrumentKnown = 0;
    int32_t m_nModelCode = 0;
    CString m_strTitle;
    CString m_strInfo[kInfoLineCount];
    CPlan_Memory m_planNode;
    int32_t m_nReserved = 0;
    // The image of the last capture, written by the link view's export; not stored.
    std::array<BYTE, kScreenBufferSize> m_screenBuffer{};

protected:
    BOOL m_bHoldsNothing = FALSE;  // the file read holds no page and no plan

    // Brings the current index onto the list (a list emptied by removals gets one entry back).
    void KeepIndexOnList();
    void Advance();
    // After loading: the index on the list, the counts as the kinds say.
    void CheckLoadedPages();

    DECLARE_MESSAGE_MAP()
};
