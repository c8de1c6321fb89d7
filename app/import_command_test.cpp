// File > Import in the running application: ".mem2" memory plans exported by the program come
// back as memory documents; broken or hostile files are refused with one message and change
// nothing; the ".xzv" satellite list of model 4 opens in a plan window (model 4 is a fake here
// that builds its record from the file's entries); ".bin" and ".chn2" reach the logger import.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "app/app_test_support.h"
#include "app/mem2_test_files.h"
#include "app/resources/commands.h"
#include "channels/broadcast/channel_sat_xzv7.h"
#include "instruments/lengthframed/plan_test_patterns.h"
#include "link/factory.h"
#include "link/instrument.h"
#include "link/model_table.h"
#include "link/reading_window.h"
#include "link/usb_link.h"
#include "plan/directory.h"
#include "plan/instrument_file_tree.h"
#include "plan/mem2_writer.h"
#include "plan/memory_doc.h"
#include "plan/plan_memory.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "plan/propriety.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"
#include "platform/ui/progress_window_base.h"
#include "testing/fake_hid_device.h"
#include "testing/fake_instrument.h"
#include "testing/sim_fixedframe.h"
#include "testing/virtual_clock.h"

namespace {

const CString kInvalidFormat = "Error! Invalid file format!";

// One message: "Invalid file format", then one of the files and what is wrong with it.
testing::AssertionResult SaysInvalidFormat(const std::vector<CString>& texts, const std::vector<std::string>& paths) {
    if (texts.size() != 1) return testing::AssertionFailure() << texts.size() << " messages";
    const CString& text = texts[0];
    for (const std::string& path : paths) {
        const CString head = kInvalidFormat + "\n" + path.c_str() + ": ";
        if (text.Left(head.GetLength()) == head && text.GetLength() > head.GetLength() + 1 && text.Right(1) == ".")
            return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "said: " << text.GetString();
}
const CString kTwoMemoryFiles = "You can't open two Plan Memory files";

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The part of a memory file after its header: the data-file elements.
std::string Elements(const std::string& path) {
    const std::string text = ReadFile(path);
    const size_t at = text.find("<content>");
    return at == std::string::npos ? std::string() : text.substr(at);
}

// Writes a memory file as the program exports one: header, what `save` writes, footer.
void ExportTo(const std::string& path, const std::function<void()>& save) {
    CMem2Writer* writer = GetMem2Writer();
    ASSERT_TRUE(writer->Open(path.c_str()));
    writer->WriteHeader();
    save();
    writer->WriteFooter();
    writer->Close();
}

// A small memory file of model 89 ("VY NEK2 AXU&BURK", written escaped), in the program's form:
// "QUJD" is base64 of the 3 bytes "ABC".
std::string Model89File(const std::string& fileName = "A&amp;B.mem", const std::string& element =
                            "<datFile type=\"1\" number=\"0\" name=\"P\" size=\"3\">\n"
                            "\t\t\t<binaryContent>QUJD</binaryContent>\n\t\t</datFile>") {
    return "<?xml version='1.0' encoding='UTF-8'?>\n<memfile\n version=\"1.0\">\n\t<fileName>" + fileName +
           "</fileName>\n\t<instrument>VY NEK2 AXU&amp;BURK</instrument>\n\t<version>5</version>\n\t<content>\n\t\t" +
           element + "\n\t</content>\n</memfile>\n";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The names of a folder's children; empty when the folder is not there.
std::vector<CString> NamesIn(CPlan_Memory& root, const char* folder) {
    CPlan_Memory* node = nullptr;
    std::vector<CString> names;
    if (!root.FindChild(folder, node)) return names;
    for (int i = 0; i < node->GetCount(); ++i) names.push_back(node->GetAt(i)->GetName());
    return names;
}

// ---- The fake model 4 --------------------------------------------------------------------------

// Builds the satellite list record from the file's entries under the file's name, as the XZV7
// class does; keeps the two presentation texts as its print header lines.
class CFakeSatelliteModel : public CFakeInstrument {
public:
    CFakeSatelliteModel() : CFakeInstrument(4) {}
    static inline int s_answer = 1;
    static inline bool s_insert = true;
    static inline int s_calls = 0;

    int ImportChannelSatellite(CPlan_Memory* root, const BYTE* programmes, int length, const BYTE* text1, int,
                               const BYTE* text2, int, const CString& name) override {
        ++s_calls;
        if (!s_answer) return 0;
        m_strPrintModelLine = CString(reinterpret_cast<const char*>(text1), 12);
        m_strPrintTitleLine = CString(reinterpret_cast<const char*>(text2), 16);
        root->MakeDirectory("");
        if (!s_insert) return 1;
        auto* record = new CChannel_sat_xzv7;
        record->SetPropriety(new CPropriety);
        record->SetCount(static_cast<WORD>(length / 12));
        for (int i = 0; i < length / 12; ++i) record->SetRecord(static_cast<WORD>(i), programmes + 12 * i);
        root->InsertChild(name, record);
        return 1;
    }
};

std::string SatelliteFile(int count, int entriesWritten, bool blocks = true) {
    std::string file(1, static_cast<char>(static_cast<int8_t>(count)));
    for (int i = 0; i < entriesWritten; ++i) {
        // Frequency 11000 + i MHz, LNB 9750, symbol rate 27500, the rest small values.
        const int frequency = 11000 + i;
        const BYTE entry[12] = {BYTE(frequency), BYTE(frequency >> 8), 0x16, 0x26, 0x6C, 0x6B, 1, 2, 0x82, 0, 0, 0};
        file.append(reinterpret_cast<const char*>(entry), 12);
    }
    if (blocks) file += "MASK ONE 12!" "SECOND MASK 16!!";
    return file;
}

// ---- The fixture -------------------------------------------------------------------------------

// What an import may change; a refused import leaves all of it.
struct ImportState {
    int model = 0;
    CInstrument* instrument = nullptr;
    int connected = 0;
    std::vector<BYTE> directory;
    std::vector<BYTE> index;
    CString memoryName;
    int version = 0;
    CPlan_Memory* tree = nullptr;
    CView* memoryView = nullptr;
    int memoryFileOpen = 0;
    size_t windows = 0;
    bool operator==(const ImportState&) const = default;
};

class ImportCommandTest : public RunningShellTest {
protected:
    void SetUp() override {
        m_savedModel4 = RegisterInstrumentClass(4, [](CSerialPortEx*) -> CInstrument* { return new CFakeSatelliteModel; });
        CFakeSatelliteModel::s_answer = 1;
        CFakeSatelliteModel::s_insert = true;
        CFakeSatelliteModel::s_calls = 0;
        RunningShellTest::SetUp();
    }
    void TearDown() override {
        AfxSetFileDialogHook(nullptr);
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        RegisterInstrumentClass(4, std::move(m_savedModel4));
    }

    std::string File(const char* name, const std::string& bytes) {
        const std::string path = m_folders.Folder().File(name);
        WriteFile(path, bytes);
        return path;
    }

    // Chooses the paths in the Open dialog and runs the command.
    void Import(const std::vector<std::string>& paths) {
        AfxSetFileDialogHook([this, paths](CFileDialog& dialog) {
            m_flags = dialog.m_ofn.Flags;
            m_filter = dialog.m_strFilter;
            dialog.m_chosen.assign(paths.begin(), paths.end());
            return IDOK;
        });
        m_boxes.Clear();
        Command(ID_IMPORT);
        AfxProcessEvents();
    }

    ImportState State() const {
        ImportState state;
        state.model = m_app->m_nModelCode;
        state.instrument = m_app->m_pInstrument;
        state.connected = m_app->m_bConnected;
        if (state.instrument) state.directory = state.instrument->m_directoryAnswer.vec();
        state.index = m_app->m_ImportBuffer.vec();
        state.memoryName = m_app->m_strMemoryFileName;
        state.version = m_app->m_byMemoryVersion;
        state.tree = m_app->m_pInstrumentFileTree;
        state.memoryView = m_frame->m_pMemoryView;
        state.memoryFileOpen = m_app->m_bMemoryFileOpen;
        state.windows = Windows();
        return state;
    }
    size_t Windows() const {
        size_t count = 0;
        for (POSITION pos = m_app->GetFirstDocTemplatePosition(); pos != nullptr;) {
            CDocTemplate* tmpl = m_app->GetNextDocTemplate(pos);
            for (POSITION doc = tmpl->GetFirstDocPosition(); doc != nullptr; tmpl->GetNextDoc(doc)) ++count;
        }
        return count;
    }
    // The question before files of another model end the connected meter's link (answered Yes).
    CString SwitchQuestion(int model) const {
        CString question;
        question.Format("These files are of the %s, and the %s is connected.\nDisconnect the %s and go on?",
                        ModelDisplayName(model).GetString(), m_connectedName.GetString(), m_connectedName.GetString());
        return question;
    }
    // A state with something in every place an import writes.
    void FillState(int model) {
        ASSERT_TRUE(m_app->CreateInstrument(model));
        m_app->m_bConnected = 1;
        m_connectedName = m_app->m_strModelName;
        m_app->m_pInstrument->m_directoryAnswer.Add(9);
        m_app->m_ImportBuffer.Add(7);
        m_app->m_strMemoryFileName = "keep.mem";
        m_app->m_byMemoryVersion = 9;
        auto* tree = new CPlan_Memory;
        tree->MakeDirectory("Old Tree");
        ReplaceInstrumentFileTree(*m_app, tree);
    }
    CMemoryDoc* MemoryDoc() const {
        return m_frame->m_pMemoryView ? dynamic_cast<CMemoryDoc*>(m_frame->m_pMemoryView->GetDocument()) : nullptr;
    }
    void CloseMemoryDoc() {
        if (CMemoryDoc* doc = MemoryDoc()) doc->OnCloseDocument();
        AfxProcessEvents();
    }
    CPlanRecordDoc* ActivePlanDoc() const {
        CMDIChildWnd* child = m_frame->MDIGetActive();
        CView* view = child ? child->GetActiveView() : nullptr;
        return view ? dynamic_cast<CPlanRecordDoc*>(view->GetDocument()) : nullptr;
    }

    // Model 89's own exporters write a channel plan, a memory plan and the OEM elements under
    // the default memory name given; model 89 stays current.
    std::string ExportModel89(const char* fileName, const CString& defaultName) {
        EXPECT_TRUE(m_app->CreateInstrument(89));
        m_app->m_strMemoryFileName = defaultName;
        m_app->m_byMemoryVersion = 4;
        std::vector<BYTE> channels = OldEntries();
        std::array<BYTE, 22> channelBlock = ChannelBlock("TV", 5);
        std::vector<BYTE> programmes = ProgrammeEntries(3);
        std::array<BYTE, 23> listBlock = ListBlock("MEMPLAN", 3);
        std::array<BYTE, 40> oem{};
        BYTE oemName[] = "OEMSETUP";
        const std::string path = m_folders.Folder().File(fileName);
        CInstrument& meter = *m_app->m_pInstrument;
        ExportTo(path, [&] {
            EXPECT_TRUE(meter.SaveTerStdPlanDat(3, channels.data(), "TV", channelBlock.data()));
            EXPECT_TRUE(meter.SaveCustomPlanDatEx(4, programmes.data(), 3, "MEMPLAN", listBlock.data(), 0));
            EXPECT_TRUE(meter.SaveOemDatEx(0, oem.data(), oemName));
            EXPECT_TRUE(meter.SaveOemRefDat(0, 7));
        });
        return path;
    }

    // Imports a list of three entries under firmware 2.07 and checks the window and record it
    // opens; answers the record (null after a failed check).
    CChannel_sat_xzv7* ImportThreeEntryList() {
        FillState(34);
        m_app->m_byFirmwareMajor = 2;
        m_app->m_byFirmwareMinor = 7;
        Import({File("sat list.xzv", SatelliteFile(3, 3))});
        CChannel_sat_xzv7* record = nullptr;
        CheckThreeEntryList(record);
        return record;
    }
    void CheckThreeEntryList(CChannel_sat_xzv7*& found) {
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{SwitchQuestion(4)});
        EXPECT_EQ(m_app->m_nModelCode, 4);
        EXPECT_EQ(m_app->m_bConnected, 0);
        CPlan_Memory* tree = m_app->m_pInstrumentFileTree;
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->GetCount(), 1);
        auto* record = dynamic_cast<CChannel_sat_xzv7*>(tree->GetAt(0));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetName(), CString("sat list.xzv"));
        ASSERT_EQ(record->GetCount(), 3);
        EXPECT_EQ(record->GetProgramme(2).frequency, 11002);
        EXPECT_EQ(record->GetProgramme(2).lnbOscillator, 9750);
        EXPECT_EQ(record->GetText1(), CString("MASK ONE 12!"));
        EXPECT_EQ(record->GetText2(), CString("SECOND MASK 16!!"));
        EXPECT_EQ(record->GetVersion(), CString("2.07"));
        CPlanRecordDoc* doc = ActivePlanDoc();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetTitle(), CString("sat list.xzv  "));
        EXPECT_EQ(doc->m_nModelCode, 4);
        found = record;
    }

    InstrumentConstructor m_savedModel4;
    DWORD m_flags = 0;
    CString m_filter;
    CString m_connectedName;
};

