// The runners of the OEM and threshold settings dialogs: the records' values in, DoModal, the
// values out only on IDOK. "PC -> Instrument" and "Save" of 260 and "Pc -> Instrument" of 262
// reach the record while the dialog is open, with the values the form shows.
#include <iterator>

#include "channels/broadcast/broadcast_dialogs.h"
#include "views/dialogs/edit_dialogs.h"
#include "views/dialogs/modify_oem_dlg.h"
#include "views/dialogs/modify_oem_zv38_dlg.h"
#include "views/dialogs/modify_threshold_zv38_dlg.h"

namespace {

// The members that pass unchanged both ways.
constexpr struct {
    int CModifyOemValues::*value;
    int CModify_Oem::*member;
} kOemPairs[] = {
    {&CModifyOemValues::connection, &CModify_Oem::connectionIndex},
    {&CModifyOemValues::setupNumber, &CModify_Oem::setupNumber},
    {&CModifyOemValues::unit, &CModify_Oem::unitIndex},
    {&CModifyOemValues::shutdown, &CModify_Oem::shutdownIndex},
    {&CModifyOemValues::volume, &CModify_Oem::volumeIndex},
    {&CModifyOemValues::brightness, &CModify_Oem::brightnessIndex},
    {&CModifyOemValues::language, &CModify_Oem::languageIndex},
    {&CModifyOemValues::light, &CModify_Oem::lightIndex},
    {&CModifyOemValues::qamod, &CModify_Oem::qamodIndex},
    {&CModifyOemValues::leakageArea, &CModify_Oem::leakageAreaIndex},
    {&CModifyOemValues::minNmarg, &CModify_Oem::minNmarg},
    {&CModifyOemValues::minCn, &CModify_Oem::minCn},
};
// The four access texts in block order.
constexpr CString CModify_Oem::*kOemTexts[] = {&CModify_Oem::destination, &CModify_Oem::username,
                                               &CModify_Oem::password, &CModify_Oem::remotePath};

void ToOem(const CModifyOemValues& v, CModify_Oem& d) {
    for (size_t i = 0; i < std::size(kOemTexts); ++i) d.*kOemTexts[i] = v.texts[i];
    for (const auto& pair : kOemPairs) d.*pair.member = v.*pair.value;
    d.serverSettings = v.showConnection;
    d.setupName = v.setupName;
    d.minPower = v.minPower;
    d.minLevel = v.minLevel;
    d.maxAber = v.maxAber;
}

void FromOem(const CModify_Oem& d, CModifyOemValues& v) {
    for (size_t i = 0; i < std::size(kOemTexts); ++i) v.texts[i] = d.*kOemTexts[i];
    for (const auto& pair : kOemPairs) v.*pair.value = d.*pair.member;
    v.setupName = d.setupName;
    v.minPower = d.ChosenMinPower();
    v.minLevel = d.ChosenMinLevel();
    v.maxAber = d.ChosenMaxAber();
}

int RunOem(CModifyOemValues& values) {
    CModify_Oem dialog;
    ToOem(values, dialog);
    if (values.buildRecord)
        dialog.buildRecord = [&values, &dialog] {
            CModifyOemValues shown = values;
            FromOem(dialog, shown);
            return values.buildRecord(shown);
        };
    const int result = static_cast<int>(dialog.DoModal());
    if (result == IDOK) FromOem(dialog, values);
    return result;
}

int RunOemZv38(CModifyOemZv38Values& values) {
    CModify_Oem_ZV38 dialog;
    const struct {
        int CModifyOemZv38Values::*value;
        int CModify_Oem_ZV38::*member;
    } pairs[] = {
        {&CModifyOemZv38Values::unit, &CModify_Oem_ZV38::unitIndex},
        {&CModifyOemZv38Values::style, &CModify_Oem_ZV38::styleIndex},
        {&CModifyOemZv38Values::shutdown, &CModify_Oem_ZV38::shutdownIndex},
        {&CModifyOemZv38Values::volume, &CModify_Oem_ZV38::volume},
        {&CModifyOemZv38Values::beep, &CModify_Oem_ZV38::beepIndex},
        {&CModifyOemZv38Values::buzzer, &CModify_Oem_ZV38::buzzerIndex},
        {&CModifyOemZv38Values::buzzerTv, &CModify_Oem_ZV38::buzzerKindTvIndex},
        {&CModifyOemZv38Values::buzzerSat, &CModify_Oem_ZV38::buzzerKindSatIndex},
        {&CModifyOemZv38Values::standardTv, &CModify_Oem_ZV38::standardTvIndex},
        {&CModifyOemZv38Values::standardCable, &CModify_Oem_ZV38::standardCblIndex},
        {&CModifyOemZv38Values::language, &CModify_Oem_ZV38::languageIndex},
        {&CModifyOemZv38Values::automemoryBand, &CModify_Oem_ZV38::automemoryBandIndex},
        {&CModifyOemZv38Values::discoveryType, &CModify_Oem_ZV38::discoveryTypeIndex},
        {&CModifyOemZv38Values::colour, &CModify_Oem_ZV38::color},
        {&CModifyOemZv38Values::contrast, &CModify_Oem_ZV38::contrast},
        {&CModifyOemZv38Values::brightness, &CModify_Oem_ZV38::brightness},
        {&CModifyOemZv38Values::leakageArea, &CModify_Oem_ZV38::leakageAreaIndex},
        {&CModifyOemZv38Values::antennaType, &CModify_Oem_ZV38::antennaTypeIndex},
        {&CModifyOemZv38Values::defaultThreshold, &CModify_Oem_ZV38::defaultThresholdFile},
        {&CModifyOemZv38Values::sendRequested, &CModify_Oem_ZV38::sendToInstrument},
        {&CModifyOemZv38Values::saveRequested, &CModify_Oem_ZV38::saveToFile},
    };
    for (const auto& pair : pairs) dialog.*pair.member = values.*pair.value;
    dialog.antennaFactor = values.antennaFactor;
    dialog.leakageDistance = values.distance;
    dialog.leakageThreshold = values.leakageThreshold;
    dialog.leakageFrequency = static_cast<int>(values.leakageFrequency);
    dialog.standardNameCount = values.standardNameCount;
    dialog.standardNames = values.standardNames;
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    for (const auto& pair : pairs) values.*pair.value = dialog.*pair.member;
    values.antennaFactor = dialog.antennaFactor;
    values.distance = dialog.leakageDistance;
    values.leakageThreshold = dialog.leakageThreshold;
    values.leakageFrequency = static_cast<uint32_t>(dialog.leakageFrequency);
    return result;
}

// The record's sets and the dialog's, field by field in their shared order.
using T = CModify_Threshold_ZV38;
using V = CModifyThresholdZv38Values;
constexpr short T::ThresholdSet::*kWords[] = {
    &T::ThresholdSet::minPowThr, &T::ThresholdSet::minPowTol, &T::ThresholdSet::maxPowThr, &T::ThresholdSet::maxPowTol,
    &T::ThresholdSet::minNmaThr, &T::ThresholdSet::minNmaTol, &T::ThresholdSet::maxNmaThr, &T::ThresholdSet::maxNmaTol,
};
constexpr double T::ThresholdSet::*kRates[] = {
    &T::ThresholdSet::minBberThr, &T::ThresholdSet::minBberTol, &T::ThresholdSet::maxBberThr,
    &T::ThresholdSet::maxBberTol, &T::ThresholdSet::minAberThr, &T::ThresholdSet::minAberTol,
    &T::ThresholdSet::maxAberThr, &T::ThresholdSet::maxAberTol,
};
constexpr short T::AnalogThresholdSet::*kAnalog[] = {
    &T::AnalogThresholdSet::minLevThr, &T::AnalogThresholdSet::minLevTol, &T::AnalogThresholdSet::maxLevThr,
    &T::AnalogThresholdSet::maxLevTol, &T::AnalogThresholdSet::minCnThr,  &T::AnalogThresholdSet::minCnTol,
    &T::AnalogThresholdSet::maxCnThr,  &T::AnalogThresholdSet::maxCnTol,  &T::AnalogThresholdSet::minAvThr,
    &T::AnalogThresholdSet::minAvTol,  &T::AnalogThresholdSet::maxAvThr,  &T::AnalogThresholdSet::maxAvTol,
};
constexpr struct {
    V::DigitalSet V::*values;
    T::ThresholdSet T::*dialog;
} kSets[] = {
    {&V::qam, &T::qamSet}, {&V::cofdm, &T::cofdmSet}, {&V::dvbs, &T::dvbsSet}, {&V::dvbs2, &T::dvbs2Set}};

void ToThreshold(const V& v, T& d) {
    d.fileNumber = v.fileNumber;
    for (const auto& set : kSets) {
        for (size_t i = 0; i < std::size(kWords); ++i) d.*set.dialog.*kWords[i] = (v.*set.values).values[i];
        for (size_t i = 0; i < std::size(kRates); ++i) d.*set.dialog.*kRates[i] = (v.*set.values).ber[i];
    }
    for (size_t i = 0; i < std::size(kAnalog); ++i) d.analogSet.*kAnalog[i] = v.analog[i];
}

void FromThreshold(const T& d, V& v) {
    for (const auto& set : kSets) {
        for (size_t i = 0; i < std::size(kWords); ++i) (v.*set.values).values[i] = d.*set.dialog.*kWords[i];
        for (size_t i = 0; i < std::size(kRates); ++i) (v.*set.values).ber[i] = d.*set.dialog.*kRates[i];
    }
    for (size_t i = 0; i < std::size(kAnalog); ++i) v.analog[i] = d.analogSet.*kAnalog[i];
}

int RunThreshold(V& values) {
    T dialog;
    ToThreshold(values, dialog);
    if (values.send)
        dialog.send = [&values](const T& shown) {
            V table = values;
            FromThreshold(shown, table);
            return values.send(table);
        };
    const int result = static_cast<int>(dialog.DoModal());
    if (result == IDOK) FromThreshold(dialog, values);
    return result;
}

}  // namespace

void RegisterOemDialogs() {
    RegisterModifyOemDialog(RunOem);
    RegisterModifyOemZv38Dialog(RunOemZv38);
    RegisterModifyThresholdZv38Dialog(RunThreshold);
}
