/*
 * Holds a settings block plus one reference byte that lives outside it, and moves both between
 * dialog, archive and instrument. A table of single-byte settings drives defaults, display and
 * saving, while the wider fields are handled one by one. ApplyOemData is the editing path: it
 * ensures a valid block, runs the dialog, stores the changes and then sends or exports them if
 * asked. The transfers treat block and reference as two files, the block first and the reference
 * after it succeeded. Reading has a separate method for each, guided by flags in the property
 * record.
 */
#include "channels/broadcast/channel_oem_zv38.h"

#include <algorithm>

#include "channels/broadcast/settings_block.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

IMPLEMENT_SERIAL(CChannel_Oem_ZV38, CObject, 4)

namespace {

constexpr BYTE kTypeCode = 36;
// Ties type code 36 to this class during static initialisation, before main runs.
const CChannelClassRegistrar kRegister(kTypeCode, RUNTIME_CLASS(CChannel_Oem_ZV38));

// The stored fields, in archive order; the reference byte follows.
constexpr BlockField kArchiveFields[] = {
    {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1},
    {17, 1}, {34, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1},
    {32, 2}, {28, 1}, {29, 1}, {30, 2}, {24, 4}, {20, 4}, {36, 2},
};

// The settings kept in single bytes, as the dialog shows them (percent values as percent).
struct ByteSetting {
    // Place of the byte in the block; the table must not name an offset twice, or two settings
    // would overwrite each other.
    BYTE offset;
    int CModifyOemZv38Values::*value;
    BYTE byDefault;
    // Decides how the byte widens to int: 0xFF becomes -1 when true and 255 when false.
    bool isSigned;
};
using V = CModifyOemZv38Values;
// A new single-byte setting needs a line here to get its default, its display and its saving. To
// survive in plan files its offset must also be in kArchiveFields.
constexpr ByteSetting kByteSettings[] = {
    {.offset = 1, .value = &V::unit, .byDefault = 0, .isSigned = false},
    {.offset = 2, .value = &V::style, .byDefault = 2, .isSigned = false},
    {.offset = 3, .value = &V::shutdown, .byDefault = 0, .isSigned = false},
    {.offset = 4, .value = &V::volume, .byDefault = 50, .isSigned = false},
    {.offset = 5, .value = &V::beep, .byDefault = 1, .isSigned = false},
    {.offset = 6, .value = &V::buzzer, .byDefault = 0, .isSigned = false},
    {.offset = 7, .value = &V::buzzerTv, .byDefault = 0, .isSigned = false},
    {.offset = 8, .value = &V::buzzerSat, .byDefault = 1, .isSigned = false},
    {.offset = 9, .value = &V::standardTv, .byDefault = 0, .isSigned = false},
    {.offset = 10, .value = &V::standardCable, .byDefault = 0, .isSigned = false},
    {.offset = 11, .value = &V::language, .byDefault = 0, .isSigned = false},
    {.offset = 12, .value = &V::colour, .byDefault = 50, .isSigned = false},
    {.offset = 13, .value = &V::contrast, .byDefault = 50, .isSigned = false},
    {.offset = 14, .value = &V::brightness, .byDefault = 50, .isSigned = false},
    {.offset = 17, .value = &V::automemoryBand, .byDefault = 0, .isSigned = false},
    {.offset = 28, .value = &V::antennaType, .byDefault = 0, .isSigned = false},
    {.offset = 34, .value = &V::discoveryType, .byDefault = 0, .isSigned = true},
};
constexpr int kAntennaFactor = 29, kLeakageArea = 32;
// Shown as 115000 kHz after division by kFrequencyUnitsPerKHz.
constexpr DWORD kDefaultFrequency = 1150000;  // 115 MHz in 100 Hz
constexpr DWORD kDefaultThreshold = 20;
constexpr BYTE kDefaultAntennaFactor = 1;
constexpr short kDefaultDistance = 10;
constexpr WORD kDefaultArea = 1;
constexpr int kFrequencyUnitsPerKHz = 10;

constexpr UINT IDS_NOT_CONNECTED = 21890;
constexpr UINT IDS_CONFIRM_DOWNLOAD = 21706;
constexpr UINT IDS_WRITING_OEM = 22085;
constexpr UINT IDS_OEM_EXPORTED = 22220;

// The inverse, a plain cast to BYTE, is in DialogToBlock: -1 goes out as 0xFF and comes back as -1
// for a signed setting.
int ByteValue(const BYTE* b, const ByteSetting& setting) {
    return setting.isSigned ? static_cast<signed char>(b[setting.offset]) : b[setting.offset];
}

}  // namespace

