/*
 * Builds terrestrial plans from autoscan results in one of two ways. ReadFromInstrument fetches a
 * raw block into m_block, and BuildFromAutoscanBlock expands its channel list into image records;
 * AddScannedChannel instead makes one entry per call and appends it. Both ways take frequencies
 * from a channel table, count records in m_wCount and finish with DecodeImage.
 */
#include "channels/broadcast/channel_autoscan.h"

#include <cstring>

#include "channels/broadcast/std_plan.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/ui/progress_dlg.h"

IMPLEMENT_SERIAL(CChannel_Autoscan_analog, CObject, 3)
IMPLEMENT_SERIAL(CChannel_Autoscan_digital, CObject, 3)

namespace {

constexpr BYTE kTypeAutoscanAnalog = 1;
constexpr BYTE kTypeAutoscanDigital = 2;
// The kinds go to the instrument calls, while the type codes above identify the plan class on the
// PC; the two numberings are not interchangeable.
constexpr BYTE kAutoscanAnalogKind = 6;
constexpr BYTE kAutoscanDigitalKind = 7;
const CChannelClassRegistrar kRegisterAnalog(kTypeAutoscanAnalog, RUNTIME_CLASS(CChannel_Autoscan_analog));
const CChannelClassRegistrar kRegisterDigital(kTypeAutoscanDigital, RUNTIME_CLASS(CChannel_Autoscan_digital));

constexpr const char* kReadingAutoscans = "Reading Autoscan Plans...";
// Size of a decoded entry. It holds the frequency at byte 4 in little-endian order, whereas an
// image record holds it at byte 4 in big-endian order.
constexpr int kEntrySize = 20;

CInstrument* CurrentInstrument() {
    CAppState* app = GetAppState();
    return app ? app->m_pInstrument : nullptr;
}

}  // namespace

// ---- What both results share ---------------------------------------------------------------------

template <class Base>
CAutoscanPlan<Base>::CAutoscanPlan(BYTE typeCode, BYTE autoscanKind) : m_byAutoscanKind(autoscanKind) {
    // Base is a template parameter, so its member is only found through this->. The assignment
    // runs after Base's constructor and replaces any code set there.
    this->m_byTypeCode = typeCode;
}

template <class Base>
void CAutoscanPlan<Base>::Serialize(CArchive& ar) {
    Base::Serialize(ar);
    if (ar.IsStoring()) {
        ar.Write(m_block.data(), AutoscanBlock::kSize);
        ar << m_bySpare;
        return;
    }
    // Must mirror the storing order above. Loading does not rebuild the image from the block.
    ar.ReadExact(m_block.data(), AutoscanBlock::kSize);
    ar >> m_bySpare;
}

template <class Base>
int CAutoscanPlan<Base>::DownloadToInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!this->IsMarkedForErase() || !instrument) return 0;
    return instrument->EraseItemByKind(m_byAutoscanKind, m_block[AutoscanBlock::kPosition]);
}

template <class Base>
int CAutoscanPlan<Base>::ReadFromInstrument(BYTE position) {
    // Emptied before anything can fail, so a missing instrument or a failed read does not leave
    // the previous channels listed.
    this->SetCount(0);
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 0;
    const int read = instrument->ReadAutoscanBlock(m_byAutoscanKind, position, m_block.data());
    if (!read) return read;
    // Success passes on the instrument's own nonzero answer, not the 1 of the build.
    return BuildFromAutoscanBlock() ? read : 0;
}

template <class Base>
int CAutoscanPlan<Base>::BuildFromAutoscanBlock() {
    int listed = 0;
    // The length test comes first: a full list of 160 has no end mark, and byte 16 + 160 = 176
    // already belongs to the template. A list of 5, 9, 0xFF gives 2.
    while (listed < AutoscanBlock::kListLength && m_block[AutoscanBlock::kList + listed] != AutoscanBlock::kEndOfList)
        ++listed;
    CInstrument* instrument = CurrentInstrument();
    CProgressDlg* progress = instrument ? instrument->m_pProgress : nullptr;
    if (progress) {
        progress->SetText(kReadingAutoscans);
        progress->SetRange(listed);
    }
    this->SetCount(0);
    CStdPlanRecord* table = TemplateTable();
    // An empty list needs no table and still counts as success, with no records.
    if (listed > 0 && !table) return 0;
    const bool digital = m_byAutoscanKind == kAutoscanDigitalKind;
    for (int r = 0; r < listed; ++r) {
        BYTE* record = this->ImageRecord(r);
        // The template starts at 176 of 196 bytes, so recordSize must not exceed 20.
        std::memcpy(record, &m_block[AutoscanBlock::kTemplate], this->m_layout.recordSize);
        // Undoes the instrument's plan offset: a stored 102 becomes 3.
        record[1] = static_cast<BYTE>(record[1] - AutoscanBlock::kPlanOffset);
        record[2] = static_cast<BYTE>(r);
        record[3] = m_block[AutoscanBlock::kList + r];
        double mhz = this->TableFrequency(table, record[3]);
        // Digital records hold the channel's centre, so the offset is added in MHz before the
        // conversion to kilohertz.
        if (digital) mhz += CentreOffsetMHz(*table, record[3]);
        StoreBE32(record + 4, this->TableKilohertz(mhz));
        if (progress) progress->Step();
        ++this->m_wCount;
    }
    if (progress) progress->StepGlobal();
    // The loop writes image records only; decoding waits until m_wCount is final.
    this->DecodeImage();
    return 1;
}

