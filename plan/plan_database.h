// The spreadsheet exchange of plans, seen from the records: the application keeps the open one
// in CAppState::m_pPlanDatabase (none: records export nothing), and each channel record's
// ExportToDatabase hands it the record's file number and the record. The exchange subsystem
// implements it; tests use a recording double (testing/plan_database_double.h).
#pragma once

class CProgram;

class CPlanDatabase {
public:
    virtual ~CPlanDatabase() = default;

    // Writes one plan into the open workbook; non-zero on success.
    virtual int ExportPlan(int planNumber, CProgram* record) = 0;
};
