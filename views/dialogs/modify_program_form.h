// The "Modify Program" family: one programme of a custom programme list, edited by mode (the
// broadcast kind) and type, with a memory per mode, the country plan's channels, the LNB and
// C-band rules and the range checks. The form's behaviour lives here, free of any window: a
// member description says what differs between the family's dialogs, and the dialog that shows
// a member gives the model its controls through CProgramFormSurface.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/base/cstring.h"

class CStdPlanRecord;

namespace modify_program {

// Control ids of the family's forms.
enum : int {
    kIdcOk = 1004,
    kIdcCancel = 2,
    kIdcModeLabel = 1034,
    kIdcMode = 1047,
    kIdcTypeLabel = 1035,
    kIdcType = 1048,
    kIdcChannelLabel = 1085,
    kIdcChannel = 1046,
    kIdcCountryLabel = 1087,
    kIdcCountry = 1049,
    kIdcPolarisationLabel = 1081,
    kIdcPolarisation = 1083,
    kIdcDiseqcLabel = 1088,
    kIdcDiseqc = 1084,
    kIdcFrequencyLabel = 1082,
    kIdcFrequency = 1016,
    kIdcLocalOscLabel = 1078,
    kIdcLocalOsc = 1077,
    kIdcParameterLabel = 1073,
    kIdcParameter = 1017,
    kIdcParameterList = 1086,
    kIdcNameLabel = 1039,
    kIdcName = 1040,
    kIdcArrowDown = 1066,
    kIdcArrowUp = 1067,
    kIdcNumberLabel = 1043,
    kIdcNumber = 1044,
    kIdcMaxLabel = 1059,
    kIdcMax = 1058,
    kIdcFecLabel = 1090,
    kIdcFec = 1089,
};

// The family's modes, as the Mode list of the reference form numbers them.
enum Mode : int { kAnTv = 0, kQam, kCofdm, kAnSat, kQpsk, kFmRadio, kDab, kVsb, kModeCount };

// The members the form edits; the dialog's data exchange binds them.
struct ProgramValues {
    int mode = -1;  // the family mode (the Mode list's entry values)
    int type = -1;  // position in the Type list
    double frequencyMHz = 0.0;
    double localOscMHz = 0.0;
    double parameter = 0.0;
    int parameterIndex = -1;
    int channel = -1;
    int country = -1;
    int diseqc = -1;
    int polarisation = -1;  // the value of the selected DC supply or LNB entry
    int fecIndex = -1;
    CString name;
    int programNumber = 0;
    int maxPrograms = 0;
    CString parameterCaption;
    CString polarisationCaption;
};

// What the opener lends the form; read only.
struct ProgramContext {
    CString caption;
    std::vector<CStdPlanRecord*> countryPlans;
    int countryCount = 0;
    double satMinMHz = 0.0, satMaxMHz = 0.0, terrMinMHz = 0.0, terrMaxMHz = 0.0;
    std::vector<CString> dcSupplyTexts;
    int modelCode = 0;
    int instrumentModel = 0;  // the selected instrument's model code
};

enum class FamilyRules : BYTE { kReference, kFec, kTerrestrial };

// A member of the family: constant data, rows in the form's order.
struct ProgramMember {
    UINT idd;
    FamilyRules rules;
    std::span<const int> modes;           // the Mode list's entries (their values)
    std::span<const UINT> diseqcTexts;    // string ids
    std::span<const UINT> lnbTexts;       // the satellite polarisation list
    std::span<const UINT> soundTexts;     // the AN.TV sound carriers
    std::span<const int> shortSoundModels;  // models that get one carrier fewer
    std::span<const char* const> analogueTypes;  // the AN.TV Type list
    double cBandFirstMHz, cBandLastMHz;   // 0 / 0: no C band
    int nameLimit;
    std::span<const int> neverShown;      // controls the member's form never shows
    bool searchesTypedFrequency;          // a typed frequency selects its channel
};

const ProgramMember& ReferenceMember();   // IDD 183
const ProgramMember& FecMember();         // IDD 226
const ProgramMember& TerrestrialMember(); // IDD 232
// The members whose model-dependent lists and own controls (tilt, ISI, layers) are still to
// come: their constant data on the same model.
const ProgramMember& TerSatMember();      // IDD 233
const ProgramMember& TiltMember();        // IDD 235
const ProgramMember& IsiMember();         // IDD 238
const ProgramMember& TiltSatMember();     // IDD 256

// The controls as the form model sees them.
class CProgramFormSurface {
public:
    virtual ~CProgramFormSurface() = default;
    // Data exchange of the values: read true takes the controls into the values (false when a
    // field could not be read), false shows the values.
    virtual bool Exchange(bool read) = 0;
    virtual void Show(int id, bool shown) = 0;
    virtual void Enable(int id, bool enabled) = 0;
    virtual void ResetList(int id) = 0;
    virtual void AddEntry(int id, const CString& text, int value) = 0;
    virtual int EntryCount(int id) const = 0;
    virtual void SelectEntry(int id, int position) = 0;  // -1: none
    virtual int SelectedValue(int id) const = 0;         // -1: no selection
    virtual void SetTitle(const CString& title) = 0;
    virtual void ReportError(const CString& text) = 0;
    virtual void Close() = 0;  // ends the dialog with IDOK
};

class CModifyProgramForm {
public:
    CModifyProgramForm(const ProgramMember& member, CProgramFormSurface& surface);