// File > Import of a memory file of many plans waits for no meter between its steps: its
// progress window is painted on time only, never once or more per plan (each paint waits for
// the window system), and it is opened only when the import is still running a while after it
// began: an import done sooner shows no window at all. The paint clock stands still (all is done
// at once), or moves a millisecond each time it is read. (mem2_import_bench.cpp times the import
// of 252 plans.)
TEST_F(ImportCommandTest, Mem2ImportOfManyPlansPaintsTheProgressWindowOnTimeOnly) {
    constexpr int kPlans = 60;
    ASSERT_TRUE(m_app->CreateInstrument(89));
    m_app->m_strMemoryFileName = "BIG_0_memory_4.mem";
    const std::string path = m_folders.Folder().File("big.mem2");
    ASSERT_TRUE(WriteTvPlansMemoryFile(*m_app->m_pInstrument, path, kPlans));

    // Counts the paints of the progress window's widgets, and the moments (paint clock
    // readings) at which any of them was painted.
    class ProgressPaints : public QObject {
    public:
        explicit ProgressPaints(const long long& clock) : m_clock(clock) {}
        bool eventFilter(QObject* object, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(object);
            if (event->type() == QEvent::Paint && widget && widget->window()->windowTitle() == m_title) {
                ++paints;
                moments.insert(m_clock);
            }
            return false;
        }
        const QString m_title = QString::fromLatin1(CString::FromId(CReadingWindow::kTitleId).GetString());
        const long long& m_clock;
        int paints = 0;
        std::set<long long> moments;
    };
    for (const bool clockMoves : {false, true}) {
        SCOPED_TRACE(clockMoves ? "the clock moves" : "the clock stands still");
        long long paintMs = 0;
        CProgressWindowBase::SetPaintClock([&paintMs, clockMoves] { return clockMoves ? paintMs++ : paintMs; });
        ProgressPaints counted(paintMs);
        ASSERT_TRUE(AfxInstallProgressWindow());
        qApp->installEventFilter(&counted);
        Import({path});
        qApp->removeEventFilter(&counted);
        CProgressDlg::SetWindowFactory(nullptr);
        CProgressWindowBase::SetPaintClock(nullptr);

        EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
        ASSERT_NE(MemoryDoc(), nullptr);
        EXPECT_EQ(NamesIn(MemoryDoc()->m_Root, "Instrument Files\\Ch.Plan").size(), size_t{kPlans});
        // Each plan is at its number (its place in the file).
        CPlan_Memory* folder = nullptr;
        ASSERT_TRUE(MemoryDoc()->m_Root.FindChild("Instrument Files\\Ch.Plan", folder));
        auto* plans = dynamic_cast<CDirectory*>(folder);
        ASSERT_NE(plans, nullptr);
        for (int n = 0; n < kPlans; ++n) {
            CProgram* plan = plans->GetAtPosition(n);
            ASSERT_NE(plan, nullptr) << n;
            EXPECT_EQ(plan->GetPropriety()->GetFileNumber(), n);
        }
        if (clockMoves) {
            ASSERT_GT(paintMs, CProgressDlg::kPacedWindowDelayMs) << "the import ran long enough to show it";
            ASSERT_FALSE(counted.moments.empty()) << "the window was shown";
            EXPECT_GE(*counted.moments.begin(), CProgressDlg::kPacedWindowDelayMs) << "not before it was due";
            // Painted at its opening, then at most once per interval: one painting reads the
            // clock a few times, so its moments lie within a few milliseconds; the next painting
            // starts an interval after the last one started.
            long long started = -1;
            long long last = -1;
            for (const long long moment : counted.moments) {
                if (last >= 0 && moment - last <= 5) {
                    last = moment;
                    continue;
                }
                if (started >= 0) {
                    EXPECT_GE(moment - started, CProgressWindowBase::kBarPaintIntervalMs)
                        << testing::PrintToString(counted.moments);
                }
                started = last = moment;
            }
        } else {
            EXPECT_EQ(counted.paints, 0) << "no window for an import done at once";
        }
        MemoryDoc()->OnCloseDocument();
        AfxProcessEvents();
        m_boxes.Clear();
    }
}