CChannel_Oem_ZV38::CChannel_Oem_ZV38() { m_byTypeCode = kTypeCode; }

// With a null record the object stays as the default constructor made it; otherwise count and
// capacity are taken over from the record.
CChannel_Oem_ZV38::CChannel_Oem_ZV38(CPropriety* propriety) : CChannel_Oem_ZV38() {
    if (!propriety) return;
    m_wCount = propriety->GetCount();
    m_wCapacity = propriety->GetCapacity();
    SetPropriety(propriety);
    m_bHasPropriety = 1;
}

bool CChannel_Oem_ZV38::IsValid() const { return LoadLE16(&m_block[kMarker]) == kValidMarker; }

void CChannel_Oem_ZV38::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_strReferenceName << m_bHasPropriety << static_cast<BYTE>(m_nModelCode);
        // The property record goes between the header and the block, and just when there is one.
        // The flag written before it tells the loader whether to expect it.
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        SerializeBlockFields(ar, m_block.data(), kArchiveFields);
        ar << m_byReference;
        return;
    }
    CString name;
    int hasPropriety = 0;
    BYTE model = 0;
    ar >> name >> hasPropriety >> model;
    // Until SetPropriety below takes it, the new record is held by this local pointer alone.
    CPropriety* propriety = hasPropriety != 0 ? new CPropriety_Oem_ZV38 : nullptr;
    // Bytes that are not in the field table keep the values they have now.
    Block block = m_block;
    BYTE reference = 0;
    try {
        if (propriety) propriety->Serialize(ar);
        SerializeBlockFields(ar, block.data(), kArchiveFields);
        ar >> reference;
    } catch (...) {
        // A short or damaged archive throws in the middle of reading. The record is freed and the
        // exception passed on, with this class's own members still unchanged.
        delete propriety;
        throw;
    }
    // From here on nothing more is read, so name, model, record, block and reference change
    // together.
    m_strReferenceName = name;
    m_nModelCode = model;
    m_bHasPropriety = hasPropriety;
    SetPropriety(propriety);
    m_block = block;
    m_byReference = reference;
    SetProgramSetupNumber(m_block[kSetupNumber]);
}

// Looks up the reference path from the root of the plan tree. The parent is taken over even when
// nothing is found, while the linked node then keeps its former value. Returns 1 if the path was
// found.
int CChannel_Oem_ZV38::RefreshFileNumber() {
    CPlan_Memory* parent = nullptr;
    CPlan_Memory* found = FindFromRoot(this, m_strReferencePath, parent);
    m_parent = parent;
    if (found) m_linkedNode = found;
    return found ? 1 : 0;
}

// ---- Defaults and the dialog -------------------------------------------------------------------

void CChannel_Oem_ZV38::SetDefaults() {
    BYTE* b = m_block.data();
    b[kSetupNumber] = 0;
    SetProgramSetupNumber(0);
    for (const ByteSetting& setting : kByteSettings) b[setting.offset] = setting.byDefault;
    StoreLE32(b + kLeakageFrequency, kDefaultFrequency);
    StoreLE32(b + kLeakageThreshold, kDefaultThreshold);
    b[kAntennaFactor] = kDefaultAntennaFactor;
    StoreLE16(b + kDistance, static_cast<WORD>(kDefaultDistance));
    StoreLE16(b + kLeakageArea, kDefaultArea);
    // The marker makes the block pass IsValid, so the next ApplyOemData keeps these values instead
    // of setting them again.
    StoreLE16(b + kMarker, kValidMarker);
}

