// Stands in for the spreadsheet exchange of plans: records every ExportPlan (plan number, the
// record and its name at the time) and answers what the test scripted.
#pragma once

#include <vector>

#include "plan/plan_database.h"
#include "plan/program.h"

class CRecordingPlanDatabase : public CPlanDatabase {
public:
    struct Export {
        int planNumber;
        CProgram* record;
        CString name;
    };

    int ExportPlan(int planNumber, CProgram* record) override {
        m_exports.push_back({planNumber, record, record ? record->GetName() : CString()});
        return m_nAnswer;
    }

    const std::vector<Export>& Exports() const { return m_exports; }

    int m_nAnswer = 1;

private:
    std::vector<Export> m_exports;
};
