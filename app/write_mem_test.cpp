// Write Mem in the running application: a memory plan read from a simulated fixed-frame meter
// written back into it (over the fake HID device, and over a pseudo-terminal), and the checks
// before the write under scripted models.
#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <ostream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "app/child_frames.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "instruments/earlier/zk9k_test_support.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "link/connection.h"
#include "link/factory.h"
#include "link/instrument_type_dialog.h"
#include "link/model_table.h"
#include "link/port_settings_dialog.h"
#include "link/usb_link.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "plan/propriety_directory.h"
#include "platform/base/profile.h"
#include "platform/io/serial_port.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/fake_instrument.h"
#include "testing/pty_peer.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_instruments.h"
#include "testing/sim_kelvo2.h"
#include "testing/sim_lengthframed.h"
#include "testing/sim_serial_link.h"
#include "testing/sim_zk4j.h"
#include "testing/virtual_clock.h"
#include "views/plans/mem_list_view.h"
#include "views/plans/mem_tree_view.h"
#include "views/plans/mem_views_common.h"

namespace {

constexpr WORD kWriteMemVendor = 0x0483;
constexpr DWORD kWriteMemUsbSerialVendor = 483;  // the vendor id's hex digits read as decimal
constexpr char kWarning[] = "WARNING: This operation will delete all the prevoius plans stored in the meter";
constexpr char kWritten[] = "Plan Memory download succesfully!";
constexpr char kAborted[] = "Plan Memory download aborted!";
// A write that began and did not end.
constexpr char kAbortedPartly[] = "Plan Memory download aborted! The meter may now hold only part of the plan memory.";
constexpr char kStoreQuestion[] = "Do you want save change in Instrument Plan Memory ?";

// A standard plan of 200 positions, classic format.
SimBytes StdPlan(BYTE number, const char* name) {
    constexpr size_t kSlots = 200;
    SimBytes image(40 + 5 * kSlots, 0);
    image[0] = 1;
    image[1] = number;
    const size_t counted = image.size() - kFfItemHeaderUncounted;
    image[2] = static_cast<BYTE>(counted);
    image[3] = static_cast<BYTE>(counted >> 8);
    std::memcpy(image.data() + 4, name, std::strlen(name));
    image[15] = 0x37;
    return image;
}

int ProfileModel() {
    return static_cast<int>(CProfile::Instance().GetProfileInt("Instrument Settings", "Instrument", -1));
}

// The memory plan's window as Read Mem opens it.
class WriteMemTestBase : public RunningShellTest {
protected:
    CMemoryDoc* Doc() const {
        return m_frame->m_pMemoryView ? dynamic_cast<CMemoryDoc*>(m_frame->m_pMemoryView->GetDocument()) : nullptr;
    }
    CMemTreeView* Tree() const {
        CMemoryDoc* doc = Doc();
        return doc && !doc->Views().empty() ? dynamic_cast<CMemTreeView*>(doc->Views().front()) : nullptr;
    }
    // Write Mem as the active pane receives it.
    void WriteMemFrom(CView* pane) {
        CMDIChildWnd* child = m_frame->MDIGetActive();
        ASSERT_NE(child, nullptr);
        child->SetActiveView(pane);
        ASSERT_TRUE(IsEnabled(ID_WRITE_MEM));
        m_boxes.Clear();
        Command(ID_WRITE_MEM);
        AfxProcessEvents();
    }
    void WriteMemFromList() { WriteMemFrom(m_frame->m_pMemoryView); }
    void WriteMemFromTree() { WriteMemFrom(Tree()); }
    // The memory plan's record of that name.
    CProgram* Record(const char* name = "MEM1") {
        CProgram* record = nullptr;
        std::function<void(CPlan_Memory*)> find = [&](CPlan_Memory* node) {
            for (INT_PTR i = 0; node && node->IsDirectory() && i < node->GetCount(); ++i) {
                CPlan_Memory* child = node->GetAt(i);
                if (CPlan_Memory::IsProgram(child) && child->GetName() == name) record = dynamic_cast<CProgram*>(child);
                find(child);
            }
        };
        find(&Doc()->m_Root);
        return record;
    }
    // The list's row of that name selected alone.
    void SelectInList(const char* name) {
        CListCtrl& rows = dynamic_cast<CMemListView*>(m_frame->m_pMemoryView)->GetListCtrl();
        int row = -1;
        for (int r = 0; r < rows.GetItemCount(); ++r)
            if (rows.GetItemText(r, 0) == name) row = r;
        ASSERT_GE(row, 0) << name;
        rows.SetItemState(-1, 0, LVIS_SELECTED);
        rows.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    void SelectFolderInTree(CPlan_Memory* folder) {
        HTREEITEM item = Tree()->FindItem(folder);
        ASSERT_NE(item, nullptr);
        Tree()->GetTreeCtrl().SelectItem(item);
        AfxProcessEvents();
    }
    // Programme 1 of MEM1 renamed in a window of its own (the custom programme's name from byte
    // 18), opened from the memory list as the user does; the window is not saved.
    void ChangeMem1InItsWindow(const char* newName) {
        ChangeInItsWindow("MEM1", [newName](std::vector<BYTE>& programme) {
            ASSERT_EQ(programme.size(), 28u);
            std::memcpy(programme.data() + 18, newName, 8);
        });
    }
    // Programme 1 of the record changed by edit in a window of its own, opened from the memory
    // list as the user does (a double click on each row down to it); the window is not saved.
    // The memory window comes back in front, the plan window stays open behind it.
    void ChangeInItsWindow(const char* name, const std::function<void(std::vector<BYTE>&)>& edit) {
        CProgram* record = Record(name);
        ASSERT_NE(record, nullptr);
        auto* list = dynamic_cast<CMemListView*>(m_frame->m_pMemoryView);
        ASSERT_NE(list, nullptr);
        std::vector<CPlan_Memory*> path;
        for (CPlan_Memory* node = record; node != nullptr && node != &Doc()->m_Root;) {
            path.insert(path.begin(), node);
            CPlan_Memory* parent = nullptr;
            node->GetParent(parent);
            node = parent;
        }
        Doc()->SetCurrentDirectory(&Doc()->m_Root);
        list->FillList();
        for (CPlan_Memory* node : path) {
            ASSERT_NO_FATAL_FAILURE(SelectInList(node->GetName()));
            list->OnOpen();
            AfxProcessEvents();
        }
        m_planFrame = m_frame->MDIGetActive();
        m_window = dynamic_cast<CPlanRecordDoc*>(m_planFrame->GetActiveDocument());
        ASSERT_NE(m_window, nullptr);
        ASSERT_EQ(m_window->GetPlanNode(), record);
        CProgram* copy = m_window->GetWorkingCopy();
        std::vector<BYTE> programme(copy->GetRecordSize());
        ASSERT_EQ(copy->GetRecord(0, programme.data()), 1);
        ASSERT_NO_FATAL_FAILURE(edit(programme));
        ASSERT_EQ(copy->SetRecord(0, programme.data()), 1);
        m_window->SetModifiedFlag(TRUE);
        m_frame->MDIActivate(Tree()->GetParentFrame());
        AfxProcessEvents();
    }
    // The window's changes dropped and the window closed.
    void DropChangedWindow() {
        if (m_window == nullptr) return;
        m_window->SetModifiedFlag(FALSE);
        m_window->m_bChanged = 0;
        m_planFrame->DestroyWindow();
        AfxProcessEvents();
        m_window = nullptr;
    }
    // A command of the memory window as its active pane receives it.
    void CommandFrom(CView* pane, UINT id) {
        CMDIChildWnd* child = m_frame->MDIGetActive();
        ASSERT_NE(child, nullptr);
        child->SetActiveView(pane);
        Command(id);
        AfxProcessEvents();
    }

    CMDIChildWnd* m_planFrame = nullptr;
    CPlanRecordDoc* m_window = nullptr;
};

// ---- The fixed-frame meter of model 34 behind the fake HID device ----

class WriteMemSimulatorTest : public WriteMemTestBase {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
        CSimFfIdentity identity = FfIdentityOf(34);
        identity.serialNumber = 654321;
        m_sim.SetIdentity(identity);
        m_sim.AttachHid(m_hid, "/dev/hidraw-ff", kWriteMemVendor, FfProductIdOf(34));
        m_sim.Items().Put({1, 0}, StdPlan(0, "CLASSIC"));
        m_sim.Items().Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1}}));
        m_sim.Items().Put({2, 1}, FfPlanImage(2, 1, "MEM1", 0, {SimBytes{1}, SimBytes{2}}));
        Command(ID_READ_MEM);
        AfxProcessEvents();
        ASSERT_EQ(m_app->m_nModelCode, 34);
        ASSERT_NE(Doc(), nullptr);
        ASSERT_EQ(Doc()->m_nModelCode, 34);
        m_boxes.Clear();
    }
    void TearDown() override {
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        m_sim.Detach();
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    // The meter forgets every item; the memory plans as it held them are kept.
    void EmptyTheMeter() {
        m_stored = Stored();
        m_sim.Items().Clear();
    }
    // The memory plans the meter holds now.
    std::vector<std::string> Stored() {
        std::vector<std::string> images;
        for (CSimItemKey key : {CSimItemKey{2, 0}, CSimItemKey{2, 1}})
            if (auto image = m_sim.Items().Get(key))
                images.push_back(SimHex(SimBytes(image->begin(), image->begin() + std::min(image->size(), FfItemLength(*image)))));
        return images;
    }
    // The standard plan went back under its number and name (the program writes its own full
    // image of it).
    void ExpectStandardPlanWritten() {
        const auto image = m_sim.Items().Get({1, 0});
        ASSERT_TRUE(image.has_value());
        ASSERT_GE(image->size(), 12u);
        EXPECT_EQ(std::string(image->begin() + 4, image->begin() + 11), "CLASSIC");
    }

    // Whether any memory plan the meter holds carries the name.
    bool MeterHolds(const std::string& name) {
        for (const CSimItemKey& key : m_sim.Items().List())
            if (auto image = m_sim.Items().Get(key);
                image && std::search(image->begin(), image->end(), name.begin(), name.end()) != image->end())
                return true;
        return false;
    }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
    CSimFixedFrame m_sim;
    std::vector<std::string> m_stored;
};

TEST_F(WriteMemSimulatorTest, ListPaneAsksFirstAndCancelSendsNothing) {
    const size_t frames = m_sim.Log().Frames().size();
    m_boxes.Answer(IDCANCEL);
    WriteMemFromList();

    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, CString(kWarning));
    EXPECT_EQ(m_boxes.Boxes()[0].type & 0xF, UINT(MB_OKCANCEL));
    EXPECT_EQ(m_boxes.Boxes()[0].type & 0xF0, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(m_sim.Log().Frames().size(), frames);
    EXPECT_TRUE(m_app->m_bConnected);
}

TEST_F(WriteMemSimulatorTest, OkWritesThePlanBackKeepsTheUsbLinkAndRemembersTheModel) {
    EmptyTheMeter();
    CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 0);
    const size_t frames = m_sim.Log().Frames().size();
    m_boxes.Answer(IDOK);
    WriteMemFromList();

    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kWarning, kWritten}));
    EXPECT_EQ(Stored(), m_stored) << "the meter holds the memory plans again, byte for byte";
    ExpectStandardPlanWritten();
    EXPECT_GT(m_sim.Log().Frames().size(), frames);
    EXPECT_EQ(ProfileModel(), 34);
    EXPECT_TRUE(m_app->m_bConnected) << "a USB link stays open";
}

TEST_F(WriteMemSimulatorTest, TreePaneWritesWithoutAsking) {
    EmptyTheMeter();
    WriteMemFromTree();

    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kWritten}));
    EXPECT_EQ(Stored(), m_stored);
    ExpectStandardPlanWritten();
}

TEST_F(WriteMemSimulatorTest, APlanOfAnIncompatibleModelIsRefusedAndNothingIsWritten) {
    Doc()->m_nModelCode = 10;
    EmptyTheMeter();
    const size_t keys = m_sim.Keys().size();
    WriteMemFromTree();

    // One box: the refusal, then the write's failure.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Cannot download ZK9K mem on " + ModelDisplayName(34) +
                                                     " instrument!\n\n" + kAborted}));
    EXPECT_TRUE(m_sim.Items().List().empty()) << "nothing written";
    EXPECT_GT(m_sim.Keys().size(), keys) << "the home key ends the session";
    EXPECT_TRUE(m_app->m_bConnected);
}

TEST_F(WriteMemSimulatorTest, AMeterFallingSilentMidTransferAbortsTheWrite) {
    EmptyTheMeter();
    // Once the write has read the meter's item list, the meter stops answering.
    auto listRead = std::make_shared<bool>(false);
    m_sim.SilenceFor(
        [listRead](const SimBytes& frame) {
            const bool silent = *listRead;
            if (frame.size() > 1 && frame[1] == '{') *listRead = true;
            return silent;
        },
        100000);
    WriteMemFromTree();

    // One box, ending with the write's closing text.
    const std::vector<CString> texts = m_boxes.Texts();
    ASSERT_EQ(texts.size(), 1u) << testing::PrintToString(texts);
    const CString closing(kAbortedPartly);
    EXPECT_EQ(texts.back().Right(closing.GetLength()), closing) << texts.back();
    EXPECT_EQ(texts.back().Find(kWritten), -1);
    // The meter saw the broken image transfer as frames of the wrong length.
    EXPECT_FALSE(m_sim.Log().TakeErrors().empty());
}


// A plan window opened from the memory plan keeps its changes to itself until they are stored
// into the plan: Write Mem asks about them first, as closing the window does.
TEST_F(WriteMemSimulatorTest, AnOpenPlanWindowsChangesAreAskedAboutBeforeTheWrite) {
    struct Case {
        const char* name;
        const char* newName;  // the window's change: programme 1's name
        int answer;
        bool written;
        bool changed;  // the meter holds the window's change
    } cases[] = {
        {"Yes stores the change and writes it", "RENAME1", IDYES, true, true},
        {"No writes the plan as it stands", "RENAME2", IDNO, true, false},
        {"Cancel writes nothing", "RENAME3", IDCANCEL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ChangeMem1InItsWindow(c.newName));
        EmptyTheMeter();
        m_boxes.Answer(c.answer);
        WriteMemFromTree();
        ASSERT_FALSE(m_boxes.Texts().empty());
        EXPECT_EQ(m_boxes.Texts().front(), CString(kStoreQuestion));
        EXPECT_EQ(m_boxes.Boxes().front().type & 0xF, UINT(MB_YESNOCANCEL));
        if (!c.written) {
            EXPECT_EQ(m_boxes.Texts().size(), 1u);
            EXPECT_TRUE(m_sim.Items().List().empty()) << "nothing written";
        } else {
            EXPECT_EQ(m_boxes.Texts().back(), CString(kWritten));
            EXPECT_EQ(MeterHolds(c.newName), c.changed);
            if (!c.changed) { EXPECT_EQ(Stored(), m_stored) << "the meter holds the plan as it stood"; }
        }
        DropChangedWindow();
    }
}

// Every other command of the memory window that takes plans out of the memory plan asks the same
// question first: to the meter (DownLoad of the record or of its folder) or through the clipboard
// (Copy or Cut, then Paste). Yes takes the window's change along, Cancel runs nothing; what the
// meter or the saved memory plan then holds is read back.
enum class PlanCommand { kDownLoadRecord, kDownLoadFolder, kCopyPaste, kCutPaste };

struct PlanCommandCase {
    const char* name;
    PlanCommand command;
    int answer;
    const char* lastText;  // the last message
    int questions;         // Copy and Cut cancelled: Paste asks again, the change still unsaved
    int renamed;           // records the meter or the saved plan then holds with the new name
};

void PrintTo(const PlanCommandCase& c, std::ostream* os) { *os << c.name; }

class PlanCommandsAskAboutWindowsTest : public WriteMemSimulatorTest,
                                        public testing::WithParamInterface<PlanCommandCase> {
protected:
    // The memory plan saved and its file read back: how often the name is in it.
    int SavedPlanHolds(const char* name) {
        const std::string path = m_folders.Folder().File("saved.mem");
        if (!Doc()->OnSaveDocument(path.c_str())) return -1;
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int count = 0;
        for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) ++count;
        return count;
    }
};

