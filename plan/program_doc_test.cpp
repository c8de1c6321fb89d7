/*
 * Checks how a plan window takes a working copy of a memory-plan record, saves it, reads it back
 * and stores it on close. A small plan of three records, a recording view, an instrument with a
 * settable file list and scripted answers to message boxes stand in for the running program. A
 * test typically attaches a record, changes the copy, then saves, opens or closes, and compares
 * record, file bytes, messages and counters. Some files are built byte by byte, to reach states
 * that a normal save does not produce. The application state, the view slot and the record class
 * table are shared, so set-up installs them before a document is used.
 */
#include "plan/program_doc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"
#include "platform/base/archive_texts.h"
#include "platform/base/file.h"
#include "testing/file_size_limit.h"
#include "testing/fake_instrument.h"
#include "testing/gui_test_support.h"
#include "testing/scripted_messagebox.h"

namespace {

using Bytes = std::vector<BYTE>;

// The three questions are compared as whole strings, so their spelling and the blanks before the
// question mark are part of what the tests fix.
const char kPlanMemoryQuestion[] = "Do you want save change in Instrument Plan Memory ?";
const char kWriteQuestion[] = "Do you want to write the modified file in Instrument  ?";
const char kOverwriteQuestion[] = "Do you want to OVERWRITE the modified file in Instrument  ?";

// A record that carries a model name in its stored form, for the model-name mapping.
constexpr int kNamedTypeCode = 34;
// Declared ahead because the class record below holds its address, while the class itself refers
// back to that class record.
CObject* CreateNamedRecord();
const CRuntimeClass kNamedRecordClass = {"CChannel_Bin_KELVO5", 4, &CreateNamedRecord, RUNTIME_CLASS(CObject)};

// Appends the model name to the fake record's stored form, so the name survives both the copy
// between node and working copy and the way through a file.
class CNamedRecord : public CFakeChannelRecord {
public:
    CNamedRecord() : CFakeChannelRecord(kNamedTypeCode) {}
    const CRuntimeClass* GetRuntimeClass() const override { return &kNamedRecordClass; }
    void Serialize(CArchive& ar) override {
        // The base part goes first in both directions. If loading and storing used different
        // orders, the name would be read from the record's own bytes.
        CFakeChannelRecord::Serialize(ar);
        if (ar.IsStoring())
            ar << m_strModelName;
        else
            ar >> m_strModelName;
    }
    CString GetModelName() override { return m_strModelName; }
    CString m_strModelName;
};
CObject* CreateNamedRecord() { return new CNamedRecord; }

// An instrument whose file list the test sets.
class CListingInstrument : public CFakeInstrument {
public:
    explicit CListingInstrument(int modelCode) : CFakeInstrument(modelCode) {}
    // Fills the whole buffer: first m_list, then m_filler. A list of 3 bytes with size 1000 gives
    // 997 filler bytes. A refused request is counted too, but leaves the buffer untouched.
    int ListDirectoryEntries(BYTE* destination, int size) override {
        ++m_listCalls;
        if (!m_bListAnswer) return 0;
        for (int i = 0; i < size; ++i) destination[i] = i < static_cast<int>(m_list.size()) ? m_list[i] : m_filler;
        return 1;
    }
    // The end marker alone, so an instrument that a test does not set up further holds no files.
    Bytes m_list = {0xFF};
    BYTE m_filler = 0;
    int m_bListAnswer = 1;
    int m_listCalls = 0;
};

// A view of the memory-plan document that notes the commands it gets.
class CMemoryViewStub : public CView {
public:
    void OnDraw(CDC*) override {}
    // Only counts. Storing into the plan sends the save command on to the memory view, and the
    // counter shows whether that happened and how often.
    void OnSaveInMemoryManager() { ++m_saveCommands; }
    int m_saveCommands = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMemoryViewStub, CView)
    ON_COMMAND(kCmdSaveInMemoryManager, &CMemoryViewStub::OnSaveInMemoryManager)
END_MESSAGE_MAP()

CView* g_memoryView = nullptr;

// Documents that note when the framework closes them.
template <class Doc>
class CClosing : public Doc {
public:
    // The documents under test live on the stack, so the framework must not delete them when they
    // close. The member is reached through this-> because the base class depends on the template
    // parameter.
    CClosing() { this->m_bAutoDelete = FALSE; }
    // The framework empties a document when it closes it, so a count of 1 means that the close
    // went through and 0 that the user kept the window open.
    void DeleteContents() override { ++m_closed; }
    int m_closed = 0;
};

// Each test gets a fresh plan, application state and message script, while the record classes
// registered for the suite stay in place.
class ProgramDocTest : public GuiTest {
protected:
    static void SetUpTestSuite() {
        // The named record first, then stand-ins for every other kind of record.
        ASSERT_TRUE(RegisterChannelClass(kNamedTypeCode, &kNamedRecordClass));
        // Type 34 needs a record that carries a model name, which is why its class is registered
        // before this loop reaches that code.
        for (int code = 1; code <= kChannelTypeCount; ++code) CFakeChannelRecord::UseFor(code);
        // Trees read back from files create their records by class name.
        for (int code = 1; code <= kChannelTypeCount; ++code) CRuntimeClass::Register(GetChannelClass(code));
    }