void CChannel_Oem_ZV38::BlockToDialog(CModifyOemZv38Values& values, const std::vector<CString>& names) {
    const BYTE* b = m_block.data();
    for (const ByteSetting& setting : kByteSettings) values.*setting.value = ByteValue(b, setting);
    values.antennaFactor = b[kAntennaFactor];
    values.distance = static_cast<short>(LoadLE16(b + kDistance));
    values.leakageArea = LoadLE16(b + kLeakageArea);
    values.leakageThreshold = static_cast<int32_t>(LoadLE32(b + kLeakageThreshold));
    // Drops what is below 1 kHz: 1150005 shows as 115000.
    values.leakageFrequency = LoadLE32(b + kLeakageFrequency) / kFrequencyUnitsPerKHz;
    // The threshold comes from the reference byte, not from the block.
    values.defaultThreshold = m_byReference;
    values.standardNameCount = static_cast<int>(names.size());
    values.standardNames = names;
    // The dialog values are kept in a member between runs, so a request left from the last run
    // would otherwise be carried out again.
    values.sendRequested = 0;
    values.saveRequested = 0;
}

// Writes just what differs from before, the values as BlockToDialog gave them. That keeps the part
// of the frequency the display drops: 1150005 stays unless the user enters another frequency.
void CChannel_Oem_ZV38::DialogToBlock(const CModifyOemZv38Values& values, const CModifyOemZv38Values& before) {
    BYTE* b = m_block.data();
    for (const ByteSetting& setting : kByteSettings)
        if (values.*setting.value != before.*setting.value)
            b[setting.offset] = static_cast<BYTE>(values.*setting.value);
    if (values.antennaFactor != before.antennaFactor) b[kAntennaFactor] = static_cast<BYTE>(values.antennaFactor);
    if (values.distance != before.distance) StoreLE16(b + kDistance, static_cast<WORD>(values.distance));
    if (values.leakageArea != before.leakageArea) StoreLE16(b + kLeakageArea, static_cast<WORD>(values.leakageArea));
    if (values.leakageThreshold != before.leakageThreshold)
        StoreLE32(b + kLeakageThreshold, static_cast<DWORD>(values.leakageThreshold));
    if (values.leakageFrequency != before.leakageFrequency)
        StoreLE32(b + kLeakageFrequency, values.leakageFrequency * kFrequencyUnitsPerKHz);
    // Set without a comparison, so accepting the dialog leaves a block with its marker even if no
    // value changed.
    StoreLE16(b + kMarker, kValidMarker);
    if (values.defaultThreshold != before.defaultThreshold) m_byReference = static_cast<BYTE>(values.defaultThreshold);
}

// Returns 1 on Cancel and after a send, whatever the send came to; the answer of Export is passed
// on if saving was asked for. A send request takes precedence over a save request.
int CChannel_Oem_ZV38::ApplyOemData(int count, const CStringArray& names) {
    if (!IsValid()) {
        SetDefaults();
        // The block's defaults don't cover the reference byte, so it is cleared along with them.
        ClearReference();
    }
    std::vector<CString> list;
    // Takes the smaller of count and the array's size, so a count of 5 with 3 names reads 3. A
    // zero or negative count gives an empty list.
    for (INT_PTR i = 0; i < std::min<INT_PTR>(count, names.GetSize()); ++i) list.push_back(names[i]);
    BlockToDialog(m_dialog, list);
    // Taken after loading and before the dialog runs; DialogToBlock needs it to tell edits from
    // untouched values.
    const CModifyOemZv38Values before = m_dialog;
    if (RunModifyOemZv38Dialog(m_dialog) != IDOK) return 1;
    DialogToBlock(m_dialog, before);
    // The edits are already in the block here, so they stay even if the user declines the send or
    // it fails.
    if (m_dialog.sendRequested) {
        SendToInstrument();
        return 1;
    }
    if (m_dialog.saveRequested) return Export();
    return 1;
}

int CChannel_Oem_ZV38::Export() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    const BYTE file = m_pPropriety->GetFileNumber();
    int answer = instrument->ExportOemData(file, m_block.data(), m_pPropriety->GetOemHeader());
    // The reference follows if the block was exported, and the message appears if both succeeded.
    if (answer) answer = instrument->ExportOemRefData(file, m_byReference);
    if (answer) AfxMessageBox(IDS_OEM_EXPORTED, MB_OK);
    return answer;
}