// Does no capacity check; callers compare m_wCount with kImageRecords first. EncodeEntry is called
// directly because SetImageRecord is overridden to return 0 in both results.
template <class Base>
int CAutoscanPlan<Base>::AppendScannedEntry(const BYTE* entry) {
    const WORD n = this->m_wCount;
    std::memcpy(this->Entry(n), entry, kEntrySize);
    Base::EncodeEntry(this->ImageRecord(n), entry);
    ++this->m_wCount;
    this->DecodeImage();
    return 1;
}

// The member definitions are in this source file, so other files can link only against the
// instantiations listed here. A further base needs its own line.
template class CAutoscanPlan<CChannel_ter_analog>;
template class CAutoscanPlan<CChannel_ter_digital>;

// ---- CChannel_Autoscan_analog --------------------------------------------------------------------

CChannel_Autoscan_analog::CChannel_Autoscan_analog() : CAutoscanPlan(kTypeAutoscanAnalog, kAutoscanAnalogKind) {}

CChannel_Autoscan_analog::CChannel_Autoscan_analog(WORD capacity) : CChannel_Autoscan_analog() {
    SetCapacity(capacity);
}

int CChannel_Autoscan_analog::AddScannedChannel(BYTE table, BYTE channel) {
    CStdPlanRecord* plan = GetChannelTable(table);
    if (!plan || m_wCount >= kImageRecords) return 0;
    BYTE entry[kEntrySize] = {};
    entry[0] = table;
    // The list shows the result's programmes under its own number, as a read block does.
    const BYTE position = m_pPropriety ? m_pPropriety->GetFileNumber() : m_block[AutoscanBlock::kPosition];
    entry[1] = static_cast<BYTE>(position + 1);
    entry[2] = static_cast<BYTE>(m_wCount);
    entry[3] = channel;
    StoreLE32(entry + 4, TableKilohertz(TableFrequency(plan, channel)));
    // The sound and noise bytes come from the table's property record, not from this result's
    // m_pPropriety; without one they stay 0.
    if (CPropriety* propriety = plan->GetPropriety()) {
        propriety->GetValue(PVT_SOUND1, &entry[14]);
        propriety->GetValue(PVT_SOUND2, &entry[15]);
        propriety->GetValue(PVT_DEV_NOISE, &entry[16]);
    }
    return AppendScannedEntry(entry);
}

// ---- CChannel_Autoscan_digital -------------------------------------------------------------------

CChannel_Autoscan_digital::CChannel_Autoscan_digital() : CAutoscanPlan(kTypeAutoscanDigital, kAutoscanDigitalKind) {}

CChannel_Autoscan_digital::CChannel_Autoscan_digital(WORD capacity) : CChannel_Autoscan_digital() {
    SetCapacity(capacity);
}

// Only bytes 2 to 7 (programme, channel, frequency) are replaced; the rest, table and plan number
// included, stays as in the template. A null template returns 0.
int CChannel_Autoscan_digital::AddScannedChannel(const BYTE* templateEntry, BYTE channel) {
    CStdPlanRecord* plan = templateEntry ? GetChannelTable(templateEntry[0]) : nullptr;
    if (!plan || m_wCount >= kImageRecords) return 0;
    BYTE entry[kEntrySize];
    std::memcpy(entry, templateEntry, kEntrySize);
    entry[2] = static_cast<BYTE>(m_wCount);
    entry[3] = channel;
    StoreLE32(entry + 4, TableKilohertz(TableFrequency(plan, channel)));
    return AppendScannedEntry(entry);
}

// Looks the table up through the template record in m_block, not through an entry given to
// AddScannedChannel.
float CChannel_Autoscan_digital::GetCentreOffset(int channel) {
    CStdPlanRecord* table = TemplateTable();
    return table ? CentreOffsetMHz(*table, channel) : 0.0f;
}