// The memory plan's window is painted once it is laid out, by the event loop after the command:
// a paint while it is being shown and maximised is done again at once (a list of hundreds of
// plans, its tree and scroll bars).
TEST_F(ImportCommandTest, Mem2ImportPaintsTheMemoryWindowAfterTheCommandOnly) {
    ASSERT_TRUE(m_app->CreateInstrument(89));
    m_app->m_strMemoryFileName = "BIG_0_memory_4.mem";
    const std::string path = m_folders.Folder().File("big.mem2");
    ASSERT_TRUE(WriteTvPlansMemoryFile(*m_app->m_pInstrument, path, 40));

    // Counts the paints of the main window's item views (the memory window's panes).
    class ViewPaints : public QObject {
    public:
        bool eventFilter(QObject* object, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(object);
            if (event->type() == QEvent::Paint && widget && widget->parentWidget() &&
                qobject_cast<QAbstractItemView*>(widget->parentWidget()))
                ++paints;
            return false;
        }
        int paints = 0;
    } counted;
    AfxSetFileDialogHook([&path](CFileDialog& dialog) {
        dialog.m_chosen = {CString(path.c_str())};
        return IDOK;
    });
    qApp->installEventFilter(&counted);
    Command(ID_IMPORT);
    const int inCommand = counted.paints;
    AfxProcessEvents();
    qApp->removeEventFilter(&counted);

    ASSERT_NE(MemoryDoc(), nullptr);
    EXPECT_EQ(inCommand, 0);
    EXPECT_GT(counted.paints, 0) << "painted after the command";
}

