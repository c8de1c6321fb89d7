// The edit dialogs that the broadcast records open (plan/record_dialog.h): per dialog its
// values and the pair that the dialogs layer fills and the records run. Unregistered, a run
// answers IDCANCEL.
#pragma once

#include <vector>

#include "plan/record_dialog.h"
#include "platform/base/cstring.h"

class CStdPlanRecord;

// "Modify Channel" (IDD 158): one entry of a standard channel plan.
inline constexpr UINT IDD_MODIFY_CHANNEL = 158;
struct CModifyChannelValues {
    int highest = 0;           // the highest number the dialog offers
    BYTE number = 0;           // the 1-based position
    double frequency = 0.0;    // MHz
    double upperLimit = 0.0;   // MHz
    double lowerLimit = 0.0;   // MHz
    CString name;              // 3 characters are used
    CString title;
};
void RegisterModifyChannelDialog(RecordDialog<CModifyChannelValues> dialog);
int RunModifyChannelDialog(CModifyChannelValues& values);

// "Modify Channel" of the new-format plan (IDD 237): the values of IDD 158 and the entry's
// digital centre, bandwidth, audio-1 and channel type.
inline constexpr UINT IDD_MODIFY_CHANNEL_NEW = 237;
struct CModifyChannelNewValues : CModifyChannelValues {
    double centre = 0.0;   // MHz
    int bandwidth = 0;     // 0 to 2: 6 to 8 MHz
    int audio1 = 0;        // selection in the audio-1 list
    int channelType = 0;   // 0 analogue TV, 1 digital TV, 2 DAB, 3 FM radio
};
void RegisterModifyChannelNewDialog(RecordDialog<CModifyChannelNewValues> dialog);
int RunModifyChannelNewDialog(CModifyChannelNewValues& values);

// "Modify Analog" (IDD 162) and "Modify Digital" (IDD 163): one programme of a terrestrial memory
// plan, tied to the channels of the channel tables (standard plans) the record lends.
struct CModifyTerrestrialValues {
    CString caption;                          // set by the record, not shown
    std::vector<CStdPlanRecord*> countryPlans; // lent by the record: the channel tables offered
    BYTE countryCount = 0;                    // the entries of countryPlans
    double terrMinMHz = 0.0;
    double terrMaxMHz = 0.0;
    double frequencyMHz = 0.0;                // digital: the centre
    int country = -1;                         // position in "Canalizzazion" (the table)
    int channel = -1;                         // position in "Name" (the channel of the table)
    int planIndex = -1;                       // plan number - 1
    int programIndex = -1;                    // program number - 1
};

inline constexpr UINT IDD_MODIFY_ANALOG = 162;
struct CModifyAnalogValues : CModifyTerrestrialValues {
    int soundMonoIndex = -1;
    int soundStereoIndex = -1;
};
void RegisterModifyAnalogDialog(RecordDialog<CModifyAnalogValues> dialog);
int RunModifyAnalogDialog(CModifyAnalogValues& values);

inline constexpr UINT IDD_MODIFY_DIGITAL = 163;
struct CModifyDigitalValues : CModifyTerrestrialValues {
    int modulation = -1;  // in: the stored code 0 to 15; out: the list position 0 to 8
    int reception = -1;   // 0 static, 1 mobile (OFDM)
    double symbolRateMSs = 0.0;

    // MHz from the selected channel's table frequency to its digital centre; 0 without a table.
    float GetCentreOffset() const;
};
void RegisterModifyDigitalDialog(RecordDialog<CModifyDigitalValues> dialog);
int RunModifyDigitalDialog(CModifyDigitalValues& values);
// "Modify Channel" of the satellite memory plans: one programme, its plan and program numbers as
// list positions from 0 ("01" to "99", "01" to "160"), the LNB oscillator and the frequency
// shown (IF + LO, MHz).
struct CModifyChannelSatValues {
    CString caption;
    int planIndex = -1;
    int programIndex = -1;
    int lnbPolIndex = 0;       // "LNB Pol.": 21 entries
    int lnbOscillatorMHz = 0;  // "LNB Osc."
    double frequencyMHz = 0.0;
    double satMinMHz = 0.0;
    double satMaxMHz = 0.0;
};