    void SetUp() override {
        GuiTest::SetUp();
        // The slot is a plain function pointer, so the lambda can capture nothing and the view has
        // to be reached through a global. The former slot is kept for TearDown to put back.
        m_previousSlot = SetMemoryViewSlot([]() -> CView** { return &g_memoryView; });
        // The document is a member of the fixture. With automatic deletion on, removing its last
        // view in TearDown would close it and delete it.
        m_memoryDoc.m_bAutoDelete = FALSE;
        m_memoryDoc.AddView(&m_memoryView);
        g_memoryView = &m_memoryView;
        // An ordinary model for most tests. The closing questions and the file types of some plans
        // depend on the model, so tests of those set their own.
        m_app.m_nModelCode = 30;

        // A memory plan: the root, a folder of channel plans, three custom plans.
        m_root.MakeDirectory("Instrument Files");
        m_plans = new CDirectory("Channel Plans");
        m_root.AddChild("Channel Plans", m_plans);
        const char* names[] = {"EUROPE", "ITALIA", "SPAIN"};
        // Later tests rely on these numbers. For n = 1 the record is ITALIA with file number 1 and
        // count 2, and for n = 2 it is SPAIN with file number 2 and count 3.
        for (int n = 0; n < 3; ++n) {
            CProgram* record = CreateChannelRecord(13);
            auto* propriety = new CPropriety;
            propriety->SetName(names[n]);
            propriety->SetFileNumber(static_cast<BYTE>(n));
            record->SetPropriety(propriety);
            record->SetCount(static_cast<WORD>(n + 1));
            m_plans->InsertChild(names[n], record);
            // These are borrowed pointers for the tests to use; the records belong to the tree,
            // and the fixture does not delete them.
            m_records.push_back(record);
        }
    }
    void TearDown() override {
        // Cleared before the view leaves its document, so that nothing reaches a view that is
        // being taken down through the slot.
        g_memoryView = nullptr;
        m_memoryDoc.RemoveView(&m_memoryView);
        SetMemoryViewSlot(m_previousSlot);
        // The fixture owns the current instrument. Deleting null is harmless, so tests that never
        // set one need no special case.
        delete m_app.m_pInstrument;
        m_app.m_pInstrument = nullptr;
        GuiTest::TearDown();
    }

    // Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an
    // empty vector, not an error.
    static Bytes ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a document opens it. An existing file is replaced.
    static void WriteFile(const std::string& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A channel-plan file by hand: the header, a custom plan, the path of its node, the tree.
    std::string WriteRecordFile(const std::string& path, CProgram& record, const char* recordPath, CPlan_Memory& tree) {
        CMemFile file;
        {
            // The archive writes through a buffer, so it is closed inside this block before the
            // bytes are taken from the memory file.
            CArchive ar(&file, CArchive::store);
            for (int i = 0; i < 5; ++i) ar << CString();
            // The explicit types fix the widths in the file: four bytes for the stored value and
            // one for the plan type. The type is always 13, so the record passed in must be of
            // that type.
            ar << int32_t{0} << BYTE{13};
            record.Serialize(ar);
            // Path and tree are independent arguments, which lets a caller write a path that the
            // tree does not hold or that leads to another kind of record.
            ar << CString(recordPath);
            tree.Serialize(ar);
            // The trailer in reading order: model code, instrument name, serial number, second
            // name, a text list of no entries, and two texts.
            ar << BYTE{0} << CString() << DWORD{0} << CString() << WORD{0} << CString() << CString();
            ar.Close();
        }
        WriteFile(path, file.Detach());
        return path;
    }

    // A file that the document refuses: loading throws, opening shows one message.
    void ExpectRefused(const std::string& path) {
        // LoadFromFile lets the archive error out to its caller, while OnOpenDocument turns it
        // into a message and FALSE. Two documents are used so that the second attempt starts from
        // a fresh one.
        CProgramDoc doc;
        EXPECT_THROW(doc.LoadFromFile(path.c_str()), CArchiveException);
        m_boxes.Answer(IDOK);
        CProgramDoc opened;
        EXPECT_FALSE(opened.OnOpenDocument(path.c_str()));
        // Counts every box since the script was last cleared, so a test that calls this must not
        // have shown one before.
        EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    }

    // Replaces the instrument and sets the application's model code to match. The one before is
    // deleted, so a pointer from an earlier call must not be used afterwards.
    CListingInstrument* UseInstrument(int modelCode) {
        delete m_app.m_pInstrument;
        auto* instrument = new CListingInstrument(modelCode);
        m_app.m_pInstrument = instrument;
        m_app.m_nModelCode = modelCode;
        return instrument;
    }

    CAppState m_app;
    CScriptedMessageBox m_boxes;
    CMemoryDoc m_memoryDoc;
    CMemoryViewStub m_memoryView;
    // A tree of its own, apart from m_memoryDoc.m_Root. Storing a record of this tree still marks
    // m_memoryDoc as modified, which is what the tests look at.
    CPlan_Memory m_root;
    CDirectory* m_plans = nullptr;
    std::vector<CProgram*> m_records;
    MemoryViewSlot m_previousSlot = nullptr;
};

TEST_F(ProgramDocTest, EachDocumentMakesWorkingCopiesOfItsOwnKindsOfRecord) {
    std::set<int> channelPlans, spectra;
    // Codes 1 to 40 without 35 and 36, so 38 kinds.
    for (int code = 1; code <= 40; ++code)
        if (code != 35 && code != 36) channelPlans.insert(code);
    for (int code = 1; code <= 16; ++code) spectra.insert(code);
    // With 1 to 16 this makes 21 kinds, more than the four types a spectrum window draws. A
    // spectrum document can therefore hold a working copy that it refuses to show from a file.
    spectra.insert({20, 21, 29, 38, 39});

    // Starts at 0 and ends at 41 to cover the codes just outside the range on both sides.
    for (int code = 0; code <= 41; ++code) {
        SCOPED_TRACE(code);
        CProgramDoc plan;
        EXPECT_EQ(plan.SetupByType(static_cast<WORD>(code)), channelPlans.count(code) ? 1 : 0);
        // A refused type must leave plan type 0, because that byte tells a reader of the file that
        // no record follows.
        EXPECT_EQ(plan.m_byPlanType, channelPlans.count(code) ? code : 0);
        EXPECT_EQ(plan.GetWorkingCopy() != nullptr, channelPlans.count(code) == 1);
        if (plan.GetWorkingCopy()) {
            EXPECT_EQ(plan.GetWorkingCopy()->GetTypeCode(), code);
        }
        CProgramSpettroDoc spectrum;
        EXPECT_EQ(spectrum.SetupByType(static_cast<WORD>(code)), spectra.count(code) ? 1 : 0);
        EXPECT_EQ(spectrum.GetWorkingCopy() != nullptr, spectra.count(code) == 1);
    }
}

TEST_F(ProgramDocTest, TheWorkingCopyGoesBackAndForthThroughTheRecordsStoredForm) {
    CProgramDoc doc;
    CProgram* node = m_records[1];
    ASSERT_EQ(doc.AttachNode(node), 1);
    CProgram* copy = doc.GetWorkingCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, node);
    EXPECT_EQ(copy->GetName(), "ITALIA");
    EXPECT_EQ(copy->GetCount(), 2);
    CPlan_Memory* parent = nullptr;
    // The copy answers its node's parent although the folder does not list it, which the unchanged
    // count of 3 confirms.
    EXPECT_EQ(copy->GetParent(parent), m_plans);
    EXPECT_EQ(m_plans->GetCount(), 3);  // the copy is not a child

