/*
 * Keeps one 424-byte table of limits, lets the user edit it in a dialog and moves it between
 * memory, archive and instrument. TableToDialog and DialogToTable convert between stored tenths
 * and shown values, and InitThresholds runs the dialog between the two. The table holds
 * little-endian words and doubles at fixed offsets, and the same bytes go to the archive and to
 * the instrument. Transfers need the property record, which supplies the file number and name.
 */
#include "channels/broadcast/channel_threshold_zv38.h"

#include <cstring>

#include "channels/broadcast/settings_block.h"
#include "link/instrument.h"
#include "plan/channel_types.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"

IMPLEMENT_SERIAL(CChannel_Threshold_ZV38, CObject, 4)

namespace {

constexpr BYTE kTypeCode = 37;
// Nothing refers to kRegister by name; its construction at program start hands the type code and
// runtime class to the registrar.
const CChannelClassRegistrar kRegister(kTypeCode, RUNTIME_CLASS(CChannel_Threshold_ZV38));

using T = CChannel_Threshold_ZV38;
using V = CModifyThresholdZv38Values;

constexpr UINT IDS_NO_INSTRUMENT_FILE = 61130;
// Exempt from scaling in both directions, because -1 / 10 would truncate to 0 and look like a real
// limit.
constexpr short kNotSet = -1;
constexpr int kScale = 10;

// The shown digital sets: where in the table, where in the dialog, and the minimum
// noise-margin tolerance of the defaults.
struct DigitalSetRow {
    int offset;
    // A pointer to member lets one loop pair each table offset with its own set in the dialog
    // values.
    V::DigitalSet V::*set;
    short marginTolerance;
};
constexpr DigitalSetRow kDigitalSets[] = {
    {.offset = T::kQam, .set = &V::qam, .marginTolerance = 60},
    {.offset = T::kCofdm, .set = &V::cofdm, .marginTolerance = 60},
    {.offset = T::kDvbs, .set = &V::dvbs, .marginTolerance = 30},
    {.offset = T::kDvbs2, .set = &V::dvbs2, .marginTolerance = 30},
};
constexpr int kMarginThreshold = 4, kMarginTolerance = 5;  // word positions in a digital set
constexpr int kCnThreshold = 4, kCnTolerance = 5;          // word positions in the analogue set
constexpr short kDefaultCnThreshold = 380, kDefaultCnTolerance = 50;

short WordAt(const BYTE* p, int index) { return static_cast<short>(LoadLE16(p + 2 * index)); }
void SetWord(BYTE* p, int index, short v) { StoreLE16(p + 2 * index, static_cast<WORD>(v)); }
// The doubles follow the eight words of a set, so double 2 of the set at 160 starts at 160 + 16 +
// 16 = 192. Going through a 64-bit integer fixes the byte order, and memcpy turns the bits into a
// double without breaking the aliasing rules.
double DoubleAt(const BYTE* p, int index) {
    const uint64_t bits = LoadLE64(p + 2 * T::kDigitalWords + 8 * index);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
void SetDouble(BYTE* p, int index, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    StoreLE64(p + 2 * T::kDigitalWords + 8 * index, bits);
}

// Integer division truncates: 385 in the table is shown as 38, and 38 alone cannot bring the 5
// back.
short WordToDialog(short v) { return v == kNotSet ? kNotSet : static_cast<short>(v / kScale); }
short WordToTable(short v) { return v == kNotSet ? kNotSet : static_cast<short>(v * kScale); }
double DoubleToDialog(double v) { return v == -1.0 ? -1.0 : v / kScale; }
double DoubleToTable(double v) { return v == -1.0 ? -1.0 : v * kScale; }

}  // namespace

CChannel_Threshold_ZV38::CChannel_Threshold_ZV38() { m_byTypeCode = kTypeCode; }

// Delegating sets the type code first, so a null property record still gives a typed record, with
// count and capacity 0.
CChannel_Threshold_ZV38::CChannel_Threshold_ZV38(CPropriety* propriety) : CChannel_Threshold_ZV38() {
    if (!propriety) return;
    m_wCount = propriety->GetCount();
    m_wCapacity = propriety->GetCapacity();
    SetPropriety(propriety);
    m_bHasPropriety = 1;
}

void CChannel_Threshold_ZV38::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        // The model code takes one byte in the archive, so only codes 0 to 255 come back
        // unchanged.
        ar << m_strReferenceName << m_bHasPropriety << static_cast<BYTE>(m_nModelCode);
        ar.Write(m_table.data(), kTableSize);
        return;
    }
    CString name;
    int hasPropriety = 0;
    BYTE model = 0;
    ar >> name >> hasPropriety >> model;
    // Everything is read into locals and assigned only after the whole table has arrived, so a
    // read that throws leaves these members as they were. The CPlan_Memory part has already been
    // loaded by then.
    Table table{};
    ReadExact(ar, table.data(), kTableSize);
    m_strReferenceName = name;
    m_nModelCode = model;
    m_bHasPropriety = hasPropriety;
    // The archive holds only the flag, not the property record's contents, so loading attaches a
    // newly constructed one.
    SetPropriety(hasPropriety != 0 ? new CPropriety_Threshold_ZV38 : nullptr);
    m_table = table;
}

int CChannel_Threshold_ZV38::RefreshFileNumber() {
    CPlan_Memory* parent = nullptr;
    CPlan_Memory* found = FindFromRoot(this, m_strReferencePath, parent);
    m_parent = parent;
    // A failed search keeps the earlier link, whereas m_parent is overwritten either way. The
    // property record then receives whichever node is linked at this point.
    if (found) m_linkedNode = found;
    if (m_pPropriety) m_pPropriety->SetValue(PVT_LINK, m_linkedNode.get());
    return found ? 1 : 0;
}

