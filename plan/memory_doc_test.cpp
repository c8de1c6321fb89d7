/*
 * Exercises CMemoryDoc from opening through saving to closing, against a temporary folder and a
 * fake instrument in place of a device. The fixture registers the fake for two model codes and
 * redirects the profile file, the message boxes and the slot for the memory view, so a test can
 * read back every side effect. Some tests save a document and load it again, while others compare
 * with bytes written out by hand, which pins the file layout itself. The rest set the flags in the
 * shared CAppState by hand and check when an open, a save or a close is refused, and what state
 * that leaves.
 */
#include "plan/memory_doc.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "link/factory.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/program.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "platform/base/profile.h"
#include "platform/ui/resources.h"
#include "testing/archive_bytes.h"
#include "testing/file_size_limit.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

namespace {

// These three texts are compared with the document's messages character for character, so a change
// of wording there has to be made here too.
const char kCorrupted[] = "Plan Memory corrupted";
const char kTwoFiles[] = "You can't open two Plan Memory files";
const char kCloseChildren[] = "Please, close all memory file child windows before close the memory file";

// A model whose reading of the instrument's files builds a small memory plan from what the fake
// instrument answers: a folder of three channel plans named by their headers.
class CTreeInstrument : public CFakeInstrument {
public:
    explicit CTreeInstrument(int modelCode) : CFakeInstrument(modelCode) {
        // The octal escape \361 takes at most three digits, so the letter after it is not
        // swallowed. A hex escape has no such limit, which is why the other literals here are
        // split, as in "Ca\xF1" "ada".
        const char* names[] = {"EUROPE", "ITALIA", "Ca\361ada"};
        for (int n = 0; n < 3; ++n) {
            // A header is 22 zeroed bytes with the name at the front, so the zeros after the name
            // end the string when it is read back. Byte 17 carries the count: 10, 20 and 30 for
            // plans 0, 1 and 2.
            std::vector<BYTE> header(22, 0);
            for (int i = 0; names[n][i]; ++i) header[static_cast<size_t>(i)] = static_cast<BYTE>(names[n][i]);
            header[17] = static_cast<BYTE>(10 * (n + 1));
            SetReadData("ReadChPlanHeader", n, header);
        }
    }

    // Mode 1 leaves the tree as it is and just refreshes the file numbers; any other mode builds
    // the tree and fills the model fields. The result is 0 when a header cannot be read, and the
    // nodes added up to then stay in the document.
    int ReadInstrumentFiles(int mode, CMemoryDoc* doc) override {
        // Noted before anything is changed, so the recorded name is the one the document carried
        // on entry and not the "KZ 8" set further down.
        m_reads.push_back({mode, doc, doc->m_strModelName});
        if (mode == 1) return doc->m_Root.RefreshFileNumber();
        doc->m_Root.MakeDirectory("Instrument Files");
        auto* plans = new CDirectory("Channel Plans");
        auto* folder = new CPropriety_Directory;
        folder->SetName("Instrument Files\\Channel Plans");
        folder->SetPositions(3);
        folder->SetCapacity(200);
        plans->SetProperties(folder);
        doc->m_Root.AddChild("Channel Plans", plans);
        for (BYTE n = 0; n < 3; ++n) {
            BYTE header[22] = {};
            if (!ReadChPlanHeader(n, header)) return 0;
            auto* propriety = new CPropriety;
            // The conversion stops at the first zero byte. The longest name has six characters, so
            // it ends well before the count in byte 17.
            const CString name(reinterpret_cast<const char*>(header));
            propriety->SetName(name);
            propriety->SetFileNumber(n);
            propriety->SetCount(header[17]);
            propriety->SetCapacity(200);
            // The record's index is used as the seconds, which gives the three records different
            // dates: 12:30:00, 12:30:01 and 12:30:02.
            propriety->SetDate(COleDateTime(2024, 3, 1, 12, 30, n));
            auto* record = new CProgram;
            record->SetPropriety(propriety);
            plans->InsertChild(name, record);
        }
        doc->SetModelName("KZ 8");
        doc->SetSerialNumber(0x00012345);
        doc->SetFirmwareMajor(5);
        doc->SetFirmwareMinor(91);
        // The code comes from the constructor because one class stands in for both registered
        // models; a test can then tell from the document which of them was read.
        doc->m_nModelCode = m_nModelCode;
        doc->m_nExportModelCode = m_nModelCode;
        return 1;
    }

