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
    kIdcTiltLabel = 1090,  // the tilt members' label where the FEC member has its own
    kIdcTilt = 1050,
    kIdcIsiLabel = 1074,  // the ISI list takes the FEC list's id
    kIdcIsi = 1089,
};

// The family's modes, as the Mode lists' entry values number them (the reference form offers
// the first eight).
enum Mode : int {
    kAnTv = 0, kQam, kCofdm, kAnSat, kQpsk, kFmRadio, kDab, kVsb, kDtmb, kDocsis, kDisable, kIsdbt, kModeCount
};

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
    int tilt = -1;  // the Tilt Channel list: 0 DISABLE, 1 ENABLE
    int isi = -1;   // the Interactive Service ID, 0-255
    CString name;
    int programNumber = 0;
    int maxPrograms = 0;
    CString parameterCaption;
    CString polarisationCaption;
    CString diseqcCaption;  // "DiSEqC" or "Layer" on the layer models
};

// What the opener lends the form; read only.
struct ProgramContext {
    CString caption;
    std::vector<CStdPlanRecord*> countryPlans;
    int countryCount = 0;
    double satMinMHz = 0.0, satMaxMHz = 0.0, terrMinMHz = 0.0, terrMaxMHz = 0.0;
    std::vector<CString> dcSupplyTexts;
    int modelCode = 0;
    int instrumentModel = 0;   // the selected instrument's model code
    int applicationModel = 0;  // the model code the application works for
    int tiltCount = 0;         // tilt channels the plan holds already
    int tiltWasSet = -1;       // the programme's tilt flag when the dialog opened
};

// kTerrestrial and kTerSat take the frequency as such in the terrestrial modes (no LO), know the
// new plan format and show no arrows; kTerSat lays the satellite fields out by mode.
enum class FamilyRules : BYTE { kReference, kFec, kTerrestrial, kTerSat };

// A Mode list of the models given (none: every other model); an opened mode is looked for among
// the first `searched` entries, and one not found there selects the entry at `searched`.
struct ModeListRow {
    std::span<const int> models;
    std::span<const int> modes;
    size_t searched;
};

// A mode offered on the models given (none: on every model).
struct ModeOffer {
    int mode;
    std::span<const int> models;
};

// A mode's Type list on the models given (none: every other model), as string ids, each text
// without its last `cut` characters.
struct TypeListRow {
    int mode;
    std::span<const int> models;
    std::span<const UINT> texts;
    int cut = 0;
};

// A member of the family: constant data, rows in the form's order.
struct ProgramMember {
    UINT idd{};
    FamilyRules rules{};
    std::span<const int> modes{};           // the Mode list's entries (their values)
    std::span<const UINT> diseqcTexts{};    // string ids
    std::span<const UINT> lnbTexts{};       // the satellite polarisation list
    std::span<const UINT> soundTexts{};     // the AN.TV sound carriers
    std::span<const int> shortSoundModels{};  // models that get one carrier fewer
    std::span<const char* const> analogueTypes{};  // the AN.TV Type list
    double cBandFirstMHz{}, cBandLastMHz{};  // 0 / 0: no C band
    std::span<const int> neverShown{};      // controls the member's form never shows
    bool searchesTypedFrequency{};          // a typed frequency selects its channel
    // Modes whose frequency is a channel's centre: on the older plans (and every plan when
    // centreModesNew is empty) the raster plus the spacing's offset, on the new format the
    // offset of the channel's bandwidth.
    std::span<const int> centreModes{};
    std::span<const int> centreModesNew{};
    // ---- The model-dependent members (empty: as the reference) ----
    std::span<const UINT> modeNames{};          // by mode value
    std::span<const ModeListRow> modeLists{};   // by the plan's model ...
    std::span<const ModeOffer> modeOffers{};    // ... or mode by mode, in mode order
    std::span<const TypeListRow> typeLists{};
    std::span<const int> dvbModels{};           // application models whose COFDM list ends in "DVB"
    // AN.TV.: the Type list shown only on these models (none: by soundModulationModels) ...
    std::span<const int> analogueTypeModels{};
    // ... a list of the country's one standard, whose code the type carries ...
    std::span<const int> singleStandardModels{};
    // ... carriers named "FM" and a 6.5 MHz "AM" entry, the Type list hidden.
    std::span<const int> soundModulationModels{};
    bool firstSoundWhenUnset{};                 // an unset carrier is the first, not the country's
    // The Tilt Channel list: on these models or on all, switched off in these modes; limited to
    // 8 channels when the instrument is one of tiltLimitInstruments.
    std::span<const int> tiltModels{};
    bool tiltOnEveryModel{};
    std::span<const int> tiltOffModes{};
    std::span<const int> tiltLimitInstruments{};
    // Fixed symbol rates: 64 and 256 QAM B on these models (edit disabled), VSB everywhere.
    std::span<const int> fixedRateModels{};
    bool vsbRateFixed{};
    // A first visit presets the rate: VSB (vsbFirstVisit), 64/256 QAM B on presetRateModels.
    bool vsbFirstVisit{};
    std::span<const int> presetRateModels{};
    std::span<const int> noCountryModels{};     // satellite-only: no channels, no countries
    std::span<const int> layerModels{};         // the DiSEqC list is the ISDB-T layer list
    double satLocalOscMax{};                    // 0: 20000 MHz
    std::span<const int> satLocalOsc20000Models{};
    // The ISI list in QPSK on these models; BON/BOFF after the DiSEqC entries on these.
    std::span<const int> isiModels{};
    std::span<const int> longDiseqcModels{};
    std::span<const UINT> longDiseqcTexts{};
    // AN.SAT keeps its audio carrier edit (and Type list) for these application models.
    std::span<const int> anSatAudioApplications{};
    // Modes laid out with the satellite fields (none: AN.SAT and QPSK).
    std::span<const int> satelliteLayoutModes{};
    // Modes that take a new-format channel's centre (none: the centre modes).
    std::span<const int> secondFrequencyModes{};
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
    // The channel, country and frequency stand as the opening showed them: the opener then keeps
    // the programme's own channel label (one its plan may lack).
    bool ChannelKept() const;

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
    void OnTiltChange();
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

    // No read while a message is up: the handlers that would run then see a failed read.
    bool Read() { return !m_reporting && m_surface.Exchange(true); }
    void ReportError(const CString& text);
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
    std::vector<int> ModeList(size_t& searched) const;
    bool SatelliteLayout(int mode) const;
    void FillIsi();
    std::vector<CString> TypeTexts(int mode) const;
    void LayOutAnalogue();
    void LayOutTerSat(int mode);
    void LayOutLayers(int mode);
    void ApplyFixedRate();
    void FillDiseqc(bool layers);
    bool ModelIn(std::span<const int> models) const;
    bool NoCountries() const { return ModelIn(m_member.noCountryModels); }
    bool PlansAsSuch() const {
        return m_member.rules == FamilyRules::kTerrestrial || m_member.rules == FamilyRules::kTerSat;
    }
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
    // "%1 program out of range (1-%2)" for the number in the form.
    void ProgramRangeError();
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
    int m_openedCountry = -1;
    bool m_channelPicked = false;    // the user chose a channel or a country
    bool m_reporting = false;  // a message box of the form is up
};

}  // namespace modify_program
