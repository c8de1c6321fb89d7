/*
 * Tests the link document from its page list to its file format and its dialogs. The fixture
 * replaces the instrument creator, the link opener and the message boxes with scripted ones, so
 * each test decides what the user or the port answers and can count the calls. Receive and Capture
 * feed a document as the link view would, and the tests then check entries, index and counts. The
 * file tests either compare whole files or load hand-made bytes, and the closing and creation
 * tests run tables of cases.
 */
#include "plan/orvane_doc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "plan/program_doc.h"
#include "platform/ui/dib.h"
#include "testing/fake_instrument.h"
#include "testing/gui_test_support.h"
#include "testing/scripted_messagebox.h"

namespace {

using Bytes = std::vector<BYTE>;

const char kSaveChange[] = "Do you want save change on Document?";

// A document that notes when the framework closes it.
class CClosingOrvaneDoc : public COrvaneDoc {
public:
    // These documents live on the stack, so the framework must not delete them when it closes
    // them.
    CClosingOrvaneDoc() { m_bAutoDelete = FALSE; }
    // CDocument calls this as it closes, so the count tells whether OnCloseDocument got past the
    // question. The base version is not called, which leaves the pages in place.
    void DeleteContents() override { ++m_closed; }
    int m_closed = 0;
};

// Answers the one question ConvertDisplayDump asks of the instrument, so that the image is turned.
class CTurnedScreenInstrument : public CFakeInstrument {
public:
    BOOL UsesAltScreenLayout() override { return TRUE; }
};

std::vector<int> g_selectedModels;
// Stands in for the model factory: it records each code and sets it in the application state, but
// creates no instrument.
BOOL RecordModel(CAppState& app, int modelCode) {
    g_selectedModels.push_back(modelCode);
    app.m_nModelCode = modelCode;
    return TRUE;
}

// The answer is set for each case, and the call count shows whether the opener was asked at all.
OrvaneLinkResult g_linkAnswer = OrvaneLinkResult::cancelled;
int g_linkCalls = 0;
OrvaneLinkResult ScriptedLink(CAppState&) {
    ++g_linkCalls;
    return g_linkAnswer;
}

class OrvaneDocTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The previous hooks are kept because they are global and would otherwise leak into later
        // tests; TearDown puts them back.
        m_previousCreator = SetMemoryDocInstrumentCreator(&RecordModel);
        m_previousOpener = SetOrvaneLinkOpener(&ScriptedLink);
        g_selectedModels.clear();
        g_linkCalls = 0;
        // This identity is what the document constructor copies, so a test that wants another must
        // change it before it creates the document.
        m_app.m_nModelCode = 6;
        m_app.m_strModelName = "ZK4J";
        m_app.m_nSerialNumber = 0x00BC614E;
        m_app.m_byFirmwareMajor = 3;
        m_app.m_byFirmwareMinor = 12;
    }
    void TearDown() override {
        SetMemoryDocInstrumentCreator(m_previousCreator);
        SetOrvaneLinkOpener(m_previousOpener);
        delete m_app.m_pInstrument;
        m_app.m_pInstrument = nullptr;
        GuiTest::TearDown();
    }
    static Bytes ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // What the link view does with received print output.
    static void Receive(COrvaneDoc& doc, const std::string& bytes) {
        // The pointer is fetched once and renewed at a line feed, since NewTextPage may answer
        // another entry. A carriage return falls outside 0x20 to 0x7E and is dropped.
        CString* line = doc.GetCurrentTextPage();
        for (char c : bytes) {
            if (c == '\n')
                line = doc.NewTextPage();
            else if (c >= 0x20 && c <= 0x7E)
                *line += c;
        }
    }
    static void Capture(COrvaneDoc& doc) {
        Bytes rows(32 * 256, 0xFF);
        // 0x3F is 0011 1111, so only the two leftmost pixels of the top row are dark; a mirrored
        // or upside-down image would show.
        rows[0] = 0x3F;
        // NewPicturePage answers a picture without a bitmap, and the cast reaches the call that
        // fills it from raw rows.
        ASSERT_TRUE(dynamic_cast<CDibBitmap*>(doc.NewPicturePage())->CreateBitmap(256, 256, 1, 1, rows.data()));
    }

    CAppState m_app;
    CScriptedMessageBox m_boxes;
    MemoryDocInstrumentCreator m_previousCreator = nullptr;
    OrvaneLinkOpener m_previousOpener = nullptr;
};

