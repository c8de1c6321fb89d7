// The settings dialogs' tests: an application state with a connected fake instrument that
// records the OEM records it is handed.
#pragma once

#include <concepts>
#include <functional>
#include <vector>

#include "plan/app_state.h"
#include "testing/fake_instrument.h"
#include "views/dialogs/dialogs_test_support.h"

class COemFakeInstrument : public CFakeInstrument {
public:
    using Record = std::vector<BYTE>;
    int WriteOemRecordAlt(BYTE* block) override {
        written.emplace_back(block, block + 288);
        return writeAnswer;
    }
    int SaveOemDataText(BYTE* block) override {
        saved.emplace_back(block, block + 288);
        return saveAnswer;
    }
    std::vector<Record> written;
    std::vector<Record> saved;
    int writeAnswer = 1;
    int saveAnswer = 1;
};

class SettingsDialogTest : public EditDialogTest {
protected:
    SettingsDialogTest() {
        app.m_pInstrument = &instrument;
        app.m_bConnected = 1;
    }
    static void Click(CDialog& d, int id) { d.OnCommand(static_cast<UINT>(id), BN_CLICKED); }
    // Opens the dialog; the user acts, then presses the OK button unless the dialog closed.
    template <std::invocable Open>
    void ActThenOk(Open open, std::function<void(CDialog&)> user, int ok) {
        Drive(open, [&](CDialog& d) {
            user(d);
            if (d.GetSafeHwnd()) Click(d, ok);
        });
    }
    static CString Selected(CDialog& d, int id) {
        CString text;
        const int index = Combo(d, id).GetCurSel();
        if (index >= 0) Combo(d, id).GetLBText(index, text);
        return text;
    }
    static bool Visible(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    static bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

    CAppState app;
    COemFakeInstrument instrument;
};