TEST_P(PlanCommandsAskAboutWindowsTest, TheWindowsChangeIsAskedAboutFirst) {
    const PlanCommandCase& c = GetParam();
    const char* newName = "CHANGED1";
    ASSERT_NO_FATAL_FAILURE(ChangeMem1InItsWindow(newName));
    EmptyTheMeter();
    m_boxes.Answer(c.answer);
    switch (c.command) {
        case PlanCommand::kDownLoadRecord:
            SelectInList("MEM1");
            CommandFrom(m_frame->m_pMemoryView, ID_MEM_DOWNLOAD);
            break;
        case PlanCommand::kDownLoadFolder:
            SelectFolderInTree(ParentOf(Record()));
            CommandFrom(Tree(), ID_MEM_DOWNLOAD);
            break;
        case PlanCommand::kCopyPaste:
        case PlanCommand::kCutPaste:
            SelectInList("MEM1");
            CommandFrom(m_frame->m_pMemoryView, c.command == PlanCommand::kCopyPaste ? ID_EDIT_COPY : ID_EDIT_CUT);
            if (c.answer == IDCANCEL) m_boxes.Answer(IDCANCEL);  // Paste asks again: the change is still unsaved
            CommandFrom(m_frame->m_pMemoryView, ID_EDIT_PASTE);
            break;
    }
    ASSERT_FALSE(m_boxes.Texts().empty());
    EXPECT_EQ(m_boxes.Texts().front(), CString(kStoreQuestion));
    EXPECT_EQ(m_boxes.Boxes().front().type & 0xF, UINT(MB_YESNOCANCEL));
    EXPECT_EQ(m_boxes.Texts().back(), CString(c.lastText));
    const std::vector<CString> texts = m_boxes.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), CString(kStoreQuestion)), c.questions);
    switch (c.command) {
        case PlanCommand::kDownLoadRecord:
        case PlanCommand::kDownLoadFolder:
            EXPECT_EQ(MeterHolds(newName), c.renamed != 0);
            if (c.answer == IDCANCEL) { EXPECT_TRUE(m_sim.Items().List().empty()) << "nothing written"; }
            break;
        case PlanCommand::kCopyPaste:
        case PlanCommand::kCutPaste:
            if (c.command == PlanCommand::kCutPaste && c.answer == IDYES)
                m_boxes.Answer(IDNO);  // the cut record stays in the saved plan, marked
            EXPECT_EQ(SavedPlanHolds(newName), c.renamed);
            break;
    }
    DropChangedWindow();
}

constexpr char kProgrammed[] = "** PROGRAMMING SUCCESFULL **";
constexpr char kLoaded[] = "Loading succesfull";

INSTANTIATE_TEST_SUITE_P(
    MemoryWindow, PlanCommandsAskAboutWindowsTest,
    testing::Values(
        PlanCommandCase{"DownLoadOfTheRecordYes", PlanCommand::kDownLoadRecord, IDYES, kProgrammed, 1, 1},
        PlanCommandCase{"DownLoadOfTheRecordCancel", PlanCommand::kDownLoadRecord, IDCANCEL, kStoreQuestion, 1, 0},
        PlanCommandCase{"DownLoadOfTheFolderYes", PlanCommand::kDownLoadFolder, IDYES, kStoreQuestion, 1, 1},
        PlanCommandCase{"DownLoadOfTheFolderCancel", PlanCommand::kDownLoadFolder, IDCANCEL, kStoreQuestion, 1, 0},
        PlanCommandCase{"CopyPasteYes", PlanCommand::kCopyPaste, IDYES, kLoaded, 1, 2},
        PlanCommandCase{"CopyPasteCancel", PlanCommand::kCopyPaste, IDCANCEL, kStoreQuestion, 2, 0},
        PlanCommandCase{"CutPasteYes", PlanCommand::kCutPaste, IDYES, kLoaded, 1, 2},
        PlanCommandCase{"CutPasteCancel", PlanCommand::kCutPaste, IDCANCEL, kStoreQuestion, 2, 0}),
    [](const testing::TestParamInfo<PlanCommandCase>& info) { return std::string(info.param.name); });

// The commands that take a plan window's change along once the question stored it.
enum class StoringCommand { kDownLoad, kWriteMem, kCopy };

class StoringCommandTest : public WriteMemSimulatorTest {
protected:
    void Run(StoringCommand command) {
        switch (command) {
            case StoringCommand::kDownLoad:
                SelectInList("MEM1");
                CommandFrom(m_frame->m_pMemoryView, ID_MEM_DOWNLOAD);
                break;
            case StoringCommand::kWriteMem:
                WriteMemFromTree();
                break;
            case StoringCommand::kCopy:
                SelectInList("MEM1");
                CommandFrom(m_frame->m_pMemoryView, ID_EDIT_COPY);
                break;
        }
    }
    // The memory plan's MEM1 holds what the window holds.
    void ExpectStoredIntoThePlan() {
        CProgram* copy = m_window->GetWorkingCopy();
        CProgram* node = Record("MEM1");
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->GetCount(), copy->GetCount());
        for (WORD row = 0; row < copy->GetCount(); ++row) {
            std::vector<BYTE> stored(node->GetRecordSize()), shown(copy->GetRecordSize());
            ASSERT_EQ(node->GetRecord(row, stored.data()), 1);
            ASSERT_EQ(copy->GetRecord(row, shown.data()), 1);
            EXPECT_EQ(stored, shown) << "row " << row;
        }
    }
};

// A change the question stored into the memory plan leaves nothing more to ask about its
// window: its Close asks nothing, and Exit asks only about the memory plan's own file.
enum class Ending { kClose, kExit };

struct StoredChangeCase {
    const char* name;
    StoringCommand command;
    Ending ending;
};

void PrintTo(const StoredChangeCase& c, std::ostream* os) { *os << c.name; }

class StoredChangeTest : public StoringCommandTest, public testing::WithParamInterface<StoredChangeCase> {};

TEST_P(StoredChangeTest, LeavesNothingToAskAboutTheWindow) {
    const StoredChangeCase& c = GetParam();
    const char* newName = "STORED1";
    ASSERT_NO_FATAL_FAILURE(ChangeMem1InItsWindow(newName));
    EmptyTheMeter();
    m_boxes.Answer(IDYES);
    Run(c.command);
    ASSERT_FALSE(m_boxes.Texts().empty());
    EXPECT_EQ(m_boxes.Texts().front(), CString(kStoreQuestion));
    ASSERT_NO_FATAL_FAILURE(ExpectStoredIntoThePlan());
    if (c.command != StoringCommand::kCopy) { EXPECT_TRUE(MeterHolds(newName)); }

    m_boxes.Clear();
    if (c.ending == Ending::kClose) {
        m_frame->MDIActivate(m_planFrame);
        AfxProcessEvents();
        Command(ID_FILE_CLOSE);
        AfxProcessEvents();
        EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
        EXPECT_EQ(m_app->m_nMemoryChannelWindows, 0) << "the window closed";
        m_window = nullptr;
        return;
    }
    const CString saveMemory = "Save changes to " + Doc()->GetTitle() + "?";
    m_boxes.Answer(IDNO);
    Command(ID_APP_EXIT);
    AfxProcessEvents();
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{saveMemory});
    EXPECT_EQ(m_app->m_pMainWnd, nullptr) << "the program ended";
    m_frame = nullptr;
    m_window = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    MemoryWindow, StoredChangeTest,
    testing::Values(StoredChangeCase{"DownLoadThenClose", StoringCommand::kDownLoad, Ending::kClose},
                    StoredChangeCase{"DownLoadThenExit", StoringCommand::kDownLoad, Ending::kExit},
                    StoredChangeCase{"WriteMemThenClose", StoringCommand::kWriteMem, Ending::kClose},
                    StoredChangeCase{"WriteMemThenExit", StoringCommand::kWriteMem, Ending::kExit},
                    StoredChangeCase{"CopyThenClose", StoringCommand::kCopy, Ending::kClose},
                    StoredChangeCase{"CopyThenExit", StoringCommand::kCopy, Ending::kExit}),
    [](const testing::TestParamInfo<StoredChangeCase>& info) { return std::string(info.param.name); });

// A window of the memory plan that was also saved to a file of its own (File > Save As): its
// change, not stored into the memory plan, is still asked about by the commands that read the
// plan, and Yes takes it to the meter.
class SavedAsWindowTest : public StoringCommandTest, public testing::WithParamInterface<StoringCommand> {};

TEST_P(SavedAsWindowTest, IsStillAskedAbout) {
    const char* newName = "SAVEDAS1";
    ASSERT_NO_FATAL_FAILURE(ChangeMem1InItsWindow(newName));
    const std::string file = m_folders.Folder().File("sa-plan.chn");
    ASSERT_TRUE(m_window->DoSave(file.c_str()));
    ASSERT_FALSE(m_window->GetPathName().IsEmpty());
    EmptyTheMeter();
    m_boxes.Answer(IDYES);
    Run(GetParam());
    ASSERT_FALSE(m_boxes.Texts().empty());
    EXPECT_EQ(m_boxes.Texts().front(), CString(kStoreQuestion));
    EXPECT_TRUE(MeterHolds(newName)) << "the change reached the meter";
    ASSERT_NO_FATAL_FAILURE(ExpectStoredIntoThePlan());
    DropChangedWindow();
}

INSTANTIATE_TEST_SUITE_P(MemoryWindow, SavedAsWindowTest,
                         testing::Values(StoringCommand::kDownLoad, StoringCommand::kWriteMem),
                         [](const testing::TestParamInfo<StoringCommand>& info) {
                             return std::string(info.param == StoringCommand::kDownLoad ? "DownLoad" : "WriteMem");
                         });

// Closing a window of the memory plan that was also saved to a file of its own asks the memory
// plan's question while its change is not in the memory plan: Yes stores it there, so that Write
// Mem takes it to the meter; No leaves the memory plan as it was; Cancel keeps the window.
struct SavedAsCloseCase {
    const char* name;
    int answer;
    bool closes;
    bool reachesTheMeter;
};

void PrintTo(const SavedAsCloseCase& c, std::ostream* os) { *os << c.name; }

class SavedAsWindowCloseTest : public StoringCommandTest, public testing::WithParamInterface<SavedAsCloseCase> {};

TEST_P(SavedAsWindowCloseTest, AsksTheMemoryPlanQuestion) {
    const SavedAsCloseCase& c = GetParam();
    const char* newName = "SAVEDAS2";
    ASSERT_NO_FATAL_FAILURE(ChangeMem1InItsWindow(newName));
    ASSERT_TRUE(m_window->DoSave(m_folders.Folder().File("sa-plan.chn").c_str()));
    m_boxes.Clear();
    m_boxes.Answer(c.answer);
    m_frame->MDIActivate(m_planFrame);
    AfxProcessEvents();
    Command(ID_FILE_CLOSE);
    AfxProcessEvents();
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kStoreQuestion});
    EXPECT_EQ(m_app->m_nMemoryChannelWindows, c.closes ? 0 : 1);
    if (!c.closes) {
        DropChangedWindow();
        return;
    }
    m_window = nullptr;
    EmptyTheMeter();
    m_boxes.Clear();
    WriteMemFromTree();
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kWritten});
    EXPECT_EQ(MeterHolds(newName), c.reachesTheMeter) << "read back from the meter";
}

INSTANTIATE_TEST_SUITE_P(MemoryWindow, SavedAsWindowCloseTest,
                         testing::Values(SavedAsCloseCase{"YesStoresTheChange", IDYES, true, true},
                                         SavedAsCloseCase{"NoLeavesThePlan", IDNO, true, false},
                                         SavedAsCloseCase{"CancelKeepsTheWindow", IDCANCEL, false, false}),
                         [](const testing::TestParamInfo<SavedAsCloseCase>& info) {
                             return std::string(info.param.name);
                         });

// The meter takes every frame but its answers to a run of them, starting right after the
// write's item-list read, are lost. The writers send the unanswered frames again and repeat the
// image transfer, and the read-back decides: the success message is shown only when the meter
// holds the plans byte for byte. Each failed send costs 30 frames (ten begin-image frames, ten
// requests for 6-byte frames again and ten aborts); the third failed send ends the write.
struct SilenceCase {
    const char* name;
    int silencedFrames;
    bool written;
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class WriteMemLostAnswersTest : public WriteMemSimulatorTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(WriteMemLostAnswersTest, SuccessOnlyWhenTheMeterHoldsThePlans) {
    const SilenceCase& c = GetParam();
    EmptyTheMeter();
    auto listRead = std::make_shared<bool>(false);
    auto left = std::make_shared<int>(c.silencedFrames);
    m_sim.SilenceFor(
        [listRead, left](const SimBytes& frame) {
            const bool silent = *listRead && *left > 0;
            if (silent) --*left;
            if (frame.size() > 1 && frame[1] == '{') *listRead = true;
            return silent;
        },
        1000000);
    WriteMemFromTree();

    if (c.written) {
        EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kWritten}));
        EXPECT_EQ(Stored(), m_stored) << "the meter holds the memory plans again, byte for byte";
    } else {
        // One box: what the failed step said, then the write's closing text.
        const std::vector<CString> texts = m_boxes.Texts();
        ASSERT_EQ(texts.size(), 1u) << testing::PrintToString(texts);
        EXPECT_EQ(texts.front().Left(19), CString("Transmission Fault!")) << texts.front();
        const CString closing = CString("\n\n") + kAbortedPartly;
        EXPECT_EQ(texts.front().Right(closing.GetLength()), closing) << texts.front();
        EXPECT_NE(Stored(), m_stored);
    }
    ExpectStandardPlanWritten();
    // A frame sent again after its answer was lost meets a meter that already follows it: the
    // 6-byte begin-image frame where 260-byte page frames are expected, the 260-byte request for
    // 6-byte frames where those are expected already.
    EXPECT_FALSE(m_sim.Log().TakeErrors().empty());
}

const SilenceCase kSilenceCases[] = {
    {"NineUnansweredBeginsThenTheTenthAnswered", 9, true},
    {"OneSendFailsTheSecondIsVerified", 30, true},
    {"TwoSendsFailTheThirdIsVerified", 69, true},
    {"ThreeSendsFail", 70, false},
};

