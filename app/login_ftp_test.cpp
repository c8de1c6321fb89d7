/*
 * Drives the login dialog through its menu command against an FTP server running locally, with the
 * save box answered by a script. Each test sets the host entry if it needs one, then acts inside
 * the modal dialog through a hook. The checks cover the fetched bytes, the status line and what
 * reaches the settings file, above all that the password does not.
 */
#include "app/login_ftp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app_test_support.h"
#include "app/resources/commands.h"
#include "firmware/firmware_ftp.h"
#include "platform/ui/ui_test_support.h"
#include "testing/local_ftp_server.h"
#include "testing/scripted_save_box.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LoginFtpTest : public RunningShellTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        fs::create_directories(m_server.File("VarnoFW"));
        // The length is given because the content starts with a zero byte, which would end a plain
        // C string at once. The line end and the 0xff byte show up a transfer that converts text.
        std::ofstream(m_server.File("VarnoFW/SN_ZV38.vrn"), std::ios::binary) << std::string("\0\r\n\xff", 4);
        fs::create_directories(m_folders.Folder().File("packages"));
    }

    std::string Ini() const { return ReadAll(m_folders.Folder().File("KAVLO Applications.ini")); }

    // Runs the menu command; `answer` acts in the dialog while it is up. Answers what the
    // status line showed last.
    CString RunDialog(const std::function<void(CDialog&)>& answer) {
        CString status;
        AfxSetModalDialogHook([&](CDialog& dialog) {
            // The hook may be called for other modal dialogs too; only the login dialog is to be
            // acted on.
            if (dialog.GetTemplateId() != LoginFTP::IDD) return;
            answer(dialog);
            dialog.GetDlgItemText(LoginFTP::IDC_STATUS, status);
            // A modal result of -1 means the dialog has not ended. It is cancelled here, or the
            // command below would not return; the status is read before that, while the dialog is
            // still up.
            if (dialog.IsModal() && dialog.GetModalResult() == -1) dialog.OnCommand(IDCANCEL);
        });
        Command(ID_IMPORT_FROM_WEB);
        AfxSetModalDialogHook(nullptr);
        return status;
    }

    // OnCommand runs the whole login before it returns, download included, so callers can look at
    // the modal result and the status right afterwards.
    static void Login(CDialog& dialog, const char* user, const char* password) {
        dialog.SetDlgItemText(LoginFTP::IDC_USER, user);
        dialog.SetDlgItemText(LoginFTP::IDC_PASSWORD, password);
        dialog.OnCommand(IDOK);
    }

    TempFolder m_server;
    CScriptedSaveBox m_saveBox;
};

TEST_F(LoginFtpTest, TheMenuItemIsAlwaysDisabled) { EXPECT_FALSE(IsEnabled(ID_IMPORT_FROM_WEB)); }

TEST_F(LoginFtpTest, OpensWithTheRememberedUserAndNoPassword) {
    CProfile::Instance().WriteProfileString(kFtpSettingsSection, kFtpUserEntry, "tech");
    CString user, password, status;
    RunDialog([&](CDialog& dialog) {
        dialog.GetDlgItemText(LoginFTP::IDC_USER, user);
        dialog.GetDlgItemText(LoginFTP::IDC_PASSWORD, password);
        dialog.GetDlgItemText(LoginFTP::IDC_STATUS, status);
        dialog.SetDlgItemText(LoginFTP::IDC_PASSWORD, "typed");
        EXPECT_FALSE(AfxSaveWindowPicture(&dialog, "kavlo_dialog_250.png").IsEmpty());
    });
    EXPECT_EQ(user.str(), "tech");
    EXPECT_EQ(password.str(), "");
    EXPECT_EQ(status.str(), "Insert username and password");
}

TEST_F(LoginFtpTest, ALoginFetchesThePackagesAndRemembersOnlyTheUserName) {
    CLocalFtpServer server(m_server.Path(), "tech", "s3cr3t-pass");
    ASSERT_TRUE(server.IsRunning());
    CProfile::Instance().WriteProfileString(kFtpSettingsSection, kFtpHostEntry, server.Host().c_str());
    // The scripted answer is a folder plus a file name. Only the folder should count, so the test
    // checks further down that nothing called "ignored name" was created.
    m_saveBox.Answer(m_folders.Folder().File("packages"), {{"ignored name"}});
    bool ended = false;
    RunDialog([&](CDialog& dialog) {
        Login(dialog, "tech", "s3cr3t-pass");
        ended = dialog.GetModalResult() == IDOK;
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(ReadAll(m_folders.Folder().File("packages/SN_ZV38.vrn")), std::string("\0\r\n\xff", 4));
    EXPECT_FALSE(fs::exists(m_folders.Folder().File("packages/ignored name")));
    const std::string ini = Ini();
    EXPECT_NE(ini.find("tech"), std::string::npos);
    // Searches for the start of the password only, so a partly stored password fails the test as
    // well.
    EXPECT_EQ(ini.find("s3cr3t"), std::string::npos) << ini;
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(LoginFtpTest, AWrongPasswordStaysInTheDialogWithTheLoginMessage) {
    CLocalFtpServer server(m_server.Path(), "tech", "right");
    ASSERT_TRUE(server.IsRunning());
    CProfile::Instance().WriteProfileString(kFtpSettingsSection, kFtpHostEntry, server.Host().c_str());
    bool stillOpen = false;
    const CString status = RunDialog([&](CDialog& dialog) {
        // The name differs from the server's account, so finding it in the profile later proves
        // that it was stored despite the failed login.
        Login(dialog, "newuser", "wrong");
        stillOpen = dialog.GetModalResult() == -1;
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(status.str(), "Invalid Username and/or password");
    // The user name is remembered before the server is tried; the password never.
    EXPECT_EQ(CProfile::Instance().GetProfileString(kFtpSettingsSection, kFtpUserEntry).str(), "newuser");
    EXPECT_EQ(Ini().find("wrong"), std::string::npos);
}

TEST_F(LoginFtpTest, WithoutAServerSetNothingIsContacted) {
    const CString status = RunDialog([&](CDialog& dialog) { Login(dialog, "tech", "pw"); });
    EXPECT_NE(status.Find("No firmware server is set"), -1) << status.str();
    // The save box has noted no filters, which shows that the missing host ended the login before
    // a folder was asked for.
    EXPECT_TRUE(m_saveBox.m_filters.empty());
}

TEST_F(LoginFtpTest, NoServerListeningAsksToCheckTheConnection) {
    // The host entry may carry a port after a colon; this one names a local port on which nothing
    // listens, so connecting fails without any outside network.
    CProfile::Instance().WriteProfileString(kFtpSettingsSection, kFtpHostEntry,
                                            ("127.0.0.1:" + std::to_string(UnusedLocalPort())).c_str());
    const CString status = RunDialog([&](CDialog& dialog) { Login(dialog, "tech", "pw"); });
    EXPECT_EQ(status.str(), "Error, check your internet connection");
}

}  // namespace
