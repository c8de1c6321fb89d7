// The runners of the OEM and threshold settings dialogs: the records' values in, DoModal, the
// values out only on IDOK (handover.h). "PC -> Instrument" and "Save" of 260 and
// "Pc -> Instrument" of 262 reach the record while the dialog is open, with the values the form
// shows.
#include <iterator>

#include "channels/broadcast/broadcast_dialogs.h"
#include "views/dialogs/edit_dialogs.h"
#include "views/dialogs/handover.h"
#include "views/dialogs/modify_oem_dlg.h"
#include "views/dialogs/modify_oem_zv38_dlg.h"
#include "views/dialogs/modify_threshold_zv38_dlg.h"

namespace {

// A value and the dialog member it passes to unchanged, both ways.
template <typename Values, typename Dialog>
struct IntPair {
    // Both sides must be plain int, since pointers to members carry the type; a text or a double
    // cannot go into such a table and needs its own h.Both line.
    int Values::*value;
    int Dialog::*member;
};

// One loop serves both directions, because h decides which side is written; a row added to a table
// is therefore filled on opening and read back on IDOK. N is deduced from the array, so no row
// count has to be kept in step.
template <typename Values, typename Dialog, size_t N>
void HandOverPairs(const CHandover& h, Values& values, Dialog& dialog, const IntPair<Values, Dialog> (&pairs)[N]) {
    for (const auto& pair : pairs) h.Both(values.*pair.value, dialog.*pair.member);
}

// A row names both its ends, so the order of rows is free; what counts is that the value and the
// member in a row belong together.
constexpr IntPair<CModifyOemValues, CModify_Oem> kOemPairs[] = {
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

// Min power, min level and max aber go in as values and come back as the entries chosen (the
// values handed in where none is).
void HandOverOem(const CHandover& h, CModifyOemValues& v, CModify_Oem& d) {
    // Texts are paired by position alone: texts[0] is destination and texts[3] is remotePath.
    // Reordering kOemTexts without the record's array would swap texts with no compile error, and
    // v.texts needs at least as many entries as the array.
    for (size_t i = 0; i < std::size(kOemTexts); ++i) h.Both(v.texts[i], d.*kOemTexts[i]);
    HandOverPairs(h, v, d, kOemPairs);
    h.In(v.showConnection, d.serverSettings);
    h.Both(v.setupName, d.setupName);
    // These three cannot sit in kOemPairs: the way in writes a member, while the way back asks a
    // method for the result.
    if (h.Back()) {
        v.minPower = d.ChosenMinPower();
        v.minLevel = d.ChosenMinLevel();
        v.maxAber = d.ChosenMaxAber();
    } else {
        d.minPower = v.minPower;
        d.minLevel = v.minLevel;
        d.maxAber = v.maxAber;
    }
}

// The callback refers to values and to the local dialog, so it must not be kept or called once
// this function has returned.
int RunOem(CModifyOemValues& values) {
    CModify_Oem dialog;
    if (values.buildRecord)
        dialog.buildRecord = [&values, &dialog] {
            // The form is read into a copy, so building a record while the dialog is open does not
            // touch values, and a later Cancel still discards the edits. Starting from a copy of
            // values also keeps fields that are not handed back, such as showConnection.
            CModifyOemValues shown = values;
            HandOverOem(CHandover(true), shown, dialog);
            return values.buildRecord(shown);
        };
    return RunHandover(dialog, values, HandOverOem);
}

// The last two rows are requests, not settings. This dialog gets no callback from its runner,
// which itself neither sends nor saves: the flags come back with IDOK and are left for the caller
// to act on.
constexpr IntPair<CModifyOemZv38Values, CModify_Oem_ZV38> kOemZv38Pairs[] = {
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

void HandOverOemZv38(const CHandover& h, CModifyOemZv38Values& v, CModify_Oem_ZV38& d) {
    HandOverPairs(h, v, d, kOemZv38Pairs);
    h.Both(v.antennaFactor, d.antennaFactor);
    h.Both(v.distance, d.leakageDistance);
    h.Both(v.leakageThreshold, d.leakageThreshold);
    h.Both(v.leakageFrequency, d.leakageFrequency);
    // Count and names belong together and go in one way, so an OK cannot alter the caller's list.
    h.In(v.standardNameCount, d.standardNameCount);
    h.In(v.standardNames, d.standardNames);
}

int RunOemZv38(CModifyOemZv38Values& values) {
    CModify_Oem_ZV38 dialog;
    return RunHandover(dialog, values, HandOverOemZv38);
}

// The record's sets and the dialog's, field by field in their shared order.
using T = CModify_Threshold_ZV38;
using V = CModifyThresholdZv38Values;
// Index i here is index i of the record's values array, with threshold and tolerance alternating:
// values[4] goes to minNmaThr and values[5] to minNmaTol.
constexpr short T::ThresholdSet::*kWords[] = {
    &T::ThresholdSet::minPowThr, &T::ThresholdSet::minPowTol, &T::ThresholdSet::maxPowThr, &T::ThresholdSet::maxPowTol,
    &T::ThresholdSet::minNmaThr, &T::ThresholdSet::minNmaTol, &T::ThresholdSet::maxNmaThr, &T::ThresholdSet::maxNmaTol,
};
// The error rates are doubles, so they need a table apart from the shorts; ber[4] is minAberThr.
constexpr double T::ThresholdSet::*kRates[] = {
    &T::ThresholdSet::minBberThr, &T::ThresholdSet::minBberTol, &T::ThresholdSet::maxBberThr,
    &T::ThresholdSet::maxBberTol, &T::ThresholdSet::minAberThr, &T::ThresholdSet::minAberTol,
    &T::ThresholdSet::maxAberThr, &T::ThresholdSet::maxAberTol,
};
// Three groups of four: i / 4 picks level, C/N or Av, and i % 4 picks min threshold, min
// tolerance, max threshold or max tolerance. So analog[6] is maxCnThr.
constexpr short T::AnalogThresholdSet::*kAnalog[] = {
    &T::AnalogThresholdSet::minLevThr, &T::AnalogThresholdSet::minLevTol, &T::AnalogThresholdSet::maxLevThr,
    &T::AnalogThresholdSet::maxLevTol, &T::AnalogThresholdSet::minCnThr,  &T::AnalogThresholdSet::minCnTol,
    &T::AnalogThresholdSet::maxCnThr,  &T::AnalogThresholdSet::maxCnTol,  &T::AnalogThresholdSet::minAvThr,
    &T::AnalogThresholdSet::minAvTol,  &T::AnalogThresholdSet::maxAvThr,  &T::AnalogThresholdSet::maxAvTol,
};
// Here the pairing is by row and not by index, so a further digital set takes one more row and no
// change to the loops.
constexpr struct {
    V::DigitalSet V::*values;
    T::ThresholdSet T::*dialog;
} kSets[] = {
    {&V::qam, &T::qamSet}, {&V::cofdm, &T::cofdmSet}, {&V::dvbs, &T::dvbsSet}, {&V::dvbs2, &T::dvbs2Set}};

void HandOverThreshold(const CHandover& h, V& v, T& d) {
    h.In(v.fileNumber, d.fileNumber);
    for (const auto& set : kSets) {
        // The .* operators group from the left and the plain dot binds tighter, so d.*set.dialog
        // picks the set and .*kWords[i] then its field. The record's side needs its parentheses,
        // or .values[i] would be applied to the member pointer.
        for (size_t i = 0; i < std::size(kWords); ++i) h.Both((v.*set.values).values[i], d.*set.dialog.*kWords[i]);
        for (size_t i = 0; i < std::size(kRates); ++i) h.Both((v.*set.values).ber[i], d.*set.dialog.*kRates[i]);
    }
    for (size_t i = 0; i < std::size(kAnalog); ++i) h.Both(v.analog[i], d.analogSet.*kAnalog[i]);
}

int RunThreshold(V& values) {
    T dialog;
    // The dialog sends itself: the table as it stands.
    if (values.send)
        dialog.send = [&values, &dialog](const T&) {
            // The lambda ignores its const argument and uses the captured dialog, because
            // HandOverThreshold takes a non-const reference to serve both directions. As in
            // RunOem, a copy is filled, so sending does not commit the edits to values.
            V table = values;
            HandOverThreshold(CHandover(true), table, dialog);
            return values.send(table);
        };
    return RunHandover(dialog, values, HandOverThreshold);
}

}  // namespace

// The runners have internal linkage, so these registrations are how other code reaches them; they
// must be made before a record asks for its dialog.
void RegisterOemDialogs() {
    RegisterModifyOemDialog(RunOem);
    RegisterModifyOemZv38Dialog(RunOemZv38);
    RegisterModifyThresholdZv38Dialog(RunThreshold);
}