INSTANTIATE_TEST_SUITE_P(Counts, WriteMemLostAnswersTest, ::testing::ValuesIn(kSilenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A meter silent from the start fails the connect command's search, which then asks for the
// model in its dialog: a test that leaves that dialog unanswered waits there for good. Cancelled,
// the write ends without a message (the connect command reports) and sends nothing more.
TEST_F(WriteMemSimulatorTest, ASilentMeterEndsTheWriteAtTheConnectDialog) {
    EmptyTheMeter();
    m_sim.SilenceFor([](const SimBytes&) { return true; }, 1000000);
    int dialogs = 0;
    size_t framesAtDialog = 0;
    AfxSetModalDialogHook([&](CDialog& dialog) {
        ++dialogs;
        EXPECT_NE(dynamic_cast<CInstrumentTypeDlg*>(&dialog), nullptr);
        framesAtDialog = m_sim.Log().Frames().size();
        dialog.EndDialog(IDCANCEL);
    });
    WriteMemFromTree();
    AfxSetModalDialogHook(nullptr);

    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(m_sim.Log().Frames().size(), framesAtDialog) << "nothing sent after the dialog";
    EXPECT_TRUE(m_sim.Items().List().empty()) << "nothing written";
    EXPECT_FALSE(m_app->m_bConnected);
    m_sim.Log().TakeErrors();
}
// ---- DownLoad of one folder from the memory window ----

constexpr char kProgrammingAborted[] = "Programming Plan is aborted";
constexpr char kUploadError[] = "Error during upload: possible loss of data!!";

// The frames that read or write the memory plan numbered 1.
bool ReadsMemoryPlan1(const SimBytes& frame) {
    return frame.size() > 3 && frame[1] == '|' && frame[2] == 2 && frame[3] == 1;
}
bool BeginsAnImage(const SimBytes& frame) { return frame.size() > 1 && frame[1] == 0xA4; }

class MemFolderDownLoadTest : public WriteMemSimulatorTest {
protected:
    CMemListView* List() const { return dynamic_cast<CMemListView*>(m_frame->m_pMemoryView); }
    CDirectory* Folder(const char* name) const {
        for (INT_PTR i = 0; i < Doc()->m_Root.GetCount(); ++i)
            if (Doc()->m_Root.GetAt(i)->GetName() == name) return dynamic_cast<CDirectory*>(Doc()->m_Root.GetAt(i));
        return nullptr;
    }
    // The command on the folder's row of the plan's folders, as the Edit menu sends it.
    void CommandOnRow(UINT command, const char* name) {
        CMemListView* list = List();
        ASSERT_NE(list, nullptr);
        Doc()->SetCurrentDirectory(&Doc()->m_Root);
        list->FillList();
        ASSERT_NO_FATAL_FAILURE(SelectInList(name));
        m_boxes.Clear();
        list->OnCommand(command);
        AfxProcessEvents();
    }
    // The command on the folder's item of the tree pane.
    void CommandOnTreeItem(UINT command, const char* name) {
        CTreeCtrl& items = Tree()->GetTreeCtrl();
        HTREEITEM found = nullptr;
        for (HTREEITEM item = items.GetChildItem(items.GetRootItem()); item; item = items.GetNextSiblingItem(item))
            if (items.GetItemText(item) == name) found = item;
        ASSERT_NE(found, nullptr) << name;
        items.SelectItem(found);
        AfxProcessEvents();
        m_boxes.Clear();
        Tree()->OnCommand(command);
        AfxProcessEvents();
    }
    // A DownLoad ends the meter's session, which closes its USB link: the user connects again
    // before the next one.
    void Reconnect() {
        ASSERT_NE(m_app->m_pInstrument, nullptr);
        ASSERT_TRUE(m_app->m_pInstrument->OpenUsbLink());
    }
    void DownLoad(bool fromTree, const char* name) {
        if (fromTree)
            CommandOnTreeItem(ID_MEM_DOWNLOAD, name);
        else
            CommandOnRow(ID_MEM_DOWNLOAD, name);
    }
    std::vector<CString> RecordNames(const char* folder) const {
        std::vector<CString> names;
        CDirectory* node = Folder(folder);
        for (INT_PTR i = 0; node && i < node->GetCount(); ++i) names.push_back(node->GetAt(i)->GetName().Trim());
        return names;
    }
};

// A folder that goes to the meter says nothing, as before, and the meter holds its plans again.
TEST_F(MemFolderDownLoadTest, AFolderThatGoesIsWrittenWithoutAMessage) {
    for (const bool fromTree : {false, true}) {
        SCOPED_TRACE(fromTree ? "tree pane" : "list pane");
        Reconnect();
        EmptyTheMeter();
        DownLoad(fromTree, "Mem. Plan");
        EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
        EXPECT_EQ(Stored(), m_stored) << "the meter holds the memory plans again, byte for byte";
        EXPECT_EQ(RecordNames("Mem. Plan"), (std::vector<CString>{"MEM0", "MEM1"}));
    }
}

// The meter refuses every image transfer: the folder's DownLoad ends with the message of a
// plan that did not go, from either pane; the meter keeps what it held, and the tree pane does
// not read the folder back over the user's edit.
TEST_F(MemFolderDownLoadTest, AWriteTheMeterRefusesIsReported) {
    for (const bool fromTree : {false, true}) {
        SCOPED_TRACE(fromTree ? "tree pane" : "list pane");
        Reconnect();
        const std::vector<std::string> held = Stored();
        CDirectory* folder = Folder("Mem. Plan");
        ASSERT_NE(folder, nullptr);
        folder->GetAt(0)->SetName("EDITED");
        m_sim.WrongAckFor(BeginsAnImage, 1000000);
        DownLoad(fromTree, "Mem. Plan");
        m_sim.WrongAckFor(BeginsAnImage, 0);

        // One box: the plan that did not go, then the command's failure and what the meter may hold.
        const std::vector<CString> texts = m_boxes.Texts();
        ASSERT_EQ(texts.size(), 1u) << testing::PrintToString(texts);
        EXPECT_NE(texts.back().Find("EDITED download  is aborted"), -1) << texts.back();
        const CString closing = CString("\n\n") + kProgrammingAborted +
                                " The meter may now hold only part of this folder's plans.";
        EXPECT_EQ(texts.back().Right(closing.GetLength()), closing) << texts.back();
        EXPECT_EQ(Stored(), held) << "the meter keeps its plans";
        EXPECT_EQ(RecordNames("Mem. Plan").front(), CString("EDITED")) << "the folder is not read back";
        folder->GetAt(0)->SetName("MEM0");
        m_sim.Log().TakeErrors();
    }
}

// An UpLoad that failed leaves the folder short of the meter's plans: its DownLoad sends
// nothing and says so.
TEST_F(MemFolderDownLoadTest, AFolderWhoseReadFailedIsNotSentAndSaysSo) {
    m_sim.WrongAckFor(ReadsMemoryPlan1, 1000000);
    CommandOnRow(ID_MEM_UPLOAD, "Mem. Plan");
    m_sim.WrongAckFor(ReadsMemoryPlan1, 0);
    ASSERT_EQ(m_boxes.Texts(), std::vector<CString>{CString(kUploadError) + "\n\nUpLoad is aborted"});
    const std::vector<std::string> held = Stored();
    ASSERT_EQ(held.size(), 2u);

    for (const bool fromTree : {false, true}) {
        SCOPED_TRACE(fromTree ? "tree pane" : "list pane");
        Reconnect();
        const size_t frames = m_sim.Log().Frames().size();
        DownLoad(fromTree, "Mem. Plan");
        EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kProgrammingAborted}));
        EXPECT_EQ(Stored(), held) << "the meter keeps both plans";
        std::vector<SimBytes> sent = m_sim.Log().Frames();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(frames));
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), BeginsAnImage), 0) << "nothing written";
    }
}

// ---- A serial meter of the family on a pseudo-terminal ----

class WriteMemSerialTest : public WriteMemTestBase {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
        SetDefaultLinkRoots(m_folders.Folder().File("sys").c_str(), m_folders.Folder().File("dev").c_str());
    }
    void TearDown() override {
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        SetDefaultLinkRoots(CString(), CString());
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
};

TEST_F(WriteMemSerialTest, Model60WritesThenClosesThePortAndClearsTheConnection) {
    CSimFfIdentity identity = FfIdentityOf(60);
    identity.serialNumber = 4711;
    CSimFixedFrame sim(identity);
    ASSERT_TRUE(SimPlugUsbSerialBridge(m_folders.Folder().File("sys"), m_folders.Folder().File("dev"), kWriteMemUsbSerialVendor,
                                       9922, sim.AttachPty().PortName().str()));
    sim.Items().Put({1, 0}, StdPlan(0, "CLASSIC"));
    sim.Items().Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1}}));
    Command(ID_READ_MEM);
    AfxProcessEvents();
    ASSERT_EQ(m_app->m_nModelCode, 60);
    ASSERT_NE(Doc(), nullptr);
    SimBytes plan = *sim.Items().Get({2, 0});
    plan.resize(FfItemLength(plan));
    sim.Items().Erase({2, 0});

    m_boxes.Answer(IDOK);
    WriteMemFromList();

    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kWarning, kWritten}));
    EXPECT_EQ(sim.Items().Get({2, 0}), std::optional<SimBytes>(plan));
    EXPECT_FALSE(m_app->m_bConnected);
    ASSERT_NE(m_app->m_pSerialPort, nullptr);
    EXPECT_FALSE(m_app->m_pSerialPort->IsOpen());
    sim.Detach();
}

// File > Export (".mem2") of the cable meter's memory plan asks about PLAN A's window, whose
// programme 1 was renamed CHANGED and not saved: No exports the plan as it stands, Cancel writes
// no file, Yes stores the change and exports it. The exported file is read back.
TEST_F(WriteMemSerialTest, TheMem2ExportAsksAboutAnOpenPlanWindowFirst) {
    CSimFixedFrame sim(FfIdentityOf(48));
    ASSERT_TRUE(SimPlugUsbSerialBridge(m_folders.Folder().File("sys"), m_folders.Folder().File("dev"),
                                       kWriteMemUsbSerialVendor, 9914, sim.AttachPty().PortName().str()));
    sim.Items().Put({2, 1}, FfPlanImage(2, 1, "PLAN A", 0, {FfCableEntry("21", 4740000, "CH21"),
                                                         FfCableEntry("22", 4820000, "CH22")}));
    sim.SetOemImage(SimBytes(300, 0));  // the meter's OEM record, which a whole read reads too
    Command(ID_READ_MEM);
    AfxProcessEvents();
    ASSERT_EQ(m_app->m_nModelCode, 48);
    ASSERT_NE(Doc(), nullptr);
    ASSERT_NO_FATAL_FAILURE(ChangeInItsWindow("PLAN A", [](std::vector<BYTE>& programme) {
        const std::string old = "CH21";
        const auto at = std::search(programme.begin(), programme.end(), old.begin(), old.end());
        ASSERT_NE(at, programme.end()) << "programme 1 is named CH21";
        std::memcpy(&*at, "CHANGED", 8);
    }));
    std::string chosen;
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        dialog.m_chosen = {chosen.c_str()};
        return IDOK;
    });
    struct Case {
        const char* file;
        int answer;
        bool written;
        const char* holds;  // the programme name the file then holds
    } cases[] = {
        {"no.mem2", IDNO, true, "CH21"},
        {"cancel.mem2", IDCANCEL, false, nullptr},
        {"yes.mem2", IDYES, true, "CHANGED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        chosen = m_folders.Folder().File(c.file);
        m_boxes.Clear();
        m_boxes.Answer(c.answer);
        CommandFrom(m_frame->m_pMemoryView, ID_EXPORT);
        ASSERT_FALSE(m_boxes.Texts().empty());
        EXPECT_EQ(m_boxes.Texts().front(), CString(kStoreQuestion));
        EXPECT_EQ(m_boxes.Texts().size(), c.written ? 2u : 1u);
        EXPECT_EQ(std::filesystem::exists(chosen), c.written);
        if (!c.written) continue;
        EXPECT_EQ(m_boxes.Texts().back(), CString("File successfully exported!"));
        std::ifstream in(chosen, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // PLAN A's element: its bytes in base64.
        const size_t element = text.find("name=\"PLAN A\"");
        const size_t start = text.find("<binaryContent>", element);
        const size_t end = text.find("</binaryContent>", start);
        ASSERT_NE(end, std::string::npos) << text;
        const QByteArray plan = QByteArray::fromBase64(QByteArray::fromStdString(text.substr(start + 15, end - start - 15)));
        EXPECT_TRUE(plan.contains(c.holds)) << plan.toHex().toStdString();
        EXPECT_FALSE(plan.contains(std::string(c.holds) == "CH21" ? "CHANGED" : "CH21")) << plan.toHex().toStdString();
    }
    AfxSetFileDialogHook(nullptr);
    DropChangedWindow();
    sim.Detach();
}

// ---- The line lost at every phase of a memory transfer ----

// Model 34 behind the fake HID device, unplugged, and model 60 of the same family through its
// USB-serial bridge on a pseudo-terminal that hangs up: the meter's memory holds the standard
// plan, MEM0, MEM1 and MEM5; the memory window shows the first three, MEM0 marked for erase, so
// that a write has records to send in two folders, an item to erase and an item the memory plan
// does not list.
enum class CutFace { kUsb, kSerial };
enum class CutCommand { kReadMem, kWriteMem, kDownLoadRecord, kDownLoadFolder, kWriteFile, kUpLoadFolder };

struct LineCutCase {
    const char* name;
    CutCommand command;
    BYTE frame;      // the command byte of the frame whose arrival pulls the line
    int category;    // its byte 2, or -1 for any
    int number;      // its byte 3, or -1 for any
    int occurrence;  // counted from 1 among the frames that match
    const char* closing;  // what the one message says after the loss; null: the loss alone
    std::vector<std::pair<BYTE, BYTE>> held;  // the items the meter holds afterwards
    int questions = 0;  // the questions asked before the cut
    // What happens at the frame: the line is pulled, or the meter stays there but from then on
    // answers nothing, refuses (NAK), garbles its answers (a wrong start byte, a wrong end byte),
    // or answers that frame short of its last byte and then nothing.
    enum Fault { kLineCut, kSilent, kNak, kGarbage, kWrongEnd, kShort } fault = kLineCut;
    // Where the meter stays: what its steps said before the closing text, the whole box being
    // exactly that, a blank line and the closing text ("": the closing text alone; null: only the
    // end of the box is checked).
    const char* said = nullptr;
    // The frame is a byte of a table sent alone (the ZK9K's slow write): the occurrence counts
    // those bytes.
    bool tableByte = false;
    // The fault is on that frame's answer alone: the meter answers the frames after it as ever.
    bool oneAnswer = false;
    // A channel plan at this place that the memory plan does not list, put on the meter before
    // the command (-1: none), where the fixture holds no such plan of its own.
    int unlistedChannelPlan = -1;
};

void PrintTo(const LineCutCase& c, std::ostream* os) { *os << c.name; }

constexpr char kReadNotWhole[] = "The plan memory was not read whole: it is not opened.";
constexpr char kDownLoadCut[] = "Programming Plan is aborted The meter may now hold this plan only in part, or not at all.";
constexpr char kDownLoadFolderCut[] =
    "Programming Plan is aborted The meter may now hold only part of this folder's plans.";
constexpr char kWriteFileCut[] = "MEM1 download  is aborted The meter may now hold this plan only in part, or not at all.";
constexpr char kWriteFileUnsent[] = "MEM1 download  is aborted";
constexpr char kUpLoadCut[] = "UpLoad is aborted";
// Why a write step failed: nothing came back to its exchange, or something that was not its answer.
constexpr char kNotResponding[] = "Instrument not responding";
constexpr char kCommunicationError[] = "Comunication Error";
const std::vector<std::pair<BYTE, BYTE>> kAllHeld = {{1, 0}, {2, 0}, {2, 1}, {2, 5}};

// The frames of a case: its command byte at `at`, the two parameters after it.
CSimDevice::FramePick CaseFrames(const LineCutCase& c, size_t at) {
    if (c.tableByte) return [](const SimBytes& frame) { return frame.size() == 1; };
    return [c, at](const SimBytes& frame) {
        const auto is = [&frame](size_t i, int value) { return value < 0 || (i < frame.size() && frame[i] == value); };
        return is(at, c.frame) && is(at + 1, c.category) && is(at + 2, c.number);
    };
}

// The items a simulated meter holds, in order.
std::vector<std::pair<BYTE, BYTE>> HeldItems(const CSimItemStore& items) {
    std::vector<std::pair<BYTE, BYTE>> held;
    for (const CSimItemKey& key : items.List()) held.emplace_back(key.category, key.number);
    std::sort(held.begin(), held.end());
    return held;
}

// The relay of a fault where the meter stays there.
CSimDevice::Relay RelayOf(LineCutCase::Fault fault) {
    switch (fault) {
        case LineCutCase::kSilent: return CSimDevice::Relay::Silence;
        case LineCutCase::kNak: return CSimDevice::Relay::Nak;
        case LineCutCase::kWrongEnd: return CSimDevice::Relay::WrongEnd;
        case LineCutCase::kShort: return CSimDevice::Relay::Short;
        case LineCutCase::kLineCut:
        case LineCutCase::kGarbage: break;
    }
    return CSimDevice::Relay::Garble;
}

// A frame's pair of rows on the control-byte line: from the frame on, every answer ends with a
// wrong end byte; or the frame's answer comes short of its last byte, and nothing after it.
struct GarbledRows {
    LineCutCase phase;         // the frame, the closing text, what the meter holds; named for the phase
    const char* wrongEndSaid;  // what the steps said before the closing text (see LineCutCase::said)
    const char* shortSaid;
    bool wrongEndTaken = false;  // the line's rules take the wrong end byte: the command ends whole
};

std::vector<LineCutCase> Garbled(std::initializer_list<GarbledRows> phases) {
    static std::list<std::string> names;  // the cases name themselves for the whole run
    std::vector<LineCutCase> cases;
    for (const auto& [fault, prefix] :
         {std::pair(LineCutCase::kWrongEnd, "WrongEndAt"), std::pair(LineCutCase::kShort, "ShortAt")}) {
        for (const GarbledRows& phase : phases) {
            LineCutCase c = phase.phase;
            c.fault = fault;
            c.name = names.emplace_back(prefix + std::string(phase.phase.name)).c_str();
            c.said = fault == LineCutCase::kWrongEnd ? phase.wrongEndSaid : phase.shortSaid;
            if (fault == LineCutCase::kWrongEnd && phase.wrongEndTaken) c.closing = nullptr;
            cases.push_back(c);
        }
    }
    return cases;
}

// What the fixtures of every family share: the command of a case run on a record of the memory
// window or on its folder, and the one box it ends in.
class CutTestBase : public WriteMemTestBase {
protected:
    // Write File writes the window in front: the record's window, opened as the memory list opens it.
    void OpenForWriteFile(CutCommand command, const char* record) {
        if (command != CutCommand::kWriteFile) return;
        ASSERT_NO_FATAL_FAILURE(ChangeInItsWindow(record, [](std::vector<BYTE>&) {}));
        m_frame->MDIActivate(m_planFrame);
        AfxProcessEvents();
        m_boxes.Clear();
    }
    // The command on the record, or on the folder that holds it; Write Mem from the tree pane.
    void RunCommand(CutCommand command, const char* record) {
        switch (command) {
            case CutCommand::kReadMem:
                Command(ID_READ_MEM);
                AfxProcessEvents();
                break;
            case CutCommand::kWriteMem: WriteMemFromTree(); break;
            case CutCommand::kDownLoadRecord:
                Doc()->SetCurrentDirectory(ParentOf(Record(record)));
                dynamic_cast<CMemListView*>(m_frame->m_pMemoryView)->FillList();
                ASSERT_NO_FATAL_FAILURE(SelectInList(record));
                CommandFrom(m_frame->m_pMemoryView, ID_MEM_DOWNLOAD);
                break;
            case CutCommand::kDownLoadFolder:
                ASSERT_NO_FATAL_FAILURE(SelectFolderInTree(ParentOf(Record(record))));
                CommandFrom(Tree(), ID_MEM_DOWNLOAD);
                break;
            case CutCommand::kWriteFile:
                Command(ID_WRITE_FILE);
                AfxProcessEvents();
                break;
            case CutCommand::kUpLoadFolder:
                ASSERT_NO_FATAL_FAILURE(SelectFolderInTree(ParentOf(Record(record))));
                CommandFrom(Tree(), ID_MEM_UPLOAD);
                break;
        }
    }
    // The questions asked before the fault, then one box. After a cut it begins with the loss
    // (`lost`: its beginning, or all of it when `wholeLoss`) and ends with the closing text; where
    // the meter stays it is what the steps said and the closing text, never a loss nor success.
    // No memory plan is offered after a read that was not whole.
    void ExpectOneBox(const LineCutCase& c, size_t questions, const CString& lost, bool wholeLoss) {
        std::vector<CString> texts = m_boxes.Texts();
        if (c.fault != LineCutCase::kLineCut && c.closing == nullptr) {
            // A fault the line's rules take in their stride: the command ends whole, saying nothing.
            EXPECT_EQ(texts.size(), questions) << testing::PrintToString(texts);
            if (c.command == CutCommand::kReadMem) { EXPECT_NE(Doc(), nullptr) << "the whole read opens"; }
            return;
        }
        ASSERT_EQ(texts.size(), questions + 1) << testing::PrintToString(texts);
        const CString& text = texts[questions];
        const CString closing = c.closing ? CString(c.closing) : CString();
        if (c.fault == LineCutCase::kLineCut) {
            if (wholeLoss) {
                EXPECT_EQ(text, c.closing ? lost + "\n\n" + closing : lost);
            } else {
                EXPECT_EQ(text.Left(lost.GetLength()), lost) << text;
                EXPECT_EQ(text.Right(closing.GetLength() + 2), "\n\n" + closing) << text;
            }
        } else if (c.said != nullptr) {
            EXPECT_EQ(text, *c.said ? CString(c.said) + "\n\n" + closing : closing);
        } else {
            EXPECT_EQ(text.Right(closing.GetLength()), closing) << text;
            EXPECT_EQ(text.Find("Connection lost"), -1) << text;
            EXPECT_EQ(text.Find("succesfully"), -1) << text;
        }
        if (c.command == CutCommand::kReadMem) { EXPECT_EQ(Doc(), nullptr) << "no memory plan is offered"; }
    }
};

class LineCutTest : public CutTestBase,
                    public testing::WithParamInterface<std::tuple<CutFace, LineCutCase>> {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
        const bool usb = std::get<0>(GetParam()) == CutFace::kUsb;
        const int model = usb ? 34 : 60;
        m_sim.SetIdentity(FfIdentityOf(model));
        if (usb) {
            m_hidFace = &m_sim.AttachHid(m_hid, "/dev/hidraw-ff", kWriteMemVendor, FfProductIdOf(34));
        } else {
            SetDefaultLinkRoots(m_folders.Folder().File("sys").c_str(), m_folders.Folder().File("dev").c_str());
            m_pty = &m_sim.AttachPty();
            ASSERT_TRUE(SimPlugUsbSerialBridge(m_folders.Folder().File("sys"), m_folders.Folder().File("dev"),
                                               kWriteMemUsbSerialVendor, 9922, m_pty->PortName().str()));
        }
        m_sim.Items().Put({1, 0}, StdPlan(0, "CLASSIC"));
        m_sim.Items().Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1}}));
        m_sim.Items().Put({2, 1}, FfPlanImage(2, 1, "MEM1", 0, {SimBytes{1}, SimBytes{2}}));
        m_model = model;
    }
    void TearDown() override {
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        m_sim.Detach();
        SetDefaultLinkRoots(CString(), CString());
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    void ReadMem() {
        Command(ID_READ_MEM);
        AfxProcessEvents();
    }
    // The memory window as the write cases begin: MEM0 marked for erase, MEM5 on the meter only.
    void PrepareWrite() {
        ReadMem();
        ASSERT_EQ(m_app->m_nModelCode, m_model);
        ASSERT_NE(Doc(), nullptr);
        ASSERT_NE(Record("MEM0"), nullptr);
        Record("MEM0")->MarkForErase();
        m_sim.Items().Put({2, 5}, FfPlanImage(2, 5, "MEM5", 0, {SimBytes{5}}));
        if (const int unlisted = std::get<1>(GetParam()).unlistedChannelPlan; unlisted >= 0)
            m_sim.Items().Put({1, static_cast<BYTE>(unlisted)}, StdPlan(static_cast<BYTE>(unlisted), "UNLISTED"));
        m_boxes.Clear();
        // A DownLoad ends the meter's session: the user connects again before it.
        if (std::get<1>(GetParam()).command != CutCommand::kWriteMem) Command(ID_CONNECT_INSTRUMENT);
        m_boxes.Clear();
    }
    // The line goes when the case's frame arrives; or the meter stays and from that frame on
    // answers nothing, or garbles every answer, or answers that frame with the first byte of its
    // acknowledgement and then nothing (an answer without its end byte is whole on the serial
    // line); or takes it and every later frame of its kind and answers them with a wrong
    // acknowledgement.
    void CutAt(const LineCutCase& c) {
        if (c.fault != LineCutCase::kLineCut) {
            m_sim.OnFrame(CaseFrames(c, 1), c.occurrence, [this] { m_cut = true; });
            if (c.fault == LineCutCase::kSilent || c.fault == LineCutCase::kGarbage) {
                m_sim.RelayFaultFrom(CaseFrames(c, 1), c.occurrence, RelayOf(c.fault));
            } else if (c.fault == LineCutCase::kShort) {
                m_sim.RelayAnswerAt(CaseFrames(c, 1), c.occurrence, [](SimAnswer& answer) {
                    size_t kept = 0;
                    for (CSimChunk& chunk : answer) {
                        chunk.bytes.resize(std::min(chunk.bytes.size(), 2 - kept));
                        kept += chunk.bytes.size();
                    }
                });
                m_sim.RelayFaultFrom(CaseFrames(c, 1), c.occurrence, CSimDevice::Relay::Short);
            } else {
                auto seen = std::make_shared<int>(0);
                m_sim.WrongAckFor([pick = CaseFrames(c, 1), seen, c](const SimBytes& frame) {
                    return pick(frame) && ++*seen >= c.occurrence;
                }, 1000000);
            }
            return;
        }
        m_sim.DropLineAt(CaseFrames(c, 1), c.occurrence, [this] {
            m_cut = true;
            if (m_pty != nullptr)
                m_pty->Peer().Hangup();
            else
                m_hidFace->Device().Vanish();
        });
    }
    std::vector<std::pair<BYTE, BYTE>> Held() { return HeldItems(m_sim.Items()); }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
    CSimFixedFrame m_sim;
    CSimPtyFace* m_pty = nullptr;
    CSimHidFace* m_hidFace = nullptr;
    std::atomic<bool> m_cut{false};
    int m_model = 0;
};

