#include "app/orvane_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/app_test_support.h"
#include "link/factory.h"
#include "link/timer_thread.h"
#include "plan/plan_memory.h"
#include "platform/base/profile.h"
#include "platform/base/test_support.h"
#include "platform/ui/qt_support.h"
#include "testing/scripted_messagebox.h"

namespace {

struct HexCase {
    char ch;
    BYTE value;
};

TEST(HexDigitValue, DigitsOfBothCasesAndEverythingElse) {
    // 255 is the answer for a character that is no hex digit. The punctuation cases sit right
    // beside the valid ranges: '/' and ':' enclose '0' to '9', '@' comes just before 'A' and '`'
    // just before 'a', so a comparison off by one fails here. For the control characters, 0x10 |
    // 0x20 is 0x30, the code of '0'.
    const HexCase cases[] = {
        {'0', 0}, {'9', 9}, {'a', 10}, {'A', 10}, {'f', 15}, {'F', 15},
        {'g', 255}, {'G', 255}, {' ', 255}, {'\0', 255}, {'/', 255}, {':', 255}, {'@', 255}, {'`', 255},
        // Control characters that forcing lower case would turn into digits.
        {'\x10', 255}, {'\x19', 255}, {'\x01', 255},
    };
    for (const HexCase& c : cases)
        EXPECT_EQ(COrvaneApp::HexDigitValue(c.ch), c.value) << "character " << static_cast<int>(c.ch);
}

// Both failures answer 0 with one exclamation box, but the texts differ: a file that does not
// open, and one that opens with four lines where the good header of the next test has five.
TEST(ReadFirmwareHeader, SaysWhyAFileCannotBeReadAndKeepsTheHeader) {
    basetest::TempFolder folder;
    const std::string fourLines = folder.File("four.vrn");
    std::ofstream(fourLines, std::ios::binary) << "ZK9\r\nX\r\n2.07\r\nnone\r\n";
    struct {
        std::string path;
        const char* message;
    } const cases[] = {{folder.File("missing.vrn"), "Error in File Upgrade"},
                       {fourLines, "Error in Header File Upgrade"}};
    for (const auto& c : cases) {
        CScriptedMessageBox boxes;
        FirmwareHeader header;
        // The tag is filled in beforehand, so a failing read that wrote into the caller's header
        // would show.
        std::strcpy(header.modelTag, "KEEP");
        EXPECT_EQ(COrvaneApp::ReadFirmwareHeader(c.path.c_str(), header), 0);
        EXPECT_STREQ(header.modelTag, "KEEP");
        // An ASSERT, because the lines below index the first box.
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.path;
        EXPECT_EQ(boxes.Boxes()[0].text, CString(c.message));
        EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    }
}

TEST(ReadFirmwareHeader, AGoodHeaderGivesItsModelWithoutAMessage) {
    basetest::TempFolder folder;
    const std::string path = folder.File("good.vrn");
    std::ofstream(path, std::ios::binary) << "KELVO2/3\r\nSECOND12\r\n2.07\r\n0x01A2B3\r\n5C\r\n";
    CScriptedMessageBox boxes;
    FirmwareHeader header;
    ASSERT_EQ(COrvaneApp::ReadFirmwareHeader(path.c_str(), header), 1);
    // Starts at 0, so 11 can come from nowhere but the lookup, which answers 1 for success and
    // gives the model through its second argument.
    int model = 0;
    EXPECT_EQ(COrvaneApp::FindFirmwareModel(header, model), 1);
    EXPECT_EQ(model, 11);
    EXPECT_TRUE(boxes.Boxes().empty());
}

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        // The call hands back the constructor registered before, which TearDown needs. The lambda
        // holds this fixture's address, so it must not stay registered after the test.
        m_previous = RegisterInstrumentClass(kModel, [this](CSerialPortEx*) {
            return new CountingInstrument(&m_deletions, kModel);
        });
    }
    // The application goes first: deleting its instrument still writes to m_deletions, which
    // belongs to the fixture.
    void TearDown() override {
        m_app.reset();
        RegisterInstrumentClass(kModel, m_previous);
    }

    // Writes the same profile entry that OnFileNew reads, so it has to be called before OnFileNew.
    void RememberModel(int code) {
        CProfile::Instance().WriteProfileInt(COrvaneApp::kInstrumentSection, COrvaneApp::kInstrumentEntry, code);
    }

    static constexpr int kModel = 37;
    IsolatedUserFolders m_folders;
    CScriptedMessageBox m_boxes;
    CFailUnansweredModals m_unanswered;
    InstrumentConstructor m_previous;
    int m_deletions = 0;
    std::unique_ptr<COrvaneApp> m_app = std::make_unique<COrvaneApp>();
};

TEST_F(ApplicationTest, TheApplicationIsTheProgramWideStateAndOwnsThePort) {
    EXPECT_EQ(GetAppState(), static_cast<CAppState*>(m_app.get()));
    EXPECT_EQ(GetOrvaneApp(), m_app.get());
    // The pointer refers to a member of the application itself, so the port lives exactly as long
    // as the application.
    EXPECT_EQ(m_app->m_pSerialPort, &m_app->m_serialPort);
    EXPECT_EQ(m_app->m_bFirstFileNew, 1);
    EXPECT_EQ(m_app->m_bLastItemOfBatchErase, 1);
}

