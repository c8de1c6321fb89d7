// The "Modify Program" dialogs through which the custom plans add and edit a programme
// (plan/record_dialog.h). The seven dialogs share one values struct; a plan fills it, runs the
// dialog of its family by IDD and, on IDOK, reads it back. The dialogs layer registers a runner
// per IDD; a run of an IDD with none registered answers IDCANCEL.
#pragma once

#include <vector>

#include "plan/record_dialog.h"
#include "platform/base/cstring.h"

class CProgram;
class CWnd;

// The dialogs of the families, by IDD.
inline constexpr UINT IDD_MODIFY_PROGRAM = 183;           // CChannel_Custom
inline constexpr UINT IDD_MODIFY_PROGRAM_FEC = 226;       // the ZX family
inline constexpr UINT IDD_MODIFY_PROGRAM_TER = 232;       // the ZW family
inline constexpr UINT IDD_MODIFY_PROGRAM_TER_SAT = 233;   // the ZXW family
inline constexpr UINT IDD_MODIFY_PROGRAM_TILT = 235;      // the K7 family
inline constexpr UINT IDD_MODIFY_PROGRAM_ISI = 238;       // the ZV32Y family
inline constexpr UINT IDD_MODIFY_PROGRAM_TILT_SAT = 256;  // the ZV38 family

// Set before the run and read back after IDOK. Index members that the plan does not set stay -1
// (no selection).
struct CModifyProgramData {
    int modelCode = 0;            // the plan's model code (SetModelCode)
    CString caption;
    // The kind (combo 1047); IDD 226 answers its list position instead (0 AN.SAT, 1 QPSK).
    int mode = -1;
    int type = -1;                // the sub-index within the kind (combo 1048)
    // The user chose a Mode or Type (or a country change set the analogue standard): only then
    // is the standard encoded from mode and type; otherwise the programme keeps its code.
    bool modeTypePicked = false;
    double frequency = 0.0;       // MHz (edit 1016)
    double localOscillator = 0.0; // MHz (edit 1077)
    // SetLnbOscillator / IsCBandLnb: the oscillator lies in the family's C band, so the stored
    // intermediate frequency is oscillator - frequency. The dialog keeps it in step with the
    // oscillator the user enters.
    bool cBandLnb = false;
    CString name;                 // edit 1040
    int number = 0;               // "Num. Program", 1 to maxProgram (edit 1044)
    int maxProgram = 0;           // edit 1058
    int channel = -1;             // channel of the chosen standard plan (combo 1046)
    int country = -1;             // the chosen standard plan (combo 1049)
    // The channel, plan and frequency were left as the dialog showed them: the programme keeps
    // its channel label.
    bool channelKept = false;
    double parameterValue = 0.0;  // MS/s or MHz (edit 1017)
    int parameterIndex = -1;      // combo 1086
    int diseqc = -1;              // DiSEqC, or layer, index (combo 1084)
    int supply = -1;              // supply or LNB index, in the dialog's order (combo 1083)
    double satMinimum = 0.0;      // the plan's frequency limits, MHz
    double satMaximum = 0.0;
    double terrMinimum = 0.0;
    double terrMaximum = 0.0;
    std::vector<CProgram*> standardPlans;  // the "Country" list, not owned
    std::vector<CString> supplyTexts;      // the supply options the plan's model offers

    // The window the dialog belongs to (IDD 238, 256); null: none. Not owned.
    CWnd* parent = nullptr;

    // Family extras.
    int tilt = -1;         // tilt channel flag (K7, ZV38) or tilt choice (ZV32Y)
    int tiltBefore = -1;   // the tilt flag before the dialog (K7)
    int tiltCount = 0;     // tilt channels shown so far (K7)
    int isi = -1;          // "Interactive Service ID (ISI)" (ZV32Y)
    int fec = -1;          // "Constellation && FEC" (ZX)
};

// An empty dialog unregisters the IDD.
void RegisterModifyProgramDialog(UINT idd, RecordDialog<CModifyProgramData> dialog);
int RunModifyProgramDialog(UINT idd, CModifyProgramData& data);
