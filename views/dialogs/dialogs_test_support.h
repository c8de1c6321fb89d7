// Runs the edit dialogs headless: the test acts as the user inside the modal loop, message
// boxes are answered by the scripted answerer.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <functional>

#include "platform/ui/dialog.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/scripted_messagebox.h"
#include "views/dialogs/edit_dialogs.h"

class EditDialogTest : public testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        RegisterChannelEditDialogs();
    }
    void TearDown() override { AfxSetModalDialogHook(m_previous); }

    // Runs the dialog (or a record's operation that opens one) with the user's actions given.
    template <std::invocable Open>
    auto Run(Open open, std::function<void(CDialog&)> user) {
        m_previous = AfxSetModalDialogHook(std::move(user));
        auto result = open();
        AfxSetModalDialogHook(m_previous);
        return result;
    }
    INT_PTR Run(CDialog& dialog, std::function<void(CDialog&)> user) {
        return Run([&] { return dialog.DoModal(); }, std::move(user));
    }

    static CString Text(CDialog& d, int id) {
        CString text;
        d.GetDlgItemText(id, text);
        return text;
    }
    // Types into a field and leaves it, so its kill-focus check runs.
    static void Enter(CDialog& d, int id, const char* text, int next) {
        AfxTypeText(&d, id, text);
        AfxSetFocusTo(&d, next);
    }

    CScriptedMessageBox m_boxes;
    ModalDialogHook m_previous;
};