    struct Read {
        int mode;
        CMemoryDoc* doc;
        CString docModelName;  // the document's model name when the reading began
    };
    // The reads in order of arrival. Tests look at the last entry, since making the document to be
    // saved may already have added one.
    std::vector<Read> m_reads;
};

// A view that records what the document asks of it.
class CRecordingView : public CView {
public:
    // CView declares OnDraw as pure virtual, so the class could not be instantiated without this
    // empty body.
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM, CObject*) override { ++m_updates; }
    void OnSaveAs() { ++m_saveAs; }
    int m_updates = 0;
    int m_saveAs = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

// The document's request for Save As arrives as a command, and this map is what leads it to
// OnSaveAs. Without the entry m_saveAs would stay at 0.
BEGIN_MESSAGE_MAP(CRecordingView, CView)
    ON_COMMAND(ID_FILE_SAVE_AS, &CRecordingView::OnSaveAs)
END_MESSAGE_MAP()

CView* g_frameMemoryView = nullptr;

// Gives each test its own folder, application state and message box script, and puts the
// process-wide registrations back afterwards so that other tests in the same program are not
// affected.
class MemoryDocTest : public ::testing::Test {
protected:
    // The hand-written files contain this code as the byte 2A, so changing it means changing those
    // bytes as well.
    static constexpr int kModel = 42;

    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/kavlo_memdoc_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // Points the profile into the temporary folder, which must exist by now. The remembered
        // model is read from there, so a test does not depend on settings left by another run.
        CProfile::SetPath(Path("profile.ini").c_str());
        // Both the model under test and the fallback model need a class, or the fallback tests
        // could not create an instrument. The constructors returned by the registration are kept
        // for TearDown.
        for (int code : {kFallback, kModel})
            m_previousClasses.push_back(
                {code, RegisterInstrumentClass(code, [code](CSerialPortEx*) { return new CTreeInstrument(code); })});
        // The slot hands out the address of the global pointer, so the document can both read
        // which view is the memory view and replace it.
        m_previousSlot = SetMemoryViewSlot([]() -> CView** { return &g_frameMemoryView; });
        g_frameMemoryView = nullptr;
    }
    void TearDown() override {
        // Undoes SetUp. The instrument belongs to m_app only as a raw pointer, so it is deleted
        // here and the pointer cleared; the profile path is changed before the folder that holds
        // the file is removed.
        SetMemoryViewSlot(m_previousSlot);
        for (auto& [code, constructor] : m_previousClasses) RegisterInstrumentClass(code, constructor);
        delete m_app.m_pInstrument;
        m_app.m_pInstrument = nullptr;
        CProfile::SetPath("");
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot turn a passed
        // test into an error.
        std::filesystem::remove_all(m_folder, ec);
    }

    std::string Path(const char* name) const { return (m_folder / name).string(); }
    // Reads in binary mode so that no byte is translated. A file that cannot be opened gives an
    // empty string, not a failure.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        // Replaces earlier contents. The temporary stream is closed at the end of the statement,
        // so the bytes are in the file when the function returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Null when there is no instrument or when it is of another class, so tests that may have
    // neither check the result before using it.
    CTreeInstrument* Current() { return dynamic_cast<CTreeInstrument*>(m_app.m_pInstrument); }
    // A memory plan read from the model's instrument, as the memory manager makes it.
    std::unique_ptr<CMemoryDoc> FilledDocument() {
        auto doc = std::make_unique<CMemoryDoc>();
        // By default a framework document deletes itself on OnCloseDocument. The unique_ptr owns
        // this one, and without the switch it would be deleted twice.
        doc->m_bAutoDelete = FALSE;
        // The EXPECT forms are needed because the ASSERT forms return without a value, which a
        // function with a result does not allow.
        EXPECT_TRUE(CreateInstrument(m_app, kModel));
        EXPECT_EQ(m_app.m_pInstrument->ReadInstrumentFiles(0, doc.get()), 1);
        doc->m_bFilled = 1;
        // Texts 1 and 3 stay empty, so the file also has empty strings between filled ones. The
        // second literal is split because the hex escape would otherwise take in the "a".
        doc->m_strTexts[0] = "first";
        doc->m_strTexts[2] = "Se\xF1" "al";
        doc->m_strTexts[4] = "fifth";
        return doc;
    }
    static std::unique_ptr<CMemoryDoc> NewDocument() {
        auto doc = std::make_unique<CMemoryDoc>();
        doc->m_bAutoDelete = FALSE;
        return doc;
    }

    static constexpr int kFallback = CMemoryDoc::kFallbackModelCode;
    std::filesystem::path m_folder;
    CAppState m_app;
    CScriptedMessageBox m_boxes;
    std::vector<std::pair<int, InstrumentConstructor>> m_previousClasses;
    MemoryViewSlot m_previousSlot = nullptr;
};