TEST_P(LineCutTest, EndsWithOneMessageAndNeverSuccess) {
    const LineCutCase& c = std::get<1>(GetParam());
    if (c.command == CutCommand::kReadMem) {
        m_sim.Items().Put({2, 5}, FfPlanImage(2, 5, "MEM5", 0, {SimBytes{5}}));
    } else {
        ASSERT_NO_FATAL_FAILURE(PrepareWrite());
    }
    ASSERT_NO_FATAL_FAILURE(OpenForWriteFile(c.command, "MEM1"));
    CutAt(c);
    ASSERT_NO_FATAL_FAILURE(RunCommand(c.command, "MEM1"));
    AfxProcessEvents();
    ASSERT_TRUE(m_cut) << "the line was never cut";

    const CString lost = m_pty ? CString("Connection lost: the serial device ") : CString("Connection lost: the USB instrument ");
    ASSERT_NO_FATAL_FAILURE(ExpectOneBox(c, c.questions, lost, false));
    EXPECT_EQ(Held(), c.held) << "what the meter holds";
    DropChangedWindow();
    m_sim.Log().TakeErrors();
}

const LineCutCase kLineCutCases[] = {
    {"ReadMemItemList", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole, kAllHeld},
    {"ReadMemFirstItem", CutCommand::kReadMem, '|', -1, -1, 1, kReadNotWhole, kAllHeld},
    {"ReadMemSecondFolder", CutCommand::kReadMem, '|', 2, -1, 1, kReadNotWhole, kAllHeld},
    {"ReadMemClosingKey", CutCommand::kReadMem, 'n', -1, -1, 2, kReadNotWhole, kAllHeld},
    {"WriteMemItemList", CutCommand::kWriteMem, '{', -1, -1, 1, kAbortedPartly, kAllHeld},
    {"WriteMemFirstRecord", CutCommand::kWriteMem, 0xA4, -1, -1, 1, kAbortedPartly, kAllHeld},
    {"WriteMemSecondFolder", CutCommand::kWriteMem, 0xA4, -1, -1, 2, kAbortedPartly, {{1, 0}, {2, 1}, {2, 5}}},
    {"WriteMemEraseItem", CutCommand::kWriteMem, '}', 2, 0, 1, kAbortedPartly, {{1, 0}, {2, 1}, {2, 5}}},
    {"WriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 2, 5, 1, kAbortedPartly, {{1, 0}, {2, 1}}},
    {"WriteMemHomeKey", CutCommand::kWriteMem, 'n', -1, -1, 4, kAbortedPartly, {{1, 0}, {2, 1}}},
    {"DownLoadRecord", CutCommand::kDownLoadRecord, 0xA4, -1, -1, 1, kDownLoadCut, kAllHeld},
    {"DownLoadFolderRecord", CutCommand::kDownLoadFolder, 0xA4, -1, -1, 1, kDownLoadFolderCut, {{1, 0}, {2, 1}, {2, 5}}},
    {"DownLoadFolderErase", CutCommand::kDownLoadFolder, '}', 2, 0, 1, kDownLoadFolderCut, {{1, 0}, {2, 1}, {2, 5}}},
    {"WriteFileList", CutCommand::kWriteFile, '{', -1, -1, 1, kWriteFileUnsent, kAllHeld},
    {"WriteFileRecord", CutCommand::kWriteFile, 0xA4, -1, -1, 1, kWriteFileCut, kAllHeld, 1},
    {"SilentAtReadMemItemList", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole, kAllHeld, 0, LineCutCase::kSilent},
    {"SilentAtReadMemSecondFolder", CutCommand::kReadMem, '|', 2, -1, 1, kReadNotWhole, kAllHeld, 0,
     LineCutCase::kSilent},
    {"NakAtReadMemItemList", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole, kAllHeld, 0, LineCutCase::kNak},
    {"NakAtReadMemSecondFolder", CutCommand::kReadMem, '|', 2, -1, 1, kReadNotWhole, kAllHeld, 0, LineCutCase::kNak},
    {"SilentAtWriteMemSecondFolder", CutCommand::kWriteMem, 0xA4, -1, -1, 2, kAbortedPartly, {{1, 0}, {2, 1}, {2, 5}},
     0, LineCutCase::kSilent},
    // A record the meter refuses ends its folder; the other folders' passes still run: the plan
    // the memory plan does not list is erased.
    {"NakAtWriteMemSecondFolder", CutCommand::kWriteMem, 0xA4, -1, -1, 2, kAbortedPartly, {{1, 0}, {2, 1}}, 0,
     LineCutCase::kNak},
    {"SilentAtDownLoadRecord", CutCommand::kDownLoadRecord, 0xA4, -1, -1, 1, kDownLoadCut, kAllHeld, 0,
     LineCutCase::kSilent},
    {"NakAtDownLoadRecord", CutCommand::kDownLoadRecord, 0xA4, -1, -1, 1, kDownLoadCut, kAllHeld, 0, LineCutCase::kNak},
    {"SilentAtDownLoadFolderErase", CutCommand::kDownLoadFolder, '}', 2, 0, 1, kDownLoadFolderCut,
     {{1, 0}, {2, 1}, {2, 5}}, 0, LineCutCase::kSilent},
    // The refused erase took MEM0 all the same; the folder's erase of MEM5, unlisted, still runs.
    {"NakAtDownLoadFolderErase", CutCommand::kDownLoadFolder, '}', 2, 0, 1, kDownLoadFolderCut, {{1, 0}, {2, 1}}, 0,
     LineCutCase::kNak},
    {"SilentAtWriteFileRecord", CutCommand::kWriteFile, 0xA4, -1, -1, 1, kWriteFileCut, kAllHeld, 1,
     LineCutCase::kSilent},
    {"NakAtWriteFileRecord", CutCommand::kWriteFile, 0xA4, -1, -1, 1, kWriteFileCut, kAllHeld, 1, LineCutCase::kNak},
    {"UpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 2, 1, 1, kUpLoadCut, kAllHeld},
    {"SilentAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 2, 1, 1, kUpLoadCut, kAllHeld, 0,
     LineCutCase::kSilent},
    {"NakAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 2, 1, 1, kUpLoadCut, kAllHeld, 0, LineCutCase::kNak},
    // The channel plan at place 3, which the memory plan does not list, erased after the plans
    // were written: the meter takes the erase but its answer is lost, refused, garbled or cut
    // short, and the write ends there, saying why.
    {"SilentAtWriteMemEraseUnlistedChannelPlan", CutCommand::kWriteMem, '}', 1, 3, 1, kAbortedPartly, kAllHeld, 0,
     LineCutCase::kSilent, kNotResponding, false, false, 3},
    {"NakAtWriteMemEraseUnlistedChannelPlan", CutCommand::kWriteMem, '}', 1, 3, 1, kAbortedPartly, kAllHeld, 0,
     LineCutCase::kNak, kCommunicationError, false, false, 3},
    {"GarbageAtWriteMemEraseUnlistedChannelPlan", CutCommand::kWriteMem, '}', 1, 3, 1, kAbortedPartly, kAllHeld, 0,
     LineCutCase::kGarbage, kCommunicationError, false, false, 3},
    {"ShortAtWriteMemEraseUnlistedChannelPlan", CutCommand::kWriteMem, '}', 1, 3, 1, kAbortedPartly, kAllHeld, 0,
     LineCutCase::kShort, kCommunicationError, false, false, 3},
    // MEM5, which the memory plan does not list, erased last: the same, after MEM0's erase.
    {"SilentAtWriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 2, 5, 1, kAbortedPartly, {{1, 0}, {2, 1}}, 0,
     LineCutCase::kSilent, kNotResponding},
    {"NakAtWriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 2, 5, 1, kAbortedPartly, {{1, 0}, {2, 1}}, 0,
     LineCutCase::kNak, kCommunicationError},
    {"GarbageAtWriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 2, 5, 1, kAbortedPartly, {{1, 0}, {2, 1}}, 0,
     LineCutCase::kGarbage, kCommunicationError},
    {"ShortAtWriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 2, 5, 1, kAbortedPartly, {{1, 0}, {2, 1}}, 0,
     LineCutCase::kShort, kCommunicationError},
};

INSTANTIATE_TEST_SUITE_P(Phases, LineCutTest,
                         testing::Combine(testing::Values(CutFace::kUsb, CutFace::kSerial), testing::ValuesIn(kLineCutCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == CutFace::kUsb ? "Usb_" : "Serial_") +
                                    std::get<1>(info.param).name;
                         });

// ---- Meters chosen in the model dialog on a pseudo-terminal, the line hung up at every phase ----

// The connect command finds no model by itself: the Instrument Type dialog is answered with the
// fixture's model and the port dialog with the meter's pseudo-terminal. Every case but Read Mem
// reads the memory plan first and marks it; then the meter gets what the memory plan does not
// list. A DownLoad, Write File or UpLoad connects again first, as the user does after the read.
class PtyLineCutTest : public CutTestBase, public testing::WithParamInterface<LineCutCase> {
protected:
    void Attach(CSimDevice& sim, int model, int baudRate) {
        m_device = &sim;
        m_model = model;
        m_pty = &sim.AttachPty();
        const CString port = m_pty->PortName();
        AfxSetModalDialogHook([this, port, model, baudRate](CDialog& dialog) {
            if (auto* type = dynamic_cast<CInstrumentTypeDlg*>(&dialog)) {
                ++m_typeQuestions;
                type->m_nModelCode = model;
                dialog.EndDialog(IDOK);
            } else if (auto* settings = dynamic_cast<CDialog_PortSettings*>(&dialog)) {
                ++m_portQuestions;
                settings->m_strPortName = port;
                settings->m_nBaudRate = baudRate;
                settings->m_nDataBits = 8;
                settings->m_byParity = 0;
                settings->m_byStopBits = 0;
                dialog.EndDialog(IDOK);
            }
        });
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        m_device->Detach();
    }
    // The case run on `record`: `mark` marks the memory plan a case read, `unlisted` puts on the
    // meter what it does not list. The warning before a write, the case's questions, then
    // exactly one message; no memory window after a cut read.
    void Run(const char* record, const std::function<void()>& mark, const std::function<void()>& unlisted) {
        const LineCutCase& c = GetParam();
        const bool write = c.command == CutCommand::kWriteMem;
        if (c.command != CutCommand::kReadMem) {
            Command(ID_READ_MEM);
            AfxProcessEvents();
            ASSERT_EQ(m_app->m_nModelCode, m_model);
            ASSERT_NE(Doc(), nullptr);
            ASSERT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
            ASSERT_NO_FATAL_FAILURE(mark());
        }
        unlisted();
        if (c.command != CutCommand::kReadMem && !write) Command(ID_CONNECT_INSTRUMENT);
        m_boxes.Clear();
        ASSERT_NO_FATAL_FAILURE(OpenForWriteFile(c.command, record));
        if (c.fault == LineCutCase::kLineCut) {
            m_device->DropLineAt(CaseFrames(c, 1), c.occurrence, [this] {
                m_cut = true;
                m_pty->Peer().Hangup();
            });
        } else {
            m_device->OnFrame(CaseFrames(c, 1), c.occurrence, [this] { m_cut = true; });
            if (c.oneAnswer)
                m_device->RelayFaultAt(CaseFrames(c, 1), c.occurrence, RelayOf(c.fault));
            else
                m_device->RelayFaultFrom(CaseFrames(c, 1), c.occurrence, RelayOf(c.fault));
        }
        if (write) {
            m_boxes.Answer(IDOK);
            WriteMemFromList();
        } else {
            ASSERT_NO_FATAL_FAILURE(RunCommand(c.command, record));
        }
        ASSERT_TRUE(m_cut) << "the line was never cut";

        const CString lost = "Connection lost: the serial device " + m_pty->PortName() +
                             " is no longer available. The port has been closed.";
        ASSERT_NO_FATAL_FAILURE(ExpectOneBox(c, c.questions + (write ? 1 : 0), lost, true));
        DropChangedWindow();
        m_device->Log().TakeErrors();
    }

    // The case on a meter of two plans with their entry counts: it runs on `kept`, a write marks
    // `erased` for erase in the memory window; `unlisted` puts on the meter what the memory plan
    // does not list. Then what the meter holds, and a read that opened shows both plans whole.
    void RunOnTwoPlans(std::pair<const char*, int> kept, std::pair<const char*, int> erased,
                       const std::function<void()>& unlisted, const CSimItemStore& items) {
        ASSERT_NO_FATAL_FAILURE(Run(
            kept.first,
            [&] {
                ASSERT_NE(Record(erased.first), nullptr);
                Record(erased.first)->MarkForErase();
            },
            unlisted));
        EXPECT_EQ(HeldItems(items), GetParam().held) << "what the meter holds";
        // A read that opened, and an UpLoad whose fault the line's rules took, hold both plans.
        const bool upLoadWhole = GetParam().command == CutCommand::kUpLoadFolder && GetParam().closing == nullptr;
        if ((GetParam().command != CutCommand::kReadMem || Doc() == nullptr) && !upLoadWhole) return;
        for (const auto& [name, entries] : {kept, erased}) {
            ASSERT_NE(Record(name), nullptr) << name;
            EXPECT_EQ(Record(name)->GetCount(), entries) << name;
        }
    }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    CSimDevice* m_device = nullptr;
    int m_model = 0;
    CSimPtyFace* m_pty = nullptr;
    std::atomic<bool> m_cut{false};
    int m_typeQuestions = 0;
    int m_portQuestions = 0;
};

// KELVO2 (model 11): the meter holds PLAN A (place 2) and PLAN B (place 5); Read Mem reads both.
// For a write, PLAN B is marked for erase in the memory window and PLAN C (place 9) is put on the
// meter, which the memory plan does not list.
class Kelvo2LineCutTest : public PtyLineCutTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        m_sim.SetIdentity(Kelvo2IdentityOf(11));
        m_sim.SetDirectoryDelay(0);
        m_sim.Items().Put({1, 2}, Kelvo2PlanImage(2, "PLAN A", {0, 0, 0}));
        m_sim.Items().Put({1, 5}, Kelvo2PlanImage(5, "PLAN B", {0, 0}));
        Attach(m_sim, 11, 38400);
    }

    CSimKelvo2 m_sim;
};

class Kelvo2EmptyFolderTest : public Kelvo2LineCutTest {};

TEST_P(Kelvo2LineCutTest, EndsWithOneMessageAndNeverSuccess) {
    RunOnTwoPlans({"PLAN A", 3}, {"PLAN B", 2}, [this] { m_sim.Items().Put({1, 9}, Kelvo2PlanImage(9, "PLAN C", {0})); },
                  m_sim.Items());
}

const std::vector<std::pair<BYTE, BYTE>> kKelvo2AllHeld = {{1, 2}, {1, 5}, {1, 9}};
constexpr char kKelvo2WriteFileCut[] =
    "PLAN A download  is aborted The meter may now hold this plan only in part, or not at all.";

INSTANTIATE_TEST_SUITE_P(
    Phases, Kelvo2LineCutTest,
    testing::Values(LineCutCase{"ReadMemItemList", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole, kKelvo2AllHeld},
                    LineCutCase{"ReadMemFirstPlan", CutCommand::kReadMem, '|', 1, 2, 1, kReadNotWhole, kKelvo2AllHeld},
                    LineCutCase{"ReadMemSecondPlan", CutCommand::kReadMem, '|', 1, 5, 1, kReadNotWhole, kKelvo2AllHeld},
                    LineCutCase{"WriteMemItemList", CutCommand::kWriteMem, '{', -1, -1, 1, kAbortedPartly, kKelvo2AllHeld},
                    LineCutCase{"WriteMemFirstErase", CutCommand::kWriteMem, '}', 1, 9, 1, kAbortedPartly, {{1, 2}, {1, 5}}},
                    LineCutCase{"WriteMemRecord", CutCommand::kWriteMem, '}', 1, 2, 2, kAbortedPartly, {}},
                    LineCutCase{"WriteMemRecordBlock", CutCommand::kWriteMem, 0x85, -1, -1, 1, kAbortedPartly, {{1, 2}}},
                    LineCutCase{"WriteMemEraseItem", CutCommand::kWriteMem, '}', 1, 5, 2, kAbortedPartly, {{1, 2}}},
                    LineCutCase{"WriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 1, 7, 1, kAbortedPartly, {{1, 2}}},
                    LineCutCase{"WriteMemHomeKey", CutCommand::kWriteMem, 'n', 0x17, -1, 2, kAbortedPartly, {{1, 2}}},
                    LineCutCase{"SilentAtReadMemItemList", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole,
                                kKelvo2AllHeld, 0, LineCutCase::kSilent, ""},
                    LineCutCase{"SilentAtReadMemSecondPlan", CutCommand::kReadMem, '|', 1, 5, 1, kReadNotWhole,
                                kKelvo2AllHeld, 0, LineCutCase::kSilent,
                                "Error during upload: possible loss of data!!\n\nInstrument not responding"},
                    LineCutCase{"SilentAtWriteMemFirstErase", CutCommand::kWriteMem, '}', 1, 9, 1, kAbortedPartly,
                                {{1, 2}, {1, 5}}, 0, LineCutCase::kSilent, "Instrument not responding"},
                    LineCutCase{"SilentAtWriteMemRecordBlock", CutCommand::kWriteMem, 0x85, -1, -1, 1, kAbortedPartly,
                                {{1, 2}}, 0, LineCutCase::kSilent,
                                "Instrument not responding\n\nPLAN A download  is aborted"},
                    // Every acknowledgement refused (NAK) from the frame on. (A garbled start byte
                    // is no fault on this line: the meter's answers may lose it.)
                    LineCutCase{"NakAtReadMemItemList", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole,
                                kKelvo2AllHeld, 0, LineCutCase::kNak, ""},
                    LineCutCase{"NakAtReadMemSecondPlan", CutCommand::kReadMem, '|', 1, 5, 1, kReadNotWhole,
                                kKelvo2AllHeld, 0, LineCutCase::kNak,
                                "Error during upload: possible loss of data!!\n\nComunication Error"},
                    LineCutCase{"NakAtWriteMemFirstErase", CutCommand::kWriteMem, '}', 1, 9, 1, kAbortedPartly,
                                {{1, 2}, {1, 5}}, 0, LineCutCase::kNak, "Comunication Error"},
                    LineCutCase{"NakAtWriteMemRecordBlock", CutCommand::kWriteMem, 0x85, -1, -1, 1, kAbortedPartly,
                                {{1, 2}}, 0, LineCutCase::kNak, "Comunication Error\n\nPLAN A download  is aborted"},
                    // DownLoad of PLAN A, of its folder, Write File of its window, UpLoad of its folder.
                    LineCutCase{"DownLoadRecordErase", CutCommand::kDownLoadRecord, '}', 1, 2, 1, kDownLoadCut,
                                {{1, 5}, {1, 9}}},
                    LineCutCase{"DownLoadRecordBlock", CutCommand::kDownLoadRecord, 0x85, -1, -1, 1, kDownLoadCut,
                                kKelvo2AllHeld},
                    LineCutCase{"SilentAtDownLoadRecordBlock", CutCommand::kDownLoadRecord, 0x85, -1, -1, 1,
                                kDownLoadCut, kKelvo2AllHeld, 0, LineCutCase::kSilent, "Instrument not responding"},
                    LineCutCase{"NakAtDownLoadRecordBlock", CutCommand::kDownLoadRecord, 0x85, -1, -1, 1,
                                kDownLoadCut, kKelvo2AllHeld, 0, LineCutCase::kNak, "Comunication Error"},
                    LineCutCase{"DownLoadFolderRecord", CutCommand::kDownLoadFolder, 0x85, -1, -1, 1,
                                kDownLoadFolderCut, kKelvo2AllHeld},
                    LineCutCase{"SilentAtDownLoadFolderRecord", CutCommand::kDownLoadFolder, 0x85, -1, -1, 1,
                                kDownLoadFolderCut, kKelvo2AllHeld, 0, LineCutCase::kSilent,
                                "Instrument not responding\n\nPLAN A download  is aborted"},
                    LineCutCase{"NakAtDownLoadFolderRecord", CutCommand::kDownLoadFolder, 0x85, -1, -1, 1,
                                kDownLoadFolderCut, kKelvo2AllHeld, 0, LineCutCase::kNak,
                                "Comunication Error\n\nPLAN A download  is aborted"},
                    LineCutCase{"WriteFileRecord", CutCommand::kWriteFile, 0x85, -1, -1, 1, kKelvo2WriteFileCut,
                                kKelvo2AllHeld, 1},
                    LineCutCase{"SilentAtWriteFileRecord", CutCommand::kWriteFile, 0x85, -1, -1, 1, kKelvo2WriteFileCut,
                                kKelvo2AllHeld, 1, LineCutCase::kSilent, "Instrument not responding"},
                    LineCutCase{"NakAtWriteFileRecord", CutCommand::kWriteFile, 0x85, -1, -1, 1, kKelvo2WriteFileCut,
                                kKelvo2AllHeld, 1, LineCutCase::kNak, "Comunication Error"},
                    LineCutCase{"UpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 1, 2, 1, kUpLoadCut,
                                kKelvo2AllHeld},
                    LineCutCase{"SilentAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 1, 2, 1, kUpLoadCut,
                                kKelvo2AllHeld, 0, LineCutCase::kSilent,
                                "Error during upload: possible loss of data!!\n\nInstrument not responding"},
                    LineCutCase{"NakAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 1, 2, 1, kUpLoadCut,
                                kKelvo2AllHeld, 0, LineCutCase::kNak,
                                "Error during upload: possible loss of data!!\n\nComunication Error"}),
    [](const testing::TestParamInfo<LineCutCase>& info) { return std::string(info.param.name); });

// An item list ends only at its end byte: it never ends. The byte after a plan's counted data
// completes it whatever it is: the read is whole and opens.
INSTANTIATE_TEST_SUITE_P(
    Garbled, Kelvo2LineCutTest,
    testing::ValuesIn(Garbled({
        {{"ReadMemItemList", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole, kKelvo2AllHeld}, "", ""},
        {{"ReadMemSecondPlan", CutCommand::kReadMem, '|', 1, 5, 1, kReadNotWhole, kKelvo2AllHeld}, "",
         "Error during upload: possible loss of data!!\n\nInstrument not responding", true},
        // An answer that came but cannot be taken is a communication error, said first; after a
        // short one the meter is silent, and the closing home key finds it so.
        {{"WriteMemFirstErase", CutCommand::kWriteMem, '}', 1, 9, 1, kAbortedPartly, {{1, 2}, {1, 5}}},
         "Comunication Error", "Comunication Error\n\nInstrument not responding"},
        {{"WriteMemRecordBlock", CutCommand::kWriteMem, 0x85, -1, -1, 1, kAbortedPartly, {{1, 2}}},
         "Comunication Error\n\nPLAN A download  is aborted",
         "Comunication Error\n\nPLAN A download  is aborted\n\nInstrument not responding"},
        // DownLoad of PLAN A, of its folder, Write File of its window: the meter keeps its plans
        // (PLAN A as far as it was written). UpLoad of the folder: a wrong end byte after a plan
        // is taken, and the folder holds both plans whole.
        {{"DownLoadRecordBlock", CutCommand::kDownLoadRecord, 0x85, -1, -1, 1, kDownLoadCut, kKelvo2AllHeld},
         "Comunication Error", "Comunication Error"},
        {{"DownLoadFolderRecord", CutCommand::kDownLoadFolder, 0x85, -1, -1, 1, kDownLoadFolderCut, kKelvo2AllHeld},
         "Comunication Error\n\nPLAN A download  is aborted",
         "Comunication Error\n\nPLAN A download  is aborted\n\nInstrument not responding"},
        {{"WriteFileRecord", CutCommand::kWriteFile, 0x85, -1, -1, 1, kKelvo2WriteFileCut, kKelvo2AllHeld, 1},
         "Comunication Error", "Comunication Error"},
        {{"UpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 1, 2, 1, kUpLoadCut, kKelvo2AllHeld}, "",
         "Error during upload: possible loss of data!!\n\nInstrument not responding", true},
    })),
    [](const testing::TestParamInfo<LineCutCase>& info) { return std::string(info.param.name); });

// A KELVO2 is reached only through the two questions: Read Mem and Write Mem each run the connect
// command, whose search never tries the model. After each command the status bar says what the
// link is: connected to the meter after Read Mem; closed after Write Mem, which ends every serial
// link so that the next command connects again.
class Kelvo2ConnectedTest : public Kelvo2LineCutTest {};

TEST_F(Kelvo2ConnectedTest, ReadMemAndWriteMemAskAgainAndTheStatusBarSaysWhatTheLinkIs) {
    const CString port = m_pty->PortName();
    Command(ID_CONNECT_INSTRUMENT);
    ASSERT_EQ(m_app->m_bConnected, 1);
    ASSERT_EQ(m_typeQuestions, 1);
    ASSERT_EQ(m_portQuestions, 1);

    Command(ID_READ_MEM);
    AfxProcessEvents();
    EXPECT_EQ(m_typeQuestions, 2);
    EXPECT_EQ(m_portQuestions, 2);
    ASSERT_NE(Doc(), nullptr);
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), "CONNECT " + port);
    EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), m_app->m_strModelName);
    EXPECT_FALSE(m_app->m_strModelName.IsEmpty());
    EXPECT_TRUE(m_app->m_pSerialPort->IsOpen());

    m_sim.Items().Clear();
    m_boxes.Answer(IDOK);
    WriteMemFromList();
    EXPECT_EQ(m_typeQuestions, 3);
    EXPECT_EQ(m_portQuestions, 3);
    ASSERT_EQ(m_boxes.Texts().size(), 2u) << testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(m_boxes.Texts()[1], CString("Plan Memory download succesfully!"));
    EXPECT_EQ(HeldItems(m_sim.Items()), (std::vector<std::pair<BYTE, BYTE>>{{1, 2}, {1, 5}}));
    EXPECT_FALSE(m_app->m_pSerialPort->IsOpen());
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), CString("DISCONNECT"));
    EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), CString());

    // The meter is there all along: the next command connects again, with the same questions.
    m_boxes.Clear();
    Command(ID_CONNECT_INSTRUMENT);
    EXPECT_EQ(m_app->m_bConnected, 1);
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), "CONNECT " + port);
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
}