// Checks the connection, asks the user, then downloads behind a progress window. It returns
// nothing; the outcome is reported through message boxes.
void CChannel_Oem_ZV38::SendToInstrument() {
    CAppState* app = GetAppState();
    CInstrument* instrument = CurrentInstrument();
    if (!app || !app->m_bConnected || app->m_bPrintingReception || !instrument) {
        AfxMessageBox(IDS_NOT_CONNECTED, MB_OK);
        return;
    }
    if (AfxMessageBox(IDS_CONFIRM_DOWNLOAD, MB_OKCANCEL) != IDOK) return;
    // One box ends the write: the loss or what its steps said first, then its closing text.
    CLinkLossScope oneMessage(EMeterCommand::kWriteOemFile);
    int answer = 0;
    {
        CProgressDlg progress;
        // The instrument gets a pointer to a local dialog. The former pointer is put back before
        // the block ends, as the dialog is destroyed there.
        CProgressDlg* previous = instrument->m_pProgress;
        instrument->m_pProgress = &progress;
        progress.Show(IDS_WRITING_OEM);
        answer = DownloadToInstrument();
        // Closed before the result is reported, so the closing message doesn't appear with the
        // progress window still open.
        progress.Close();
        instrument->m_pProgress = previous;
    }
    if (answer)
        oneMessage.Succeeded();
    else
        oneMessage.Failed(TRUE);
}

// ---- Transfers ---------------------------------------------------------------------------------

int CChannel_Oem_ZV38::DownloadToInstrumentAlt() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    const BYTE file = m_pPropriety->GetFileNumber();
    const CString name = m_pPropriety->GetName();
    if (IsMarkedForErase()) {
        // Erasing needs the name besides the file number; writing passes the property record's
        // header instead.
        const int answer = instrument->EraseOemItem(file, name);
        return answer ? instrument->EraseOemRefItem(file, name) : answer;
    }
    const int answer = instrument->WriteOemFile(file, m_block.data(), m_pPropriety->GetOemHeader());
    return answer ? instrument->WriteOemRefFile(file, m_byReference) : answer;
}

// The same order as a write, block and then reference, but it goes through the instrument's save
// calls and ignores an erase mark.
int CChannel_Oem_ZV38::ExportToMemFile() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    const BYTE file = m_pPropriety->GetFileNumber();
    const int answer = instrument->SaveOemDatEx(file, m_block.data(), m_pPropriety->GetOemHeader());
    return answer ? instrument->SaveOemRefDat(file, m_byReference) : answer;
}

int CChannel_Oem_ZV38::ReadOemFromInstrument() {
    // The mark is cleared first, so it is gone even if the read then fails.
    ClearEraseMark();
    if (!m_pPropriety) return 0;
    // Starts at 0, so a property record that supplies no value counts as having no block.
    int32_t flag = 0;
    m_pPropriety->GetValue(PVT_OEM_FLAG, &flag);
    if (!flag) {
        // A zero flag means defaults instead of a transfer: the answer is 1 even without an
        // instrument.
        SetDefaults();
        return 1;
    }
    CInstrument* instrument = CurrentInstrument();
    // The property record is read before the block, and the file number is fetched after that.
    if (!instrument || !m_pPropriety->ReadFromInstrument()) return 0;
    // Read into a copy, so a failure keeps the present block and the program's setup number.
    Block block = m_block;
    const int answer = instrument->ReadOemFile(m_pPropriety->GetFileNumber(), block.data());
    if (!answer) return 0;
    m_block = block;
    SetProgramSetupNumber(m_block[kSetupNumber]);
    return answer;
}

// The counterpart for the reference byte, with its own flag. A zero flag clears the reference and
// gives 1 without a transfer. Unlike the block's read, it does not read the property record first.
int CChannel_Oem_ZV38::ReadOemRefFromInstrument() {
    ClearEraseMark();
    if (!m_pPropriety) return 0;
    int32_t flag = 0;
    m_pPropriety->GetValue(PVT_OEM_VALUE2, &flag);
    if (!flag) {
        ClearReference();
        return 1;
    }
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 0;
    // A local takes the answer, so m_byReference changes on success alone.
    BYTE reference = m_byReference;
    const int answer = instrument->ReadOemRefFile(m_pPropriety->GetFileNumber(), &reference);
    if (answer) m_byReference = reference;
    return answer;
}