TEST_F(MemoryDocTest, SavingLoadingAndSavingAgainGivesTheSameFile) {
    const std::string first = Path("first.mem"), second = Path("second.mem");
    auto filled = FilledDocument();
    ASSERT_TRUE(filled->OnSaveDocument(first.c_str()));

    auto loaded = NewDocument();
    ASSERT_TRUE(loaded->OnOpenDocument(first.c_str()));
    ASSERT_TRUE(loaded->OnSaveDocument(second.c_str()));
    // Comparing whole files also covers fields that the checks below do not name, such as the
    // dates and capacities of the records.
    EXPECT_EQ(ReadFile(second), ReadFile(first));
    EXPECT_TRUE(m_boxes.Texts().empty());

    // Every field came back, and the instrument kept the loaded tree (mode 1).
    EXPECT_EQ(loaded->m_nModelCode, kModel);
    EXPECT_EQ(loaded->m_strModelName, "KZ 8");
    EXPECT_EQ(loaded->m_dwSerialNumber, 0x00012345u);
    EXPECT_EQ(loaded->m_byFirmwareMajor, 5);
    EXPECT_EQ(loaded->m_byFirmwareMinor, 91);
    EXPECT_EQ(loaded->m_nExportModelCode, kModel);
    EXPECT_EQ(loaded->m_bFilled, 1);
    EXPECT_EQ(loaded->m_strTexts[2], "Se\xF1" "al");
    EXPECT_EQ(loaded->m_strTexts[4], "fifth");
    ASSERT_EQ(loaded->m_Root.GetCount(), 1);
    CPlan_Memory* plans = loaded->m_Root.GetAt(0);
    EXPECT_EQ(plans->GetName(), "Channel Plans");
    ASSERT_EQ(plans->GetCount(), 3);
    EXPECT_EQ(plans->GetAt(2)->GetName(), "Ca\xF1" "ada");
    ASSERT_FALSE(Current()->m_reads.empty());
    EXPECT_EQ(Current()->m_reads.back().mode, 1);
    // The read has to be for the document just opened, not for the one that was filled at the
    // start.
    EXPECT_EQ(Current()->m_reads.back().doc, loaded.get());
    // The status panes show the file's instrument.
    EXPECT_EQ(m_app.m_strModelName, "KZ 8");
    EXPECT_EQ(m_app.m_nSerialNumber, 0x00012345u);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 5);
    EXPECT_EQ(m_app.m_byFirmwareMinor, 91);
}

// An empty plan: the root node, then the fields with the firmware minor before the major.
TEST_F(MemoryDocTest, TheFileLaysOutTheFieldsInOrder) {
    // The lengths are given where a piece contains zero bytes, since a plain literal would end at
    // the first one. Here it is a four-byte kind and a one-byte name length, five bytes in all.
    const std::string bytes = std::string("\x00\x00\x00\x00" "\x00", 5) +    // root: kind 0, no name
                              std::string("\x2A\x00\x00\x00", 4) +           // model code 42
                              "\x03" "ABC" +                                 // model name
                              "\x78\x56\x34\x12" +                           // serial number
                              "\x07" "\x02" +                                // firmware minor, major
                              std::string("\x01" "a" "\x00\x00\x00" "\x01" "e", 7) +  // five texts
                              std::string("\x5A\x00\x00\x00", 4) +           // export model code 90
                              std::string("\x01\x00\x00\x00", 4);            // filled
    const std::string path = Path("layout.mem");
    WriteFile(path, bytes);
    auto doc = NewDocument();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(doc->m_strModelName, "ABC");
    EXPECT_EQ(doc->m_dwSerialNumber, 0x12345678u);
    EXPECT_EQ(doc->m_byFirmwareMinor, 7);
    EXPECT_EQ(doc->m_byFirmwareMajor, 2);
    EXPECT_EQ(doc->m_strTexts[0], "a");
    EXPECT_EQ(doc->m_strTexts[4], "e");
    // The fixture registers no class for 90, yet the value comes back unchanged: the export model
    // is plain data and does not start the fallback that an unknown model code does.
    EXPECT_EQ(doc->m_nExportModelCode, 90);
    const std::string again = Path("again.mem");
    ASSERT_TRUE(doc->OnSaveDocument(again.c_str()));
    EXPECT_EQ(ReadFile(again), bytes);
}