// KELVO2 memory plans whose folders were emptied (the plans deleted in the memory window): a
// folder with nothing to send is no failure. Its erase pass empties the meter's places of that
// kind, and the write says it succeeded.
TEST_F(Kelvo2EmptyFolderTest, WriteMemOfEmptiedFoldersErasesThePlansAndSucceeds) {
    Command(ID_READ_MEM);
    AfxProcessEvents();
    ASSERT_NE(Doc(), nullptr);
    ASSERT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    for (const char* name : {"PLAN A", "PLAN B"}) {
        ASSERT_NE(Record(name), nullptr) << name;
        Record(name)->MarkForErase();
    }
    m_boxes.Clear();
    WriteMemFromTree();
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kWritten});
    EXPECT_TRUE(HeldItems(m_sim.Items()).empty()) << "the meter's plans were erased as asked";
}

// ---- A length-framed meter (model 59) on a pseudo-terminal, its line hung up at every phase ----

// A memory plan of the family: the header's entry count 1 and one entry.
SimBytes LfMemoryPlanImage(BYTE index, const std::string& name) {
    SimBytes file = LfFileImage(2, index, 40 + 32, name);
    file[33] = 1;
    file[40] = 37;
    return file;
}

// The meter holds MEM0, MEM1 and MEM4 (kind 2); for a write, MEM0 is marked for erase in the
// memory window and MEM6 is put on the meter, which the memory plan does not list. The meter is
// found through its USB-serial bridge. The frames' sub-command is byte 3, kind and index 4 and 5.
class LfLineCutTest : public CutTestBase, public testing::WithParamInterface<LineCutCase> {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        SetDefaultLinkRoots(m_folders.Folder().File("sys").c_str(), m_folders.Folder().File("dev").c_str());
        m_pty = &m_sim.AttachPty();
        ASSERT_TRUE(SimPlugUsbSerialBridge(m_folders.Folder().File("sys"), m_folders.Folder().File("dev"), 1221, 2020,
                                           m_pty->PortName().str()));
        for (BYTE index : {0, 1, 4}) m_sim.Files().Put({2, index}, LfMemoryPlanImage(index, "MEM" + std::to_string(index)));
        // The model's own data files the program offers to keep on the way are not kept.
        AfxSetFileDialogHook([](CFileDialog&) { return static_cast<int>(IDCANCEL); });
    }
    void TearDown() override {
        AfxSetFileDialogHook(nullptr);
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        SetDefaultLinkRoots(CString(), CString());
        m_sim.Detach();
    }
    void CutAt(const LineCutCase& c) {
        if (c.fault != LineCutCase::kLineCut) {
            m_sim.OnFrame(CaseFrames(c, 3), c.occurrence, [this] { m_cut = true; });
            m_sim.RelayFaultFrom(CaseFrames(c, 3), c.occurrence, RelayOf(c.fault));
            return;
        }
        m_sim.DropLineAt(CaseFrames(c, 3), c.occurrence, [this] {
            m_cut = true;
            m_pty->Peer().Hangup();
        });
    }
    std::vector<std::pair<BYTE, BYTE>> Held() { return HeldItems(m_sim.Files()); }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    CSimLengthFramed m_sim{CSimLfIdentity(59)};
    CSimPtyFace* m_pty = nullptr;
    std::atomic<bool> m_cut{false};
};