// The mask limits a file number to 0 to 255, which keeps -1 distinct as the answer for a missing
// property record.
int CChannel_Threshold_ZV38::GetFileNumber() { return m_pPropriety ? m_pPropriety->GetFileNumber() & 0xFF : -1; }

// ---- Defaults and the dialog -------------------------------------------------------------------

void CChannel_Threshold_ZV38::SetDefaults() {
    for (const DigitalSetRow& row : kDigitalSets) {
        BYTE* set = &m_table[static_cast<size_t>(row.offset)];
        // Marking every value as not set has to come before the two margin words are filled, or it
        // would wipe them.
        for (int i = 0; i < kDigitalWords; ++i) SetWord(set, i, kNotSet);
        for (int i = 0; i < kDigitalDoubles; ++i) SetDouble(set, i, -1.0);
        SetWord(set, kMarginThreshold, 0);
        SetWord(set, kMarginTolerance, row.marginTolerance);
    }
    BYTE* analog = &m_table[kAnalog];
    for (int i = 0; i < kAnalogWords; ++i) SetWord(analog, i, kNotSet);
    SetWord(analog, kCnThreshold, kDefaultCnThreshold);
    SetWord(analog, kCnTolerance, kDefaultCnTolerance);
}

void CChannel_Threshold_ZV38::TableToDialog(CModifyThresholdZv38Values& values) const {
    for (const DigitalSetRow& row : kDigitalSets) {
        const BYTE* set = &m_table[static_cast<size_t>(row.offset)];
        V::DigitalSet& shown = values.*row.set;
        for (int i = 0; i < kDigitalWords; ++i) shown.values[i] = WordToDialog(WordAt(set, i));
        for (int i = 0; i < kDigitalDoubles; ++i) shown.ber[i] = DoubleToDialog(DoubleAt(set, i));
    }
    for (int i = 0; i < kAnalogWords; ++i) values.analog[i] = WordToDialog(WordAt(&m_table[kAnalog], i));
}

void CChannel_Threshold_ZV38::DialogToTable(const CModifyThresholdZv38Values& values,
                                            const CModifyThresholdZv38Values& before) {
    for (const DigitalSetRow& row : kDigitalSets) {
        BYTE* set = &m_table[static_cast<size_t>(row.offset)];
        const V::DigitalSet& now = values.*row.set;
        const V::DigitalSet& was = before.*row.set;
        // Comparing shown values protects the digit the dialog drops: a stored 385 appears as 38
        // and stays 385 if untouched, while changing it to 39 stores 390.
        for (int i = 0; i < kDigitalWords; ++i)
            if (now.values[i] != was.values[i]) SetWord(set, i, WordToTable(now.values[i]));
        for (int i = 0; i < kDigitalDoubles; ++i)
            if (now.ber[i] != was.ber[i]) SetDouble(set, i, DoubleToTable(now.ber[i]));
    }
    for (int i = 0; i < kAnalogWords; ++i)
        if (values.analog[i] != before.analog[i]) SetWord(&m_table[kAnalog], i, WordToTable(values.analog[i]));
}

int CChannel_Threshold_ZV38::InitThresholds() {
    m_dialog.fileNumber = GetFileNumber();
    TableToDialog(m_dialog);
    // Must be taken after TableToDialog and before the dialog runs, since both the send callback
    // and OK compare against it.
    const CModifyThresholdZv38Values before = m_dialog;
    // Lets the open dialog write to the instrument. The changes enter the table first because
    // DownloadToInstrument sends m_table, and they remain there if the dialog is then cancelled.
    m_dialog.send = [this, before](CModifyThresholdZv38Values& values) {
        DialogToTable(values, before);
        return DownloadToInstrument();
    };
    if (RunModifyThresholdZv38Dialog(m_dialog) == IDOK) DialogToTable(m_dialog, before);
    // The callback captures this and would otherwise stay in the member and be copied into the
    // next snapshot.
    m_dialog.send = nullptr;
    return 1;
}

// ---- Transfers ---------------------------------------------------------------------------------

int CChannel_Threshold_ZV38::DownloadToInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 0;
    if (!m_pPropriety || m_pPropriety->GetName().IsEmpty()) {
        AfxMessageBox(IDS_NO_INSTRUMENT_FILE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const auto file = static_cast<BYTE>(GetFileNumber());
    if (IsMarkedForErase()) return instrument->EraseThresholdItem(file, m_pPropriety->GetName());
    return instrument->WriteThresholdFile(file, m_table.data(), m_pPropriety->GetThresholdHeader());
}

int CChannel_Threshold_ZV38::UploadFromInstrument() {
    // Happens before any check, so the erase mark is gone even when the upload then answers 0.
    ClearEraseMark();
    if (!m_pPropriety) return 0;
    int32_t flag = 0;
    m_pPropriety->GetValue(PVT_THRESHOLD_FLAG, &flag);
    if (!flag) {
        SetDefaults();
        return 1;
    }
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety->ReadFromInstrument()) return 0;
    // The read fills a copy, so a transfer that breaks off cannot leave m_table with a mixture of
    // old and new limits.
    Table table = m_table;
    const int answer = instrument->ReadThresholdFile(static_cast<BYTE>(GetFileNumber()), table.data());
    if (answer) m_table = table;
    return answer;
}