    copy->SetCount(7);
    EXPECT_EQ(node->GetCount(), 2);
    EXPECT_EQ(doc.StoreIntoPlan(), 1);
    EXPECT_EQ(node->GetCount(), 7);
    // Storing changes the memory plan in memory only, so its document has to become modified or
    // the change would be lost without a question.
    EXPECT_TRUE(m_memoryDoc.IsModified());

    node->SetCount(4);
    // The pointer taken earlier is used again after this call, so reloading must fill the existing
    // working copy and not replace it.
    doc.ReloadFromPlan();
    EXPECT_EQ(copy->GetCount(), 4);

    // A copy between records whose stored forms do not fit (three entries of 16 bytes read as
    // entries of 20) leaves the destination as it was.
    std::unique_ptr<CProgram> satellite(CreateChannelRecord(12));
    // Three entries of 16 bytes are 48 bytes, but a reader expecting entries of 20 needs 60. The
    // shortage shows only during reading, so the destination has to be protected from a partial
    // load.
    satellite->SetCount(3);
    EXPECT_EQ(doc.CopyThroughArchive(copy, satellite.get()), 0);
    EXPECT_EQ(copy->GetCount(), 4);
    EXPECT_EQ(copy->GetName(), "ITALIA");
    EXPECT_EQ(doc.CopyThroughArchive(nullptr, copy), 0);
}

TEST_F(ProgramDocTest, AChannelPlanSavedFromTheMemoryPlanReopensWithItsRecordFoundByPath) {
    const std::string path = File("italia.chn");
    CProgram* node = m_records[1];
    {
        // This block ends the first document before the file is opened, so what is found later can
        // come only from the file.
        CProgramDoc doc;
        doc.AttachNode(node);
        doc.GetWorkingCopy()->SetCount(5);
        doc.m_strTitle = "Report";
        doc.m_nModelCode = 30;
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    }
    // The path goes into the node of the memory plan, not just the document, and stays there after
    // the window is gone.
    EXPECT_EQ(node->m_strStoredPath, CString(path.c_str()));
    EXPECT_EQ(node->m_bHasStoredPath, 1);
    EXPECT_EQ(node->GetCount(), 2);  // saving to a file leaves the memory plan alone

    CProgramDoc loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(path.c_str()));
    CProgram* found = loaded.GetPlanNode();
    // The node found here belongs to the tree loaded with the file and is a different object from
    // the ITALIA of the memory plan.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetName(), "ITALIA");
    // The tree was saved with the node's old count of 2 and the working copy with 5. Loading puts
    // the copy into the found node, so both show 5.
    EXPECT_EQ(found->GetCount(), 5);  // the working copy went into it
    EXPECT_EQ(loaded.GetWorkingCopy()->GetCount(), 5);
    CPlan_Memory* parent = nullptr;
    found->GetParent(parent);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->GetName(), "Channel Plans");
    EXPECT_EQ(parent->GetCount(), 3);
    CPlan_Memory* copyParent = nullptr;
    // The link between working copy and folder is rebuilt for the loaded tree, as it was for the
    // memory plan.
    EXPECT_EQ(loaded.GetWorkingCopy()->GetParent(copyParent), parent);
    EXPECT_EQ(loaded.m_bLinkedFromFile, 1);
    EXPECT_EQ(loaded.m_strTitle, "Report");
    EXPECT_EQ(loaded.m_nModelCode, 30);

    // "Save in  Memory Manager" stays disabled for a record of the file's own tree.
    loaded.SetModifiedFlag(TRUE);
    // The document was marked as modified just before, so the command is disabled because of where
    // the node lives and not for lack of changes.
    CCmdUI update;
    update.m_nID = kCmdSaveInMemoryManager;
    ASSERT_TRUE(update.DoUpdate(&loaded, TRUE));
    EXPECT_FALSE(update.m_bEnabled);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(ProgramDocTest, SavingAsksAboutMarkedRecordsOfACopyNeverOfTheMemoryPlan) {
    // The plan is shared by both rounds. Marking a record again leaves it marked, so the second
    // round starts from the same state as the first.
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        m_boxes.Clear();
        m_boxes.Answer(answer);
        m_records[0]->MarkForErase();  // EUROPE
        m_records[1]->MarkForErase();  // ITALIA, the record being saved
        const std::string path = File("marked.chn");
        CProgramDoc doc;
        doc.AttachNode(m_records[1]);
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));

        // Both records are marked, but only EUROPE is asked about: the record being saved has to
        // stay in the tree, or its path would lead nowhere.
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Do you really want delete Plan Memory EUROPE in Channel Plans"});
        // The answer acts on the copy of the tree that goes into the file. The open plan keeps its
        // three records and both marks.
        EXPECT_EQ(m_plans->GetCount(), 3);
        EXPECT_EQ(m_records[0]->IsMarkedForErase(), 1);
        EXPECT_EQ(m_records[1]->IsMarkedForErase(), 1);

        CProgramDoc loaded;
        ASSERT_TRUE(loaded.OnOpenDocument(path.c_str()));
        CPlan_Memory* parent = nullptr;
        loaded.GetPlanNode()->GetParent(parent);
        // After yes the file's folder holds ITALIA and SPAIN, so ITALIA is at index 0. After no it
        // holds all three, and ITALIA stays at index 1.
        EXPECT_EQ(parent->GetCount(), answer == IDYES ? 2 : 3);
        EXPECT_EQ(parent->GetAt(answer == IDYES ? 0 : 1)->GetName(), "ITALIA");
    }
}

