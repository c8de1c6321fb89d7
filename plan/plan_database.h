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
    // A row of the plan that the image leaves out (`why` says why; manual: a manual plan or
    // satellite): the database notes it where the user reads what the import left out.
    virtual void NoteLeftOut(int plan, int row, BOOL manual, const CString& why) {}

    // Build plan `plan` of the database as the image of the instrument's item `item` and hand it
    // to the current instrument's SetDataBuffer: a standard channel plan (the channels inside
    // the instrument's terrestrial limits) or a manual or satellite plan, the latter in the
    // entry layout of the fixed-frame meters or in that of the length-framed ones (Capped, at
    // most 199 rows). The number of channels or entries the image holds; 0: nothing was handed
    // over. Each image is zero-filled first, so no byte of it is left undefined. Every row of the
    // plan is looked at: one outside the meter's range, or one that finds the positions full, is
    // handed to NoteLeftOut, and a row left out takes no position.
    virtual BYTE BuildTvPlanPacket(BYTE plan, BYTE item);
    virtual BYTE BuildManualPlanPacket(BYTE plan, BYTE item);
    virtual BYTE BuildManualPlanPacketCapped(BYTE plan, BYTE item);
    // TRUE when the tool's selection marks the manual plan as a satellite plan.
    virtual BOOL IsSatellitePlan(BYTE plan);
    // The channel positions of a standard-plan image for the model: 200 or 150, as the model's
    // reader decodes it.
    static size_t TvPlanSlots(int model);
    // Whether the images know a programme's kind and standard texts (the standard where the
    // kind's codes depend on it in some layout), and an LNB supply text. A database leaves out,
    // or reads with the default, a programme whose texts they do not know.
    static bool KnowsKind(const CString& kind);
    static bool KnowsProgramme(const CString& kind, const CString& standard);
    static bool KnowsSupply(const CString& text);
    // The kind, standard or LNB supply text of the images that `text` names, written in any case
    // and with any blanks ("qpsk", "vl(12v)-wb_v"); `text` itself when it names none.
    static CString KnownText(const CString& text);
    // Two texts that differ only in case and blanks.
    static bool SameWord(const CString& text, const char* listed);

    // ---- The generation workflow (exchange/plan_generation.cpp: it reaches the factory) ----
    // Opens the database at `path` (a ".txt" satellite list asks for its companion workbook),
    // runs the import dialog and has the chosen model, or every model, read the selected
    // plans into memory files; closes the database. TRUE.
    BOOL ImportFromDatabase(const CString& path);
    // The dialog's model choice: 0 all three lists, 1 TV and manual plans, 2 manual plans and
    // satellites, 3 every model, -1 an unknown name (nothing changes).
    int SelectModel(const CString& displayName);
    void ExportForAllModels(const int* tvSelection, const int* listedSelection);
    // Takes the dialog's selection ("3T;12M-0;40S-3;"): TV plans, manual plans and satellites
    // with their DiSEqC choices. Plan numbers outside the tables are ignored.
    void TakeSelection(const CString& selection);

    BOOL IsOpen() const { return m_bOpen; }
    // The counts of the last scan.
    int GetTvPlanCount() const { return m_nTvPlanCount; }
    int GetListedPlanCount() const { return m_nListedPlanCount; }
    int GetManualPlanCount() const { return m_nManualPlanCount; }
    const CString& GetWorkbookPath() const { return m_strWorkbookPath; }
    const CString& GetTextDatabasePath() const { return m_strTextDatabasePath; }
    const CString& GetSatelliteDataPath() const { return m_strSatelliteDataPath; }
    const CString& GetLogPath() const { return m_strLogPath; }
    int GetDbKind() const { return m_nDbKind; }
    const std::array<int, kPlanSlots>& TvPlanSelection() const { return m_tvPlanSelection; }
    const std::array<int, kPlanSlots>& ListedPlanSelection() const { return m_listedPlanSelection; }
    BYTE DiseqcChoice(int plan) const { return InTable(plan) ? m_diseqcChoices[plan] : 0; }

    // Database kind of all models at once.
    static constexpr int kAllModelsKind = 8;

protected:
    static bool InTable(int plan) { return plan >= 0 && plan < kPlanSlots; }

    std::array<int, kPlanSlots> m_satelliteMarks{};
    int m_nTvPlanCount = 0;
    int m_nListedPlanCount = 0;  // manual plans + satellites
    int m_nManualPlanCount = 0;
    CString m_strWorkbookPath;
    CString m_strTextDatabasePath;
    CString m_strSatelliteDataPath;
    CString m_strLogPath;
    BOOL m_bOpen = FALSE;
    // Plan numbers of the selected TV plans in list order; -1 marks a free entry.
    std::array<int, kPlanSlots> m_tvPlanSelection;
    // Manual plans, then satellites, in list order; -1 marks a free entry.
    std::array<int, kPlanSlots> m_listedPlanSelection;
    // 0 the database's own DiSEqC option, 1 "None", 2..5 "a".."d".
    std::array<BYTE, kPlanSlots> m_diseqcChoices{};
    int m_nDbKind = 0;

private:
    BYTE BuildListedPlanPacket(BYTE plan, BYTE item, bool capped);
};

// The workbook plan database that the exchange subsystem registers when it is loaded: the memory
// views make one for their export without knowing the class. Null when none is registered.
using PlanDatabaseMaker = std::function<std::unique_ptr<CPlanDatabase>()>;
// Answers the previous maker; null unregisters.
PlanDatabaseMaker RegisterWorkbookPlanDatabase(PlanDatabaseMaker maker);
std::unique_ptr<CPlanDatabase> NewWorkbookPlanDatabase();
