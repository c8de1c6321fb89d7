// The broadcaster's (ZEL) report dialog: the user assigns a logger of the group to the headend's
// antennas ("Off Air") and output ("Launch") and to up to ten flats, for the terrestrial step and
// then the satellite step; "Next" checks the assignment and builds the step's data, and after the
// satellite step the notes are asked for and the workbook is written. A viewer button beside each
// test point shows that logger's entries with their verdicts (and so replaces the Off Air data of
// the current step until the next "Next").
#pragma once

#include <array>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "reports/zel_report_data.h"
#include "reports/zel_workbook.h"

class CLogger_Manager_ZEL : public CDialog, public CZelReportData {
    DECLARE_DYNAMIC(CLogger_Manager_ZEL)
public:
    enum {
        IDD = 251,
        IDC_ANTENNAS = 1094,
        IDC_TOTAL_FLATS = 1093,
        IDC_LOGGER_COUNT = 1228,
        IDC_OFF_AIR_LABEL = 1196,
        IDC_OFF_AIR = 1096,
        IDC_OFF_AIR_VIEW = 1244,
        IDC_LAUNCH_LABEL = 1206,
        IDC_LAUNCH = 1106,
        IDC_LAUNCH_VIEW = 1254,
        IDC_TV_LEFT = 1277,
        IDC_TV_RIGHT = 1278,
        IDC_TV_BANNER = 1282,
        IDC_SAT_LEFT = 1279,
        IDC_SAT_RIGHT = 1280,
        IDC_SAT_BANNER = 1283,
        IDC_EXIT = 1227,
        IDC_NEXT = 1229,
        IDC_SKIP = 1230,
    };
    // The rows of the test points: Off Air, Launch, then flats 1 to 10.
    static constexpr int kRows = 2 + kMaxFlats;
    static int RowCombo(int row);   // the row's logger combo
    static int RowButton(int row);  // its viewer button
    static int RowLabel(int row);

    CLogger_Manager_ZEL(CWnd* parent, CPlan_Memory* group);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int AntennasSelection() override;

    // Test points must not share a logger; a warning says so.
    BOOL CheckDistinctLoggers();
    // Asks for the notes and the file, writes the workbook and says how it went: 1 when it was
    // written, 0 when the notes were cancelled, kReportNotSaved when the notes were taken but the
    // file dialog was cancelled or the workbook could not be saved (after the message naming the
    // file and the reason). The notes then stay, for a save elsewhere.
    static constexpr int kReportNotSaved = -1;
    int CreateReport();
    // FALSE when the workbook could not be saved; `why` then says which file and why.
    BOOL WriteWorkbook(const CString& path, CString* why = nullptr);

    void OnNext();
    void OnSkip();
    void OnExit();
    void OnSelchangeAntennas();
    void OnSelchangeTotalFlats();
    void OnViewLogger(UINT id);
    void ShowLoggerViewer();

    CString m_selectedLoggerName;
    int m_totalFlats = 0;
    BYTE m_reportStep = kStepTerrestrial;
    ZelNotes m_reportNotes;
    CString m_strReportPath;  // the previous choice of the save dialog

    CComboBox m_antennas;
    CComboBox m_flatsCombo;
    std::array<CComboBox, kRows> m_loggerCombos;

protected:
    DECLARE_MESSAGE_MAP()

private:
    void ShowStepPictures(bool satellite);
    void ShowRow(int row, bool show);
    // Loggers the choice needs: both headend points and the flats, or the flats alone.
    static int RequiredLoggers(int antennas, int flats) { return antennas == 1 ? antennas + flats + 1 : flats; }
    CString RowText(int row);
    // The closing of "Next" and "Skip" in the satellite step: the workbook when a step was done.
    // The dialog stays open when a report was begun but not saved.
    void Finish();
};