TEST_F(ProgramDocTest, AFailedSaveKeepsTheOldFileAndTheRecordsPath) {
    const std::string path = File("kept.chn");
    CProgram* node = m_records[2];
    CProgramDoc doc;
    doc.AttachNode(node);
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    const Bytes before = ReadFile(path);
    // Differs from the path the first save recorded, so the check below can tell a restored path
    // from one that was simply written again.
    node->m_strStoredPath = "elsewhere.chn";

    doc.GetWorkingCopy()->SetCount(200);  // 4000 bytes of entries more than the file holds
    m_boxes.Answer(IDOK);
    {
        // The limit leaves room for the old file and 100 bytes more, so writing fails part way. It
        // ends with this block, before the old file is read for comparison.
        FileSizeLimit limit(before.size() + 100);
        EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
    }
    // The old file must survive whole, so a save may not write over it before the new contents are
    // complete.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(node->m_strStoredPath, "elsewhere.chn");
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(ProgramDocTest, AnEmptyChannelPlanStoresOnlyItsHeaderAndTrailer) {
    CProgramDoc doc;
    doc.m_strTitle = "T";
    doc.m_strInfo[3] = "4";
    doc.m_nStoredValue = 7;
    doc.m_nModelCode = 51;
    doc.m_strInstrumentName = "N";
    doc.m_dwSerialNumber = 0x01020304;
    doc.m_strInstrumentName2 = "M";
    doc.m_textList.Add("a");
    doc.m_textList.Add("b");
    doc.m_strText1 = "x";
    const std::string path = File("empty.chn");
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    // A text is a length byte and its characters, numbers have their low byte first, and the list
    // has a two-byte count. The whole file is 7 + 4 + 1 + 1 + 2 + 4 + 2 + 6 + 3 = 30 bytes.
    const Bytes expected = {1, 'T', 0, 0, 0, 1, '4',   // title, info lines
                            7, 0, 0, 0,                // stored value
                            0,                         // plan type: no record
                            51,                        // model code
                            1, 'N',                    // instrument name
                            4, 3, 2, 1,                // serial number
                            1, 'M',                    // second name
                            2, 0, 1, 'a', 1, 'b',      // text list
                            1, 'x', 0};                // texts 1 and 2
    EXPECT_EQ(ReadFile(path), expected);

    // Read through the archive: as a file to open, one without a record is refused (below).
    CProgramSpettroDoc loaded;
    // The qualified call skips the documents' own refusal. Reading a channel-plan file with a
    // spectrum document also shows that both share this layout.
    ASSERT_TRUE(loaded.CDocument::OnOpenDocument(path.c_str()));
    EXPECT_EQ(loaded.GetWorkingCopy(), nullptr);
    EXPECT_EQ(loaded.m_strTitle, "T");
    EXPECT_EQ(loaded.m_strInfo[3], "4");
    EXPECT_EQ(loaded.m_nStoredValue, 7);
    EXPECT_EQ(loaded.m_nModelCode, 51);
    EXPECT_EQ(loaded.m_dwSerialNumber, 0x01020304u);
    EXPECT_EQ(loaded.m_textList.GetSize(), 2);
    EXPECT_EQ(loaded.m_strText1, "x");
}

// The program saves a plan window that has no record as a channel-plan file of its texts alone
// (21 bytes when they are empty): such a file opens. It writes nothing after them, so a file
// without a record that goes on (a zero-filled file, a saved one with bytes added) is refused with
// one message naming it; a file with a record opens as it always did.
TEST_F(ProgramDocTest, AChannelPlanFileWithoutARecordOpensOnlyAsTheProgramWritesIt) {
    // The sum of the empty parts: five texts 5, stored value 4, plan type 1, model 1, name 1,
    // serial number 4, second name 1, list count 2, two texts 2.
    const Bytes written(21, 0);  // four texts, a value, no plan type, the model, names, count, texts
    const std::string saved = File("saved.chn");
    {
        CProgramDoc doc;
        ASSERT_TRUE(doc.OnSaveDocument(saved.c_str()));
    }
    // The cases below build on these bytes, so the test stops here if the written form is no
    // longer the one they assume.
    ASSERT_EQ(ReadFile(saved), written);
    const std::string withRecord = File("record.chn");
    {
        CProgram* record = CreateChannelRecord(13);
        m_plans->InsertChild("PLAN", record);
        CProgramDoc doc;
        doc.AttachNode(record);
        ASSERT_TRUE(doc.OnSaveDocument(withRecord.c_str()));
    }
    // The same extra byte goes after a file with a record and after one without, so only the
    // presence of a record decides between opening and refusing.
    Bytes recordAndMore = ReadFile(withRecord);
    recordAndMore.push_back(0x1A);
    Bytes savedAndMore = written;
    savedAndMore.push_back(0x1A);
    struct Case {
        const char* name;
        Bytes bytes;
        bool opens;
    };
    // A file of 22 zeros is the smallest excess, one byte over the 21 that are read. The file of
    // 4096 zeros reads the same way but has 4075 bytes left over.
    const Case cases[] = {
        {"AsWritten", written, true},
        {"WithARecordAndMore", recordAndMore, true},
        {"OneZeroMore", Bytes(22, 0), false},
        {"ZeroFilled", Bytes(4096, 0), false},
        {"SavedAndMore", savedAndMore, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File((std::string(c.name) + ".chn").c_str());
        WriteFile(path, c.bytes);
        m_boxes.Clear();
        m_boxes.Answer(IDOK);
        CProgramDoc opened;
        EXPECT_EQ(opened.OnOpenDocument(path.c_str()), c.opens);
        EXPECT_EQ(m_boxes.Texts(), c.opens ? std::vector<CString>{}
                                           : std::vector<CString>{CString(path.c_str()) + " holds no channel plan."});
        // A modified document would ask about saving when its window closes, even though nothing
        // was opened.
        EXPECT_FALSE(opened.IsModified());
    }
}

// A spectrum file without a spectrum record (saved without its record, or a channel plan named
// ".spt") does not open: one message names the file, and nothing is left modified to ask about.
TEST_F(ProgramDocTest, ASpectrumFileWithoutASpectrumSaysSoAndDoesNotOpen) {
    const std::string empty = File("empty.spt"), plan = File("plan.spt");
    {
        CProgramSpettroDoc doc;
        // Saving without a record succeeds; only opening such a file is refused.
        ASSERT_TRUE(doc.OnSaveDocument(empty.c_str()));
        CProgram* record = CreateChannelRecord(13);
        m_plans->InsertChild("PLAN", record);
        // Type 13 is one of the types a spectrum document makes a working copy of, so this file
        // loads without an archive error. It is refused afterwards because 13 is not a type that a
        // spectrum window draws.
        CProgramDoc channels;
        channels.AttachNode(record);
        ASSERT_TRUE(channels.OnSaveDocument(plan.c_str()));
    }
    for (const std::string& path : {empty, plan}) {
        m_boxes.Clear();
        m_boxes.Answer(IDOK);
        CProgramSpettroDoc opened;
        EXPECT_FALSE(opened.OnOpenDocument(path.c_str())) << path;
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString(path.c_str()) + " holds no spectrum."});
        EXPECT_FALSE(opened.IsModified()) << path;
    }
}