// ---- ".mem2" -----------------------------------------------------------------------------------

// Model 89's own exporters write a channel plan and a memory plan; the import gives a memory
// document whose records export the same elements again.
TEST_F(ImportCommandTest, Model89MemoryFileComesBackAsADocumentWhoseRecordsExportTheSameElements) {
    FillState(34);
    const std::string exported = ExportModel89("meter.mem2", "VY NEK2 AXU&BURK_0_memory_4.mem");
    ASSERT_TRUE(m_app->CreateInstrument(34));
    m_app->m_bConnected = 1;

    m_connectedName = m_app->m_strModelName;
    Import({exported});

    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{SwitchQuestion(89)});
    EXPECT_EQ(m_flags, 0x80E04u);
    EXPECT_EQ(m_filter,
              CString("Log2 Files (*.chn2)|*.chn2|Mem2 Files (*.mem2)|*.mem2|Xzv7 Chn Files (*.xzv)|*.xzv|"
                      "Bin Files (*.bin)|*.bin||"));
    EXPECT_EQ(m_app->m_nModelCode, 89);
    EXPECT_EQ(m_app->m_bConnected, 0) << "model 34's link ended before model 89 became current";
    EXPECT_EQ(m_app->m_ImportBuffer.vec(), (std::vector<BYTE>{89, 1, 3, 2, 4, 18, 0, 16, 0}));
    CMemoryDoc* doc = MemoryDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), CString("meter.mem2"));
    EXPECT_EQ(m_app->m_strMemoryFileName, CString("VY NEK2 AXU&BURK_0_memory_4.mem"));
    EXPECT_EQ(m_app->m_byMemoryVersion, 4);
    EXPECT_EQ(m_app->m_bMemoryFileOpen, 1);
    EXPECT_EQ(NamesIn(doc->m_Root, "Instrument Files\\Ch.Plan"), std::vector<CString>{"TV"});
    EXPECT_EQ(NamesIn(doc->m_Root, "Instrument Files\\Mem. Plan"), std::vector<CString>{"MEMPLAN"});

    const std::string again = m_folders.Folder().File("again.mem2");
    ExportTo(again, [&] { doc->m_Root.ExportToMemFile(); });
    // The channel plan is numbered by its place on import; the memory plan and the OEM
    // elements come back byte for byte.
    const auto fromMemoryPlan = [](const std::string& text) { return text.substr(text.find("<datFile type=\"2\"")); };
    EXPECT_EQ(fromMemoryPlan(Elements(again)), fromMemoryPlan(Elements(exported)));

    // A second memory plan is refused before any file is read.
    const ImportState before = State();
    Import({m_folders.Folder().File("absent.mem2")});
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kTwoMemoryFiles});
    EXPECT_EQ(State(), before);
}

class ImportFromSimulatorTest : public ImportCommandTest {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        ImportCommandTest::SetUp();
    }
    void TearDown() override {
        ImportCommandTest::TearDown();
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }
    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
};