TEST_F(OrvaneDocTest, ANewDocumentTakesTheConnectedInstrument) {
    COrvaneDoc doc;
    EXPECT_EQ(doc.m_nModelCode, 6);
    EXPECT_EQ(doc.m_strModelName, "ZK4J");
    EXPECT_EQ(doc.m_dwSerialNumber, 0x00BC614Eu);
    EXPECT_EQ(doc.m_byFirmwareMajor, 3);
    EXPECT_EQ(doc.m_byFirmwareMinor, 12);
    EXPECT_EQ(doc.m_bInstrumentKnown, 1);
    EXPECT_EQ(doc.GetPages().GetSize(), 5000);
    EXPECT_EQ(doc.GetPageCount(), 0);

    // The constructor reads the state at that moment, so only the second document sees code 0.
    m_app.m_nModelCode = 0;
    COrvaneDoc unknown;
    EXPECT_EQ(unknown.m_bInstrumentKnown, 0);
}

TEST_F(OrvaneDocTest, LinesAndCapturesFillTheEntriesInOrder) {
    COrvaneDoc first;
    // The line feed already opens entry 1 as an empty text, which is why the index is 1 before a
    // second line arrives.
    Receive(first, "first\r\n");
    EXPECT_EQ(*first.GetTextPage(0), "first");
    EXPECT_EQ(first.GetCurrentIndex(), 1);

    // A capture on the empty current entry stays there; the next entry becomes current and
    // takes the next line.
    COrvaneDoc doc;
    Capture(doc);
    EXPECT_EQ(doc.GetPageKind(0), CMeasure::kindPicture);
    EXPECT_EQ(doc.GetCurrentIndex(), 1);
    Receive(doc, "second\n");
    EXPECT_EQ(*doc.GetTextPage(1), "second");
    EXPECT_EQ(doc.GetCurrentIndex(), 2);

    // A capture while the current entry holds text (the line the line feed started) goes to
    // the next entry, which stays current; the next character starts a text after it.
    Capture(doc);
    EXPECT_EQ(*doc.GetTextPage(2), "");
    EXPECT_EQ(doc.GetPageKind(3), CMeasure::kindPicture);
    EXPECT_EQ(doc.GetCurrentIndex(), 3);
    Receive(doc, "x");
    EXPECT_EQ(*doc.GetTextPage(4), "x");
    // Entries 1, 2 and 4 are texts, the empty one at 2 included, and 0 and 3 are pictures.
    EXPECT_EQ(doc.GetTextCount(), 3);
    EXPECT_EQ(doc.GetPictureCount(), 2);
    EXPECT_EQ(doc.GetPageCount(), 5);
}

TEST_F(OrvaneDocTest, UndoRemovesTheCurrentEntryAndStepsBack) {
    COrvaneDoc doc;
    Receive(doc, "only");
    doc.RemoveCurrentPage();
    EXPECT_EQ(doc.GetCurrentIndex(), 0);
    EXPECT_EQ(doc.GetTextCount(), 0);
    // Removal shortens the list by one entry; it does not just empty it.
    EXPECT_EQ(doc.GetPages().GetSize(), 4999);

    // Deleting everything, as the view's Delete does, then receiving again.
    Receive(doc, "a\nb\n");
    // The entries are now a, b, an empty text and a picture, with the index on the picture at 3.
    // Four removals bring the page count to 0, and the second loop then removes the entries that
    // were never filled.
    Capture(doc);
    while (doc.GetPageCount() > 0) doc.RemoveCurrentPage();
    while (doc.GetPages().GetSize() > 0) doc.RemoveCurrentPage();
    // The list has no entry at all here, so this passes only if one is given back before the text
    // is made.
    Receive(doc, "again");
    EXPECT_EQ(*doc.GetTextPage(0), "again");
    EXPECT_EQ(doc.GetPageCount(), 1);
}