TEST_P(LfLineCutTest, EndsWithOneMessageAndNeverSuccess) {
    const LineCutCase& c = GetParam();
    if (c.command != CutCommand::kReadMem) {
        Command(ID_READ_MEM);
        AfxProcessEvents();
        ASSERT_EQ(m_app->m_nModelCode, 59);
        ASSERT_NE(Doc(), nullptr);
        ASSERT_NE(Record("MEM0"), nullptr);
        Record("MEM0")->MarkForErase();
    }
    m_sim.Files().Put({2, 6}, LfMemoryPlanImage(6, "MEM6"));
    if (c.unlistedChannelPlan >= 0) {
        const BYTE place = static_cast<BYTE>(c.unlistedChannelPlan);
        m_sim.Files().Put({1, place}, LfFileImage(1, place, 40, "UNLISTED"));
    }
    if (c.command != CutCommand::kReadMem && c.command != CutCommand::kWriteMem) Command(ID_CONNECT_INSTRUMENT);
    m_boxes.Clear();
    ASSERT_NO_FATAL_FAILURE(OpenForWriteFile(c.command, "MEM1"));
    CutAt(c);
    ASSERT_NO_FATAL_FAILURE(RunCommand(c.command, "MEM1"));
    ASSERT_TRUE(m_cut) << "the line was never cut";

    const CString lost = "Connection lost: the serial device " + m_app->m_pSerialPort->GetPortName() +
                         " is no longer available. The port has been closed.";
    ASSERT_NO_FATAL_FAILURE(ExpectOneBox(c, c.questions, lost, true));
    EXPECT_EQ(Held(), c.held) << "what the meter holds";
    DropChangedWindow();
    m_sim.Log().TakeErrors();
}

// A memory plan read from a meter whose other folders are empty is written back as it was read:
// an empty folder has nothing to send, and the write succeeds with the meter's plans in place.
class LfEmptyFolderTest : public LfLineCutTest {};

TEST_F(LfEmptyFolderTest, WriteMemOfAnUnchangedReadSucceeds) {
    Command(ID_READ_MEM);
    AfxProcessEvents();
    ASSERT_NE(Doc(), nullptr);
    ASSERT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    WriteMemFromTree();
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kWritten});
    const std::vector<std::pair<BYTE, BYTE>> held = Held();
    for (const std::pair<BYTE, BYTE>& plan : {std::pair<BYTE, BYTE>{2, 0}, {2, 1}, {2, 4}})
        EXPECT_NE(std::find(held.begin(), held.end(), plan), held.end()) << int(plan.second) << " read back";
}

const std::vector<std::pair<BYTE, BYTE>> kLfAllHeld = {{2, 0}, {2, 1}, {2, 4}, {2, 6}};
const std::vector<std::pair<BYTE, BYTE>> kLfKept = {{2, 1}, {2, 4}, {2, 6}};
const std::vector<std::pair<BYTE, BYTE>> kLfWritten = {{2, 1}, {2, 4}};