TEST_F(ProgramDocTest, ASpectrumFileComesBackByteForByte) {
    CProgram* spectrum = CreateChannelRecord(16);
    spectrum->SetCount(3);
    m_plans->InsertChild("SPECTRUM 1", spectrum);
    const std::string first = File("first.spt"), second = File("second.spt");
    {
        CProgramSpettroDoc doc;
        doc.AttachNode(spectrum);
        // The literal is split because the letter after it is a hexadecimal digit and would
        // otherwise join the escape. The byte above 127 shows that texts pass through the file
        // unconverted.
        doc.m_strInfo[0] = "Se\xF1" "al";
        doc.m_nModelCode = 8;
        ASSERT_TRUE(doc.OnSaveDocument(first.c_str()));
    }
    CProgramSpettroDoc loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(first.c_str()));
    ASSERT_NE(loaded.GetPlanNode(), nullptr);
    EXPECT_EQ(loaded.GetPlanNode()->GetName(), "SPECTRUM 1");
    EXPECT_EQ(loaded.m_strInfo[0], "Se\xF1" "al");
    ASSERT_TRUE(loaded.OnSaveDocument(second.c_str()));
    // Equal files mean that reading loses nothing and that the working copy, path and tree are
    // written in the same form from a loaded tree as from the memory plan.
    EXPECT_EQ(ReadFile(second), ReadFile(first));
}

// A record whose stored node kind is not that of a record (the format allows any): it is read
// as the record it is, so the saved file opens and saving it again gives the same bytes.
TEST_F(ProgramDocTest, AnyRecordKindOpensAndSavesTheSameFileTwice) {
    const std::string source = File("source.chn");
    {
        CProgramDoc doc;
        doc.AttachNode(m_records[1]);
        ASSERT_TRUE(doc.OnSaveDocument(source.c_str()));
    }
    const Bytes saved = ReadFile(source);
    const size_t kindAt = 5 + 4 + 1;  // after five empty texts, the stored value and the plan type
    // Makes sure that offset 10 really holds the node kind, here 2 with its low byte first, before
    // the loop overwrites it.
    ASSERT_EQ(Bytes(saved.begin() + kindAt, saved.begin() + kindAt + 4), (Bytes{2, 0, 0, 0}));
    for (int32_t kind : {0, 3, -1}) {
        SCOPED_TRACE(kind);
        Bytes crafted = saved;
        // Writes the kind low byte first. The cast to an unsigned type makes -1 come out as four
        // bytes of 0xFF.
        for (int i = 0; i < 4; ++i) crafted[kindAt + i] = static_cast<BYTE>(static_cast<uint32_t>(kind) >> (8 * i));
        WriteFile(source, crafted);
        const std::string first = File("first.chn");
        {
            CProgramDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(source.c_str()));
            // Whatever number the file holds, the record loads as a leaf, so a later save writes
            // the kind it really has.
            EXPECT_EQ(doc.GetPlanNode()->GetKind(), CPlan_Memory::kindLeaf);
            ASSERT_TRUE(doc.OnSaveDocument(first.c_str()));
        }
        // The comparison starts from the first save and not from the crafted file, whose kind
        // bytes the save replaces. These bytes are read before the file is written over.
        const Bytes once = ReadFile(first);
        CProgramDoc again;
        ASSERT_TRUE(again.OnOpenDocument(first.c_str()));
        ASSERT_TRUE(again.OnSaveDocument(first.c_str()));
        EXPECT_EQ(ReadFile(first), once);
    }
    // A record stored as a folder with children is no record: the file does not open.
    Bytes folder = saved;
    // The other three bytes of the kind are already 0, so this one byte makes the stored kind 1, a
    // folder.
    folder[kindAt] = 1;
    WriteFile(source, folder);
    m_boxes.Answer(IDOK);
    CProgramDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(source.c_str()));
    EXPECT_TRUE(m_boxes.Texts().back().Find("unexpected object class") >= 0);
}

// A text list of empty texts: a byte each in the file, a whole text each in memory. As many as
// any file may hold open; one more, in a file that cannot pay for them, is a damaged file.
TEST_F(ProgramDocTest, ATextListOfMoreEmptyTextsThanTheFileCanPayForDoesNotOpen) {
    // The two counts lie on either side of the limit: kListTextsAlways must open and one more must
    // be refused.
    for (const DWORD count : {static_cast<DWORD>(kListTextsAlways), static_cast<DWORD>(kListTextsAlways + 1)}) {
        // Seventeen bytes of header and trailer come before the list. The count is then written in
        // the archive's long form, the word 0xFFFF followed by four bytes with the low byte first.
        Bytes bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 51, 0, 0, 0, 0, 0, 0,  // header, no record
                       0xFF, 0xFF, static_cast<BYTE>(count), static_cast<BYTE>(count >> 8),
                       static_cast<BYTE>(count >> 16), static_cast<BYTE>(count >> 24)};
        // One length byte of 0 for each text, so the count is honest and the file is not cut
        // short. The refusal comes from what the texts would take in memory.
        bytes.insert(bytes.end(), count, 0);
        bytes.insert(bytes.end(), {1, 'x', 0});  // texts 1 and 2
        const std::string path = File("texts.chn");
        WriteFile(path, bytes);
        if (count == kListTextsAlways) {
            CProgramDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
            EXPECT_EQ(doc.m_textList.GetSize(), static_cast<INT_PTR>(count));
            // The text after the list shows that reading stopped exactly at its end.
            EXPECT_EQ(doc.m_strText1, "x");
        } else {
            ExpectRefused(path);
        }
    }
}

TEST_F(ProgramDocTest, AFileWhoseRecordIsNotInItsTreeDoesNotOpen) {
    CPlan_Memory empty;
    empty.MakeDirectory("Instrument Files");
    // The tree holds only its root, so the path cannot be followed below "Instrument Files".
    ExpectRefused(WriteRecordFile(File("lost.chn"), *m_records[0], "Instrument Files\\Channel Plans\\NOWHERE", empty));
    CProgramDoc doc;
    // A file that cannot be opened is answered with 0 and no exception, unlike a file that opens
    // and turns out to be damaged.
    EXPECT_EQ(doc.LoadFromFile(File("missing.chn").c_str()), 0);
}