TEST_F(OrvaneDocTest, AFullListReusesItsLastEntry) {
    COrvaneDoc doc;
    // Two entries make the end of the list easy to reach; the document starts with 5000.
    doc.GetPages().SetSize(2);
    Receive(doc, "one\ntwo\nthree");
    EXPECT_EQ(*doc.GetTextPage(0), "one");
    EXPECT_EQ(*doc.GetTextPage(1), "three");  // emptied at the line feed after "two"
    EXPECT_EQ(doc.GetTextCount(), 2);
    Capture(doc);  // replaces the last entry's text
    EXPECT_EQ(doc.GetPageKind(1), CMeasure::kindPicture);
    Capture(doc);  // and then the picture
    // The first capture moved one count from text to picture, 2 and 0 becoming 1 and 1. The second
    // replaced a picture and changed neither.
    EXPECT_EQ(doc.GetTextCount(), 1);
    EXPECT_EQ(doc.GetPictureCount(), 1);
    EXPECT_EQ(doc.GetCurrentIndex(), 1);
}

// One row of the table: the dump bytes that are not 0 and the image pixels expected to be dark
// because of them. All other pixels must be light.
struct DumpCase {
    const char* name;
    std::vector<std::pair<int, BYTE>> dumpBytes;   // index, value
    bool turned;
    std::vector<std::pair<int, int>> darkPixels;   // row, column
};

TEST_F(OrvaneDocTest, TheDisplayDumpBecomesATwiceAsLargeOneBitImage) {
    const DumpCase cases[] = {
        {"AllZeroIsAllLight", {}, false, {}},
        {"AllZeroTurnedIsAllLight", {}, true, {}},
        {"BitZeroOfBandZeroIsRow120", {{0, 0x01}}, false, {{240, 0}, {240, 1}, {241, 0}, {241, 1}}},
        {"TurnedCounterClockwise", {{0, 0x01}}, true, {{254, 240}, {254, 241}, {255, 240}, {255, 241}}},
        {"TopBitOfTheLastByteIsRowSeven", {{2047, 0x80}}, false, {{14, 254}, {14, 255}, {15, 254}, {15, 255}}},
        {"TopBitOfTheLastByteTurned", {{2047, 0x80}}, true, {{0, 14}, {0, 15}, {1, 14}, {1, 15}}},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The instrument of the previous case is deleted before it is replaced; the last one is
        // left to TearDown.
        delete m_app.m_pInstrument;
        m_app.m_pInstrument = c.turned ? new CTurnedScreenInstrument : nullptr;
        Bytes dump(2048, 0);
        // Index 2047 is column 127 of band 15, and its top bit is y = 0 + 7. Doubled, that gives
        // rows 14 and 15 and columns 254 and 255; turned, column 254 becomes row 255 - 254 = 1.
        for (auto [index, value] : c.dumpBytes) dump[static_cast<size_t>(index)] = value;
        const Bytes before = dump;

        COrvaneDoc doc;
        const Bytes image = doc.ConvertDisplayDump(dump.data());
        ASSERT_EQ(image.size(), 8192u);
        Bytes expected(8192, 0xFF);
        // Clears the pixel's bit in an all-light image. This is worked out apart from the
        // document's own helpers, so an error in them cannot hide.
        for (auto [row, column] : c.darkPixels)
            expected[static_cast<size_t>(row * 32 + column / 8)] &= static_cast<BYTE>(~(0x80 >> (column % 8)));
        EXPECT_EQ(image, expected);
        EXPECT_EQ(dump, before);
    }
}