// The program reads the simulated model-34 meter, exports the plan's records, closes it and
// imports the file: the same records, the same elements.
TEST_F(ImportFromSimulatorTest, Model34MemoryReadFromTheMeterGoesThroughAMemoryFileUnchanged) {
    CSimFfIdentity identity = FfIdentityOf(34);
    identity.serialNumber = 654321;
    CSimFixedFrame sim(identity);
    sim.AttachHid(m_hid, "/dev/hidraw-ff", 0x0483, FfProductIdOf(34));
    sim.Items().Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1}, SimBytes{2}}));
    sim.Items().Put({2, 3}, FfPlanImage(2, 3, "MEM3", 1, {SimBytes{3}}));
    // A classic standard plan as the meter stores it: 200 slots of labels, frequencies, types.
    SimBytes plan(40 + 5 * 200, 0);
    plan[0] = 1;
    plan[2] = static_cast<BYTE>((plan.size() - 16) & 0xFF);
    plan[3] = static_cast<BYTE>((plan.size() - 16) >> 8);
    std::memcpy(plan.data() + 4, "CLASSIC", 7);
    plan[15] = 0x37;
    for (size_t i = 0; i < 200; ++i) plan[40 + 3 * i] = static_cast<BYTE>('A' + i % 26);
    sim.Items().Put({1, 0}, plan);
    Command(ID_READ_MEM);
    AfxProcessEvents();
    ASSERT_NE(MemoryDoc(), nullptr);
    const CString defaultName = m_app->m_strMemoryFileName;
    const std::string exported = m_folders.Folder().File("meter34.mem2");
    ExportTo(exported, [&] { MemoryDoc()->m_Root.ExportToMemFile(); });
    CloseMemoryDoc();
    ASSERT_EQ(MemoryDoc(), nullptr);
    m_boxes.Clear();

    Import({exported});

    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(m_app->m_nModelCode, 34);
    EXPECT_EQ(m_app->m_bConnected, 1) << "the connected model stays connected";
    CMemoryDoc* doc = MemoryDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), CString("meter34.mem2"));
    EXPECT_EQ(m_app->m_strMemoryFileName, defaultName);
    EXPECT_EQ(m_app->m_bMemoryFileOpen, 1);
    EXPECT_EQ(NamesIn(doc->m_Root, "Instrument Files\\Ch.Plan"), std::vector<CString>{"CLASSIC"});
    const std::string again = m_folders.Folder().File("again.mem2");
    ExportTo(again, [&] { doc->m_Root.ExportToMemFile(); });
    EXPECT_NE(Elements(exported).find("<datFile type=\"1\" number=\"0\" name=\"CLASSIC\""), std::string::npos);
    EXPECT_EQ(Elements(again), Elements(exported));
}

TEST_F(ImportFromSimulatorTest, AMemoryDocumentReadFromTheMeterRefusesAMemoryFile) {
    CSimFixedFrame sim(FfIdentityOf(34));
    sim.AttachHid(m_hid, "/dev/hidraw-ff", 0x0483, FfProductIdOf(34));
    Command(ID_READ_MEM);
    AfxProcessEvents();
    ASSERT_NE(MemoryDoc(), nullptr);
    ASSERT_EQ(m_app->m_bMemoryFileOpen, 0);
    const ImportState before = State();
    Import({File("plan.mem2", Model89File())});
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kTwoMemoryFiles});
    EXPECT_EQ(State(), before);
}

TEST_F(ImportCommandTest, TheFileNameElementIsDecodedAndMadeSafeBeforeItNamesTheMemory) {
    const std::string amp = ExportModel89("amp.mem2", "A&B.mem");
    ASSERT_NE(ReadFile(amp).find("<fileName>A&amp;B.mem</fileName>"), std::string::npos);
    m_app->m_strMemoryFileName.Empty();
    Import({amp});
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(m_app->m_strMemoryFileName, CString("A&B.mem"));
    EXPECT_EQ(m_app->m_byMemoryVersion, 4);
    CloseMemoryDoc();

    const std::string name = "../../" + std::string(194, 'n');
    Import({File("long.mem2", Replaced(ReadFile(amp), "A&amp;B.mem", name))});
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(m_app->m_strMemoryFileName, CString("..-..-" + std::string(194, 'n')));
    EXPECT_NE(MemoryDoc(), nullptr);
}

TEST_F(ImportCommandTest, TwoMemoryFilesAreRefusedBeforeEitherIsRead) {
    FillState(34);
    const ImportState before = State();
    Import({m_folders.Folder().File("a.mem2"), m_folders.Folder().File("b.mem2")});
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kTwoMemoryFiles});
    EXPECT_EQ(State(), before);
}

TEST_F(ImportCommandTest, MoreThanAHundredFilesAreRefusedUnread) {
    std::vector<std::string> paths;
    for (int i = 0; i < 101; ++i) paths.push_back(m_folders.Folder().File(("f" + std::to_string(i) + ".chn2").c_str()));
    const ImportState before = State();
    Import(paths);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Select at most 100 files to import."});
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(IsEnabled(ID_IMPORT));
}

// ---- Hostile and odd files -----------------------------------------------------------------------

struct HostileFiles {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // (file name, bytes)
};
void PrintTo(const HostileFiles& c, std::ostream* os) { *os << c.name; }

class ImportHostileFileTest : public ImportCommandTest, public testing::WithParamInterface<HostileFiles> {};

TEST_P(ImportHostileFileTest, ShowsOneMessageAndChangesNothing) {
    FillState(34);
    const ImportState before = State();
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : GetParam().files) paths.push_back(File(name.c_str(), bytes));
    Import(paths);
    ASSERT_TRUE(SaysInvalidFormat(m_boxes.Texts(), paths));
    EXPECT_NE(m_boxes.Boxes().front().type & MB_ICONERROR, 0u);
    EXPECT_EQ(State(), before);
    EXPECT_EQ(m_app->m_pInstrumentFileTree->GetName(), CString("Old Tree"));
}

