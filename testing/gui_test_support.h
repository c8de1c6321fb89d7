// GUI tests: one Qt application for the whole test program (offscreen without a display),
// hooks reset after each test and pending window deletions run, a scratch folder, and a failure
// for a modal window the test leaves unanswered.
// Header only: the functions it uses live in platform/ui, which GUI tests link.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/unanswered_modals.h"

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        char pattern[] = "/tmp/kavlo_gui_XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_folder = made;
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        AfxSetQtMessageBoxHook(nullptr);
        AfxSetFileDialogHook(nullptr);
        AfxProcessEvents();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    std::string File(const std::string& name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
    CFailUnansweredModals m_unanswered;
};