TEST_F(OrvaneDocTest, SavingAndLoadingRestoresEverythingByteForByte) {
    const std::string first = File("first.ovn"), second = File("second.ovn");
    {
        COrvaneDoc doc;
        doc.m_bAutoDelete = FALSE;
        // With the capture and the last line this fills entries 0 to 4: two lines, an empty text,
        // the picture at 3 and "end" at 4.
        Receive(doc, "Channel 21\nLevel 61.5 dBuV\n");
        Capture(doc);
        Receive(doc, "end");
        doc.m_strTitle = "Install";
        // The literal is split because the letter a after \xF1 would otherwise be read as one more
        // hex digit.
        doc.m_strInfo[3] = "Se\xF1" "al";
        doc.SetModifiedFlag(TRUE);
        ASSERT_TRUE(doc.OnSaveDocument(first.c_str()));
        // A successful save clears the document's own flag; closing relies on this to see that the
        // save went through.
        EXPECT_FALSE(doc.IsOwnModified());
    }

    // Wiped so that the name and serial number checked further down can only come from the file.
    m_app.m_nModelCode = 0;
    m_app.m_strModelName.Empty();
    m_app.m_nSerialNumber = 0;
    COrvaneDoc loaded;
    loaded.m_bAutoDelete = FALSE;
    ASSERT_TRUE(loaded.OnOpenDocument(first.c_str()));
    EXPECT_EQ(*loaded.GetTextPage(1), "Level 61.5 dBuV");
    EXPECT_EQ(*loaded.GetTextPage(2), "");  // the line the last line feed started
    ASSERT_NE(loaded.GetPicturePage(3), nullptr);
    // Pixels 1 and 2 of the top row lie on either side of the edge in 0x3F, so both the bit order
    // and the row order must have survived.
    EXPECT_EQ(loaded.GetPicturePage(3)->GetPixel(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(loaded.GetPicturePage(3)->GetPixel(2, 0), RGB(255, 255, 255));
    EXPECT_EQ(*loaded.GetTextPage(4), "end");
    EXPECT_EQ(loaded.GetCurrentIndex(), 4);
    EXPECT_EQ(loaded.GetTextCount(), 4);
    EXPECT_EQ(loaded.GetPictureCount(), 1);
    EXPECT_EQ(loaded.m_strTitle, "Install");
    EXPECT_EQ(loaded.m_strInfo[3], "Se\xF1" "al");
    EXPECT_FALSE(loaded.IsOwnModified());
    // The stored model is selected and the status panes show the stored instrument.
    EXPECT_EQ(g_selectedModels, std::vector<int>{6});
    EXPECT_EQ(m_app.m_strModelName, "ZK4J");
    EXPECT_EQ(m_app.m_nSerialNumber, 0x00BC614Eu);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 3);
    EXPECT_EQ(m_app.m_byFirmwareMinor, 12);

    // Saving what was loaded must give the same bytes, so a field that is read but not written
    // back, or the reverse, makes the files differ.
    ASSERT_TRUE(loaded.OnSaveDocument(second.c_str()));
    EXPECT_EQ(ReadFile(second), ReadFile(first));
}

TEST_F(OrvaneDocTest, TheFileEndsWithTheDocumentFieldsInOrder) {
    COrvaneDoc doc;
    doc.m_strTitle = "T";
    doc.m_strInfo[0] = "1";
    const std::string path = File("empty.ovn");
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    const Bytes bytes = ReadFile(path);
    // The list begins with its size as a little-endian word: 0x1388 is 5000. Each empty entry then
    // takes one byte.
    Bytes expected = {0x88, 0x13};
    expected.resize(2 + 5000, 0);                                       // 5000 empty entries
    const Bytes tail = {0, 0, 0, 0, 0,                                  // plan node: kind 0, no name
                        0, 0, 0, 0, 0, 0,                               // index, text and picture counts
                        6, 0, 0, 0,                                     // model code
                        4, 'Z', 'K', '4', 'J',                          // model name
                        0x4E, 0x61, 0xBC, 0x00,                         // serial number
                        12, 3,                                          // firmware minor, major
                        1, 'T', 1, '1', 0, 0, 0,                        // title, info lines
                        1, 0, 0, 0,                                     // instrument known
                        0, 0, 0, 0};                                    // reserved
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(bytes, expected);
}

TEST_F(OrvaneDocTest, APictureWithoutABitmapIsNeitherAnnouncedNorCounted) {
    COrvaneDoc doc;
    Receive(doc, "before\n");
    // Entry 1 holds the empty text after the line feed, so the picture goes to entry 2 and the
    // next text to entry 3.
    doc.NewPicturePage();  // the capture never filled it
    Receive(doc, "after");
    const std::string path = File("unfilled.ovn");
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));

    COrvaneDoc loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(path.c_str()));
    // The entry keeps its place as an empty one, so the text after it is still found at 3.
    EXPECT_EQ(loaded.GetPageKind(2), CMeasure::kindEmpty);
    ASSERT_NE(loaded.GetTextPage(3), nullptr);
    EXPECT_EQ(*loaded.GetTextPage(3), "after");
    EXPECT_EQ(loaded.GetPictureCount(), 0);
    // The three texts are "before", the empty line and "after".
    EXPECT_EQ(loaded.GetTextCount(), 3);
}