const std::string kGood = Model89File();
const std::string kLogger =
    "<?xml version='1.0'?>\n<logfile>\n<instrument>KELVO1</instrument>\n<datFile type=\"3\" number=\"7\">\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ImportHostileFileTest,
    testing::Values(
        HostileFiles{"FortyNineBytes", {{"x.mem2", kGood.substr(0, 49)}}},
        HostileFiles{"BothRootMarkers",
                     {{"x.mem2", Replaced(kGood, "<?xml version='1.0' encoding='UTF-8'?>", "<logfile>")}}},
        HostileFiles{"NoInstrumentEnd", {{"x.mem2", Replaced(kGood, "</instrument>", "")}}},
        HostileFiles{"UnknownModelInTheLastFile",
                     {{"a.chn2", kLogger}, {"b.chn2", Replaced(kLogger, "KELVO1", "KELVO0")}}},
        HostileFiles{"LoggersOfAModelOtherThan46Or48", {{"a.chn2", Replaced(kLogger, "KELVO1", "KELVO5")}}},
        HostileFiles{"TypeOfFourDigits", {{"x.mem2", Replaced(kGood, "type=\"1\"", "type=\"1234\"")}}},
        HostileFiles{"Type300", {{"x.mem2", Replaced(kGood, "type=\"1\"", "type=\"300\"")}}},
        HostileFiles{"EmptyNumber", {{"x.mem2", Replaced(kGood, "number=\"0\"", "number=\"\"")}}},
        HostileFiles{"ValueWithoutItsClosingQuote", {{"x.txt", kLogger.substr(0, kLogger.size() - 3)}}},
        HostileFiles{"ContentOfAnotherSize", {{"x.mem2", Replaced(kGood, "size=\"3\"", "size=\"2\"")}}},
        HostileFiles{"Version300", {{"x.mem2", Replaced(kGood, "<version>5<", "<version>300<")}}},
        HostileFiles{"VersionX", {{"x.mem2", Replaced(kGood, "<version>5<", "<version>x<")}}},
        HostileFiles{"NoFileNameElement", {{"x.mem2", Replaced(kGood, "<fileName>", "<name>")}}},
        HostileFiles{"UpperCaseBinIsXml", {{"X.BIN", std::string(60, '\x01')}}}),
    [](const testing::TestParamInfo<HostileFiles>& info) { return info.param.name; });

// A file that is zero-filled or cut short is named with what is wrong with it.
TEST_F(ImportCommandTest, AZeroFilledOrCutFileIsNamedWithItsFault) {
    FillState(34);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"zero.mem2", std::string(4096, '\0')},
                 {"cut.mem2", kGood.substr(0, kGood.size() / 2)},
                 {"zero.chn2", std::string(4096, '\0')},
                 {"cut.chn2", kLogger.substr(0, 40)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        const std::string path = File(c.name, c.bytes);
        Import({path});
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kInvalidFormat + "\n" + path.c_str() +
                                                        ": it does not hold the parts of a meter's memory or logger "
                                                        "file (it is cut, zero-filled, damaged or another kind of "
                                                        "file)."});
    }
}

TEST_F(ImportCommandTest, AFileThatCannotBeReadIsRefusedWithTheOthers) {
    FillState(34);
    const ImportState before = State();
    const std::string good = File("a.chn2", kLogger);
    const std::string folder = m_folders.Folder().File("b.chn2");
    std::filesystem::create_directory(folder);
    Import({good, folder});
    EXPECT_TRUE(SaysInvalidFormat(m_boxes.Texts(), {good}));
    EXPECT_EQ(State(), before);
}

// A memory file that cannot be read is named with what happened to it, never called a file of
// an invalid format; nothing changes.
TEST_F(ImportCommandTest, UnreadableMemoryFileSaysWhatHappenedNamingIt) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string said;
    };
    const Case cases[] = {
        {"folder.mem2", [](const std::string& path) { std::filesystem::create_directory(path); },
         "cannot be read: it is not a file (a folder, a pipe or a device)."},
        // Opens, and every read fails: unreadable whoever runs the tests, root included.
        {"fails.mem2", [](const std::string& path) { std::filesystem::create_symlink("/proc/self/mem", path); },
         "cannot be read: Input/output error."},
        {"huge.mem2",
         [](const std::string& path) { std::filesystem::resize_file((std::ofstream(path), path), uint64_t{1} << 30); },
         "is 1073741824 bytes long; a file to import may be at most 67108864 bytes (64 MiB)."},
        {"absent.mem2", [](const std::string&) {}, "does not exist."},
    };
    FillState(34);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportState before = State();
        const std::string path = m_folders.Folder().File(c.name);
        c.make(path);
        Import({path});
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("The file \"" + path + "\" " + c.said)});
        EXPECT_EQ(State(), before);
        EXPECT_EQ(MemoryDoc(), nullptr);
    }
}

// Every kind the import takes (loggers, memory plans, satellite lists, binary loggers): a file
// that does not open (a folder, a pipe, none there) is named with what happened, at once, never
// called a file of an invalid format; nothing changes.
TEST_F(ImportCommandTest, AnImportFileThatDoesNotOpenIsNamedWithWhatHappened) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string said;
    };
    const char* const notAFile = "cannot be read: it is not a file (a folder, a pipe or a device).";
    const auto folder = [](const std::string& path) { std::filesystem::create_directory(path); };
    const auto pipe = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
    const Case cases[] = {
        {"folder.chn2", folder, notAFile},  {"pipe.chn2", pipe, notAFile},
        {"absent.chn2", [](const std::string&) {}, "does not exist."},
        {"pipe.mem2", pipe, notAFile},      {"folder.xzv", folder, notAFile},
        {"pipe.xzv", pipe, notAFile},       {"absent.xzv", [](const std::string&) {}, "does not exist."},
        {"folder.bin", folder, notAFile},   {"pipe.bin", pipe, notAFile},
        {"absent.bin", [](const std::string&) {}, "does not exist."},
    };
    FillState(34);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportState before = State();
        const std::string path = m_folders.Folder().File(c.name);
        ASSERT_NO_FATAL_FAILURE(c.make(path));
        Import({path});
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("The file \"" + path + "\" " + c.said)});
        EXPECT_EQ(State(), before);
        EXPECT_EQ(MemoryDoc(), nullptr);
    }
}

