#include "platform/base/messagebox.h"

#include <gtest/gtest.h>

#include "platform/base/link_loss.h"
#include "platform/base/string_table.h"

#include <thread>
#include <vector>

namespace {

TEST(MessageBox, WithoutAHandlerPrintsTheTextAndAnswersTheDefaultButton) {
    MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
    struct {
        UINT type;
        int answer;
    } rows[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
    };
    for (const auto& row : rows) {
        ::testing::internal::CaptureStderr();
        int answer = AfxMessageBox("Cannot delete last standard program !!", row.type);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, row.answer) << row.type;
        EXPECT_NE(err.find("Cannot delete last standard program !!"), std::string::npos);
    }
    SetMessageBoxHandler(previous);
}

TEST(MessageBox, AnInstalledHandlerGetsTextCaptionAndTypeAndAnswers) {
    std::vector<CString> texts;
    UINT seenType = 0;
    CString seenCaption;
    CString oldCaption = GetMessageBoxCaption();
    SetMessageBoxCaption("K.A.V.L.O.");
    MessageBoxHandler previous = SetMessageBoxHandler([&](const CString& text, const CString& caption, UINT type) {
        texts.push_back(text);
        seenCaption = caption;
        seenType = type;
        return IDNO;
    });
    EXPECT_EQ(AfxMessageBox("Delete?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seenCaption, "K.A.V.L.O.");
    EXPECT_EQ(seenType, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    // By id: the string-table text.
    EXPECT_EQ(AfxMessageBox(130u, MB_OK), IDNO);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], CString::FromId(130));
    EXPECT_FALSE(texts[1].IsEmpty());

    MessageBoxHandler mine = SetMessageBoxHandler(previous);
    EXPECT_TRUE(static_cast<bool>(mine));
    SetMessageBoxCaption(oldCaption);
}

// Inside a scope, once the lost link was told, the plain messages that follow are not shown,
// questions still are; outside a scope, and after it, every message shows again.
TEST(MessageBox, AfterTheLostLinkWasToldInItsScopeOnlyQuestionsAreShown) {
    std::vector<CString> texts;
    MessageBoxHandler previous = SetMessageBoxHandler([&texts](const CString& text, const CString&, UINT type) {
        texts.push_back(text);
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    });
    AfxNoteLinkLossTold();  // no scope: nothing changes
    AfxMessageBox("before", MB_OK);
    {
        const CLinkLossScope outer;
        AfxMessageBox("Connection lost", MB_OK | MB_ICONEXCLAMATION);
        AfxNoteLinkLossTold();
        {
            const CLinkLossScope inner;
            EXPECT_EQ(AfxMessageBox("Upgrading NID Error - Chip Erase Error!", MB_OK), IDOK);
        }
        EXPECT_EQ(AfxMessageBox("Micro Flash Upgrading Failure!", MB_OK | MB_ICONEXCLAMATION), IDOK);
        EXPECT_EQ(AfxMessageBox("Go on?", MB_YESNO), IDNO);
    }
    AfxMessageBox("after", MB_OK);
    EXPECT_EQ(texts, (std::vector<CString>{"before", "Connection lost", "Go on?", "after"}));
    SetMessageBoxHandler(previous);
}

// A command that holds the loss: its steps' plain messages go, and its closing text joins the
// port's message in one box when it adds something; otherwise the port's message shows alone.
TEST(MessageBox, AHoldingScopeEndsWithOneBox) {
    struct Case {
        const char* name;
        bool lose;
        BOOL adds;
        std::vector<CString> shown;
    };
    const Case cases[] = {
        {"lost, the closing text adds", true, TRUE, {"Connection lost\n\nThe meter may hold part of it."}},
        {"lost, the closing text adds nothing", true, FALSE, {"Connection lost"}},
        {"not lost", false, TRUE, {"The meter may hold part of it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CString> texts;
        MessageBoxHandler previous = SetMessageBoxHandler([&texts](const CString& text, const CString&, UINT) {
            texts.push_back(text);
            return IDOK;
        });
        {
            CLinkLossScope command(CLinkLossScope::kHoldLoss);
            if (c.lose) {
                AfxTellLinkLoss("Connection lost");
                EXPECT_TRUE(command.LinkLost());
                AfxMessageBox("Instrument not responding", MB_OK);
                {
                    const CLinkLossScope step;
                    AfxMessageBox("PLAN A download  is aborted", MB_OK);
                }
            }
            EXPECT_TRUE(texts.empty());
            command.Close("The meter may hold part of it.", MB_OK, c.adds);
        }
        EXPECT_EQ(texts, c.shown);
        SetMessageBoxHandler(previous);
    }
}

// A question after a held loss comes after the loss's message; the closing text then shows alone.
TEST(MessageBox, AQuestionAfterAHeldLossFollowsItsMessage) {
    std::vector<CString> texts;
    MessageBoxHandler previous = SetMessageBoxHandler([&texts](const CString& text, const CString&, UINT) {
        texts.push_back(text);
        return IDNO;
    });
    {
        CLinkLossScope command(CLinkLossScope::kHoldLoss);
        AfxTellLinkLoss("Connection lost");
        EXPECT_EQ(AfxMessageBox("Go on?", MB_YESNO), IDNO);
        command.Close("Aborted, partly written.", MB_OK, TRUE);
    }
    EXPECT_EQ(texts, (std::vector<CString>{"Connection lost", "Go on?", "Aborted, partly written."}));
    SetMessageBoxHandler(previous);
}

// The scope keeps back only its command's own messages: a box shown from a nested event loop
// (another window's, while one of the command's boxes or dialogs is open) or from another thread
// still shows.
TEST(MessageBox, OnlyTheOwningCommandsMessagesAreKeptBack) {
    std::vector<CString> texts;
    MessageBoxHandler previous = SetMessageBoxHandler([&texts](const CString& text, const CString&, UINT) {
        texts.push_back(text);
        return IDOK;
    });
    {
        const CLinkLossScope command;
        AfxTellLinkLoss("Connection lost");
        {
            const CNestedLoopScope dialog;
            AfxMessageBox("Report saved.", MB_OK);
        }
        std::thread([] { AfxMessageBox("Logger file written.", MB_OK); }).join();
        AfxMessageBox("Instrument not responding", MB_OK);
    }
    EXPECT_EQ(texts, (std::vector<CString>{"Connection lost", "Report saved.", "Logger file written."}));
    SetMessageBoxHandler(previous);
}

// ---- A meter command's scope: one box, from its row of closing texts ----

// The Write Mem row's texts, as the program registers them.
const StringTableEntry kWriteMemRows[] = {
    {21783, "Plan Memory download aborted!"},
    {21784, "Plan Memory download succesfully!"},
    {61150, "The meter may now hold only part of the plan memory."},
};
const CStringTableRegistrar kWriteMemRegistrar(kWriteMemRows);

enum class Ending { kSucceeded, kFailedAfterSending, kFailedBeforeSending, kNotClosed };

struct CommandCase {
    const char* name;
    bool lose;                       // the port tells its loss first
    std::vector<const char*> steps;  // what the steps show, in order
    Ending ending;
    std::vector<CString> shown;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class MeterCommandScopeTest : public testing::TestWithParam<CommandCase> {};

TEST_P(MeterCommandScopeTest, EndsInOneBox) {
    const CommandCase& c = GetParam();
    std::vector<CString> texts;
    MessageBoxHandler previous = SetMessageBoxHandler([&texts](const CString& text, const CString&, UINT) {
        texts.push_back(text);
        return IDOK;
    });
    {
        CLinkLossScope command(EMeterCommand::kWriteMem);
        if (c.lose) AfxTellLinkLoss("Connection lost");
        for (const char* step : c.steps) AfxMessageBox(step, MB_OK);
        EXPECT_TRUE(texts.empty()) << "nothing shows before the command ends";
        switch (c.ending) {
            case Ending::kSucceeded: command.Succeeded(); break;
            case Ending::kFailedAfterSending: command.Failed(TRUE); break;
            case Ending::kFailedBeforeSending: command.Failed(FALSE); break;
            case Ending::kNotClosed: break;
        }
    }
    EXPECT_EQ(texts, c.shown);
    SetMessageBoxHandler(previous);
}

INSTANTIATE_TEST_SUITE_P(
    WriteMem, MeterCommandScopeTest,
    testing::Values(
        CommandCase{"SuccessAlone", false, {}, Ending::kSucceeded, {"Plan Memory download succesfully!"}},
        CommandCase{"AStepsWordsGoBeforeTheFailureOnce",
                    false,
                    {"Instrument not responding", "Instrument not responding"},
                    Ending::kFailedAfterSending,
                    {"Instrument not responding\n\nPlan Memory download aborted! The meter may now hold only part of "
                     "the plan memory."}},
        CommandCase{"NothingSentSaysNothingOfTheMeter", false, {"Cannot download"}, Ending::kFailedBeforeSending,
                    {"Cannot download\n\nPlan Memory download aborted!"}},
        // A step that gave the command's failure text before another step's words: the failure
        // text still ends the box, once.
        CommandCase{"TheFailureTextEndsTheBoxAlsoWhenAStepSaidIt",
                    false,
                    {"Plan Memory download aborted!", "Error during upload"},
                    Ending::kFailedBeforeSending,
                    {"Error during upload\n\nPlan Memory download aborted!"}},
        CommandCase{"TheLossFirstItsStepsAddNothing",
                    true,
                    {"Instrument not responding"},
                    Ending::kFailedAfterSending,
                    {"Connection lost\n\nPlan Memory download aborted! The meter may now hold only part of the plan "
                     "memory."}},
        CommandCase{"ALossIsNeverCalledSuccess", true, {}, Ending::kSucceeded,
                    {"Connection lost\n\nPlan Memory download aborted! The meter may now hold only part of the plan "
                     "memory."}},
        CommandCase{"ACommandThatEndsUnclosedEndsAsItsFailure", true, {}, Ending::kNotClosed,
                    {"Connection lost\n\nPlan Memory download aborted!"}},
        CommandCase{"AnUnclosedCommandWithNothingHeldShowsNothing", false, {}, Ending::kNotClosed, {}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// A question the command asks shows what was held before it; the closing box follows alone.
TEST(MessageBox, AQuestionInAMeterCommandFollowsWhatItsStepsSaid) {
    std::vector<CString> texts;
    MessageBoxHandler previous = SetMessageBoxHandler([&texts](const CString& text, const CString&, UINT) {
        texts.push_back(text);
        return IDYES;
    });
    {
        CLinkLossScope command(EMeterCommand::kWriteMem);
        AfxMessageBox("Transmission Fault!", MB_OK);
        EXPECT_EQ(AfxMessageBox("Go on?", MB_YESNO), IDYES);
        command.Failed(FALSE);
    }
    EXPECT_EQ(texts, (std::vector<CString>{"Transmission Fault!", "Go on?", "Plan Memory download aborted!"}));
    SetMessageBoxHandler(previous);
}

const StringTableEntry kWriteFileRows[] = {
    {21265, " download  is aborted"},
    {21283, "Download succesfully!"},
};
const CStringTableRegistrar kWriteFileRegistrar(kWriteFileRows);

// A closing box's icon: a record or OEM file written says so with the warning icon, as its
// failure does; a plan memory written says so plainly; every failure warns.
TEST(MessageBox, ClosingBoxesCarryTheirCommandsIcons) {
    struct Case {
        EMeterCommand command;
        bool succeeded;
        UINT icon;
    };
    const Case cases[] = {
        {EMeterCommand::kWriteFile, true, MB_ICONWARNING},    {EMeterCommand::kWriteFile, false, MB_ICONWARNING},
        {EMeterCommand::kWriteOemFile, true, MB_ICONWARNING}, {EMeterCommand::kWriteMem, true, 0},
        {EMeterCommand::kWriteMem, false, MB_ICONWARNING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(MeterCommandClosing(c.command).name) + (c.succeeded ? " succeeded" : " failed"));
        std::vector<UINT> types;
        MessageBoxHandler previous = SetMessageBoxHandler([&types](const CString&, const CString&, UINT type) {
            types.push_back(type);
            return IDOK;
        });
        {
            CLinkLossScope command(c.command);
            (void)(c.succeeded ? command.Succeeded() : command.Failed(FALSE));
        }
        SetMessageBoxHandler(previous);
        ASSERT_EQ(types.size(), 1u);
        EXPECT_EQ(types[0] & MB_ICONMASK, c.icon);
    }
}

// Every meter command has its row, its failure text always set.
TEST(MessageBox, EveryMeterCommandHasAFailureText) {
    for (EMeterCommand command :
         {EMeterCommand::kReadMem, EMeterCommand::kWriteMem, EMeterCommand::kDownLoad, EMeterCommand::kDownLoadFolder,
          EMeterCommand::kWriteFile, EMeterCommand::kWriteOemFile, EMeterCommand::kGetScreen,
          EMeterCommand::kFileManager, EMeterCommand::kUpLoad, EMeterCommand::kConnect}) {
        const MeterCommandTexts& row = MeterCommandClosing(command);
        EXPECT_EQ(row.command, command) << row.name;
        EXPECT_NE(row.failure, 0u) << row.name;
    }
}

}  // namespace