// A memory plan with a folder that holds one record, each with its property record, laid out
// field by field as the stored forms give them (computed by hand; the date 2024-03-01 18:00 is
// day 45352.75).
const char* const kFolderPlanGolden[] = {
    "0100000010496e737472756d656e742046696c6573",              // root: kind 1 (directory), name
    "0100",                                                    // its children: 1
    "ffff02000a00434469726563746f7279",                        // new class CDirectory, schema 2
    "0100000005506c616e73",                                    // folder: kind 1, name
    "0100",                                                    // its children: 1
    "ffff040008004350726f6772616d",                            // new class CProgram, schema 4
    "02000000064555524f5045",                                  // record: kind 2 (leaf), name
    "0080574400003c42",                                        // terrestrial maximum, minimum (floats)
    "0500000001000000",                                        // plan number 5, has a property record
    "0000000000",                                              // no stored path
    "064555524f504506506c616e2031",                            // record's properties: name, text
    "00000000000000001825e640",                                // date: valid, day 45352.75
    "c800000000ffff00",                                        // capacity 200, count 0, file 0, default -1, positions 0
    "0100000016496e737472756d656e742046696c65735c506c616e73",  // folder: has a property record, second text
    "05506c616e730b42726f6164636173742033",                    // folder's properties: name, text
    "00000000000000001825e640",                                // date
    "c800010002ffff03",                                        // capacity 200, count 1, file 2, default -1, positions 3
    "020006416e616c6f67074469676974616c",                      // their text list: 2 texts
    "2a000000044b5a2038",                                      // model code 42, model name
    "452301005b05",                                            // serial number, firmware minor 91, major 5
    "05666972737400055365f1616c00056669667468",                // five texts
    "2a00000001000000",                                        // export model code 42, filled
};

std::string FolderPlanGolden() {
    std::string hex;
    for (const char* part : kFolderPlanGolden) hex += part;
    const std::vector<BYTE> bytes = FromHex(hex);
    // Built from the iterator range because the data is full of zero bytes, at which a
    // construction from a char pointer would stop.
    return std::string(bytes.begin(), bytes.end());
}

// 18:00 is three quarters of a day, a fraction a double holds exactly, so the stored bytes and the
// loaded date can be compared without rounding.
const COleDateTime kFolderPlanDate(2024, 3, 1, 18, 0, 0);

// Builds in memory the same plan that kFolderPlanGolden spells out in bytes, without an
// instrument. The two must be changed together.
std::unique_ptr<CMemoryDoc> FolderPlanDocument() {
    auto doc = std::make_unique<CMemoryDoc>();
    doc->m_bAutoDelete = FALSE;
    doc->m_Root.MakeDirectory("Instrument Files");
    auto* folder = new CDirectory("Plans");
    folder->SetText("Instrument Files\\Plans");
    auto* folderProperties = new CPropriety_Directory;
    folderProperties->SetName("Plans");
    folderProperties->SetText("Broadcast 3");
    folderProperties->SetDate(kFolderPlanDate);
    folderProperties->SetCapacity(200);
    folderProperties->SetCount(1);
    folderProperties->SetFileNumber(2);
    folderProperties->SetPositions(3);
    CStringArray texts;
    texts.Add("Analog");
    texts.Add("Digital");
    folderProperties->SetValue(0, &texts);
    folder->SetProperties(folderProperties);
    doc->m_Root.AddChild("Plans", folder);

    auto* record = new CProgram;
    record->SetTerrMaxFreq(862.0f);
    record->SetTerrMinFreq(47.0f);
    record->SetPlanNumber(5);
    // Count, file number and positions are left unset on this record, so the golden bytes show
    // what a new property record stores: zeros, and -1 as the default value.
    auto* properties = new CPropriety;
    properties->SetName("EUROPE");
    properties->SetText("Plan 1");
    properties->SetDate(kFolderPlanDate);
    properties->SetCapacity(200);
    record->SetPropriety(properties);
    folder->InsertChild("EUROPE", record);

    doc->m_nModelCode = 42;
    doc->m_strModelName = "KZ 8";
    doc->m_dwSerialNumber = 0x00012345;
    doc->m_byFirmwareMajor = 5;
    doc->m_byFirmwareMinor = 91;
    doc->m_strTexts[0] = "first";
    doc->m_strTexts[2] = "Se\xF1" "al";
    doc->m_strTexts[4] = "fifth";
    doc->m_nExportModelCode = 42;
    doc->m_bFilled = 1;
    return doc;
}

TEST_F(MemoryDocTest, AFolderPlanIsStoredAsTheGoldenBytes) {
    // The golden bytes contain model 42. If the registered model changed, loading them would run
    // into the fallback and its warning.
    static_assert(kModel == 42);
    const std::string path = Path("folder.mem");
    // The temporary document lives until the end of the full statement, so it is still there while
    // it is being saved.
    ASSERT_TRUE(FolderPlanDocument()->OnSaveDocument(path.c_str()));
    EXPECT_EQ(ReadFile(path), FolderPlanGolden());
}

