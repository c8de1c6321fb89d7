// The notes of a broadcaster report: twelve free texts (transmitters, satellite positions,
// engineer, site, date) asked for just before the workbook is written. It starts with the notes
// it is given (empty the first time; those of a report that could not be saved after that) and
// hands the texts back in note order once closed with OK.
#pragma once

#include <array>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "reports/zel_workbook.h"

class CDialog_Note_Zel : public CDialog {
    DECLARE_DYNAMIC(CDialog_Note_Zel)
public:
    enum { IDD = 252 };
    // The edit of each note, in note order.
    static constexpr std::array<int, kZelNoteCount> kNoteEdits = {1229, 1240, 1241, 1242, 1243, 1244,
                                                                  1245, 1246, 1247, 1248, 1249, 1250};
    // The label of each note, in note order.
    static constexpr std::array<const char*, kZelNoteCount> kNoteLabels = {
        "Analogue Transmitter:", "Analogue Ch. 5 Transmitter:", "Digital Transmitter:", "FM Transmitter:",
        "DAB Transmitter:",      "Satellite Position One:",     "Satellite Position Two:", "Project Engineer:",
        "Site Address:",         "DATE:",                       "Engineers Name:",       "On Behalf of:",
    };
    // The most characters a workbook cell holds: the most a note's edit takes.
    static constexpr int kMaxNoteChars = 32767;

    explicit CDialog_Note_Zel(CWnd* parent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Takes the notes and closes.
    void OnOK() override;
    // What was typed or pasted past a note's limit was left out: the user is told.
    void OnNoteCut(UINT id);

    std::array<CEdit, kZelNoteCount> m_edits;
    ZelNotes m_notes;

protected:
    DECLARE_MESSAGE_MAP()
};