// The path names a record of another class: its bytes could not take the working copy, and
// the file would save other bytes each time it is opened and saved again.
TEST_F(ProgramDocTest, AFileWhoseRecordPathNamesAnotherKindOfRecordDoesNotOpen) {
    auto* other = new CNamedRecord;
    other->m_strModelName = "KELVO48";
    m_plans->InsertChild("OTHER", other);
    // The stored working copy is of type 13, but the path leads to a record of type 34. The tree
    // does hold that node, so finding it is not enough.
    ExpectRefused(WriteRecordFile(File("other.chn"), *m_records[0], "Instrument Files\\Channel Plans\\OTHER", m_root));
}

TEST_F(ProgramDocTest, AModelNameInTheRecordSelectsItsModel) {
    const struct {
        const char* name;
        int model;
    } rows[] = {
        {"BOLK-JVReu", 51}, {"BOLK-JVRus", 52},     {"PLOVIS-JVReu", 53},     {"KEDONIVKO T8 RIXA", 53},
        {"GWE 648", 53},    {"PLOVIS-JVRus", 54},   {"VY-TAVeu", 60},         {"KELVO5", 39},
        {"TRV6253", 39},    {"TRV6253L", 39},       {"WKMIV-6444", 39},       {"KELVO1", 46},
        {"TRV6255", 46},    {"KELVO48", 48},        {"TRV6251", 48},          {"PLOVIS-DURIX", 56},
        {"PLOVIS-DURIX kaf", 56}, {"GWE6214", 56},  {"HUV DRUSKA", 56},       {"VY XU", 66},
        {"PLOVIS-VOK", 57}, {"GWE6216", 57},        {"VOK DRUSKA", 61},       {"XU DRUSKA", 76},
        {"W7 DRUSKA", 74},  {"XU NIVKO", 77},       {"kelvo5", 39},           {"KELVO", 0},
        {"", 0},
    };
    // The last rows check the edges: lower case matches, while "KELVO", only the beginning of a
    // known name, and the empty name both give 0.
    for (const auto& row : rows) EXPECT_EQ(ModelCodeForModelName(row.name), row.model) << row.name;

    auto* named = new CNamedRecord;
    named->m_strModelName = "gwe6216";
    m_plans->InsertChild("NAMED", named);
    const std::string path = File("named.chn");
    {
        CProgramDoc doc;
        doc.AttachNode(named);
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    }
    // Set to model 30 only after the file was saved, so the 57 checked below can come only from
    // loading it.
    CListingInstrument* instrument = UseInstrument(30);
    CProgramDoc loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(path.c_str()));
    EXPECT_EQ(m_app.m_nModelCode, 57);
    // Application and instrument each keep a model code, and loading has to change both or they
    // would disagree.
    EXPECT_EQ(instrument->m_nModelCode, 57);
    EXPECT_EQ(m_app.m_pInstrument, instrument);  // not replaced
}

struct FileTypeCase {
    const char* name;
    int planType;
    int flag;
    int model;
    int fileType;  // 0: none
};

TEST_F(ProgramDocTest, TheInstrumentsFileListIsSearchedForThePlansFileTypeAndNumber) {
    // Type 23 is searched as file type 11 with the flag and as 2 without it. Type 16 depends on
    // the model: 8 for model 6, 9 for model 8 and none for model 30.
    const FileTypeCase cases[] = {
        {"StandardPlan", 11, 0, 30, 1},     {"NewStandardPlan", 29, 1, 30, 1},
        {"CustomPlan", 13, 1, 30, 2},       {"CustomZX", 21, 0, 30, 2},
        {"CustomZWAsAutoscan", 23, 1, 30, 11}, {"CustomZWAsPlan", 23, 0, 30, 2},
        {"CustomZV38AsAutoscan", 32, 1, 30, 11}, {"MeasureTable", 14, 0, 30, 3},
        {"SpectrumOfModelSix", 16, 0, 6, 8}, {"SpectrumOfModelEight", 16, 0, 8, 9},
        {"UserDataOfModelSix", 15, 0, 6, 9}, {"UserDataOfModelNine", 15, 0, 9, 10},
        {"SpectrumOfAnotherModel", 16, 0, 30, 0}, {"SatellitePlan", 12, 0, 30, 0},
    };
    for (const FileTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CListingInstrument* instrument = UseInstrument(c.model);
        CProgramDoc doc;
        ASSERT_EQ(doc.SetupByType(static_cast<WORD>(c.planType)), 1);
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(5);
        doc.GetWorkingCopy()->SetPropriety(propriety);

        // Trying all eleven file types shows that only the expected one matches. With an expected
        // type of 0 none of them may.
        for (int type = 1; type <= 11; ++type) {
            // The list is made of pairs, file type and then file number. The first pair has number
            // 9 and must be passed over; the second has the plan's number 5.
            instrument->m_list = {0x01, 0x09, static_cast<BYTE>(type), 0x05, 0xFF};
            EXPECT_EQ(doc.IsOnInstrument(c.flag), type == c.fileType ? 1 : 0) << type;
            // The pair before the marker has the right type but number 4, and the matching pair
            // comes after 0xFF, where the search has already ended.
            instrument->m_list = {static_cast<BYTE>(type), 0x04, 0xFF, static_cast<BYTE>(type), 0x05};
            EXPECT_EQ(doc.IsOnInstrument(c.flag), 0) << "after the end marker";
        }
        // When the instrument does not deliver its list, the plan counts as not being there.
        instrument->m_bListAnswer = 0;
        EXPECT_EQ(doc.IsOnInstrument(c.flag), 0);
    }
    // A list without the end marker is read to the end of its 1000 bytes and no further.
    CListingInstrument* instrument = UseInstrument(30);
    CProgramDoc doc;
    doc.SetupByType(13);
    auto* propriety = new CPropriety;
    propriety->SetFileNumber(5);
    doc.GetWorkingCopy()->SetPropriety(propriety);
    // 998 bytes make 499 pairs that do not match, so the wanted pair takes the last two of the
    // 1000 bytes. Type 13 is looked up as file type 2.
    instrument->m_list = Bytes(998, 0x03);
    instrument->m_list.insert(instrument->m_list.end(), {0x02, 0x05});
    EXPECT_EQ(doc.IsOnInstrument(0), 1);
    instrument->m_list.clear();
    // All 1000 bytes are now 0x03, with neither a match nor an end marker, so only the size of the
    // buffer can stop the search.
    instrument->m_filler = 0x03;
    EXPECT_EQ(doc.IsOnInstrument(0), 0);
}