    ProgramValues values;
    ProgramContext context;
    int cBand = 0;
    // The user chose a Mode or Type (or a country changed the AN.TV standard): the opener then
    // encodes the standard from mode and type; otherwise the programme keeps its code.
    bool modeTypePicked = false;

    const ProgramMember& Member() const { return m_member; }
    void SetLnbOscillator(double localOscMHz);
    bool InCBand(double localOscMHz) const;
    bool HasCBand() const { return m_member.cBandLastMHz != 0; }

    // ---- Handlers ----
    void OnInitDialog();
    void OnModeChange();
    void OnTypeChange();
    void OnChannelChange();
    void OnCountryChange();
    void OnFrequencyKillFocus();
    void OnLocalOscChange();
    void OnLocalOscKillFocus();
    void OnParameterKillFocus();
    void OnPolarisationChange();
    void OnProgramNumberKillFocus();
    void OnOkButton();
    // Enter and the re-reading lists: the form into the values.
    void Reread() { Read(); }
    // The values the opener gets back (the opening cut of the frequency undone when untouched).
    ProgramValues Result() const;

    // ---- What the handlers share (public for the tests' tables) ----
    CStdPlanRecord* Plan(int country) const;
    double CentreOffset() const;
    // The country default standard code: 0 NTSC, 3 PAL, 4 SECAM.
    int CountryDefaultCode() const;
    BYTE CountryItem(int item) const;

private:
    struct Slot {
        bool filled = false;
        ProgramValues v;
    };

    bool Read() { return m_surface.Exchange(true); }
    void Write() { m_surface.Exchange(false); }
    void Relayout(int mode, int type);
    void FillDcList();
    void FillLnbList();
    void SelectPolarisation();
    void FillChannels();
    void FillFec();
    void ShowOpeningArrows();
    void ShowArrows(int searchResult);
    void HideArrows();
    void ShowChannelControls(bool shown);
    void Show(int id, bool shown);
    // A search over the selected plan; the channel found goes into values.channel.
    int Search(double mhz);
    double ChannelFrequency(int channel) const;
    double SecondFrequency(int channel) const;
    bool NewFormatPlan() const;
    bool Satellite(int mode) const { return mode == kAnSat || mode == kQpsk; }
    // The AN.TV. Type list names the sound modulation (FM, AM), not the colour standard.
    bool SoundModulation() const { return m_member.analogueTypes.size() == 2; }
    bool ChannelMode(int mode) const;
    void SaveSlot(int mode);
    bool RestoreSlot(int mode);
    void FrequencyRangeError(double low, double high);
    void LocalOscError();
    double IntermediateMHz(double localOscMHz) const;
    double FrequencyFromIntermediate(double intermediate, double localOscMHz) const;

    const ProgramMember& m_member;
    CProgramFormSurface& m_surface;
    std::array<Slot, kModeCount> m_slots{};
    double m_freqMinMHz = 0.0, m_freqMaxMHz = 0.0;
    double m_localOscMaxMHz = 0.0, m_parameterMax = 0.0, m_parameterMin = 0.0;
    double m_checkedLocalOsc = 0.0;  // the LO as last checked (opening, leaving the field)
    double m_openedFrequency = 0.0;  // as handed in
    double m_cutFrequency = 0.0;     // as shown after the opening cut
};

}  // namespace modify_program