TEST_F(MemoryDocTest, TheGoldenFolderPlanLoadsFieldByField) {
    const std::string path = Path("golden.mem");
    WriteFile(path, FolderPlanGolden());
    auto doc = NewDocument();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    EXPECT_TRUE(m_boxes.Texts().empty());

    ASSERT_EQ(doc->m_Root.GetName(), "Instrument Files");
    ASSERT_EQ(doc->m_Root.GetCount(), 1);
    // The cast proves that the class named in the file was created, not just some node with the
    // right name. The record below is checked in the same way.
    auto* folder = dynamic_cast<CDirectory*>(doc->m_Root.GetAt(0));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetName(), "Plans");
    EXPECT_EQ(folder->GetText(), "Instrument Files\\Plans");
    CPropriety_Directory* folderProperties = folder->GetProperties();
    ASSERT_NE(folderProperties, nullptr);
    EXPECT_EQ(folderProperties->GetName(), "Plans");
    EXPECT_EQ(folderProperties->GetText(), "Broadcast 3");
    EXPECT_EQ(folderProperties->GetDate(), kFolderPlanDate);
    EXPECT_EQ(folderProperties->GetCapacity(), 200);
    EXPECT_EQ(folderProperties->GetCount(), 1);
    EXPECT_EQ(folderProperties->GetFileNumber(), 2);
    // FolderPlanDocument does not set this value; the -1 comes from the FFFF in the folder's
    // property record, read as a signed number.
    EXPECT_EQ(folderProperties->GetDefaultValue(), -1);
    EXPECT_EQ(folderProperties->GetPositions(), 3);
    CStringArray texts;
    ASSERT_EQ(folderProperties->GetValue(0, &texts), 1);
    ASSERT_EQ(texts.GetSize(), 2);
    EXPECT_EQ(texts[1], "Digital");

    ASSERT_EQ(folder->GetCount(), 1);
    auto* record = dynamic_cast<CProgram*>(folder->GetAt(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetName(), "EUROPE");
    // Exact comparison is fine here, since 862 and 47 have no rounding error in a float.
    EXPECT_EQ(record->GetTerrMaxFreq(), 862.0f);
    EXPECT_EQ(record->GetTerrMinFreq(), 47.0f);
    EXPECT_EQ(record->GetPlanNumber(), 5);
    ASSERT_NE(record->GetPropriety(), nullptr);
    EXPECT_EQ(record->GetPropriety()->GetText(), "Plan 1");
    EXPECT_EQ(record->GetPropriety()->GetCapacity(), 200);
    EXPECT_EQ(record->GetPropriety()->GetDate(), kFolderPlanDate);

    EXPECT_EQ(doc->m_strModelName, "KZ 8");
    EXPECT_EQ(doc->m_dwSerialNumber, 0x00012345u);
    EXPECT_EQ(doc->m_byFirmwareMinor, 91);
    EXPECT_EQ(doc->m_byFirmwareMajor, 5);
    EXPECT_EQ(doc->m_strTexts[2], "Se\xF1" "al");
    EXPECT_EQ(doc->m_nExportModelCode, 42);
    EXPECT_EQ(doc->m_bFilled, 1);

    const std::string again = Path("again.mem");
    ASSERT_TRUE(doc->OnSaveDocument(again.c_str()));
    EXPECT_EQ(ReadFile(again), FolderPlanGolden());
}

// A stored model without an instrument class: the warning, then the model remembered in the
// profile (as it was before the file was read), else model 6, read afresh from the instrument.
struct FallbackCase {
    const char* name;
    int storedModel;
    int profileModel;  // 0: none remembered
    int currentModel;  // the model before loading (0: none)
    int expectedModel;
};

