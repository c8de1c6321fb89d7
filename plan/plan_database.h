// The spreadsheet exchange of plans, seen from the records and the instruments: the application
// keeps the open one in CAppState::m_pPlanDatabase (none: records export nothing), and each
// channel record's ExportToDatabase hands it the record's file number and the record. While the
// memory-file generation tool runs, the instruments' list readers ask it for the selected plans
// as item images. The exchange subsystem implements it; tests use a double
// (testing/plan_database_double.h).
#pragma once

#include "platform/base/types.h"

class CProgram;

class CPlanDatabase {
public:
    virtual ~CPlanDatabase() = default;

    // Writes one plan into the open workbook; non-zero on success.
    virtual int ExportPlan(int planNumber, CProgram* record) = 0;

    // Build plan `plan` of the database as the image of the instrument's item `item` and hand it
    // to the current instrument's SetDataBuffer: a standard channel plan (the channels inside
    // the instrument's terrestrial limits) or a manual or satellite plan. The number of channels
    // or entries the image holds; 0: nothing was handed over.
    virtual BYTE BuildTvPlanPacket(BYTE plan, BYTE item) = 0;
    virtual BYTE BuildManualPlanPacket(BYTE plan, BYTE item) = 0;
    // TRUE when the tool's selection marks the manual plan as a satellite plan.
    virtual BOOL IsSatellitePlan(BYTE plan) = 0;
};