// Sub-commands: '{' the directory, '|' a file read, '}' an erase, 0xA4 an image begins, 'n' a key
// (0x17 the read's closing key, 0x64 the write's home key).
INSTANTIATE_TEST_SUITE_P(
    Phases, LfLineCutTest,
    testing::Values(LineCutCase{"ReadMemDirectory", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole, kLfAllHeld},
                    LineCutCase{"ReadMemFirstPlan", CutCommand::kReadMem, '|', 2, 0, 1, kReadNotWhole, kLfAllHeld},
                    LineCutCase{"ReadMemLastPlan", CutCommand::kReadMem, '|', 2, 4, 1, kReadNotWhole, kLfAllHeld},
                    LineCutCase{"ReadMemClosingKey", CutCommand::kReadMem, 'n', 0x17, -1, 1, kReadNotWhole, kLfAllHeld},
                    LineCutCase{"WriteMemDirectory", CutCommand::kWriteMem, '{', -1, -1, 1, kAbortedPartly, kLfAllHeld},
                    LineCutCase{"WriteMemEraseItem", CutCommand::kWriteMem, '}', 2, 0, 1, kAbortedPartly, kLfKept},
                    LineCutCase{"WriteMemFirstRecord", CutCommand::kWriteMem, 0xA4, -1, -1, 1, kAbortedPartly, kLfKept},
                    LineCutCase{"WriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 2, 6, 1, kAbortedPartly, kLfWritten},
                    LineCutCase{"WriteMemSubfolder", CutCommand::kWriteMem, 0xA4, -1, -1, 3, kAbortedPartly, kLfWritten},
                    LineCutCase{"WriteMemHomeKey", CutCommand::kWriteMem, 'n', 0x64, -1, 2, kAbortedPartly,
                                {{2, 1}, {2, 4}, {16, 0}, {18, 0}}},
                    LineCutCase{"SilentAtReadMemDirectory", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole,
                                kLfAllHeld, 0, LineCutCase::kSilent, ""},
                    LineCutCase{"SilentAtReadMemLastPlan", CutCommand::kReadMem, '|', 2, 4, 1, kReadNotWhole,
                                kLfAllHeld, 0, LineCutCase::kSilent, "Error during upload: possible loss of data!!"},
                    // The records' failure, then why the erase passes after them failed.
                    LineCutCase{"SilentAtWriteMemFirstRecord", CutCommand::kWriteMem, 0xA4, -1, -1, 1, kAbortedPartly,
                                kLfKept, 0, LineCutCase::kSilent,
                                "Transmission Fault!\n\nMEM1 download  is aborted\n\nInstrument not responding"},
                    // Garbled answers (a wrong start byte) from the frame on; refused pages (NAK
                    // for 06) from the first image on.
                    LineCutCase{"GarbageAtReadMemDirectory", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole,
                                kLfAllHeld, 0, LineCutCase::kGarbage, ""},
                    LineCutCase{"GarbageAtReadMemLastPlan", CutCommand::kReadMem, '|', 2, 4, 1, kReadNotWhole,
                                kLfAllHeld, 0, LineCutCase::kGarbage, "Error during upload: possible loss of data!!"},
                    LineCutCase{"GarbageAtWriteMemEraseItem", CutCommand::kWriteMem, '}', 2, 0, 1, kAbortedPartly,
                                kLfKept, 0, LineCutCase::kGarbage, "MEM0 download  is aborted\n\nComunication Error"},
                    LineCutCase{"GarbageAtWriteMemFirstRecord", CutCommand::kWriteMem, 0xA4, -1, -1, 1, kAbortedPartly,
                                kLfKept, 0, LineCutCase::kGarbage,
                                "Transmission Fault!\n\nMEM1 download  is aborted\n\nComunication Error"},
                    LineCutCase{"NakAtWriteMemFirstRecord", CutCommand::kWriteMem, 0xA4, -1, -1, 1, kAbortedPartly,
                                kLfKept, 0, LineCutCase::kNak,
                                "Transmission Fault!\n\nMEM1 download  is aborted\n\nComunication Error"},
                    // DownLoad of MEM1, of its folder, Write File of its window, UpLoad of its folder.
                    LineCutCase{"DownLoadRecord", CutCommand::kDownLoadRecord, 0xA4, -1, -1, 1, kDownLoadCut,
                                kLfAllHeld},
                    LineCutCase{"SilentAtDownLoadRecord", CutCommand::kDownLoadRecord, 0xA4, -1, -1, 1, kDownLoadCut,
                                kLfAllHeld, 0, LineCutCase::kSilent, "Transmission Fault!"},
                    LineCutCase{"NakAtDownLoadRecord", CutCommand::kDownLoadRecord, 0xA4, -1, -1, 1, kDownLoadCut,
                                kLfAllHeld, 0, LineCutCase::kNak, "Transmission Fault!"},
                    LineCutCase{"DownLoadFolderErase", CutCommand::kDownLoadFolder, '}', 2, 0, 1, kDownLoadFolderCut,
                                kLfKept},
                    LineCutCase{"SilentAtDownLoadFolderRecord", CutCommand::kDownLoadFolder, 0xA4, -1, -1, 1,
                                kDownLoadFolderCut, kLfKept, 0, LineCutCase::kSilent,
                                "Transmission Fault!\n\nMEM1 download  is aborted\n\nInstrument not responding"},
                    LineCutCase{"NakAtDownLoadFolderRecord", CutCommand::kDownLoadFolder, 0xA4, -1, -1, 1,
                                kDownLoadFolderCut, kLfKept, 0, LineCutCase::kNak,
                                "Transmission Fault!\n\nMEM1 download  is aborted\n\nComunication Error"},
                    LineCutCase{"WriteFileRecord", CutCommand::kWriteFile, 0xA4, -1, -1, 1, kWriteFileCut, kLfAllHeld, 1},
                    LineCutCase{"SilentAtWriteFileRecord", CutCommand::kWriteFile, 0xA4, -1, -1, 1, kWriteFileCut,
                                kLfAllHeld, 1, LineCutCase::kSilent, "Transmission Fault!"},
                    LineCutCase{"NakAtWriteFileRecord", CutCommand::kWriteFile, 0xA4, -1, -1, 1, kWriteFileCut,
                                kLfAllHeld, 1, LineCutCase::kNak, "Transmission Fault!"},
                    LineCutCase{"UpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 2, 1, 1, kUpLoadCut, kLfAllHeld},
                    LineCutCase{"SilentAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 2, 1, 1, kUpLoadCut,
                                kLfAllHeld, 0, LineCutCase::kSilent, "Error during upload: possible loss of data!!"},
                    LineCutCase{"GarbageAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 2, 1, 1, kUpLoadCut,
                                kLfAllHeld, 0, LineCutCase::kGarbage, "Error during upload: possible loss of data!!"},
                    // The channel plan at place 3, which the memory plan does not list, erased
                    // after the channel plans were written: its answer lost, garbled or cut short
                    // (an erase's answer is a byte, not an acknowledgement: no NAK refuses it);
                    // the write ends there, before the memory plans, saying why.
                    LineCutCase{"SilentAtWriteMemEraseUnlistedChannelPlan", CutCommand::kWriteMem, '}', 1, 3, 1,
                                kAbortedPartly, kLfAllHeld, 0, LineCutCase::kSilent, kNotResponding, false, false, 3},
                    LineCutCase{"GarbageAtWriteMemEraseUnlistedChannelPlan", CutCommand::kWriteMem, '}', 1, 3, 1,
                                kAbortedPartly, kLfAllHeld, 0, LineCutCase::kGarbage, kCommunicationError, false,
                                false, 3},
                    LineCutCase{"ShortAtWriteMemEraseUnlistedChannelPlan", CutCommand::kWriteMem, '}', 1, 3, 1,
                                kAbortedPartly, kLfAllHeld, 0, LineCutCase::kShort, kCommunicationError, false,
                                false, 3},
                    // MEM6, which the memory plan does not list, erased last, after MEM0's erase.
                    LineCutCase{"SilentAtWriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 2, 6, 1, kAbortedPartly,
                                kLfWritten, 0, LineCutCase::kSilent, kNotResponding},
                    LineCutCase{"GarbageAtWriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 2, 6, 1,
                                kAbortedPartly, kLfWritten, 0, LineCutCase::kGarbage, kCommunicationError},
                    LineCutCase{"ShortAtWriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 2, 6, 1, kAbortedPartly,
                                kLfWritten, 0, LineCutCase::kShort, kCommunicationError}),
    [](const testing::TestParamInfo<LineCutCase>& info) { return std::string(info.param.name); });

// ---- The memory-map meter ZK9K (model 10) on a pseudo-terminal, its line hung up at every phase ----

// The meter holds standard plans 2 and 4 in its standard-plan memory and the four memory plans
// (tables) in its channel-table memory, the TV analog one with a record. For a write, standard
// plan 4 and the SAT analog table are marked for erase in the memory window, and plan 6 is put
// on the meter, which the memory plan does not list: the write erases the standard memory, writes
// plan 2 back, then the tables, the SAT analog one reset.
class Zk9kLineCutTest : public PtyLineCutTest {
protected:
    static constexpr WORD kStandardBase = 0x0100;  // area 29
    static constexpr WORD kPlanSize = 800;
    void SetUp() override {
        RunningShellTest::SetUp();
        const BYTE areas[CInstrument_ZK9K::kTables] = {9, 11, 13, 14};
        for (int t = 0; t < CInstrument_ZK9K::kTables; ++t) {
            m_sim.SetArea(areas[t], kZk9kTableAt[t]);
            m_tables[t].assign(kZk9kTableSize[t], 0xFF);
            if (t == 0) std::fill(m_tables[t].begin(), m_tables[t].begin() + 14, 0x01);
            m_sim.SetTableMemory(kZk9kTableAt[t], m_tables[t]);
        }
        m_sim.SetTableMemory(0x0010, SimBytes{0x12, 0x34});
        m_sim.SetDirectory(SimBytes{1, 2, 1, 4});
        PutStandardPlan(2, "SECOND");
        PutStandardPlan(4, "FOURTH");
        Attach(m_sim, 10, 9600);
    }
    static WORD PlanAt(BYTE number) { return static_cast<WORD>(kStandardBase + number * kPlanSize); }
    void PutStandardPlan(BYTE number, const char* name) {
        m_headers[number] = Zk9PlanHeader(name, 1);
        SimBytes plan = m_headers[number];
        plan.resize(kPlanSize, 0);
        m_sim.SetPlanMemory(PlanAt(number), plan);
    }
    // The standard plans whose header and the tables whose bytes are still what they were.
    std::vector<std::pair<BYTE, BYTE>> Held() {
        std::vector<std::pair<BYTE, BYTE>> held;
        for (const auto& [number, header] : m_headers)
            if (m_sim.PlanMemory(PlanAt(number), header.size()) == header) held.emplace_back(1, number);
        for (int t = 0; t < CInstrument_ZK9K::kTables; ++t)
            if (m_sim.TableMemory(kZk9kTableAt[t], kZk9kTableSize[t]) == m_tables[t]) held.emplace_back(2, t);
        return held;
    }

    CSimZk9 m_sim{Zk9kIdentity()};
    std::map<BYTE, SimBytes> m_headers;
    SimBytes m_tables[CInstrument_ZK9K::kTables];
};

TEST_P(Zk9kLineCutTest, EndsWithOneMessageAndNeverSuccess) {
    ASSERT_NO_FATAL_FAILURE(Run(
        "SECOND",
        [this] {
            for (const char* name : {"FOURTH", "SAT Analog Plan"}) {
                ASSERT_NE(Record(name), nullptr) << name;
                Record(name)->MarkForErase();
            }
        },
        [this] {
            m_sim.SetDirectory(SimBytes{1, 2, 1, 4, 1, 6});
            PutStandardPlan(6, "SIXTH");
        }));
    EXPECT_EQ(Held(), GetParam().held) << "what the meter holds";
    // A table's head the meter did not accept is the last frame sent: a meter that took it
    // would count any later byte as the table's.
    if (GetParam().frame == '|' && GetParam().fault != LineCutCase::kLineCut) {
        const std::vector<SimBytes>& frames = m_sim.Log().Frames();
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(CaseFrames(GetParam(), 1)(frames.back())) << SimHex(frames.back());
    }
}

// (1, n): standard plan n as the meter had it; (2, t): table t as the meter had it.
const std::vector<std::pair<BYTE, BYTE>> kZk9kTables = {{2, 0}, {2, 1}, {2, 2}, {2, 3}};
const std::vector<std::pair<BYTE, BYTE>> kZk9kAllHeld = {{1, 2}, {1, 4}, {1, 6}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
const std::vector<std::pair<BYTE, BYTE>> kZk9kPlanWritten = {{1, 2}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
const std::vector<std::pair<BYTE, BYTE>> kZk9kWritten = {{1, 2}, {2, 0}, {2, 1}, {2, 3}};
// A DownLoad or Write File of standard plan 2 that began: the plan's header is no longer what it was.
const std::vector<std::pair<BYTE, BYTE>> kZk9kPlan2Changed = {{1, 4}, {1, 6}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
constexpr char kZk9kWriteFileCut[] =
    "SECOND download  is aborted The meter may now hold this plan only in part, or not at all.";
// A read that failed: the upload warning, then why.
constexpr char kZk9kUploadSilent[] = "Error during upload: possible loss of data!!\n\nInstrument not responding";
constexpr char kZk9kUploadRefused[] = "Error during upload: possible loss of data!!\n\nComunication Error";

// Letters: '}' at 0x0010 the serial number (read first by the connection, then by the read),
// 0x85 the stamp, 0x84 the directory, 'w' a standard plan's block, '}' a table's block
// (byte 2 the address's high byte), 'n' a key, 'g' the standard memory's erase, 'f' a byte of a
// standard plan (address in bytes 2 and 3), 's' a table write's preparation, '|' a table's slow
// write, 'j' a byte of a table reset.
INSTANTIATE_TEST_SUITE_P(
    Phases, Zk9kLineCutTest,
    testing::Values(LineCutCase{"ReadMemConnect", CutCommand::kReadMem, '}', 0x00, 0x10, 1, kReadNotWhole, kZk9kAllHeld},
                    LineCutCase{"ReadMemSerialNumber", CutCommand::kReadMem, '}', 0x00, 0x10, 2, kReadNotWhole, kZk9kAllHeld},
                    LineCutCase{"ReadMemStamp", CutCommand::kReadMem, 0x85, -1, -1, 1, kReadNotWhole, kZk9kAllHeld},
                    LineCutCase{"ReadMemDirectory", CutCommand::kReadMem, 0x84, -1, -1, 1, kReadNotWhole, kZk9kAllHeld},
                    LineCutCase{"ReadMemFirstPlan", CutCommand::kReadMem, 'w', -1, -1, 1, kReadNotWhole, kZk9kAllHeld},
                    LineCutCase{"ReadMemLastPlan", CutCommand::kReadMem, 'w', -1, -1, 3, kReadNotWhole, kZk9kAllHeld},
                    LineCutCase{"ReadMemFirstTable", CutCommand::kReadMem, '}', 0x20, -1, 1, kReadNotWhole, kZk9kAllHeld},
                    LineCutCase{"ReadMemLastTable", CutCommand::kReadMem, '}', 0x50, -1, 1, kReadNotWhole, kZk9kAllHeld},
                    LineCutCase{"ReadMemClosingKey", CutCommand::kReadMem, 'n', 0x0C, -1, 1, kReadNotWhole, kZk9kAllHeld},
                    LineCutCase{"WriteMemConnect", CutCommand::kWriteMem, '}', 0x00, 0x10, 1, kAborted, kZk9kAllHeld},
                    LineCutCase{"WriteMemErase", CutCommand::kWriteMem, 'g', -1, -1, 1, kAbortedPartly, kZk9kTables},
                    LineCutCase{"WriteMemEraseHomeKey", CutCommand::kWriteMem, 'n', 0x17, -1, 2, kAbortedPartly, kZk9kTables},
                    LineCutCase{"WriteMemRecord", CutCommand::kWriteMem, 'f', 0x07, 0x45, 1, kAbortedPartly, kZk9kTables},
                    LineCutCase{"WriteMemRecordCheck", CutCommand::kWriteMem, 'w', -1, -1, 1, kAbortedPartly, kZk9kPlanWritten},
                    LineCutCase{"WriteMemTablePreparation", CutCommand::kWriteMem, 's', -1, -1, 1, kAbortedPartly, kZk9kPlanWritten},
                    LineCutCase{"WriteMemFirstTable", CutCommand::kWriteMem, '|', 0x20, -1, 1, kAbortedPartly, kZk9kPlanWritten},
                    LineCutCase{"WriteMemTableReset", CutCommand::kWriteMem, 'j', 0x40, 0x00, 1, kAbortedPartly, kZk9kWritten},
                    LineCutCase{"WriteMemLastTable", CutCommand::kWriteMem, '|', 0x50, -1, 1, kAbortedPartly, kZk9kWritten},
                    LineCutCase{"WriteMemHomeKey", CutCommand::kWriteMem, 'n', 0x17, -1, 4, kAbortedPartly, kZk9kWritten},
                    LineCutCase{"SilentAtReadMemDirectory", CutCommand::kReadMem, 0x84, -1, -1, 1, kReadNotWhole,
                                kZk9kAllHeld, 0, LineCutCase::kSilent, kZk9kUploadSilent},
                    LineCutCase{"SilentAtReadMemFirstTable", CutCommand::kReadMem, '}', 0x20, -1, 1, kReadNotWhole,
                                kZk9kAllHeld, 0, LineCutCase::kSilent, kZk9kUploadSilent},
                    LineCutCase{"SilentAtWriteMemRecordCheck", CutCommand::kWriteMem, 'w', -1, -1, 1, kAbortedPartly,
                                kZk9kPlanWritten, 0, LineCutCase::kSilent,
                                "Verification Fail!\n\nSECOND download  is aborted"},
                    // A table whose head the meter did not answer: nothing more is sent, not a byte
                    // the meter could take for the table's, and the tables stay as they were. The
                    // box tells the silence, not a verification that never took place.
                    LineCutCase{"SilentAtWriteMemFirstTable", CutCommand::kWriteMem, '|', 0x20, -1, 1, kAbortedPartly,
                                kZk9kPlanWritten, 0, LineCutCase::kSilent,
                                "Instrument not responding\n\nTV Analog Plan download  is aborted"},
                    // Every acknowledgement refused (NAK) from the frame on. (A garbled start byte
                    // is no fault on this line: the meter's answers may lose it, and the program
                    // waits for the acknowledgements that follow.)
                    LineCutCase{"NakAtReadMemDirectory", CutCommand::kReadMem, 0x84, -1, -1, 1, kReadNotWhole,
                                kZk9kAllHeld, 0, LineCutCase::kNak, kZk9kUploadRefused},
                    LineCutCase{"NakAtReadMemFirstTable", CutCommand::kReadMem, '}', 0x20, -1, 1, kReadNotWhole,
                                kZk9kAllHeld, 0, LineCutCase::kNak, kZk9kUploadRefused},
                    LineCutCase{"NakAtWriteMemRecord", CutCommand::kWriteMem, 'f', 0x07, 0x45, 1, kAbortedPartly,
                                kZk9kTables, 0, LineCutCase::kNak, "Comunication Error\n\nSECOND download  is aborted"},
                    LineCutCase{"NakAtWriteMemRecordCheck", CutCommand::kWriteMem, 'w', -1, -1, 1, kAbortedPartly,
                                kZk9kPlanWritten, 0, LineCutCase::kNak,
                                "Verification Fail!\n\nSECOND download  is aborted"},
                    // A refused head (its acknowledgements NAK), the same, told as refused.
                    LineCutCase{"NakAtWriteMemFirstTable", CutCommand::kWriteMem, '|', 0x20, -1, 1, kAbortedPartly,
                                kZk9kPlanWritten, 0, LineCutCase::kNak,
                                "Comunication Error\n\nTV Analog Plan download  is aborted"},
                    // DownLoad of standard plan 2, of its folder, Write File of its window, UpLoad
                    // of its folder.
                    LineCutCase{"DownLoadRecord", CutCommand::kDownLoadRecord, 'f', -1, -1, 1, kDownLoadCut,
                                kZk9kPlan2Changed},
                    LineCutCase{"SilentAtDownLoadRecord", CutCommand::kDownLoadRecord, 'f', -1, -1, 1, kDownLoadCut,
                                kZk9kPlan2Changed, 0, LineCutCase::kSilent, "Instrument not responding"},
                    LineCutCase{"NakAtDownLoadRecord", CutCommand::kDownLoadRecord, 'f', -1, -1, 1, kDownLoadCut,
                                kZk9kPlan2Changed, 0, LineCutCase::kNak, "Comunication Error"},
                    LineCutCase{"DownLoadFolderRecord", CutCommand::kDownLoadFolder, 'f', -1, -1, 1, kDownLoadFolderCut,
                                kZk9kAllHeld},
                    LineCutCase{"SilentAtDownLoadFolderRecord", CutCommand::kDownLoadFolder, 'f', -1, -1, 1,
                                kDownLoadFolderCut, kZk9kAllHeld, 0, LineCutCase::kSilent,
                                "Instrument not responding\n\nSECOND download  is aborted"},
                    LineCutCase{"NakAtDownLoadFolderRecord", CutCommand::kDownLoadFolder, 'f', -1, -1, 1,
                                kDownLoadFolderCut, kZk9kAllHeld, 0, LineCutCase::kNak,
                                "Comunication Error\n\nSECOND download  is aborted"},
                    LineCutCase{"WriteFileRecord", CutCommand::kWriteFile, 'f', -1, -1, 1, kZk9kWriteFileCut,
                                kZk9kPlan2Changed, 1},
                    LineCutCase{"SilentAtWriteFileRecord", CutCommand::kWriteFile, 'f', -1, -1, 1, kZk9kWriteFileCut,
                                kZk9kPlan2Changed, 1, LineCutCase::kSilent, "Instrument not responding"},
                    LineCutCase{"NakAtWriteFileRecord", CutCommand::kWriteFile, 'f', -1, -1, 1, kZk9kWriteFileCut,
                                kZk9kPlan2Changed, 1, LineCutCase::kNak, "Comunication Error"},
                    LineCutCase{"UpLoadFolderRecord", CutCommand::kUpLoadFolder, 'w', -1, -1, 1, kUpLoadCut,
                                kZk9kAllHeld},
                    LineCutCase{"SilentAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, 'w', -1, -1, 1, kUpLoadCut,
                                kZk9kAllHeld, 0, LineCutCase::kSilent, kZk9kUploadSilent},
                    LineCutCase{"NakAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, 'w', -1, -1, 1, kUpLoadCut,
                                kZk9kAllHeld, 0, LineCutCase::kNak, kZk9kUploadRefused}),
    [](const testing::TestParamInfo<LineCutCase>& info) { return std::string(info.param.name); });

// A byte in the middle of the TV analog table not acknowledged (its answer lost, or refused):
// the meter may still be counting the table's bytes, so that byte is the last sent. Not the copy
// of the TV digital table a DownLoad or Write File writes back after it, not the closing home key:
// the meter would take them for the table's bytes. The table holds what was read (the bytes sent
// are the bytes it had), the TV digital table is as it was.
class Zk9kTableByteCutTest : public Zk9kLineCutTest {};

TEST_P(Zk9kTableByteCutTest, IsTheLastByteSent) {
    const LineCutCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Run(
        "TV Analog Plan",
        [this] {
            for (const char* name : {"FOURTH", "SAT Analog Plan"}) {
                ASSERT_NE(Record(name), nullptr) << name;
                Record(name)->MarkForErase();
            }
        },
        [] {}));
    EXPECT_EQ(Held(), c.held) << "what the meter holds";
    const std::vector<SimBytes>& frames = m_sim.Log().Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().size(), 1u) << SimHex(frames.back());
    EXPECT_EQ(m_sim.SlowBytes(), c.occurrence) << "the table's bytes sent";
    ASSERT_FALSE(m_sim.SlowWrites().empty());
    EXPECT_EQ(m_sim.SlowWrites().back(), (std::pair<WORD, WORD>{kZk9kTableAt[0], kZk9kTableSize[0]}));
}

const std::vector<std::pair<BYTE, BYTE>> kZk9kBeforeTheTable = {{1, 2}, {1, 4}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
constexpr char kZk9kTvWriteFileCut[] =
    "TV Analog Plan download  is aborted The meter may now hold this plan only in part, or not at all.";

INSTANTIATE_TEST_SUITE_P(
    Phases, Zk9kTableByteCutTest,
    testing::Values(LineCutCase{"SilentAtWriteMem", CutCommand::kWriteMem, '|', -1, -1, 10, kAbortedPartly,
                                kZk9kPlanWritten, 0, LineCutCase::kSilent,
                                "Instrument not responding\n\nTV Analog Plan download  is aborted", true},
                    LineCutCase{"NakAtWriteMem", CutCommand::kWriteMem, '|', -1, -1, 10, kAbortedPartly,
                                kZk9kPlanWritten, 0, LineCutCase::kNak,
                                "Comunication Error\n\nTV Analog Plan download  is aborted", true},
                    LineCutCase{"SilentAtDownLoadRecord", CutCommand::kDownLoadRecord, '|', -1, -1, 10, kDownLoadCut,
                                kZk9kBeforeTheTable, 0, LineCutCase::kSilent, "Instrument not responding", true},
                    LineCutCase{"NakAtDownLoadRecord", CutCommand::kDownLoadRecord, '|', -1, -1, 10, kDownLoadCut,
                                kZk9kBeforeTheTable, 0, LineCutCase::kNak, "Comunication Error", true},
                    LineCutCase{"SilentAtWriteFile", CutCommand::kWriteFile, '|', -1, -1, 2000, kZk9kTvWriteFileCut,
                                kZk9kBeforeTheTable, 1, LineCutCase::kSilent, "Instrument not responding", true}),
    [](const testing::TestParamInfo<LineCutCase>& info) { return std::string(info.param.name); });

// This line completes an answer only at its end byte 11.
INSTANTIATE_TEST_SUITE_P(
    Garbled, Zk9kLineCutTest,
    testing::ValuesIn(Garbled({
        // A short answer, then silence: the read's last try heard nothing.
        {{"ReadMemDirectory", CutCommand::kReadMem, 0x84, -1, -1, 1, kReadNotWhole, kZk9kAllHeld},
         kZk9kUploadRefused, kZk9kUploadSilent},
        {{"ReadMemFirstTable", CutCommand::kReadMem, '}', 0x20, -1, 1, kReadNotWhole, kZk9kAllHeld},
         kZk9kUploadRefused, kZk9kUploadRefused},
        {{"WriteMemRecord", CutCommand::kWriteMem, 'f', 0x07, 0x45, 1, kAbortedPartly, kZk9kTables},
         "Comunication Error\n\nSECOND download  is aborted", "Comunication Error\n\nSECOND download  is aborted"},
        {{"WriteMemRecordCheck", CutCommand::kWriteMem, 'w', -1, -1, 1, kAbortedPartly, kZk9kPlanWritten},
         "Verification Fail!\n\nSECOND download  is aborted", "Verification Fail!\n\nSECOND download  is aborted"},
        // A head not answered as it must be: nothing more is sent, the tables stay as they were,
        // and the answer that came is told as a communication error.
        {{"WriteMemFirstTable", CutCommand::kWriteMem, '|', 0x20, -1, 1, kAbortedPartly, kZk9kPlanWritten},
         "Comunication Error\n\nTV Analog Plan download  is aborted",
         "Comunication Error\n\nTV Analog Plan download  is aborted"},
        // DownLoad of standard plan 2, of its folder, Write File of its window, UpLoad of its
        // folder (a read: the upload warning, then why).
        {{"DownLoadRecord", CutCommand::kDownLoadRecord, 'f', -1, -1, 1, kDownLoadCut, kZk9kPlan2Changed},
         "Comunication Error", "Comunication Error"},
        {{"DownLoadFolderRecord", CutCommand::kDownLoadFolder, 'f', -1, -1, 1, kDownLoadFolderCut, kZk9kAllHeld},
         "Comunication Error\n\nSECOND download  is aborted", "Comunication Error\n\nSECOND download  is aborted"},
        {{"WriteFileRecord", CutCommand::kWriteFile, 'f', -1, -1, 1, kZk9kWriteFileCut, kZk9kPlan2Changed, 1},
         "Comunication Error", "Comunication Error"},
        {{"UpLoadFolderRecord", CutCommand::kUpLoadFolder, 'w', -1, -1, 1, kUpLoadCut, kZk9kAllHeld},
         kZk9kUploadRefused, kZk9kUploadSilent},
    })),
    [](const testing::TestParamInfo<LineCutCase>& info) { return std::string(info.param.name); });

// ---- A ZK4J (model 6) on a pseudo-terminal: its answers garbled at Read Mem and Write Mem ----

// A channel plan of the line: the 16-byte header with the name, the count at 33, 788 bytes.
SimBytes Zk4jPlanImage(BYTE number, const char* name, BYTE count) {
    SimBytes file(788, 0);
    file[0] = 1;
    file[1] = number;
    std::memcpy(file.data() + 4, name, std::strlen(name));
    file[15] = 0x37;
    file[33] = count;
    file[34] = 0x5A;
    for (size_t i = 0; i < count; ++i) {
        file[38 + 3 * i] = static_cast<BYTE>('A' + i);
        file[488 + 2 * i] = static_cast<BYTE>(i);
        file[489 + 2 * i] = static_cast<BYTE>(0x40 + i);
    }
    return file;
}

// The meter holds channel plans THREE (place 2) and SIX (place 5); for a write, SIX is marked for
// erase and NINE (place 9) is put on the meter, which the memory plan does not list.
class Zk4jLineCutTest : public PtyLineCutTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        m_sim.Items().Put({1, 2}, Zk4jPlanImage(2, "THREE", 3));
        m_sim.Items().Put({1, 5}, Zk4jPlanImage(5, "SIX", 2));
        Attach(m_sim, 6, 38400);
    }

    CSimZk4j m_sim{Zk4jIdentityOf(6)};
};

TEST_P(Zk4jLineCutTest, EndsWithOneMessageAndNeverSuccess) {
    RunOnTwoPlans({"THREE", 3}, {"SIX", 2}, [this] { m_sim.Items().Put({1, 9}, Zk4jPlanImage(9, "NINE", 1)); },
                  m_sim.Items());
}

const std::vector<std::pair<BYTE, BYTE>> kZk4jAllHeld = {{1, 2}, {1, 5}, {1, 9}};
// THREE written back as it was, then SIX erased: the erase reaches the meter whatever its answer.
const std::vector<std::pair<BYTE, BYTE>> kZk4jErased = {{1, 2}, {1, 9}};
// NINE, which the memory plan does not list, erased too.
const std::vector<std::pair<BYTE, BYTE>> kZk4jWritten = {{1, 2}};
constexpr char kZk4jWriteFileCut[] =
    "THREE download  is aborted The meter may now hold this plan only in part, or not at all.";
// A read that failed: the upload warning, then why.
constexpr char kZk4jUploadSilent[] = "Error during upload: possible loss of data!!\n\nInstrument not responding";
constexpr char kZk4jUploadRefused[] = "Error during upload: possible loss of data!!\n\nComunication Error";

// Letters: '{' the item list (a word stream, ended by its end byte), '|' a plan's counted image,
// '}' an erase, 0x81 the staged image stored.
INSTANTIATE_TEST_SUITE_P(
    Phases, Zk4jLineCutTest,
    testing::Values(LineCutCase{"ReadMemItemList", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole, kZk4jAllHeld},
                    LineCutCase{"ReadMemSecondPlan", CutCommand::kReadMem, '|', 1, 5, 1, kReadNotWhole, kZk4jAllHeld},
                    LineCutCase{"WriteMemStore", CutCommand::kWriteMem, 0x81, -1, -1, 1, kAbortedPartly, kZk4jAllHeld},
                    LineCutCase{"WriteMemErase", CutCommand::kWriteMem, '}', -1, -1, 1, kAbortedPartly, kZk4jErased},
                    // The meter there, answering nothing or refusing (NAK) from the frame on: the
                    // reason leads, then the command's failure text.
                    LineCutCase{"SilentAtReadMemSecondPlan", CutCommand::kReadMem, '|', 1, 5, 1, kReadNotWhole,
                                kZk4jAllHeld, 0, LineCutCase::kSilent, kZk4jUploadSilent},
                    LineCutCase{"NakAtReadMemSecondPlan", CutCommand::kReadMem, '|', 1, 5, 1, kReadNotWhole,
                                kZk4jAllHeld, 0, LineCutCase::kNak, kZk4jUploadRefused},
                    LineCutCase{"SilentAtWriteMemStore", CutCommand::kWriteMem, 0x81, -1, -1, 1, kAbortedPartly,
                                kZk4jAllHeld, 0, LineCutCase::kSilent,
                                "Instrument not responding\n\nTHREE download  is aborted"},
                    LineCutCase{"NakAtWriteMemStore", CutCommand::kWriteMem, 0x81, -1, -1, 1, kAbortedPartly,
                                kZk4jAllHeld, 0, LineCutCase::kNak, "Comunication Error\n\nTHREE download  is aborted"},
                    LineCutCase{"SilentAtWriteMemErase", CutCommand::kWriteMem, '}', -1, -1, 1, kAbortedPartly,
                                kZk4jErased, 0, LineCutCase::kSilent,
                                "Instrument not responding\n\nSIX download  is aborted"},
                    LineCutCase{"NakAtWriteMemErase", CutCommand::kWriteMem, '}', -1, -1, 1, kAbortedPartly,
                                kZk4jErased, 0, LineCutCase::kNak, "Comunication Error\n\nSIX download  is aborted"},
                    // NINE, which the memory plan does not list, erased after the plans were
                    // written: the meter takes the erase, but that one answer is lost or refused
                    // (the meter answers the closing key as ever). The write is not called done.
                    LineCutCase{"SilentAtWriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 1, 9, 1, kAbortedPartly,
                                kZk4jWritten, 0, LineCutCase::kSilent, "Instrument not responding", false, true},
                    LineCutCase{"NakAtWriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 1, 9, 1, kAbortedPartly,
                                kZk4jWritten, 0, LineCutCase::kNak, "Comunication Error", false, true},
                    LineCutCase{"SilentAtDownLoadRecord", CutCommand::kDownLoadRecord, 0x81, -1, -1, 1, kDownLoadCut,
                                kZk4jAllHeld, 0, LineCutCase::kSilent, "Instrument not responding"},
                    LineCutCase{"NakAtDownLoadRecord", CutCommand::kDownLoadRecord, 0x81, -1, -1, 1, kDownLoadCut,
                                kZk4jAllHeld, 0, LineCutCase::kNak, "Comunication Error"},
                    LineCutCase{"SilentAtDownLoadFolderRecord", CutCommand::kDownLoadFolder, 0x81, -1, -1, 1,
                                kDownLoadFolderCut, kZk4jAllHeld, 0, LineCutCase::kSilent,
                                "Instrument not responding\n\nTHREE download  is aborted"},
                    LineCutCase{"NakAtDownLoadFolderRecord", CutCommand::kDownLoadFolder, 0x81, -1, -1, 1,
                                kDownLoadFolderCut, kZk4jAllHeld, 0, LineCutCase::kNak,
                                "Comunication Error\n\nTHREE download  is aborted"},
                    LineCutCase{"SilentAtWriteFileRecord", CutCommand::kWriteFile, 0x81, -1, -1, 1, kZk4jWriteFileCut,
                                kZk4jAllHeld, 1, LineCutCase::kSilent, "Instrument not responding"},
                    LineCutCase{"NakAtWriteFileRecord", CutCommand::kWriteFile, 0x81, -1, -1, 1, kZk4jWriteFileCut,
                                kZk4jAllHeld, 1, LineCutCase::kNak, "Comunication Error"},
                    LineCutCase{"SilentAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 1, 2, 1, kUpLoadCut,
                                kZk4jAllHeld, 0, LineCutCase::kSilent, kZk4jUploadSilent},
                    LineCutCase{"NakAtUpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 1, 2, 1, kUpLoadCut,
                                kZk4jAllHeld, 0, LineCutCase::kNak, kZk4jUploadRefused}),
    [](const testing::TestParamInfo<LineCutCase>& info) { return std::string(info.param.name); });

// The item list ends only at its end byte: it never ends. The byte after a plan's counted data
// completes it whatever it is: the read is whole and opens.
INSTANTIATE_TEST_SUITE_P(
    Garbled, Zk4jLineCutTest,
    testing::ValuesIn(Garbled({
        {{"ReadMemItemList", CutCommand::kReadMem, '{', -1, -1, 1, kReadNotWhole, kZk4jAllHeld}, "", ""},
        {{"ReadMemSecondPlan", CutCommand::kReadMem, '|', 1, 5, 1, kReadNotWhole, kZk4jAllHeld}, "",
         kZk4jUploadSilent, true},
        // An answer that came but cannot be taken is a communication error, said first; after a
        // short one the meter is silent, and the closing key finds it so.
        {{"WriteMemStore", CutCommand::kWriteMem, 0x81, -1, -1, 1, kAbortedPartly, kZk4jAllHeld},
         "Comunication Error\n\nTHREE download  is aborted",
         "Comunication Error\n\nTHREE download  is aborted\n\nInstrument not responding"},
        {{"WriteMemErase", CutCommand::kWriteMem, '}', -1, -1, 1, kAbortedPartly, kZk4jErased},
         "Comunication Error\n\nSIX download  is aborted",
         "Comunication Error\n\nSIX download  is aborted\n\nInstrument not responding"},
        // The erase of NINE, which the memory plan does not list: that one answer garbled or cut
        // short, the closing key answered as ever.
        {{"WriteMemEraseUnlisted", CutCommand::kWriteMem, '}', 1, 9, 1, kAbortedPartly, kZk4jWritten, 0,
          LineCutCase::kLineCut, nullptr, false, true},
         "Comunication Error", "Comunication Error"},
        // DownLoad of THREE, of its folder, Write File of its window: the image was stored, its
        // answer is what failed. UpLoad of the folder: as Read Mem, a wrong end byte after a plan
        // is taken, and the folder holds both plans whole.
        {{"DownLoadRecord", CutCommand::kDownLoadRecord, 0x81, -1, -1, 1, kDownLoadCut, kZk4jAllHeld},
         "Comunication Error", "Comunication Error"},
        // The folder's erase of NINE, which it does not list, still runs: after a short answer it
        // finds the meter silent and says so.
        {{"DownLoadFolderRecord", CutCommand::kDownLoadFolder, 0x81, -1, -1, 1, kDownLoadFolderCut, kZk4jAllHeld},
         "Comunication Error\n\nTHREE download  is aborted",
         "Comunication Error\n\nTHREE download  is aborted\n\nInstrument not responding"},
        {{"WriteFileRecord", CutCommand::kWriteFile, 0x81, -1, -1, 1, kZk4jWriteFileCut, kZk4jAllHeld, 1},
         "Comunication Error", "Comunication Error"},
        {{"UpLoadFolderRecord", CutCommand::kUpLoadFolder, '|', 1, 2, 1, kUpLoadCut, kZk4jAllHeld}, "",
         kZk4jUploadSilent, true},
    })),
    [](const testing::TestParamInfo<LineCutCase>& info) { return std::string(info.param.name); });

// ---- Scripted models: what is checked before the write ----

// Model 4 opens a USB link; the others are found through their USB-serial bridge, which leads
// to a pseudo-terminal that nothing answers on (the model's exchanges are scripted).
class CWriteMemModel : public CFakeInstrument {
public:
    explicit CWriteMemModel(int code) : CFakeInstrument(code) { m_bUsbCapable = code == 4; }
    void CloseUsbLink() override {}
    // An empty memory: the write has nothing to send but asks whether it may write.
    int ReadInstrumentFiles(int, CMemoryDoc* doc) override {
        doc->m_Root.MakeDirectory("Instrument Files");
        return 1;
    }
    BOOL CanWriteMemory() override {
        m_log.push_back("CanWriteMemory");
        return TRUE;
    }
    int SendHomeKey() override {
        m_log.push_back("SendHomeKey");
        return CFakeInstrument::SendHomeKey();
    }
    void EndSession() override { m_log.push_back("EndSession"); }
    int Count(const std::string& op) const { return static_cast<int>(std::count(m_log.begin(), m_log.end(), op)); }

    std::vector<std::string> m_log;
};

class WriteMemCheckTest : public WriteMemTestBase {
protected:
    void SetUp() override {
        for (int code = 1; code <= 105; ++code) m_saved.emplace_back(code, RegisterInstrumentClass(code, {}));
        RunningShellTest::SetUp();
        const std::string sysfs = m_folders.Folder().File("sys"), devices = m_folders.Folder().File("dev");
        SetDefaultLinkRoots(sysfs.c_str(), devices.c_str());
        // The bridges of models 59, 73 and 103.
        const std::pair<DWORD, const char*> bridges[] = {{2020, "ttyACM0"}, {2031, "ttyACM1"}, {2057, "ttyACM2"}};
        for (const auto& [product, tty] : bridges)
            ASSERT_TRUE(SimPlugUsbSerialBridge(sysfs, devices, 1221, product, m_pty.PortName().str(), tty));
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        SetDefaultLinkRoots(CString(), CString());
        for (auto& [code, constructor] : m_saved) RegisterInstrumentClass(code, std::move(constructor));
    }
    // Only this model answers the connect command (chosen in the model dialog when the search
    // passes it by).
    void UseOnly(int code) {
        for (int other = 1; other <= 105; ++other) RegisterInstrumentClass(other, {});
        RegisterInstrumentClass(code, [code](CSerialPortEx*) -> CInstrument* { return new CWriteMemModel(code); });
        AfxSetModalDialogHook([code](CDialog& dialog) {
            if (auto* type = dynamic_cast<CInstrumentTypeDlg*>(&dialog)) {
                type->m_nModelCode = code;
                dialog.EndDialog(IDOK);
            }
        });
    }
    void ReadMem(int code) {
        UseOnly(code);
        Command(ID_READ_MEM);
        AfxProcessEvents();
        ASSERT_NE(Doc(), nullptr);
        ASSERT_EQ(Doc()->m_nModelCode, code);
    }
    CWriteMemModel* Model() const { return dynamic_cast<CWriteMemModel*>(m_app->m_pInstrument); }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    CPtyPeer m_pty;
    std::vector<std::pair<int, InstrumentConstructor>> m_saved;
};

TEST_F(WriteMemCheckTest, APlanOf59IsRefusedByA73NamingBoth) {
    ReadMem(59);
    UseOnly(73);
    WriteMemFromTree();

    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<CString>{CString("Cannot download VY MIV mem on VY NEK6 instrument!\n\n") + kAborted}));
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(Model()->m_nModelCode, 73);
    EXPECT_EQ(Model()->Count("CanWriteMemory"), 0) << "nothing written";
    const std::vector<std::string>& log = Model()->m_log;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"SendHomeKey", "EndSession"}));
}