TEST_F(MemoryDocTest, AFileWithoutAKnownModelFallsBackToTheRememberedModel) {
    const FallbackCase cases[] = {
        {"ModelZeroUsesTheProfile", 0, kModel, 0, kModel},
        {"ModelZeroWithoutProfileUsesSix", 0, 0, 0, kFallback},
        {"ModelZeroWhileAnotherIsCurrent", 0, kModel, kModel, kModel},
        {"ModelWithoutAClass", 77, kModel, kModel, kModel},
        {"ModelNeverCreated", 1000, kFallback, kModel, kFallback},
        {"ModelWithoutAClassOrProfile", 77, 0, 0, kFallback},
    };
    for (const FallbackCase& c : cases) {
        // The cases share one m_app, so the instrument, model code and open flag left by the
        // previous case are cleared first. A successful open leaves the flag at 1, the state of
        // the refusal tests further down.
        delete m_app.m_pInstrument;
        m_app.m_pInstrument = nullptr;
        m_app.m_nModelCode = 0;
        m_app.m_bMemoryFileOpen = 0;
        if (c.currentModel) {
            ASSERT_TRUE(CreateInstrument(m_app, c.currentModel));
        }
        // Written after CreateInstrument, so this is the value the profile holds when the file is
        // opened, whatever creating the current instrument did to it.
        CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", c.profileModel);
        auto source = NewDocument();
        source->m_nModelCode = c.storedModel;
        source->m_strModelName = "STORED";
        const std::string path = Path("fallback.mem");
        ASSERT_TRUE(source->OnSaveDocument(path.c_str()));
        // Only messages from the open below should count, not those of preparing the file.
        m_boxes.Clear();

        auto doc = NewDocument();
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str())) << c.name;
        ASSERT_EQ(m_boxes.Boxes().size(), 1u) << c.name;
        EXPECT_EQ(m_boxes.Boxes()[0].text, kCorrupted);
        EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
        // In the case with stored model 1000 the current model is 42 and the profile says the
        // fallback, which is also the result: the profile decides, not the model that happens to
        // be current.
        EXPECT_EQ(m_app.m_nModelCode, c.expectedModel) << c.name;
        ASSERT_NE(Current(), nullptr) << c.name;
        ASSERT_FALSE(Current()->m_reads.empty());
        EXPECT_EQ(Current()->m_reads.back().mode, 0) << c.name;  // read from the instrument
        EXPECT_EQ(Current()->m_reads.back().doc, doc.get());
        EXPECT_EQ(doc->m_nModelCode, c.expectedModel) << c.name;
        // The name "STORED" from the file is gone before the read begins; the document already
        // carries the name of the instrument that replaces it.
        EXPECT_EQ(Current()->m_reads.back().docModelName, m_app.m_strModelName) << c.name;
    }
}

// A record's stored path goes into the file as its file name only, in the code page; the record
// keeps the whole path in memory.
TEST_F(MemoryDocTest, StoredPathsAreSavedAsFileNamesAndKeptWholeInMemory) {
    auto doc = NewDocument();
    doc->m_Root.MakeDirectory("Root");
    auto* record = new CProgram;
    const CString path = CString::PathFromUtf8((m_folder / "Документы/Ж plan.chn").string());
    record->m_strStoredPath = path;
    record->m_bHasStoredPath = 1;
    // The path names the root first and then the new child, so the root must have been given its
    // name before.
    doc->m_Root.InsertChild("Root\\A", record);
    const std::string saved = Path("named.mem");
    ASSERT_TRUE(doc->OnSaveDocument(saved.c_str()));
    // Saving shortens the path only on its way into the file. The record must not be altered by
    // it, or a second save would start from a different document.
    EXPECT_EQ(record->m_strStoredPath, path);

    const std::string bytes = ReadFile(saved);
    EXPECT_EQ(bytes.find(m_folder.string()), std::string::npos);
    // Nor the folder's characters the code page lacks, kept escaped (0x81 and their UTF-8 bytes).
    for (const char* escaped : {"\x81Ж", "\x81Д"}) EXPECT_EQ(bytes.find(escaped), std::string::npos);
    // The letter missing from the code page becomes one question mark, so "? plan.chn" has ten
    // characters and the length byte 0A. The four bytes after it are the flag m_bHasStoredPath,
    // set to 1.
    EXPECT_NE(bytes.find(std::string("\x0A") + "? plan.chn" + std::string("\x01\x00\x00\x00", 4)), std::string::npos);
}

TEST_F(MemoryDocTest, LoadingClearsTheCurrentDirectoryAndTheViewState) {
    const std::string path = Path("plan.mem");
    ASSERT_TRUE(FilledDocument()->OnSaveDocument(path.c_str()));
    auto doc = NewDocument();
    // A node outside the document's tree. Loading replaces the tree, so a current directory kept
    // from before could refer to a node that no longer belongs to it.
    CPlan_Memory elsewhere;
    doc->SetCurrentDirectory(&elsewhere);
    doc->m_bSelectChild = 1;
    doc->m_nListRow = 3;
    doc->m_bTreeSelection = 1;
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(doc->GetCurrentDirectory(), nullptr);
    EXPECT_EQ(doc->m_bSelectChild, 0);
    EXPECT_EQ(doc->m_nListRow, 0);
    EXPECT_EQ(doc->m_bTreeSelection, 0);
}

