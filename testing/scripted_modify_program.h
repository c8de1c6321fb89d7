// Stands in for the user at the "Modify Program" dialogs of the custom plans
// (channels/custom/custom_dialogs.h). While one exists it is the registered dialog of its IDD
// (IDD_MODIFY_PROGRAM unless another is given); it records what each run was handed and answers
// from a queue of scripted steps: Confirm(edit) lets edit change the values and answers IDOK,
// Cancel() answers IDCANCEL. With the queue empty a run answers IDCANCEL. On destruction the
// IDD is unregistered again.
//
//     CScriptedModifyProgramDialog dialog;
//     dialog.Confirm([](CModifyProgramData& d) { d.number = 3; d.name = "NEWS"; });
//     plan.InsertRecord(0);
//     EXPECT_EQ(dialog.Inputs()[0].caption, "Add Program");
//
// Header-only: the tests that use it link the custom-plan library themselves.
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "channels/custom/custom_dialogs.h"

class CScriptedModifyProgramDialog {
public:
    using Edit = std::function<void(CModifyProgramData& data)>;

    explicit CScriptedModifyProgramDialog(UINT idd = IDD_MODIFY_PROGRAM) : m_idd(idd) {
        RegisterModifyProgramDialog(m_idd, [this](CModifyProgramData& data) { return Run(data); });
    }
    ~CScriptedModifyProgramDialog() { RegisterModifyProgramDialog(m_idd, nullptr); }
    CScriptedModifyProgramDialog(const CScriptedModifyProgramDialog&) = delete;
    CScriptedModifyProgramDialog& operator=(const CScriptedModifyProgramDialog&) = delete;

    // The next run: the values after edit (unchanged without one) and IDOK.
    void Confirm(Edit edit = {}) { m_steps.push_back({IDOK, std::move(edit)}); }
    // The next run: IDOK with the values after edit, whose modeTypePicked stands as edit left it
    // (a dialog hands back positions that differ from the codes it was given without a choice).
    void ConfirmAsShown(Edit edit) { m_steps.push_back({IDOK, std::move(edit), false}); }
    // The next run: IDCANCEL, the values as handed.
    void Cancel() { m_steps.push_back({IDCANCEL, {}}); }

    // What each run was handed, in order.
    const std::vector<CModifyProgramData>& Inputs() const { return m_inputs; }
    int Runs() const { return static_cast<int>(m_inputs.size()); }
    // Steps scripted but not yet run.
    size_t Pending() const { return m_steps.size(); }

private:
    struct Step {
        int answer;
        Edit edit;
        bool changePicks = true;
    };

    int Run(CModifyProgramData& data) {
        m_inputs.push_back(data);
        if (m_steps.empty()) return IDCANCEL;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        const CModifyProgramData handed = data;
        if (step.answer == IDOK && step.edit) step.edit(data);
        // A script that sets the mode or type has chosen them, as a user would.
        if (step.changePicks && (data.mode != handed.mode || data.type != handed.type)) data.modeTypePicked = true;
        return step.answer;
    }

    UINT m_idd;
    std::deque<Step> m_steps;
    std::vector<CModifyProgramData> m_inputs;
};