TEST_F(ImportCommandTest, NotWellFormedTextWithThePiecesOnlyMakesItsModelCurrent) {
    FillState(34);
    const std::string text = "notes <instrument>VY NEK2 AXU&amp;BURK</instrument> free text "
                             "<datFile type=\"1\" x number=\"0\"> <datFile type=\"2\" number=\"17\" and no root end";
    Import({File("list.txt", text)});
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{SwitchQuestion(89)});
    EXPECT_EQ(m_app->m_nModelCode, 89);
    EXPECT_EQ(m_app->m_ImportBuffer.vec(), (std::vector<BYTE>{89, 1, 0, 2, 17}));
    EXPECT_EQ(m_app->m_pInstrument->m_directoryAnswer.vec(), (std::vector<BYTE>{1, 0, 2, 17}));
    EXPECT_EQ(m_app->m_strMemoryFileName, CString());
    EXPECT_EQ(m_app->m_byMemoryVersion, 0);
    EXPECT_EQ(MemoryDoc(), nullptr);
    EXPECT_EQ(m_app->m_pInstrumentFileTree->GetName(), CString("Old Tree"));
}

TEST_F(ImportCommandTest, LoggerFilesGoToTheLoggerImports) {
    // A logger file is checked whole first: without its header elements it changes nothing
    // (logger_import_test.cpp imports whole ones).
    FillState(34);
    const ImportState before = State();
    const std::vector<std::string> loggers = {File("a.chn2", Replaced(kLogger, "KELVO1", "nobody")),
                                              File("b.chn2", kLogger)};
    Import(loggers);
    EXPECT_TRUE(SaysInvalidFormat(m_boxes.Texts(), loggers));
    EXPECT_EQ(State(), before);

    Import({File("c.bin", "anything"), File("d.mem2", kGood)});
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{SwitchQuestion(39), "Error importing bin file"}));
}

// ---- ".xzv" ------------------------------------------------------------------------------------------

TEST_F(ImportCommandTest, SatelliteListOfThreeOpensInAPlanWindowTitledByItsNames) { ImportThreeEntryList(); }

TEST_F(ImportCommandTest, SatelliteListOfNoEntryOpensAnEmptyList) {
    Import({File("empty.xzv", SatelliteFile(0, 0))});
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    CPlanRecordDoc* doc = ActivePlanDoc();
    ASSERT_NE(doc, nullptr);
    auto* record = dynamic_cast<CChannel_sat_xzv7*>(m_app->m_pInstrumentFileTree->GetAt(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetCount(), 0);
}

struct BadSatelliteFile {
    const char* name;
    std::string bytes;
    int answer = 1;
    bool insert = true;
    const char* message;
};
void PrintTo(const BadSatelliteFile& c, std::ostream* os) { *os << c.name; }

class ImportBadSatelliteFileTest : public ImportCommandTest, public testing::WithParamInterface<BadSatelliteFile> {};

TEST_P(ImportBadSatelliteFileTest, KeepsTheOldTree) {
    FillState(34);
    const CPlan_Memory* tree = m_app->m_pInstrumentFileTree;
    CFakeSatelliteModel::s_answer = GetParam().answer;
    CFakeSatelliteModel::s_insert = GetParam().insert;
    const size_t windows = Windows();
    Import({File("bad.xzv", GetParam().bytes)});
    // A file read whole reaches the question about the connected meter (answered Yes) first.
    std::vector<CString> texts = m_boxes.Texts();
    if (texts.size() == 2 && texts[0] == SwitchQuestion(4)) texts.erase(texts.begin());
    EXPECT_EQ(texts, std::vector<CString>{GetParam().message});
    EXPECT_EQ(m_app->m_pInstrumentFileTree, tree);
    EXPECT_EQ(m_app->m_pInstrumentFileTree->GetName(), CString("Old Tree"));
    EXPECT_EQ(Windows(), windows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImportBadSatelliteFileTest,
    testing::Values(BadSatelliteFile{"Count96", SatelliteFile(96, 96), 1, true, "Error reading xzv file"},
                    BadSatelliteFile{"CountMinus1", SatelliteFile(-1, 0), 1, true, "Error reading xzv file"},
                    BadSatelliteFile{"Short", SatelliteFile(3, 2), 1, true, "Error reading xzv file"},
                    BadSatelliteFile{"NoTexts", SatelliteFile(1, 1, false), 1, true, "Error reading xzv file"},
                    BadSatelliteFile{"Empty", "", 1, true, "Error reading xzv file"},
                    BadSatelliteFile{"Rejected", SatelliteFile(2, 2), 0, true, "Error importing xzv file"},
                    BadSatelliteFile{"NoChild", SatelliteFile(2, 2), 1, false, "\xE8 la fine"}),
    [](const testing::TestParamInfo<BadSatelliteFile>& info) { return info.param.name; });

TEST_F(ImportCommandTest, ASatelliteListFileThatCannotBeOpenedChangesNothing) {
    FillState(34);
    const ImportState before = State();
    const std::string absent = m_folders.Folder().File("absent.xzv");
    Import({absent});
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("The file \"" + absent + "\" does not exist.")});
    EXPECT_EQ(State(), before);
    EXPECT_EQ(CFakeSatelliteModel::s_calls, 0);
}

// The same imports through the program's own model-4 class instead of the fake.
class ImportWithXzv7ClassTest : public ImportCommandTest {
protected:
    void SetUp() override {
        ImportCommandTest::SetUp();
        RegisterInstrumentClass(4, InstrumentConstructor(m_savedModel4));
    }
};

TEST_F(ImportWithXzv7ClassTest, SatelliteListOfThreeOpensInAPlanWindowTitledByItsNames) {
    CChannel_sat_xzv7* record = ImportThreeEntryList();
    EXPECT_EQ(CFakeSatelliteModel::s_calls, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetProgramme(0).frequency, 11000);
}