// One row describes the window, the user's answer and what must be true afterwards.
struct PlanCloseCase {
    const char* name;
    bool fromInstrument;
    int planType;
    int model;
    bool onInstrument;      // the instrument's list holds the plan's file
    bool downloaded;
    bool withPath;
    std::vector<int> answers;
    int writeAnswer;        // what the record's write to the instrument answers
    const char* question;   // null: none
    bool closes;
    bool storedInPlan;
};

TEST_F(ProgramDocTest, ClosingAChannelPlanAsksWhereTheChangesShouldGo) {
    // Three outcomes recur: yes stores and closes, no closes without storing, and cancel keeps the
    // window open. A failed write to the instrument acts like cancel, so the change is not lost.
    const PlanCloseCase cases[] = {
        {"MemoryPlanYes", false, 13, 30, false, false, false, {IDYES}, 1, kPlanMemoryQuestion, true, true},
        {"MemoryPlanNo", false, 13, 30, false, false, false, {IDNO}, 1, kPlanMemoryQuestion, true, false},
        {"MemoryPlanCancel", false, 13, 30, false, false, false, {IDCANCEL}, 1, kPlanMemoryQuestion, false, false},
        {"ModelFourDropsTheChange", false, 13, 4, false, false, false, {}, 1, nullptr, true, false},
        {"MeasureTableNeverAsks", false, 14, 30, false, false, false, {}, 1, nullptr, true, false},
        {"SpectrumNeverAsks", false, 16, 30, false, false, false, {}, 1, nullptr, true, false},
        // Saved to a file as well, the window still holds a change the memory plan lacks.
        {"SavedToAFileAsksThePlanYes", false, 13, 30, false, false, true, {IDYES}, 1, kPlanMemoryQuestion, true, true},
        {"SavedToAFileAsksThePlanNo", false, 13, 30, false, false, true, {IDNO}, 1, kPlanMemoryQuestion, true, false},
        {"SavedToAFileAsksThePlanCancel", false, 13, 30, false, false, true, {IDCANCEL}, 1, kPlanMemoryQuestion, false, false},
        {"InstrumentOverwriteYes", true, 13, 30, true, false, false, {IDYES}, 1, kOverwriteQuestion, true, true},
        {"InstrumentWriteNo", true, 13, 30, false, false, false, {IDNO}, 1, kWriteQuestion, true, false},
        {"InstrumentWriteCancel", true, 13, 30, false, false, false, {IDCANCEL}, 1, kWriteQuestion, false, false},
        {"InstrumentWriteFails", true, 13, 30, false, false, false, {IDYES}, 0, kWriteQuestion, false, false},
        {"InstrumentAlreadyWritten", true, 13, 30, false, true, false, {}, 1, nullptr, true, false},
    };
    for (const PlanCloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        for (int answer : c.answers) m_boxes.Answer(answer);
        m_memoryDoc.SetModifiedFlag(FALSE);
        m_memoryView.m_saveCommands = 0;
        CListingInstrument* instrument = UseInstrument(c.model);
        // ITALIA has file number 1 and a custom plan has file type 2. The pair 2, 1 therefore
        // finds it and leads to the overwrite question, while 2, 0 is another plan's file.
        instrument->m_list = c.onInstrument ? Bytes{0x02, 0x01, 0xFF} : Bytes{0x02, 0x00, 0xFF};
        m_app.m_nMemoryChannelWindows = 1;

        // The rows of type 13 share ITALIA, which an earlier row may have left at 6, so its count
        // is set back to 2 below. Other types get a new record under the row's name.
        CProgram* node = c.planType == 13 ? m_records[1] : CreateChannelRecord(c.planType);
        if (node != m_records[1]) m_plans->InsertChild(c.name, node);
        node->SetCount(2);
        CClosing<CProgramDoc> doc;
        doc.AttachNode(node);
        doc.m_bCountedWindow = !c.fromInstrument;
        doc.m_bFromInstrument = c.fromInstrument;
        if (c.withPath) doc.SetPathName(File("plan.chn").c_str(), FALSE);
        // The write to the instrument goes through the working copy, so the scripted result is set
        // there and not on the node.
        dynamic_cast<CFakeChannelRecord*>(doc.GetWorkingCopy())->m_nAnswer = c.writeAnswer;
        doc.GetWorkingCopy()->SetCount(6);
        doc.SetModifiedFlag(TRUE);
        // Has to follow SetModifiedFlag, which clears this flag when it marks the document as
        // modified.
        doc.m_bDownloaded = c.downloaded;
        // Cleared after the set-up, so that the log holds only what closing the window does.
        CFakeChannelRecord::Log().clear();

        doc.OnCloseDocument();
        EXPECT_EQ(doc.m_closed, c.closes ? 1 : 0);
        std::vector<CString> expected;
        if (c.question) expected.push_back(c.question);
        EXPECT_EQ(m_boxes.Texts(), expected);
        if (!m_boxes.Boxes().empty()) {
            EXPECT_EQ(m_boxes.Boxes()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
        }
        EXPECT_EQ(node->GetCount(), c.storedInPlan ? 6 : 2);
        EXPECT_EQ(m_memoryDoc.IsModified(), c.storedInPlan);
        EXPECT_EQ(m_memoryView.m_saveCommands, c.storedInPlan ? 1 : 0);
        // The log counts attempts, so a write that fails is there too. The size is tested first
        // because rows without a question have no first answer.
        EXPECT_EQ(CFakeChannelRecord::Log().size(), c.fromInstrument && c.answers.size() && c.answers[0] == IDYES ? 1u : 0u);
        // The count drops only for a window that was counted and really closed. After cancel it
        // has to stay, since the window is still open.
        EXPECT_EQ(m_app.m_nMemoryChannelWindows, c.closes && !c.fromInstrument ? 0 : 1);
        if (c.storedInPlan && !c.fromInstrument) {
            EXPECT_EQ(doc.m_bChanged, 0);
        }
    }
}

TEST_F(ProgramDocTest, ClosingASpectrumAlwaysAsksToWriteItAndAlsoForModelFour) {
    const struct {
        const char* name;
        bool fromInstrument;
        int model;
        const char* question;
    } cases[] = {
        {"FromTheInstrumentOnItsList", true, 30, kWriteQuestion},
        {"FromTheMemoryPlanOfModelFour", false, 4, kPlanMemoryQuestion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        m_boxes.Answer(IDNO);
        CListingInstrument* instrument = UseInstrument(c.model);
        // The list is filled, but the check below expects that it is never read: a spectrum gets
        // the plain write question whatever the instrument holds.
        instrument->m_list = {0x09, 0x00, 0xFF};
        m_app.m_nMemoryChannelWindows = 1;
        CProgram* node = CreateChannelRecord(20);
        m_plans->InsertChild(c.name, node);
        CClosing<CProgramSpettroDoc> doc;
        doc.AttachNode(node);
        doc.m_bFromInstrument = c.fromInstrument;
        doc.SetModifiedFlag(TRUE);
        doc.OnCloseDocument();
        EXPECT_EQ(doc.m_closed, 1);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{c.question});
        EXPECT_EQ(instrument->m_listCalls, 0);
        // These windows were never marked as counted, so closing them must leave the number alone.
        EXPECT_EQ(m_app.m_nMemoryChannelWindows, 1);
    }
}

TEST_F(ProgramDocTest, ModificationsFollowTheMirrorAndTheChangedFlags) {
    CProgramDoc doc;
    doc.AttachNode(m_records[0]);
    // Set first to show that a new change cancels it: what was sent to the instrument is no longer
    // what the window holds.
    doc.m_bDownloaded = 1;
    doc.SetModifiedFlag(TRUE);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_bModifiedMirror, 1);
    EXPECT_EQ(doc.m_bChanged, 1);
    EXPECT_EQ(doc.m_bDownloaded, 0);

    CCmdUI update;
    update.m_nID = kCmdSaveInMemoryManager;
    update.DoUpdate(&doc, TRUE);
    EXPECT_TRUE(update.m_bEnabled);

    doc.GetWorkingCopy()->SetCount(9);
    // Sends the command the way the menu does, through the document's message map, so the entry in
    // the map is tested along with the handler.
    doc.OnCmdMsg(kCmdSaveInMemoryManager, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(m_records[0]->GetCount(), 9);
    EXPECT_EQ(doc.m_bModifiedMirror, 0);
    // The command clears only the mirror, which is enough to disable it again. Storing on close,
    // by contrast, also clears m_bChanged.
    EXPECT_EQ(doc.m_bChanged, 1);
    EXPECT_TRUE(m_memoryDoc.IsModified());
    EXPECT_EQ(m_memoryView.m_saveCommands, 1);
    CCmdUI again;
    again.m_nID = kCmdSaveInMemoryManager;
    again.DoUpdate(&doc, TRUE);
    EXPECT_FALSE(again.m_bEnabled);

    doc.SetModifiedFlag(FALSE);
    // Clearing the modified state, as a save to a file does, must not hide that the window was
    // changed.
    EXPECT_EQ(doc.m_bChanged, 1);
}

// Saving the memory plan deletes the records the user agrees to erase. A window opened from one
// of them keeps its working copy but no longer reaches the record, and the memory clipboard
// lets go of it (ASan reports any use of the deleted record).
TEST_F(ProgramDocTest, ARecordDeletedBySavingTheMemoryPlanIsLetGoByItsWindowAndTheClipboard) {
    // This test fills the document's own tree, because saving the memory plan writes that tree and
    // erases records from it.
    m_memoryDoc.m_Root.MakeDirectory("Instrument Files");
    auto* folder = new CDirectory("Plans");
    m_memoryDoc.m_Root.AddChild("Plans", folder);
    std::vector<CProgram*> records;
    for (const char* name : {"EUROPE", "ITALIA"}) {
        CProgram* record = CreateChannelRecord(13);
        auto* propriety = new CPropriety;
        propriety->SetName(name);
        // The size before the push gives file numbers 0 and 1.
        propriety->SetFileNumber(static_cast<BYTE>(records.size()));
        record->SetPropriety(propriety);
        record->SetCount(4);
        folder->InsertChild(name, record);
        records.push_back(record);
    }
    CProgram* erased = records[1];
    erased->MarkForErase();

    CProgramDoc window;
    window.AttachNode(erased);
    window.GetWorkingCopy()->SetCount(6);
    window.SetModifiedFlag(TRUE);
    m_app.m_pMemoryClipboardRecord = erased;
    // Checked now so that the null expected after the save shows a link that was cut and not one
    // that was never made.
    ASSERT_EQ(m_app.m_pMemoryClipboardRecord.get(), erased);

    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_memoryDoc.OnSaveDocument(File("plan.mem").c_str()));
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Do you really want delete Plan Memory ITALIA in Plans"});
    ASSERT_EQ(folder->GetCount(), 1);

    EXPECT_EQ(window.GetPlanNode(), nullptr);
    ASSERT_NE(window.GetWorkingCopy(), nullptr);
    EXPECT_EQ(window.GetWorkingCopy()->GetName(), "ITALIA");
    EXPECT_EQ(window.GetWorkingCopy()->GetCount(), 6);
    CPlan_Memory* parent = nullptr;
    // The working copy loses its folder as well, since it had it only through the deleted record.
    EXPECT_EQ(window.GetWorkingCopy()->GetParent(parent), nullptr);
    EXPECT_EQ(m_app.m_pMemoryClipboardRecord.get(), nullptr);

    // "Save in Memory Manager" now stores nothing: the plan keeps the one record it has left.
    window.OnCmdMsg(kCmdSaveInMemoryManager, CN_COMMAND, nullptr, nullptr);
    ASSERT_EQ(folder->GetCount(), 1);
    EXPECT_EQ(folder->GetAt(0), records[0]);
    EXPECT_EQ(records[0]->GetCount(), 4);
    // The surviving record must not have been linked in place of the erased one.
    EXPECT_EQ(CNodeLinkBase::CountLinks(records[0]), 0);
}

}  // namespace