inline constexpr UINT IDD_MODIFY_CHANNEL_SAT_ANALOG = 181;
struct CModifyChannelSatAnalogValues : CModifyChannelSatValues {
    int sound1Index = 0;  // 15 entries; 255 disables the list
    int sound2Index = 0;
    int videoPolIndex = 0;  // 2 entries
};
void RegisterModifyChannelSatAnalogDialog(RecordDialog<CModifyChannelSatAnalogValues> dialog);
int RunModifyChannelSatAnalogDialog(CModifyChannelSatAnalogValues& values);

inline constexpr UINT IDD_MODIFY_CHANNEL_SAT_DIGITAL = 180;
struct CModifyChannelSatDigitalValues : CModifyChannelSatValues {
    double symbolRateMSs = 0.0;  // "Sym.Rate [MS/s]"
    int standardIndex = 0;       // "Standard": 0 DVB, 1 DSS
};
void RegisterModifyChannelSatDigitalDialog(RecordDialog<CModifyChannelSatDigitalValues> dialog);
int RunModifyChannelSatDigitalDialog(CModifyChannelSatDigitalValues& values);

// The satellite programme dialog (IDD 151): one programme of the XZV7 list. The LNB oscillator
// given in decides C band (SetLnbOscillator); after OK, C band is decided by the one entered.
inline constexpr UINT IDD_MODIFY_CHANNEL_SAT_ORBITAL = 151;
struct CModifyChannelSatOrbitalValues {
    CString caption;
    int number = 1;       // the programme number, 1 to highest
    int highest = 1;
    int frequency = 0;    // MHz
    int lnbOscillator = 0;  // MHz
    int symbolRate = 0;
    int polarization = 0;
    int fec = 0;          // list position: 2/3, 3/4, 5/6, 7/8, 1/2, 6/7
    int standard = 0;     // 0 DVB, 1 DSS
    int position = 0;     // orbital position

    void SetLnbOscillator(int mhz) { lnbOscillator = mhz; }
    // LNB oscillator 5150 or 5950 MHz.
    bool IsCBandLnb() const { return lnbOscillator == 5150 || lnbOscillator == 5950; }
};
void RegisterModifyChannelSatOrbitalDialog(RecordDialog<CModifyChannelSatOrbitalValues> dialog);
int RunModifyChannelSatOrbitalDialog(CModifyChannelSatOrbitalValues& values);

// The KELVO programme dialog (IDD 220): one programme of a KELVO plan.
class CProgram;
inline constexpr UINT IDD_MODIFY_PLAN_PROGRAM = 220;
struct CModifyPlanProgramValues {
    CString name;              // at most 3 characters
    double frequency = 0.0;    // MHz
    int typeIndex = 0;         // the row of the programme-type list (KelvoProgrammeTypes); -1: not listed
    // Symbol rate in MS/s, offset level in dB, or -500 for the types without a value.
    double value = 0.0;
    // The quick selection: the linked directory's records, and the row last chosen.
    std::vector<CProgram*> quickSelection;
    int quickIndex = 0;
    double lowerLimit = 0.0;   // MHz
    double upperLimit = 0.0;   // MHz
};
void RegisterModifyPlanProgramDialog(RecordDialog<CModifyPlanProgramValues> dialog);
int RunModifyPlanProgramDialog(CModifyPlanProgramValues& values);

// "Modify Data User String" (IDD 208): one line of the user data.
inline constexpr UINT IDD_MODIFY_USER_STRING = 208;
struct CModifyUserStringValues {
    CString line;
};
void RegisterModifyUserStringDialog(RecordDialog<CModifyUserStringValues> dialog);
int RunModifyUserStringDialog(CModifyUserStringValues& values);
