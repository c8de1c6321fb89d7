// Runs the edit dialogs headless: the test acts as the user inside the modal loop, message
// boxes are answered by the scripted answerer.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <functional>

#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/scripted_messagebox.h"
#include "views/dialogs/edit_dialogs.h"

// A record's stored form: an untouched OK leaves it as it was.
template <class Record>
std::vector<BYTE> Archived(Record& record) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        record.Serialize(ar);
    }
    return file.GetData();
}

// The user's side of a dialog, for fixtures of any base.
class DialogDriver {
public:
    DialogDriver() {
        AfxEnsureGuiApplication();
        RegisterChannelEditDialogs();
    }
    ~DialogDriver() { AfxSetModalDialogHook(m_previous); }

    // Drives the dialog (or a record's operation that opens one) with the user's actions given.
    template <std::invocable Open>
    auto Drive(Open open, std::function<void(CDialog&)> user) {
        m_previous = AfxSetModalDialogHook(std::move(user));
        auto result = open();
        AfxSetModalDialogHook(m_previous);
        return result;
    }
    INT_PTR Drive(CDialog& dialog, std::function<void(CDialog&)> user) {
        return Drive([&] { return dialog.DoModal(); }, std::move(user));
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
    static CComboBox& Combo(CDialog& d, int id) { return *dynamic_cast<CComboBox*>(d.GetDlgItem(id)); }
    // Chooses a list entry as the user does: the selection, then its notification.
    static void Choose(CDialog& d, int id, int index) {
        Combo(d, id).SetCurSel(index);
        d.OnCommand(static_cast<UINT>(id), CBN_SELCHANGE);
    }
    static std::vector<CString> Entries(CDialog& d, int id) {
        std::vector<CString> texts;
        for (int i = 0; i < Combo(d, id).GetCount(); ++i) {
            CString text;
            Combo(d, id).GetLBText(i, text);
            texts.push_back(text);
        }
        return texts;
    }

private:
    ModalDialogHook m_previous;
};

class EditDialogTest : public testing::Test, public DialogDriver {
protected:
    CScriptedMessageBox m_boxes;
};
