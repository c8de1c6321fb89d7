// The ICT report dialog "I.C.T. Reports": the user describes the building installation and puts
// the loggers of one logger group on its test points (headend inputs and output, best and worst
// point of each branch), first for the terrestrial signals, then for the satellite signals. Next
// checks the choice, builds the step's tables, writes the step's XML file and saves it with its
// PDF form; Skip passes a step over.
//
// The checks are functions of their own (names and counts in, the message's string id out), so
// that they run without a window.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "platform/ui/dialog.h"
#include "reports/ict_report_data.h"
#include "reports/ict_xml.h"

// Whether a group of n loggers is enough for a antennas and b branches: the headend takes its
// inputs and an output, each branch a best and a worst logger; a group of one logger serves the
// IF simulator's output alone.
bool IctLoggersSufficient(int loggerCount, int antennas, int branches);

// The loggers chosen for the test points, by name, and the branch numbers of the branch rows.
struct IctPointNames {
    std::vector<CString> inputs;  // headend inputs 1..a
    CString output;
    std::vector<CString> best;  // branches 1..b
    std::vector<CString> worst;
    std::vector<int> branchNumbers;
    bool ifSimulator = false;  // satellite step of an ICT installation fed by the IF simulator
};
// 0 when every test point has its own logger and the branches their own numbers; else the
// string id of the message to show.
UINT CheckDistinctLoggerNames(const IctPointNames& points);

// The contents of the chosen loggers (indices in the order of BuildMeasureTables): every logger
// from the headend output (or the first branch logger) on was recorded on the same plan, and
// every logger holds records, all readable, one at least of the step. 0 when they pass, else
// the string id of the message to show; kIctSilentFailure for a logger that is not there.
inline constexpr UINT kIctSilentFailure = 0xFFFFFFFF;
UINT CheckLoggerContentsOf(const CLoggerGroupAccess& group, int step, bool ifSimulator, int antennas,
                           int branches, std::span<const BYTE> loggers);

// What makes the PDF form saved beside the XML file: 1 made (its bytes in `pdf`), 0 failed (after
// its own message). The step's form (CLoggersManager::GeneratePdfReport) unless another is
// installed; with none installed the XML is saved alone and the save says so by its result.
using IctPdfWriter = std::function<int(class CLoggersManager& manager, int step, int branches, std::vector<BYTE>& pdf)>;
IctPdfWriter SetIctPdfWriter(IctPdfWriter writer);

class CLoggersManager : public CDialog, public CIctReportData {
    DECLARE_DYNAMIC(CLoggersManager)
public:
    enum { IDD = 241 };
    enum : int {
        IDC_TOTAL_ANTENNAS = 1092,
        IDC_TOTAL_BRANCHES = 1093,
        IDC_ANTENNAS = 1094,
        IDC_LOGGERS_TYPE = 1095,
        IDC_HEADEND_IN_FIRST = 1096,  // 1096-1105
        IDC_HEADEND_OUT = 1106,
        IDC_BRANCH_LOGGER_FIRST = 1107,  // best 1107, 1109, ... 1125; worst 1108, 1110, ... 1126
        IDC_INSTALLATION_TYPE = 1127,
        IDC_SIGNAL_SOURCE = 1128,
        IDC_BRANCH_NUMBER_FIRST = 1129,  // 1129-1138
        IDC_HEADEND_IN_LABEL_FIRST = 1196,  // 1196-1205
        IDC_HEADEND_OUT_LABEL = 1206,
        IDC_BRANCH_LABEL_FIRST = 1207,  // "Best" 1207, 1209, ...; "Worst" 1208, 1210, ...
        IDC_EXIT = 1227,
        IDC_LOGGER_COUNT = 1228,
        IDC_NEXT = 1229,
        IDC_SKIP = 1230,
        IDC_STEP_TITLE = 1231,
        IDC_OBSERV1 = 1232,
        IDC_SIGNAL_SOURCE_LABEL = 1233,
        IDC_BRANCHES_LABEL = 1234,
        IDC_OBSERV2 = 1235,
        IDC_OBSERV3 = 1236,
        IDC_OBSERV1_LABEL = 1237,
        IDC_OBSERV2_LABEL = 1238,
        IDC_OBSERV3_LABEL = 1239,
        IDC_OBSERV_TITLE = 1240,
        IDC_VIEW_HEADEND_IN_FIRST = 1244,  // 1244-1253
        IDC_VIEW_HEADEND_OUT = 1254,
        IDC_VIEW_BEST_FIRST = 1255,   // 1255-1264
        IDC_VIEW_WORST_FIRST = 1265,  // 1265-1274
        IDC_PICTURE_LEFT_TV = 1277,
        IDC_PICTURE_RIGHT_TV = 1278,
        IDC_PICTURE_LEFT_SAT = 1279,
        IDC_PICTURE_RIGHT_SAT = 1280,
        IDC_PICTURE_TITLE_TV = 1282,
        IDC_PICTURE_TITLE_SAT = 1283,
        IDC_PICTURE_SPARE1 = 1292,
        IDC_PICTURE_SPARE2 = 1293,
    };
    // Save results besides 1 (XML and PDF made), 0 (failed) and -1 (save dialog cancelled).
    static constexpr int kSavedWithoutPdf = 2;
    // The pause between the steps: ten of them while the progress window shows.
    static constexpr DWORD kStepChangePauseMs = 200;

    CLoggersManager(CWnd* parent, CPlan_Memory* group);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnSelchangeInstallationType();
    void OnSelchangeSignalSource();
    void OnSelchangeLoggersType();
    void OnSelchangeAntennas();
    void OnSelchangeTotalAntennas();
    void OnSelchangeTotalBranches();
    void OnExit();
    void OnNext();
    void OnSkip();
    void OnViewLogger(UINT id);
    // What was typed or pasted past an observation's limit was left out: the user is told.
    void OnObservationCut(UINT id);

    BOOL CheckDistinctLoggers();
    // The visible observations as typed hold only characters the files can hold; else says which.
    BOOL CheckObservationCharacters();
    BOOL CheckLoggerContents(int step, int antennas, int branches, std::span<const BYTE> loggers);
    void ShowLoggerViewer();
    // The step's XML work file: 1 written, 0 not (after the message).
    int GenerateXmlReport(int step, int branches);
    // 1 saved with its PDF form, kSavedWithoutPdf saved without one, 0 failed, -1 cancelled.
    // The XML file and its PDF form are saved together or not at all: a failure names the file
    // and the system's reason and leaves the files already there as they were.
    int SaveIctReports(int step, int branches);
    // The step's PDF form, to be saved beside the XML file: 1 made, 0 not (after the message).
    int GeneratePdfReport(int step, int branches, std::vector<BYTE>& pdf);

    CString m_strCaption;
    CString m_strLoggerCount;
    IctObservations m_observations;
    CString m_strViewedLogger;
    int m_nViewedHeadend = 0;
    CString m_strReportPath;

private:
    DECLARE_MESSAGE_MAP()

    bool SatelliteIfSimulator() const;
    void SwitchToSatellite(bool skipping);
    void ShowStepPictures();
    void ApplyObservationReferences();
    void ShowHeadendInputRow(int row, bool show);
    void ShowHeadendOutputRow(bool show);
    void ShowBranchRow(int row, bool show);
    void Show(int id, bool show);
    void Enable(int id, bool enable);
    int Selection(int id) const;
    void Select(int id, int index);
    CString ComboText(int id) const;
    IctPointNames PointNames() const;
};