TEST_F(OrvaneDocTest, CountsAndIndexOfAFileAreCheckedAgainstItsEntries) {
    // Three entries (text, empty, text), an index past them and counts that do not fit.
    Bytes bytes = {0x03, 0x00, 0x01, 0x00, 0x01, 0x01, 'a', 0x01, 'b'};
    const Bytes rest = {0, 0, 0, 0, 0,            // plan node
                        0x10, 0x27,               // index 10000
                        0x09, 0x00, 0x05, 0x00,   // counts 9 and 5
                        6, 0, 0, 0};              // model code
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // The 20 zero bytes are 1 for the name, 4 for the serial number, 2 for the firmware, 5 for the
    // texts and 4 each for the flag and the reserved field.
    bytes.resize(bytes.size() + 20, 0);  // name, serial, firmware, five texts, flag, reserved
    const std::string path = File("crafted.ovn");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    COrvaneDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    // Index 10000 is brought back to the last of three entries.
    EXPECT_EQ(doc.GetCurrentIndex(), 2);
    EXPECT_EQ(doc.GetTextCount(), 2);
    EXPECT_EQ(doc.GetPictureCount(), 0);
    // The corrected index must be usable too: the character is added to the "b" of entry 2.
    Receive(doc, "c");
    EXPECT_EQ(*doc.GetTextPage(2), "bc");
}

// One way of closing: the answers queued for the message boxes, and whether the document may then
// close. A failed save needs a second answer, for the box that reports it.
struct CloseCase {
    const char* name;
    bool modified;
    std::vector<int> answers;
    const char* savePath;  // null: no path, the save asks for one and is cancelled
    bool closes;
    int boxes;
};