TEST_F(ImportWithXzv7ClassTest, SatelliteListOfNoEntryOpensAnEmptyList) {
    Import({File("empty.xzv", SatelliteFile(0, 0))});
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    ASSERT_NE(ActivePlanDoc(), nullptr);
    auto* record = dynamic_cast<CChannel_sat_xzv7*>(m_app->m_pInstrumentFileTree->GetAt(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetCount(), 0);
    EXPECT_EQ(record->GetName(), CString("empty.xzv"));
}

TEST_F(ImportWithXzv7ClassTest, BrokenFilesKeepTheOldTree) {
    for (const std::string& bytes : {SatelliteFile(96, 96), SatelliteFile(-1, 0), SatelliteFile(3, 2),
                                     SatelliteFile(1, 1, false), std::string()}) {
        FillState(34);
        const CPlan_Memory* tree = m_app->m_pInstrumentFileTree;
        const size_t windows = Windows();
        Import({File("bad.xzv", bytes)});
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Error reading xzv file"});
        EXPECT_EQ(m_app->m_pInstrumentFileTree, tree);
        EXPECT_EQ(Windows(), windows);
    }
}

TEST_F(ImportCommandTest, CountAbove95IsRefusedBeforeModel4IsMadeCurrent) {
    FillState(34);
    const ImportState before = State();
    Import({File("big.xzv", SatelliteFile(96, 96))});
    EXPECT_EQ(State(), before);
}

}  // namespace


// ---- Plans a memory file holds beyond what can be imported ------------------------------------

// A ".mem2" of `count` plans of one kind ("std" or "mem") for the model, written by hand by
// app/testdata/make_mem2.py: plan n is named S<n> or M<n> and numbered n modulo 256.
struct LeftOutCase {
    const char* name;
    const char* model;
    const char* kind;
    int count;
    int listed;              // the plans the memory plan lists: the first ones by name
    int capacityFrom;        // the first plan left out for the model's capacity (count: none)
    int fileLimitFrom;       // the first plan left out for the file's limit (count: none)
};

void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }

class ImportLeftOutTest : public ImportCommandTest, public testing::WithParamInterface<LeftOutCase> {
protected:
    // "P<from>, P<from+1>, ..., P<to-1>"
    static std::string Names(char prefix, int from, int to) {
        std::string names;
        for (int n = from; n < to; ++n) names += (names.empty() ? "" : ", ") + std::string(1, prefix) + std::to_string(n);
        return names;
    }
};

TEST_P(ImportLeftOutTest, NamesEveryPlanLeftOutAndWhy) {
    const LeftOutCase& c = GetParam();
    const std::string path = m_folders.Folder().File("plans.mem2");
    const std::string script =
        (std::filesystem::path(KAVLO_PACKAGING_DIR).parent_path() / "app" / "testdata" / "make_mem2.py").string();
    const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' " + c.model + " " + c.kind + " " +
                                std::to_string(c.count);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    Import({path});

    const bool standard = std::string(c.kind) == "std";
    const char prefix = standard ? 'S' : 'M';
    CMemoryDoc* doc = MemoryDoc();
    ASSERT_NE(doc, nullptr);
    std::vector<CString> expectedListed;
    for (int n = 0; n < c.listed; ++n) expectedListed.push_back((std::string(1, prefix) + std::to_string(n)).c_str());
    EXPECT_EQ(NamesIn(doc->m_Root, standard ? "Instrument Files\\Ch.Plan" : "Instrument Files\\Mem. Plan"),
              expectedListed);

    const int leftOut = c.count - c.listed;
    if (leftOut == 0) {
        EXPECT_TRUE(m_boxes.Texts().empty());
        return;
    }
    std::string text = "Not every plan of plans.mem2 was imported: " + std::to_string(leftOut) + " of its " +
                       std::to_string(c.count) + " plans are left out.";
    if (c.fileLimitFrom < c.count)
        text += "\n\nThe file's limit: a memory file's plans of one kind are found by their place, which counts to 256 "
                "only. These " + std::string(standard ? "standard" : "memory") + " plans come after the 256th (" +
                std::to_string(c.count - c.fileLimitFrom) + "): " + Names(prefix, c.fileLimitFrom, c.count) + ".";
    const std::string model = c.model;
    if (standard)
        text += "\n\nThe " + model + "'s capacity: it keeps 100 standard plans. These come after the first 100 in the "
                "order of their numbers (" + std::to_string(c.fileLimitFrom - c.capacityFrom) + "): " +
                Names(prefix, c.capacityFrom, c.fileLimitFrom) + ".";
    else
        text += "\n\nThe " + model + "'s capacity: it takes memory plans numbered 0 to 99 from a memory file. These "
                "are numbered 100 or above (" + std::to_string(c.fileLimitFrom - c.capacityFrom) + "): " +
                Names(prefix, c.capacityFrom, c.fileLimitFrom) + ".";
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{text.c_str()});
}

INSTANTIATE_TEST_SUITE_P(
    MemoryFiles, ImportLeftOutTest,
    testing::Values(LeftOutCase{"Kelvo48OfAHundredStandardPlans", "KELVO48", "std", 100, 100, 100, 100},
                    LeftOutCase{"Kelvo48Of250StandardPlans", "KELVO48", "std", 250, 100, 100, 250},
                    LeftOutCase{"Kelvo48Of150MemoryPlans", "KELVO48", "mem", 150, 100, 100, 150},
                    LeftOutCase{"Kelvo5Of300StandardPlans", "KELVO5", "std", 300, 100, 100, 256},
                    LeftOutCase{"Zv32yOf260MemoryPlans", "ZV32Y", "mem", 260, 100, 100, 256}),
    [](const testing::TestParamInfo<LeftOutCase>& info) { return std::string(info.param.name); });
