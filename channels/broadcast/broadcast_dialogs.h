// The edit dialogs that the broadcast records open (plan/record_dialog.h): per dialog its
// values and the pair that the dialogs layer fills and the records run. Unregistered, a run
// answers IDCANCEL.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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
    // Out: the user chose a modulation; without that the record keeps its stored code (a code
    // the list lacks opens on its first entry).
    bool modulationPicked = false;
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
    int fec = 0;          // list position: 2/3, 3/4, 5/6, 7/8 (6/7 for DSS), 1/2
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
    BYTE typeCode = 0;         // in: the stored type byte, bit 7 included
    // Out: the user chose a type; the record then stores the row's code, otherwise the stored byte stays.
    bool typePicked = false;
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

// The 288-byte OEM record of the models 39, 46 and 48, as CChannel_Oem keeps it and the
// instrument writes it.
using OemRecord = std::array<BYTE, 288>;

// "Oem settings" (IDD 260): the settings block of CChannel_Oem in dialog units. Min power, min
// level and max aber travel as values both ways: the dialog selects the entry of that exact
// value (none when the list lacks it) and hands back the value of the entry chosen, or the
// value as handed in.
inline constexpr UINT IDD_MODIFY_OEM = 260;
struct CModifyOemValues {
    // The edits of the four texts, in block order. Text 3 is a password: its edit masks the
    // text, and nothing logs or shows the texts.
    static constexpr int kTextEdits[4] = {1093, 1299, 1102, 1300};
    static constexpr int kSecretEdit = 1102;
    CString texts[4];
    bool showConnection = false;  // model 48: server settings, combo 1348 in place of edit 1102
    int connection = 0;           // 0..1
    int setupNumber = 0;          // OK also sets the program-wide setup-file number
    CString setupName;            // edit 1345
    int unit = 0;
    int shutdown = 0;
    int volume = 0;      // list position: stored / 20
    int brightness = 0;  // list position: stored / 20
    int language = 0;
    int light = 0;
    int qamod = 0;
    int leakageArea = 0;
    int minPower = 0;    // dBµV, "30", "35" ... "100"
    int minNmarg = 0;    // dB
    int minLevel = 0;    // dBµV, "30", "35" ... "100"
    int minCn = 0;       // dB
    double maxAber = 0.0;  // "1e-4" ... "1e-8"
    // The record as "PC -> Instrument" and "Save" hand it on: the owning record's own bytes
    // with the values given written in, as OK would store them. Set by the record.
    std::function<OemRecord(const CModifyOemValues& values)> buildRecord;
};
void RegisterModifyOemDialog(RecordDialog<CModifyOemValues> dialog);
int RunModifyOemDialog(CModifyOemValues& values);

// "Oem settings" of the ZV38 line (IDD 261): the 40-byte block and the reference byte in list
// positions and kHz; volume, colour, contrast and brightness travel as percent both ways (an
// unlisted value comes back as handed in). "PC -> Instrument" and "Save" each close the dialog
// with OK and leave their request; OK itself leaves neither.
inline constexpr UINT IDD_MODIFY_OEM_ZV38 = 261;
struct CModifyOemZv38Values {
    int unit = 0;
    int style = 0;
    int shutdown = 0;
    int volume = 0;      // percent, "0%" ... "100%" in steps of 5
    int beep = 0;
    int buzzer = 0;
    int buzzerTv = 0;
    int buzzerSat = 0;
    int standardTv = 0;  // position among standardNames
    int standardCable = 0;
    int language = 0;
    int automemoryBand = 0;
    int discoveryType = 0;
    int colour = 0;      // percent, "0%" ... "100%" in steps of 10
    int contrast = 0;    // the same
    int brightness = 0;  // the same
    int leakageArea = 0;
    int antennaType = 0;
    short antennaFactor = 0;   // dB/m
    short distance = 0;        // feet
    int32_t leakageThreshold = 0;   // dBµV/m
    uint32_t leakageFrequency = 0;  // kHz
    int defaultThreshold = 0;  // threshold file number 0 to 7
    // The standard channel plans offered as standard TV and CBL.
    int standardNameCount = 0;
    std::vector<CString> standardNames;
    int sendRequested = 0;     // "PC -> Instrument"
    int saveRequested = 0;     // "Save"
};
void RegisterModifyOemZv38Dialog(RecordDialog<CModifyOemZv38Values> dialog);
int RunModifyOemZv38Dialog(CModifyOemZv38Values& values);

// "Threshold settings" (IDD 262): one threshold table in display units, -1 for "not set".
// "Pc -> Instrument" calls send with the values shown; the record applies them and writes.
inline constexpr UINT IDD_MODIFY_THRESHOLD_ZV38 = 262;
struct CModifyThresholdZv38Values {
    struct DigitalSet {
        // minPowThr, minPowTol, maxPowThr, maxPowTol, minNmaThr, minNmaTol, maxNmaThr, maxNmaTol
        short values[8] = {};
        // minBberThr, minBberTol, maxBberThr, maxBberTol, minAberThr, minAberTol, maxAberThr, maxAberTol
        double ber[8] = {};
        bool operator==(const DigitalSet&) const = default;
    };
    int fileNumber = 0;
    DigitalSet qam;
    DigitalSet cofdm;
    DigitalSet dvbs;   // DVBS/DSS
    DigitalSet dvbs2;
    // minLevThr, minLevTol, maxLevThr, maxLevTol, minCnThr, minCnTol, maxCnThr, maxCnTol,
    // minAvThr, minAvTol, maxAvThr, maxAvTol
    short analog[12] = {};
    std::function<int(CModifyThresholdZv38Values& values)> send;
};
void RegisterModifyThresholdZv38Dialog(RecordDialog<CModifyThresholdZv38Values> dialog);
int RunModifyThresholdZv38Dialog(CModifyThresholdZv38Values& values);

// The preset dialog (IDD 222): one spectrum display preset of an "Rpl" list.
inline constexpr UINT IDD_MODIFY_RPL = 222;
struct CModifyRplValues {
    CString name;            // at most 10 characters
    double start = 0.0;      // MHz
    double stop = 0.0;       // MHz
    double refLevel = 0.0;   // dBuV, shown only
    double refLine = 0.0;    // dBuV
    int dbPerDiv = 0;        // list index = the dB-per-division code: 1, 2, 5, 10 dB
};
void RegisterModifyRplDialog(RecordDialog<CModifyRplValues> dialog);
int RunModifyRplDialog(CModifyRplValues& values);