TEST_F(OrvaneDocTest, ClosingAsksWhenModifiedAndKeepsTheDocumentWhenTheSaveDoesNotHappen) {
    const CloseCase cases[] = {
        {"Unmodified", false, {}, "saved.ovn", true, 0},
        {"YesAndSaved", true, {IDYES}, "saved.ovn", true, 1},
        {"YesButTheSaveFails", true, {IDYES, IDOK}, "missing/folder/saved.ovn", false, 2},
        {"YesButTheSaveIsCancelled", true, {IDYES}, nullptr, false, 1},
        {"No", true, {IDNO}, "saved.ovn", true, 1},
        {"Cancel", true, {IDCANCEL}, "saved.ovn", false, 1},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case, so that finding the file afterwards proves a save in this case
        // and not an earlier one.
        std::filesystem::remove(File("saved.ovn"));
        m_boxes.Clear();
        for (int answer : c.answers) m_boxes.Answer(answer);
        CClosingOrvaneDoc doc;
        if (c.savePath) doc.SetPathName(File(c.savePath).c_str(), FALSE);
        Receive(doc, "line");
        // Set after the text is received, so the case alone decides the flag.
        doc.SetModifiedFlag(c.modified);

        doc.OnCloseDocument();
        EXPECT_EQ(doc.m_closed, c.closes ? 1 : 0);
        ASSERT_EQ(m_boxes.Boxes().size(), static_cast<size_t>(c.boxes));
        if (c.boxes > 0) {
            EXPECT_EQ(m_boxes.Boxes()[0].text, kSaveChange);
            EXPECT_EQ(m_boxes.Boxes()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
        }
        const bool saved = std::filesystem::exists(File("saved.ovn"));
        EXPECT_EQ(saved, c.name == std::string("YesAndSaved"));
        // Only a save clears the flag. After No the document closes with the flag still set.
        EXPECT_EQ(doc.IsOwnModified(), c.modified && !saved);
    }
}

struct NewDocumentCase {
    const char* name;
    int connected;
    OrvaneLinkResult link;
    BOOL created;
    int linkCalls;
    int connectedAfter;
    std::vector<CString> boxes;
};

TEST_F(OrvaneDocTest, ANewDocumentOpensTheSerialLinkWhenNotConnected) {
    const NewDocumentCase cases[] = {
        {"AlreadyConnected", 1, OrvaneLinkResult::failed, TRUE, 0, 1, {}},
        {"PortDialogCancelled", 0, OrvaneLinkResult::cancelled, FALSE, 1, 0, {}},
        {"PortDoesNotOpen", 0, OrvaneLinkResult::failed, FALSE, 1, 0, {"Cannot connect"}},
        {"PortOpened", 0, OrvaneLinkResult::opened, TRUE, 1, 1, {}},
    };
    for (const NewDocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        g_linkCalls = 0;
        g_linkAnswer = c.link;
        // Set again for each case, since a successful opening changes it.
        m_app.m_bConnected = c.connected;
        COrvaneDoc doc;
        EXPECT_EQ(doc.OnNewDocument(), c.created);
        EXPECT_EQ(g_linkCalls, c.linkCalls);
        EXPECT_EQ(static_cast<int>(m_app.m_bConnected), c.connectedAfter);
        EXPECT_EQ(m_boxes.Texts(), c.boxes);
    }
}

int g_pageSetupAnswer = IDOK;
// Takes the place of the page setup dialog. It changes the texts before it answers, even when the
// answer is cancel, so the test can tell whether the document took over texts that were not
// confirmed.
int EditPageTexts(CString texts[kPageSetupTextCount]) {
    EXPECT_EQ(texts[0], "old title");
    texts[0] = "new title";
    texts[4] = "line 4";
    return g_pageSetupAnswer;
}

TEST_F(OrvaneDocTest, PageSetupTakesTheTextsOnlyWhenConfirmed) {
    const PageSetupDialog previous = SetPageSetupDialog(&EditPageTexts);
    for (int answer : {IDOK, IDCANCEL}) {
        g_pageSetupAnswer = answer;
        COrvaneDoc doc;
        doc.m_strTitle = "old title";
        // Sent as a command, so the message map entry is tested along with the handler.
        doc.OnCmdMsg(kCmdPageSetup, CN_COMMAND, nullptr, nullptr);
        EXPECT_EQ(doc.m_strTitle, answer == IDOK ? "new title" : "old title");
        // Slot 4 of the dialog is the fourth info line, at index 3, because slot 0 holds the
        // title.
        EXPECT_EQ(doc.m_strInfo[3], answer == IDOK ? "line 4" : "");
    }
    // The dialog hook is not part of the fixture, so the test restores it itself.
    SetPageSetupDialog(previous);
}

}  // namespace
