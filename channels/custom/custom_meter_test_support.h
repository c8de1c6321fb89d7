// Shared by the tests of the terrestrial and cable meters' plans (the K7 and ZW families): their
// plans linked to the master folder, the model codes their rules read, and their cells.
#pragma once

#include <string>
#include <vector>

#include "channels/custom/channel_custom_k7.h"
#include "channels/custom/channel_custom_zw.h"
#include "channels/custom/custom_plan_test_support.h"
#include "testing/form_probe.h"

// The "MEM. PLAN properties:" form of the family: name, number, country, the three analogue
// defaults, the programme count and the view's "PC -> Instrument" button.
class CMemPlanFormProbe : public CFormProbe {
public:
    explicit CMemPlanFormProbe(UINT formId)
        : CFormProbe(formId, {{30000, CtlKind::kEdit},
                              {1114, CtlKind::kComboBox},
                              {1002, CtlKind::kComboBox},
                              {1003, CtlKind::kComboBox},
                              {1005, CtlKind::kComboBox},
                              {1004, CtlKind::kComboBox},
                              {1042, CtlKind::kEdit},
                              {1174, CtlKind::kButton}}) {}

    // Filled, but neither shown nor enabled.
    void ExpectFilledHiddenAndDisabled(std::initializer_list<int> ids) {
        for (int id : ids) {
            EXPECT_FALSE(Items(id).empty()) << id;
            EXPECT_FALSE(IsVisible(id)) << id;
            EXPECT_FALSE(Form()->GetDlgItem(id)->IsWindowEnabled()) << id;
        }
    }
};

class MeterPlanTest : public CustomPlanTest {
protected:
    // A plan of file number 4 (capacity 10) of the model, in the tree and linked to the master
    // folder, holding the programmes. Its property record is "PLAN"; the first plan of a test
    // is also named "PLAN" in the tree, the next ones "PLAN2", "PLAN3" ...
    template <class Plan>
    Plan* Linked(const std::vector<ProgramSpec>& programs = {}, int model = 0, WORD capacity = 10) {
        const std::string name = m_plans++ == 0 ? "PLAN" : "PLAN" + std::to_string(m_plans);
        auto* plan = tree.Adopt(new Plan(MakeCustomPropriety("PLAN", 4, 0, capacity)), name.c_str());
        plan->m_nModelCode = model;
        plan->SetReferencePath(CMasterFolder::MasterPath());
        EXPECT_EQ(plan->RefreshFileNumber(), 1);
        Place(*plan, programs);
        return plan;
    }

    // The application's model code and the current instrument's.
    void Models(int application, int instrumentModel) {
        app.m_nModelCode = application;
        instrument.m_nModelCode = instrumentModel;
    }

    static std::string Cell(CCustomPlanRecord& plan, WORD row, int column) {
        CString text;
        EXPECT_EQ(plan.GetCellText(row, column, text), 1) << row << " " << column;
        return text.str();
    }

    static std::string Row(CCustomPlanRecord& plan, WORD row) {
        CString text;
        EXPECT_EQ(plan.GetRowText(row, text), 1) << row;
        return text.str();
    }

    static std::string Header(CCustomPlanRecord& plan) {
        CString text;
        EXPECT_EQ(plan.GetHeaderLine(text), 0);
        return text.str();
    }

    static std::string Separator(CCustomPlanRecord& plan) {
        CString text;
        plan.GetSeparatorLine(text);
        return text.str();
    }

    // Every programme's bytes, to show that drawing changes none.
    static Bytes AllBytes(CCustomPlanRecord& plan) {
        Bytes bytes;
        for (WORD i = 0; i < plan.GetCount(); ++i) {
            const CustomProgram p = ProgramAt(plan, i);
            bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
        }
        return bytes;
    }

private:
    int m_plans = 0;
};