TEST_F(MemoryDocTest, ATruncatedFileIsNotOpened) {
    const std::string path = Path("plan.mem");
    ASSERT_TRUE(FilledDocument()->OnSaveDocument(path.c_str()));
    const std::string whole = ReadFile(path);
    // The cuts fall before the first byte, inside the four-byte kind of the root, in the middle of
    // the data and one byte before the end, where just the last byte of the filled flag is
    // missing.
    for (size_t length : {size_t{0}, size_t{3}, whole.size() / 2, whole.size() - 1}) {
        WriteFile(path, whole.substr(0, length));
        m_boxes.Clear();
        auto doc = NewDocument();
        EXPECT_FALSE(doc->OnOpenDocument(path.c_str())) << length;
        EXPECT_EQ(m_boxes.Boxes().size(), 1u) << length;  // the archive error
        // A failed load must not hold the memory file, or the next attempt to open one would be
        // turned away.
        EXPECT_EQ(m_app.m_bMemoryFileOpen, 0) << length;
    }
}

// An object list where a folder belongs: the file is refused, and what the list would hold is
// never made (a list does not delete its objects, so they would stay behind at every try).
TEST_F(MemoryDocTest, AListInPlaceOfANodeIsRefusedWithNothingLeftBehind) {
    // A node as an object in the archive: the new-class tag, schema 3, a name length of 12, the
    // class name, and then an empty kind and name.
    const std::string node = std::string("\xFF\xFF\x03\x00\x0C\x00", 6) + "CPlan_Memory" +
                             std::string("\x00\x00\x00\x00\x00", 5);  // an empty node
    const std::string bytes = std::string("\x01\x00\x00\x00\x01" "R" "\x01\x00", 8) +  // root R, one child
                              std::string("\xFF\xFF\x00\x00\x08\x00", 6) + "CObArray" +   // the child: a list
                              std::string("\x02\x00", 2) + node + std::string("\x03\x80", 2) +
                              std::string("\x00\x00\x00\x00\x00", 5) + std::string(40, '\0');
    const std::string path = Path("list.mem");
    WriteFile(path, bytes);
    auto doc = NewDocument();
    EXPECT_FALSE(doc->OnOpenDocument(path.c_str()));
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              "Invalid file format: an unexpected object class was found in " + CString(path.c_str()) + ".");
}

// Refused as a failed open for writing is, with the file and the document as they were.
TEST_F(MemoryDocTest, AReadOnlyFileIsNotSavedOver) {
    const std::string path = Path("plan.mem");
    WriteFile(path, "the old memory plan");
    ::chmod(path.c_str(), 0444);
    auto doc = FilledDocument();
    doc->SetModifiedFlag(TRUE);
    EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
    // The old contents, the modified flag and the single message together show that the refusal
    // came before anything was changed.
    EXPECT_EQ(ReadFile(path), "the old memory plan");
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Access denied: " + CString(path.c_str()) + ". (Permission denied)"});
    EXPECT_TRUE(doc->IsModified());
    // The two entries are the plan and the profile. A temporary file left by the save would make
    // three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), std::filesystem::directory_iterator()), 2);
}

TEST_F(MemoryDocTest, SavingThroughALinkKeepsTheLink) {
    const std::string real = Path("real.mem"), link = Path("plan.mem");
    WriteFile(real, "the old memory plan");
    // The target is relative, so it is resolved from the folder that holds the link.
    std::filesystem::create_symlink("real.mem", link);
    ASSERT_TRUE(FilledDocument()->OnSaveDocument(link.c_str()));
    // A save that put a new file in place of the given name would turn the link into a regular
    // file. Opening through the real name below shows that the new contents reached the target.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    auto loaded = NewDocument();
    ASSERT_TRUE(loaded->OnOpenDocument(real.c_str()));
    EXPECT_EQ(loaded->m_strModelName, "KZ 8");
}

TEST_F(MemoryDocTest, OpeningMakesTheLastViewTheMemoryViewAndHoldsTheMemoryFile) {
    const std::string path = Path("plan.mem");
    ASSERT_TRUE(FilledDocument()->OnSaveDocument(path.c_str()));
    CRecordingView tree, list;
    auto doc = NewDocument();
    doc->AddView(&tree);
    doc->AddView(&list);
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    // The views were added as tree and then list, and the slot holds the second of them.
    EXPECT_EQ(g_frameMemoryView, &list);
    EXPECT_EQ(m_app.m_bMemoryFileOpen, 1);
    // Destroys the document while the two views it refers to still exist.
    doc.reset();
}

