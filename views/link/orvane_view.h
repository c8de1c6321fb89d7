// COrvaneView: the scrolling view of the instrument-link document. It paints the document's
// pages (received print lines and captured screens) one under the other, captures the
// instrument's screen into a new picture page (GetScreen), and, once Print Instrument made it
// the serial port's receiver, turns the printer output that arrives into text lines.
#pragma once

#include <cstdio>
#include <span>
#include <vector>

#include "platform/ui/scroll_view.h"

class CBitmap;
class CFile;
class CFont;
class CPalette;
class COrvaneDoc;

// The commands of the link view (the menus and toolbar of the program carry the same numbers).
enum : UINT {
    ID_GET_INSTRUMENT_PRINTING = 2775,
    ID_LINK_GET_SCREEN = 2778,
    ID_LINK_UPGRADE_FIRMWARE = 2784,
    ID_LINK_EXPORT = 2787,
    ID_LINK_ADD = 2791,
    ID_LINK_DELETE = 2792,
    ID_LINK_MODIFY = 2793,
};

// How an instrument answers a screen capture, by its model code and its HasScreenCapture answer.
enum class ScreenAnswer { monochrome, bitmapImage, displayHex };
ScreenAnswer ScreenAnswerOf(int modelCode, BOOL hasScreenCapture);
// The model codes whose screen file is "Display.hex".
BOOL IsDisplayHexModel(int modelCode);
// The model codes whose monochrome picture is 256 x 128 (the others 256 x 256).
BOOL IsShortScreenModel(int modelCode);
// The box a captured picture is drawn in, in 0.1 mm, by the current model code.
CSize PictureBoxOf(int modelCode);
// The model codes whose empty link document asks for the instrument's print key.
BOOL ShowsPrintKeyPrompt(int modelCode);
// The model codes whose printer output needs the RTS line on.
BOOL RaisesRtsForPrinting(int modelCode);

class COrvaneView : public CScrollView {
    DECLARE_DYNCREATE(COrvaneView)
public:
    static constexpr int kInitialScrollSize = 256;
    static constexpr int kTextLeft = 10;
    static constexpr int kTopMargin = 10;
    static constexpr int kPictureGap = 10;
    static constexpr int kScrollMargin = 20;
    static constexpr int kLineCharacters = 80;
    static constexpr int kScrollCharacters = 120;
    static constexpr COLORREF kEndLineColour = RGB(15, 15, 15);
    static constexpr int kPrintBaudRate = 9600;

    COrvaneView();
    ~COrvaneView() override;

    COrvaneDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;

    // Captures the instrument's screen into a new picture page and repaints. FALSE when no
    // picture came.
    BOOL GetScreen();
    // Fills the document's export image with the monochrome BMP of a 2048-byte dump: the
    // 128-row form for the short-screen models, else the 256-row form.
    static void BuildMonoExportImage(COrvaneDoc* doc, std::span<const BYTE> dump);
    // Reads the open "Display.hex" file into the document's copy (the file's bytes and one
    // 0xFF) and makes the picture from the dibSize bytes after its file header; 1 on success.
    int LoadDisplayHex(std::FILE* file, DWORD dibSize, CBitmap* bitmap, CPalette* palette);
    // A picture from the bytes of a BMP file image (the palette, when given, gets the colour
    // table of a picture of up to 256 colours); 1 when the picture was made.
    static int BmpBytesToBitmap(const BYTE* image, size_t size, CBitmap* bitmap, CPalette* palette);

    // Command 2775: becomes the serial port's receiver of print text.
    void OnGetInstrumentPrinting();
    // The port's receive message, before it is dispatched.
    BOOL PreTranslateMessage(UINT message);
    void OnReceivePrintText();
    void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnUpdateGetScreen(CCmdUI* cmdUI);
    void OnFileOpen();
    void OnUpgradeFirmware();
    void OnUpdateUpgradeFirmware(CCmdUI* cmdUI);

    // ---- Printing -----------------------------------------------------------------------------
    static constexpr int kLinesPerPage = 58;
    static constexpr int kPicturesPerPage = 3;

    // Splits the pages into printed pages: at most 58 text lines or 3 pictures each, the
    // header (info lines and separator) in the place of lines or of one picture on page 1.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    void PrintTitleBox(CDC* dc);
    void PrintPageNumber(CDC* dc);
    void PrintSeparator(CDC* dc, int y);
    void PrintPicture(CDC* dc, int slot, CBitmap* picture);
    void StretchDrawBitmap(CDC* dc, int x, int y, int width, int height, CBitmap* picture);
    void OnFilePrintPreview();
    void OnUpdateFilePrintPreview(CCmdUI* cmdUI);
    // The first document page of each printed page, and the page count as the end entry.
    const std::vector<WORD>& GetFirstPages() const { return m_firstPages; }
    // The print fonts, owned from OnBeginPrinting to OnEndPrinting.
    CFont* m_pBodyFont = nullptr;
    CFont* m_pTitleFont = nullptr;
    CFont* m_pPageNumberFont = nullptr;

    // ---- Exports and page commands --------------------------------------------------------------
    // Export: the text tables of a document without pictures, the last capture of one with.
    void OnExport();
    void OnUpdateExport(CCmdUI* cmdUI);
    // Writes the last capture (the export image, or the "Display.hex" copy) to the export
    // target; TRUE when it is there.
    BOOL WriteExportImage();
    // The bitmap file of the window's last capture; empty when it holds none.
    static std::span<const BYTE> CapturedImage(const COrvaneDoc& doc);
    // The tables of the text pages as TAB-separated rows, to the open text file.
    void ExportTextTables();
    void OnFileSave();
    void OnFileSaveAs();
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* cmdUI);
    void OnDeleteAll();
    void OnUpdateDeleteAll(CCmdUI* cmdUI);
    void OnUpdateAlwaysDisabled(CCmdUI* cmdUI);
    const CString& GetExportPath() const { return m_strExportPath; }

private:
    // The save box of Export and Save As; FALSE when it was cancelled. The target goes to
    // m_strExportPath.
    BOOL ChooseExportFile(BOOL pictures);
    // Writes the text through `write` into a new file at the export target, which replaces the
    // old one only when complete; FALSE (with message 21729) otherwise.
    template <typename Write>
    BOOL WriteTextFile(Write write);
    void RefreshAfterPageChange();
    // Fills the list of first pages (and its end entry); answers the printed page count.
    int Paginate();

    // Print state
    WORD m_nPrintPageCount = 0;
    int m_nCurrentPrintPage = 0;
    int m_nCurrentDocPage = 0;
    CFont* m_pSavedFont = nullptr;
    int m_nSavedMapMode = 0;
    int m_nPageHeight = 0;
    int m_nPageWidth = 0;
    std::vector<WORD> m_firstPages;

    // Export state
    CFile* m_pTextFile = nullptr;
    CString m_strExportPath;
    CString m_strInitialName;

    // The window handle under which this view receives print text (0 when it does not).
    HWND m_hReceiving = 0;

    DECLARE_MESSAGE_MAP()
};

// The Open command of the link and spectrum views: a file box for plans and spectra, and the
// chosen file opened as a document of its kind.
void OpenPlanOrSpectrumFile(CWnd* parent);
// Upgrade Firmware of the link and spectrum views: a firmware file, the model and port chosen
// in the Upgrade Firmware dialog, the port opened and the chosen model's upgrade run on it.
void UpgradeFirmwareFromView(CWnd* parent);