TEST_F(ApplicationTest, FirstFileNewRestoresTheLastModelAndOpensNoDocument) {
    RememberModel(kModel);
    m_app->OnFileNew();
    ASSERT_NE(m_app->m_pInstrument, nullptr);
    EXPECT_EQ(m_app->m_nModelCode, kModel);
    EXPECT_EQ(m_app->m_bFirstFileNew, 0);
    // No document template is registered, so this start cannot have opened a document.
    EXPECT_EQ(m_app->GetFirstDocTemplatePosition(), nullptr);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ApplicationTest, FirstFileNewWithNoRememberedModelLeavesNoInstrument) {
    m_app->OnFileNew();
    EXPECT_EQ(m_app->m_pInstrument, nullptr);
    EXPECT_EQ(m_app->m_nModelCode, 0);
    EXPECT_EQ(m_app->m_bFirstFileNew, 0);
}

TEST_F(ApplicationTest, FirstFileNewWithAModelTheFactoryDoesNotMakeLeavesNoInstrument) {
    // A remembered code alone is not enough: the factory makes nothing for 1000, and the pointer
    // stays null. The first-start flag is used up all the same.
    RememberModel(1000);
    m_app->OnFileNew();
    EXPECT_EQ(m_app->m_pInstrument, nullptr);
    EXPECT_EQ(m_app->m_bFirstFileNew, 0);
}

TEST_F(ApplicationTest, LaterFileNewWithoutAModelSearchesAndOpensNoDocument) {
    // Clearing the flag by hand takes the path of a later File New without running the first one.
    m_app->m_bFirstFileNew = 0;
    m_app->OnFileNew();
    // Nothing answers on the closed port: the search says so and leaves no instrument behind,
    // not even the models it asked on the way.
    EXPECT_EQ(m_app->m_pInstrument, nullptr);
    EXPECT_EQ(m_app->m_nModelCode, 0);
    // The search did create the counting instrument for model 37 on its way and deleted it exactly
    // once.
    EXPECT_EQ(m_deletions, 1);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, CString("INSTRUMENT CONNECTION FAIL \n Verify phisical connection"));
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(m_app->GetFirstDocTemplatePosition(), nullptr);
}

TEST_F(ApplicationTest, LaterFileNewRestoresTheRememberedModel) {
    m_app->m_bFirstFileNew = 0;
    RememberModel(kModel);
    m_app->OnFileNew();
    ASSERT_NE(m_app->m_pInstrument, nullptr);
    EXPECT_EQ(m_app->m_nModelCode, kModel);
}

TEST_F(ApplicationTest, ExitReleasesTheInstrumentTheFileTreeAndTheClipboard) {
    m_app->CreateInstrument(kModel);
    ASSERT_NE(m_app->m_pInstrument, nullptr);
    // The tree and the two buffers below are allocated here and not deleted here: they pass to the
    // application, which has to let go of them in ExitInstance.
    auto* tree = new CPlan_Memory;
    tree->MakeDirectory("Instrument Files");
    m_app->m_pInstrumentFileTree = tree;
    m_app->m_ChannelClipboard.Add(new BYTE[16]);
    m_app->m_ChannelClipboard.Add(new BYTE[24]);
    m_app->m_byChannelClipboard = 1;

    m_app->ExitInstance();

    EXPECT_EQ(m_deletions, 1);
    EXPECT_EQ(m_app->m_pInstrument, nullptr);
    EXPECT_EQ(m_app->m_pInstrumentFileTree, nullptr);
    EXPECT_EQ(m_app->m_ChannelClipboard.GetSize(), 0);
    EXPECT_EQ(m_app->m_byChannelClipboard, 0);
    m_app.reset();
    // Still 1 after the destructor: the instrument released in ExitInstance is not deleted a
    // second time.
    EXPECT_EQ(m_deletions, 1);
}

TEST_F(ApplicationTest, TheApplicationTimerRaisesItsFlagAndStopsAtExit) {
    // The timer gets the address of this local, so it is stopped before the test returns.
    std::atomic<int> expired{0};
    ASSERT_TRUE(m_app->StartTimer(1, &expired));
    WaitForFlag(expired);
    EXPECT_EQ(expired.load(), 1);
    m_app->StopTimer();
    EXPECT_EQ(m_app->m_pTimerThread, nullptr);
}

// Sets an environment variable for one scope and puts the former state back at its end. The name
// is kept as a pointer, not copied, so it must outlive the object; the tests pass literals.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : m_name(name) {
        const char* current = std::getenv(name);
        // Unset and empty are different states: only a variable that existed is written back,
        // otherwise the destructor removes it.
        m_had = current != nullptr;
        // Copied into a string, because the pointer from getenv may become invalid once setenv
        // changes the variable.
        if (m_had) m_saved = current;
        ::setenv(name, value, 1);
    }
    ~EnvironmentValue() {
        if (m_had)
            ::setenv(m_name, m_saved.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_saved;
};

TEST(DocumentsFolder, AMissingDocumentsFolderFallsBackToHome) {
    // Declared before the variables, so it is destroyed after them: the environment is restored
    // while the folder object still exists.
    TempFolder home;
    EnvironmentValue homeValue("HOME", home.Path().c_str());
    EnvironmentValue documents("XDG_DOCUMENTS_DIR", home.File("no such folder").c_str());
    EXPECT_EQ(ChooseDocumentsFolder(), CString(home.Path()));
}

TEST(DocumentsFolder, AnExistingDocumentsFolderIsTaken) {
    TempFolder home;
    EnvironmentValue homeValue("HOME", home.Path().c_str());
    ::mkdir(home.File("Docs").c_str(), 0777);
    // The folder is created above before the variable names it, since a name without a folder
    // would fall back to home as in the test before.
    EnvironmentValue documents("XDG_DOCUMENTS_DIR", home.File("Docs").c_str());
    EXPECT_EQ(ChooseDocumentsFolder(), CString(home.File("Docs")));
}

}  // namespace
