// The link view's exports and page commands: the save box and its name rules, the capture as a
// ".bmp" file (opened by Pillow), the text tables and the Save As lines byte for byte, failed
// writes that keep the old file and the modified flag, Undo and Delete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/file_dialog.h"
#include "platform/ui/resources.h"
#include "testing/file_size_limit.h"
#include "testing/pdf_probe.h"
#include "testing/scripted_messagebox.h"
#include "testing/scripted_save_box.h"
#include "views/link/link_view_test_support.h"
#include "views/link/mono_capture_test_support.h"

namespace {

// Binary mode keeps CR LF pairs as they lie on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is truncated. The temporary stream closes at the end of the statement, so the
// bytes are on disk before the command under test looks for the file.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The system's Python with Pillow (scripts/deps installs python3-pil), else any; empty for none.
std::string PythonWithPillow() {
    // The exit status decides: `import PIL` ends with 0 only where Pillow can be loaded, and the
    // first such interpreter wins. The output goes to /dev/null so that a failed attempt leaves no
    // noise in the test log.
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(python) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0) return python;
    return {};
}

bool HasPillow() { return !PythonWithPillow().empty(); }

// What Pillow makes of an image file: "mode width height compression", then the pixels asked for.
std::string PillowSees(const std::string& path, const std::string& pixels = "") {
    // The script stands in double quotes for the shell and uses single quotes for Python, so
    // `path` and `pixels` must hold no double quotes. `end=''` drops the newline, and `pixels` is
    // a Python statement that can use `im`.
    return ShellOutput(PythonWithPillow() + " -c \"from PIL import Image; im = Image.open('" + path +
                 "'); print(im.mode, im.size[0], im.size[1], im.info.get('compression', 0), end='');" + pixels + "\"");
}

