// The spreadsheet exchange of plans, seen from the records and the instruments: the application
// keeps the open one in CAppState::m_pPlanDatabase (none: records export nothing), and each
// channel record's ExportToDatabase hands it the record's file number and the record. While the
// memory-file generation tool runs, the instruments' list readers ask it for the selected plans
// as item images. A database answers the plan getters below from its source (a workbook, a
// text satellite list); the bodies here are those of a database that holds nothing. The
// exchange subsystem implements it; tests use a double (testing/plan_database_double.h).
//
// Plan numbers count the database's plans from 0: TV plans, then manual plans, then
// satellites. The getters that take a plan take that number + 1.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CProgram;

class CPlanDatabase {
public:
    // Plans a database may offer: the selections and per-plan tables hold this many.
    static constexpr int kPlanSlots = 200;

    CPlanDatabase();
    virtual ~CPlanDatabase() = default;

    // ---- The plan source, in slot order ----
    // A new, empty export file at the path.
    virtual BOOL StartExport(const CString& path) { return FALSE; }
    virtual BOOL OpenDatabase(BOOL readOnly) { return FALSE; }
    virtual BOOL CloseDatabase(BOOL save) { return FALSE; }
    // Counts the plans; FALSE stops the listing.
    virtual BOOL ScanDatabase(int& tvPlans, int& manualPlans, int& satellites);
    // kind: 0 TV and manual plans, 1 satellites, 2 a packet header.
    virtual CString GetPlanName(int kind, int plan) { return CString(); }
    virtual void SelectPlan(int plan) {}
    virtual CString GetSelectedPlanName() { return CString(); }
    // Of the selected TV plan: 0-4, 255 when not recognised.
    virtual BYTE GetSoundCarrierCode() { return 0; }
    virtual BYTE GetSecondAudioCode() { return 0; }
    // 0 NTSC, 1 PAL, 2 SECAM, 255 when not recognised.
    virtual BYTE GetColourStandardCode() { return 0; }
    // Of the selected TV plan's channel at row, in Hz.
    virtual DWORD GetChannelFrequency(int row) { return 0; }
    // Programme name (manual plans, satellites) or channel name (TV plans, manual FALSE).
    virtual CString GetProgramName(int plan, int row, BOOL manual) { return CString(); }
    // manual: 0 a TV plan, 1 a manual plan.
    virtual int GetRowCount(int plan, int manual) { return 0; }
    virtual DWORD GetChannelEndFrequency(int row) { return 0; }
    // Bandwidth and sound carrier of a TV plan's channel, 255 when not recognised.
    virtual BYTE GetChannelTypeCode(int row) { return 0; }
    // The plan's three sat-finder programmes as row numbers.
    virtual void GetSatFinderPrograms(int plan, BYTE rows[3]) {}
    virtual CString GetProgramKind(int plan, int row) { return CString(); }
    virtual CString GetProgramStandard(int plan, int row, BOOL raw) { return CString(); }
    // In 1/10000 MHz; for a satellite programme the distance from the local oscillator.
    virtual DWORD GetIntermediateFrequency(int plan, int row, BOOL satellite, BOOL raw) { return 0; }
    virtual CString GetChannelLabel(int plan, int row) { return CString(); }
    // MHz.
    virtual WORD GetLocalOscillator(int plan, int row) { return 0; }
    // Audio subcarrier, bandwidth index or symbol rate.
    virtual WORD GetProgramParameter(int plan, int row) { return 0; }
    virtual CString GetPolarisationText(int plan, int row) { return CString(); }
    // Position of the programme's FEC text in list 0 (DVB) or 1 (DSS).
    virtual BYTE GetModulationIndex(int plan, int row, int list) { return 48; }
    // Writes one plan into the open export file; non-zero on success.
    virtual int ExportPlan(int fileNumber, CProgram* record) { return 0; }
    // The TV plan that a manual plan or satellite goes with: its codes and its position among
    // the selected TV plans.
    virtual void FindMatchingTvPlan(int plan, BYTE& sound, BYTE& secondAudio, BYTE& standard, BYTE& position) {}
    // 0 "NONE", 1-4 "a"-"d", 5 "BON", 6 "BOF"/"BOFF".
    virtual BYTE GetDiseqcCode(int plan, int row) { return 0; }

    // Build plan `plan` of the database as the image of the instrument's item `item` and hand it
    // to the current instrument's SetDataBuffer: a standard channel plan (the channels inside
    // the instrument's terrestrial limits) or a manual or satellite plan. The number of channels
    // or entries the image holds; 0: nothing was handed over.
    virtual BYTE BuildTvPlanPacket(BYTE plan, BYTE item) { return 0; }
    virtual BYTE BuildManualPlanPacket(BYTE plan, BYTE item) { return 0; }
    // TRUE when the tool's selection marks the manual plan as a satellite plan.
    virtual BOOL IsSatellitePlan(BYTE plan) { return FALSE; }

    BOOL IsOpen() const { return m_bOpen; }
    const CString& GetWorkbookPath() const { return m_strWorkbookPath; }

protected:
    int m_nTvPlanCount = 0;
    int m_nListedPlanCount = 0;  // manual plans + satellites
    int m_nManualPlanCount = 0;
    CString m_strWorkbookPath;
    BOOL m_bOpen = FALSE;
    // Plan numbers of the selected TV plans in list order; -1 marks a free entry.
    std::array<int, kPlanSlots> m_tvPlanSelection;
};

// The workbook plan database that the exchange subsystem registers when it is loaded: the memory
// views make one for their export without knowing the class. Null when none is registered.
using PlanDatabaseMaker = std::function<std::unique_ptr<CPlanDatabase>()>;
// Answers the previous maker; null unregisters.
PlanDatabaseMaker RegisterWorkbookPlanDatabase(PlanDatabaseMaker maker);
std::unique_ptr<CPlanDatabase> NewWorkbookPlanDatabase();