TEST_F(WriteMemCheckTest, APlanOf59IsWrittenIntoA103) {
    ReadMem(59);
    UseOnly(103);
    WriteMemFromTree();

    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(Model()->Count("CanWriteMemory"), 1);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kWritten}));
    EXPECT_EQ(ProfileModel(), 103);
    EXPECT_FALSE(m_app->m_bConnected) << "a serial link ends with the write";
}

TEST_F(WriteMemCheckTest, AConnectedModel4RefusesBeforeAnyCheck) {
    ReadMem(59);
    UseOnly(4);
    m_boxes.Answer(IDOK);
    WriteMemFromList();

    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<CString>{kWarning, CString("The XZV7 instrument doesn't support this operation\n\n") + kAborted}));
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(Model()->Count("CanWriteMemory"), 0);
    EXPECT_EQ(Model()->Count("EndSession"), 0);
    EXPECT_TRUE(m_app->m_bConnected) << "the instrument stays connected";
}

TEST_F(WriteMemCheckTest, DisabledWhileThePrintOutputIsReceived) {
    ReadMem(59);
    m_app->m_bPrintingReception = 1;
    EXPECT_FALSE(IsEnabled(ID_WRITE_MEM));
    Tree()->GetParentFrame()->SetActiveView(Tree());
    EXPECT_FALSE(IsEnabled(ID_WRITE_MEM));
    m_app->m_bPrintingReception = 0;
    EXPECT_TRUE(IsEnabled(ID_WRITE_MEM));
}

}  // namespace