TEST_F(MemoryDocTest, ASecondMemoryFileIsRefusedAndItsCleanUpLeavesTheFirstOpen) {
    const std::string path = Path("plan.mem");
    ASSERT_TRUE(FilledDocument()->OnSaveDocument(path.c_str()));
    // The first memory file is represented by these flags alone; no other document is open.
    m_app.m_bMemoryFileOpen = 1;       // the first memory file
    m_app.m_nMemoryChannelWindows = 1;  // with a channel-plan window open

    auto* second = new CMemoryDoc;  // deleted by its own close, as the framework's documents are
    EXPECT_FALSE(second->OnOpenDocument(path.c_str()));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, kTwoFiles);
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    // The refusal raises this flag so that the close that follows passes the guard, even though a
    // channel-plan window is open.
    EXPECT_EQ(m_app.m_nMemoryDocFlag3, 1);
    EXPECT_TRUE(second->m_Root.GetName().IsEmpty());  // nothing was loaded

    // The document deletes itself in this call, so the pointer must not be used afterwards; the
    // checks below read m_app and the message boxes.
    second->OnCloseDocument();
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);  // no close-guard message
    EXPECT_EQ(m_app.m_nMemoryDocFlag3, 0);
    // The refused document did not hold the memory file, so its close must leave the flag of the
    // one that does.
    EXPECT_EQ(m_app.m_bMemoryFileOpen, 1);  // the first file is still open
}

TEST_F(MemoryDocTest, AnotherMemoryViewRefusesTheFileSilently) {
    CRecordingView other;
    g_frameMemoryView = &other;
    auto doc = NewDocument();
    // The file does not exist. An attempt to read it would have produced a message, so the empty
    // list shows that the view is checked first.
    EXPECT_FALSE(doc->OnOpenDocument(Path("not-read.mem").c_str()));
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(g_frameMemoryView, &other);
    EXPECT_EQ(m_app.m_bMemoryFileOpen, 0);
}

TEST_F(MemoryDocTest, ClosingWaitsForTheChannelPlanWindows) {
    auto doc = NewDocument();
    m_app.m_bMemoryFileOpen = 1;
    m_app.m_nMemoryChannelWindows = 1;
    // The guard returns without closing, so the same document can be closed again below once the
    // window count is back to 0.
    doc->OnCloseDocument();
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString(kCloseChildren)});
    EXPECT_EQ(m_app.m_bMemoryFileOpen, 1);  // still open

    m_app.m_nMemoryChannelWindows = 0;
    m_boxes.Clear();
    doc->OnCloseDocument();
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(m_app.m_bMemoryFileOpen, 0);
}

TEST_F(MemoryDocTest, AForcedCloseSkipsTheGuardOnce) {
    auto doc = NewDocument();
    m_app.m_bMemoryFileOpen = 1;
    m_app.m_nMemoryChannelWindows = 2;
    // With this flag set the close goes ahead despite two open windows, and it also resets the
    // flag, so the next close is guarded again.
    m_app.m_nMemoryDocFlag3 = 1;
    doc->OnCloseDocument();
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(m_app.m_bMemoryFileOpen, 0);
    EXPECT_EQ(m_app.m_nMemoryDocFlag3, 0);
}

TEST_F(MemoryDocTest, SaveWithoutAPathAsksTheFirstViewForSaveAs) {
    CRecordingView tree, list;
    auto doc = NewDocument();
    doc->AddView(&tree);
    doc->AddView(&list);
    // Sent through the command routing, as a menu would do it. The document has no path name yet,
    // which is what turns Save into Save As.
    EXPECT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(tree.m_saveAs, 1);
    EXPECT_EQ(list.m_saveAs, 0);
    // All views are updated before and after.
    EXPECT_EQ(tree.m_updates, 2);
    EXPECT_EQ(list.m_updates, 2);
    doc.reset();
}

TEST_F(MemoryDocTest, SaveWritesToThePathName) {
    const std::string path = Path("plan.mem");
    auto doc = FilledDocument();
    // FALSE keeps the path out of the list of recently used files.
    doc->SetPathName(path.c_str(), FALSE);
    doc->SetModifiedFlag(TRUE);
    EXPECT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, nullptr));
    EXPECT_FALSE(doc->IsModified());
    auto loaded = NewDocument();
    ASSERT_TRUE(loaded->OnOpenDocument(path.c_str()));
    EXPECT_EQ(loaded->m_Root.GetAt(0)->GetCount(), 3);
}

// The disk fills up in the middle of the save: the file keeps its old contents, no temporary
// file stays behind, the failure is reported and the document stays modified.
TEST_F(MemoryDocTest, AFailedSaveKeepsTheOldFile) {
    const std::string path = Path("plan.mem");
    WriteFile(path, "the old memory plan");
    auto doc = FilledDocument();
    doc->SetPathName(path.c_str(), FALSE);
    doc->SetModifiedFlag(TRUE);
    {
        // The limit lasts until the closing brace, so the checks afterwards run without it.
        FileSizeLimit limit(64);
        doc->OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, nullptr);
    }
    EXPECT_EQ(ReadFile(path), "the old memory plan");
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(doc->IsModified());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        files.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"plan.mem", "profile.ini"}));
}

}  // namespace