class LinkExportTest : public LinkViewTest {
protected:
    // One entry answers one showing of the box: the name typed and the filter index, where 1 is
    // the filter that adds the extension. An empty name cancels the box.
    void Answer(std::deque<SaveBoxAnswer> answers) { m_saveBox.Answer(m_folder, std::move(answers)); }
    // A document whose pages are these lines, as the print text makes them.
    COrvaneView* OpenWithLines(std::initializer_list<const char*> lines) {
        COrvaneView* view = Open();
        bool first = true;
        for (const char* line : lines) {
            // An opened document already has an entry to write into, so only the later lines ask
            // for a new page.
            if (first) FirstLine(line);
            else *m_doc->NewTextPage() = line;
            first = false;
        }
        return view;
    }
    // The document's first entry as a text page.
    void FirstLine(const char* text) { *m_doc->GetCurrentTextPage() = text; }
    // Sends the query that a menu sends to learn an item's state, so the view's own update handler
    // gives the answer through `state`.
    BOOL Enabled(UINT id) {
        CCmdUI state;
        state.m_nID = id;
        m_view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        return state.m_bEnabled;
    }
    void Command(UINT id) { m_view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

    CScriptedMessageBox m_boxes;
    CScriptedSaveBox m_saveBox;
};

// ---- Text tables --------------------------------------------------------------------------------

struct TableCase {
    // gtest builds the name of the test from this, so it must be unique and hold only letters and
    // digits.
    const char* name;
    std::vector<const char*> lines;
    std::string written;
};

class TextTables : public LinkExportTest, public testing::WithParamInterface<TableCase> {};

// Runs the whole path from command to file: without a picture page, OnExport asks for a name and
// runs ExportTextTables inside WriteTextFile. The modified flag is set beforehand, since only then
// does its clearing show a successful write.
TEST_P(TextTables, BecomeTabSeparatedRows) {
    ASSERT_NE(Open(), nullptr);
    bool first = true;
    for (const char* line : GetParam().lines) {
        if (first) FirstLine(line);
        else *m_doc->NewTextPage() = line;
        first = false;
    }
    m_doc->SetModifiedFlag();
    Answer({{"tables", 1}});
    Command(ID_LINK_EXPORT);
    EXPECT_EQ(ReadFile(File("tables.txt")), GetParam().written);
    EXPECT_FALSE(m_doc->IsOwnModified());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Three '+' in a border give four cells: the two outer ones lie outside the first and last '!' and
// are not written. In ExtraColumnsDropped, "c" falls into the outer cell 3 and "d" into column 4,
// which does not exist, so only "a" and "b" remain. A row is written when the next border arrives,
// which is why "!lost!row!" is missing from its result.
INSTANTIATE_TEST_SUITE_P(
    Link, TextTables,
    testing::Values(
        // Three corners, the cells " ab " and " c ", a border under them.
        TableCase{"PartExample", {"+----+---+", "! ab ! c !", "+----+---+"}, "ab\tc\t\r\n"},
        TableCase{"ExtraColumnsDropped", {"+---+---+", "! a ! b ! c ! d !", "+---+---+"}, "a\tb\t\r\n"},
        // The second line's leading spaces are kept: the cell already has text.
        TableCase{"CellOverTwoLines", {"+-----+", "!ab!", "!  c!", "+-----+"}, "ab  c\t\r\n"},
        TableCase{"TwoRowsAndTextAround",
                  {"HEADER TEXT", "+--+--+", "!1 !2 !", "+--+--+", "!3 ! 4!", "+--+--+", "!lost!row!"},
                  "1\t2\t\r\n3\t4\t\r\n"},
        TableCase{"NoBorderNoOutput", {"! a ! b !", "plain"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The save box -------------------------------------------------------------------------------

TEST_F(LinkExportTest, NameRulesOfTheTextBox) {
    struct Case {
        const char* typed;
        DWORD filter;
        const char* written;
    };
    const Case cases[] = {
        {"x", 1, "x.txt"},
        {"x.txt", 1, "x.txt"},
        {"x.TXT", 1, "x.TXT.txt"},  // exactly the lower-case extension counts
        {"x", 2, "x"},              // All Files: as typed
        {"x.dat", 2, "x.dat"},
    };
    ASSERT_NE(OpenWithLines({"line"}), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Without an empty folder the second case would meet the "x.txt" of the first and raise
        // the overwrite question, for which no answer is scripted.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directory(m_folder);
        Answer({{c.typed, c.filter}});
        Command(ID_FILE_SAVE_AS);
        EXPECT_EQ(ReadFile(File(c.written)), "line\r\n");
        // The view keeps the path with the extension added, not the name as typed.
        EXPECT_EQ(m_view->GetExportPath(), CString(File(c.written).c_str()));
    }
    EXPECT_EQ(m_saveBox.m_filters.back(), "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_EQ(m_saveBox.m_flags, 0x80C04u);
    for (const CString& name : m_saveBox.m_initialNames) EXPECT_TRUE(name.IsEmpty());
}

TEST_F(LinkExportTest, CancelAtTheOverwriteQuestionShowsTheBoxAgain) {
    ASSERT_NE(OpenWithLines({"new"}), nullptr);
    m_doc->SetModifiedFlag();
    WriteFile(File("old.txt"), "old");
    m_boxes.Answer(IDCANCEL);
    // The first answer names an existing file. After the refused overwrite, ChooseExportFile loops
    // and shows the box again, where the empty name cancels it and ends the command before a file
    // is opened for writing.
    Answer({{"old.txt", 1}, {""}});
    Command(ID_FILE_SAVE_AS);
    ASSERT_EQ(m_boxes.Texts(), std::vector<CString>{"The file yet exist, do you want to overwrite it?"});
    // The low four bits of a message box type hold its set of buttons.
    EXPECT_EQ(m_boxes.Boxes()[0].type & 0xF, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(m_saveBox.m_filters.size(), 2u);  // asked again, then cancelled
    EXPECT_EQ(ReadFile(File("old.txt")), "old");
    EXPECT_TRUE(m_doc->IsOwnModified());

    // The same choice once more, now with OK at the question: the old contents are replaced and
    // the flag is cleared.
    m_boxes.Clear();
    m_boxes.Answer(IDOK);
    Answer({{"old.txt", 1}});
    Command(ID_FILE_SAVE_AS);
    EXPECT_EQ(ReadFile(File("old.txt")), "new\r\n");
    EXPECT_FALSE(m_doc->IsOwnModified());
}

// ---- Save As of text ----------------------------------------------------------------------------

TEST_F(LinkExportTest, SaveAsWritesEveryLineCutTo500Characters) {
    ASSERT_NE(Open(), nullptr);
    const std::string long600(600, 'L');
    FirstLine("first");
    *m_doc->NewTextPage() = long600.c_str();
    *m_doc->NewTextPage() = "";
    *m_doc->NewTextPage() = "last \xE9";  // Windows-1252 stays as it is
    Answer({{"lines", 1}});
    // Save has no path of its own: it goes through Save As and therefore asks for a name here too.
    Command(ID_FILE_SAVE);
    // The 600 characters are cut to 500, the empty page still gives a line end of its own, and the
    // byte 0xE9 passes unconverted.
    EXPECT_EQ(ReadFile(File("lines.txt")), "first\r\n" + std::string(500, 'L') + "\r\n\r\nlast \xE9\r\n");
    // The document keeps its texts.
    EXPECT_EQ(m_doc->GetTextPage(1)->GetLength(), 600);
}

// Both commands must pass the limit of 1000 bytes. Save As cuts the cell line to 500 characters,
// so the lines of 400 are what take it past the limit. Export never writes those lines, since no
// border follows them, and passes it with the one row of 2000 characters.
TEST_F(LinkExportTest, FailedTextWritesKeepTheOldFileAndTheFlag) {
    // A table cell of 2000 characters, and lines enough for Save As to pass the limit too.
    const std::string cell = "!" + std::string(2000, 'y') + "!";
    ASSERT_NE(OpenWithLines({"+--+", cell.c_str(), "+--+"}), nullptr);
    for (int i = 0; i < 10; ++i) *m_doc->NewTextPage() = std::string(400, 'x').c_str();
    WriteFile(File("keep.txt"), "old contents");
    for (UINT command : {UINT{ID_FILE_SAVE_AS}, UINT{ID_LINK_EXPORT}}) {
        SCOPED_TRACE(command);
        m_doc->SetModifiedFlag();
        m_boxes.Clear();
        m_boxes.Answer(IDOK);
        Answer({{"keep.txt", 1}});
        {
            // The limit ends with this block, before the checks below read the folder again.
            const FileSizeLimit limit(1000);
            Command(command);
        }
        EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"The file yet exist, do you want to overwrite it?",
                                                          "Error exporting file!"}));
        EXPECT_EQ(ReadFile(File("keep.txt")), "old contents");
        EXPECT_TRUE(m_doc->IsOwnModified());
        // One entry means that the unfinished file written beside the target has been removed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 1);
    }
}

TEST_F(LinkExportTest, UnopenableTextTargetSaysSo) {
    ASSERT_NE(OpenWithLines({"x"}), nullptr);
    m_doc->SetModifiedFlag();
    // Filter 2 keeps the name as typed. The folder "missing" does not exist, so the look for an
    // old file finds none and asks nothing; the creation then fails, which leaves a single box.
    Answer({{"missing/x.txt", 2}});
    Command(ID_FILE_SAVE_AS);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Error exporting file!"});
    EXPECT_TRUE(m_doc->IsOwnModified());
}

// ---- Captures as ".bmp" -------------------------------------------------------------------------

TEST_F(LinkExportTest, MonochromeCaptureSavesItsExportImage) {
    if (!HasPillow()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    struct Case {
        int model;
        int rows;
    };
    for (const Case c : {Case{25, 256}, Case{28, 128}}) {
        SCOPED_TRACE(c.model);
        CFakeInstrument& meter = UseModel(c.model);
        meter.m_screenCapture = MarkedDump();
        ASSERT_NE(Open(), nullptr);
        m_view->GetScreen();
        ASSERT_TRUE(m_doc->IsOwnModified());
        const std::string name = "mono" + std::to_string(c.model);
        Answer({{name, 1}});
        Command(ID_FILE_SAVE_AS);
        EXPECT_EQ(m_saveBox.m_filters.back(), "Bmp Files (*.bmp)|*.bmp|All Files (*.*)|*.*||");
        const std::string path = File(name + ".bmp");
        // The size is the same for 256 and for 128 rows, because the whole capture buffer is
        // written whatever part of it the picture fills.
        EXPECT_EQ(ReadFile(path).size(), 41078u);
        EXPECT_FALSE(m_doc->IsOwnModified());
        // The white pixels of the marked dump: the two bottom rows' first two pixels.
        const std::string bottom = std::to_string(c.rows - 1), above = std::to_string(c.rows - 2);
        // The empty first argument of the second print gives the space that joins both outputs.
        // The two white pixels read as 255; (2, bottom) beside them and the top-left corner read
        // as 0.
        EXPECT_EQ(PillowSees(path, " print('', im.getpixel((0," + bottom + ")), im.getpixel((1," + above +
                                       ")), im.getpixel((2," + bottom + ")), im.getpixel((0,0)), end='')"),
                  "1 256 " + std::to_string(c.rows) + " 0 255 255 0 0");
        // The window goes first and its pending events are handled while the document still
        // exists, because the view's handlers reach for it. The next round then opens a new pair.
        m_frame->DestroyWindow();
        m_frame = nullptr;
        AfxProcessEvents();
        delete m_doc;
        m_doc = nullptr;
    }
}

TEST_F(LinkExportTest, BitmapCaptureAndDisplayHexSaveTheLastCapture) {
    if (!HasPillow()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    CFakeInstrument& meter = UseModel(6);
    meter.m_byHasScreenCapture = TRUE;
    std::vector<BYTE> first = BmpFile(320, 240, 4, 0, 16, 0x11);
    // The export writes the whole buffer, so the input is filled up with zeros to 41078 bytes and
    // can be compared with the file byte for byte.
    first.resize(41078, 0);
    std::vector<BYTE> second = BmpFile(320, 240, 4, 0, 16, 0x22);
    second.resize(41078, 0);
    ASSERT_NE(Open(), nullptr);
    meter.m_screenCapture = first;
    m_view->GetScreen();
    // The document now has two picture pages but one buffer, which holds the second capture.
    meter.m_screenCapture = second;
    m_view->GetScreen();
    EXPECT_FALSE(Enabled(ID_LINK_EXPORT));  // documents with pictures export through Save As
    Answer({{"colour", 1}});
    Command(ID_FILE_SAVE_AS);
    EXPECT_EQ(ReadFile(File("colour.bmp")), std::string(second.begin(), second.end()));
    EXPECT_EQ(PillowSees(File("colour.bmp")), "P 320 240 0");

    // This model takes the other branch of CapturedImage, which reads m_displayHexCopy instead of
    // m_screenBuffer.
    CFakeInstrument& hex = UseModel(37);
    hex.m_byHasScreenCapture = TRUE;
    hex.m_displayHexFile = BmpFile(64, 48, 24, 0, 0, 0x40);
    hex.m_dwCaptureReported = static_cast<DWORD>(hex.m_displayHexFile.size());
    m_frame->DestroyWindow();
    m_frame = nullptr;
    AfxProcessEvents();
    delete m_doc;
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    Answer({{"screen.bmp", 1}});
    Command(ID_FILE_SAVE);
    const std::string written = ReadFile(File("screen.bmp"));
    // The copy is one byte longer than the file the instrument sent and ends in 0xFF; Pillow reads
    // the picture all the same.
    EXPECT_EQ(written.size(), hex.m_displayHexFile.size() + 1);
    EXPECT_EQ(static_cast<BYTE>(written.back()), 0xFF);
    EXPECT_EQ(PillowSees(File("screen.bmp")), "RGB 64 48 0");
}

// Pages of pictures without a capture of this window (a link document opened from its file
// holds them so): Save As says there is no picture and writes no file, empty or zero-filled.
TEST_F(LinkExportTest, NoCapturedScreenWritesNoPicture) {
    // The models cover both buffers that CapturedImage chooses between.
    for (const int model : {28, 6, 37}) {
        SCOPED_TRACE(model);
        UseModel(model);
        ASSERT_NE(Open(), nullptr);
        // A picture page raises the picture count, which leads Save As to OnExport, but it brings
        // no "BM" into the capture buffer, so CapturedImage returns an empty span.
        m_doc->NewPicturePage();
        ASSERT_GT(m_doc->GetPictureCount(), 0);
        m_boxes.Clear();
        Answer({{"empty", 1}});
        Command(ID_FILE_SAVE_AS);
        // The message comes before the save box, so the scripted name "empty" is never used.
        EXPECT_EQ(m_boxes.Texts(),
                  std::vector<CString>{
                      "This window holds no screen captured from the instrument: there is no picture to save."});
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 0);
        m_frame->DestroyWindow();
        m_frame = nullptr;
        AfxProcessEvents();
        delete m_doc;
        m_doc = nullptr;
    }
}

// The image of 41078 bytes cannot pass a limit of 4096, so the write fails after the overwrite was
// accepted. The old file survives because only Commit puts the new one in its place.
TEST_F(LinkExportTest, UnwritableBitmapSaysSoAndKeepsTheFlagAndTheOldFile) {
    CFakeInstrument& meter = UseModel(28);
    meter.m_screenCapture = MarkedDump();
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    WriteFile(File("old.bmp"), "old picture");
    m_boxes.Answer(IDOK);
    Answer({{"old", 1}});
    {
        const FileSizeLimit limit(4096);
        Command(ID_FILE_SAVE_AS);
    }
    ASSERT_EQ(m_boxes.Texts(), (std::vector<CString>{"The file yet exist, do you want to overwrite it?",
                                                      "The bitmap GetScreen cannot be save!!"}));
    // The mask leaves only the icon bits, so the button set does not matter here.
    EXPECT_EQ(m_boxes.Boxes()[1].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(ReadFile(File("old.bmp")), "old picture");
    EXPECT_TRUE(m_doc->IsOwnModified());
}

// ---- Undo and Delete ----------------------------------------------------------------------------

TEST_F(LinkExportTest, UndoBehindTheLastPageRemovesTheEmptyPlaceFirst) {
    CFakeInstrument& meter = UseModel(28);
    meter.m_screenCapture = MarkedDump();
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    m_view->GetScreen();  // the index now stands on the empty place behind the second picture
    ASSERT_EQ(m_doc->GetPageCount(), 2);
    // GetScreen has set the flag; it is cleared so that the check below sees the one set by Undo.
    m_doc->SetModifiedFlag(FALSE);
    ASSERT_TRUE(Enabled(ID_EDIT_UNDO));
    // The first Undo takes the empty place, so the count stays at 2 although the document becomes
    // modified. The second takes a picture.
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(m_doc->GetPageCount(), 2);
    EXPECT_TRUE(m_doc->IsOwnModified());
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(m_doc->GetPageCount(), 1);
    EXPECT_EQ(m_doc->GetPictureCount(), 1);
}

TEST_F(LinkExportTest, DeleteAsksAndRemovesEveryPage) {
    ASSERT_NE(OpenWithLines({"1", "2", "3", "4", "5"}), nullptr);
    ASSERT_EQ(m_doc->GetPageCount(), 5);
    m_boxes.Answer(IDCANCEL);
    Command(ID_LINK_DELETE);
    EXPECT_EQ(m_doc->GetPageCount(), 5);
    // OnDeleteAll sets the flag only after OK, so a refused question leaves the document
    // unmodified.
    EXPECT_FALSE(m_doc->IsOwnModified());
    ASSERT_EQ(m_boxes.Texts(), std::vector<CString>{"Do you want delete all screen?"});
    EXPECT_EQ(m_boxes.Boxes()[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));

    m_boxes.Answer(IDOK);
    Command(ID_LINK_DELETE);
    EXPECT_EQ(m_doc->GetPageCount(), 0);
    EXPECT_TRUE(m_doc->IsOwnModified());
    EXPECT_FALSE(Enabled(ID_LINK_DELETE));
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
}

TEST_F(LinkExportTest, CommandStates) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(Enabled(ID_LINK_EXPORT));
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(Enabled(ID_LINK_DELETE));
    // The entry of a new document does not count as a page while it is empty; its first text makes
    // the count positive and enables both commands.
    FirstLine("x");
    EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
    EXPECT_TRUE(Enabled(ID_LINK_DELETE));
    for (UINT id : {UINT{ID_LINK_ADD}, UINT{ID_LINK_MODIFY}, UINT{ID_EDIT_COPY}, UINT{ID_EDIT_CUT}, UINT{ID_EDIT_PASTE}})
        EXPECT_FALSE(Enabled(id)) << id;
}

}  // namespace
