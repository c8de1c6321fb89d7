// The XZV7 satellite channel list: read from the instrument into the root's table, written back
// from it, and put into a plan tree as one CChannel_sat_xzv7 record (memory document, file
// manager, import of a ".xzv" channel file).
#include <algorithm>
#include <memory>

#include "channels/broadcast/channel_sat_xzv7.h"
#include "instruments/earlier/model_rows.h"
#include "instruments/xzv7/xzv7_instrument.h"
#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"
#include "platform/base/byte_order.h"
#include "platform/base/time.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_dlg.h"
#include "platform/ui/win_app.h"

namespace {

constexpr UINT IDS_INSTRUMENT_FILES = 21248;    // "Instrument Files"
constexpr UINT IDS_READING_NAMES = 21447;       // "Reading Canalization Names"
constexpr UINT IDS_WAIT_READING = 21448;        // "Wait while reading instrument files"
constexpr UINT IDS_WRITING_PLAN = 21459;        // "Writing Channel Plan"
constexpr const char* kListName = "Channel Satellite";
constexpr int kPlanModelCode = 1;

constexpr BYTE kOpenList = 0x60;
constexpr BYTE kCountAnswer = 'a';
constexpr BYTE kFirstEntry = 'b';
constexpr BYTE kEntryAnswer = 'c';
constexpr BYTE kNextEntry = 0x04;
constexpr BYTE kBeginWrite = 'd';
constexpr BYTE kWriteEntry = 'e';
constexpr BYTE kWriteMask1 = 'r';
constexpr BYTE kWriteMask2 = 's';
constexpr BYTE kPadding = ' ';

constexpr int kEntrySize = CInstrument::kSatChannelEntrySize;
constexpr int kTableSize = CInstrument::kSatChannelTableSize;
constexpr BYTE kListPositions = 1;
constexpr WORD kListCapacity = 100;

// An entry's fields in the three layouts: the instrument's table (little-endian), the wire (high
// byte first; byte 10 carries the entry number of a write) and the ".xzv" file (little-endian).
struct EntryField {
    int table;
    int wire;  // kNotOnWire: the field does not travel
    int file;
    int size;
};
constexpr int kNotOnWire = -1;
constexpr int kWireNumber = 10;

const EntryField kEntryFields[] = {
    {.table = 0, .wire = 0, .file = 0, .size = 2},             // frequency
    {.table = 2, .wire = 2, .file = 2, .size = 2},             // LNB frequency
    {.table = 4, .wire = 4, .file = 4, .size = 2},             // symbol rate
    {.table = 6, .wire = 6, .file = 6, .size = 1},             // polarization
    {.table = 7, .wire = 7, .file = 7, .size = 1},             // FEC
    {.table = 8, .wire = 8, .file = 8, .size = 2},             // position
    {.table = 10, .wire = 11, .file = 10, .size = 1},          // standard
    {.table = 11, .wire = kNotOnWire, .file = 11, .size = 1},  // not used
};

void WireToTable(const BYTE* wire, BYTE* table) {
    for (const EntryField& f : kEntryFields) {
        if (f.wire == kNotOnWire) continue;
        if (f.size == 2)
            StoreLE16(table + f.table, LoadBE16(wire + f.wire));
        else
            table[f.table] = wire[f.wire];
    }
}

void TableToWire(const BYTE* table, BYTE number, BYTE* wire) {
    for (const EntryField& f : kEntryFields) {
        if (f.wire == kNotOnWire) continue;
        if (f.size == 2)
            StoreBE16(wire + f.wire, LoadLE16(table + f.table));
        else
            wire[f.wire] = table[f.table];
    }
    wire[kWireNumber] = number;
}

void FileToTable(const BYTE* file, BYTE* table) {
    for (const EntryField& f : kEntryFields) {
        if (f.size == 2)
            StoreLE16(table + f.table, LoadLE16(file + f.file));
        else
            table[f.table] = file[f.file];
    }
}

// The text as exactly `width` characters: cut, or padded with spaces.
void AppendFixed(std::vector<BYTE>& bytes, const CString& text, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(i < text.GetLength() ? static_cast<BYTE>(text[i]) : kPadding);
}

// The progress window of a transfer, closed on every way out.
class CTransferWindow {
public:
    CTransferWindow(UINT titleId, int range) {
        m_window.Show(titleId);
        m_window.SetRange(range);
    }
    ~CTransferWindow() { m_window.Close(); }
    void Step() { m_window.Step(); }

private:
    CProgressDlg m_window;
};

// A memory document that is never shown: the ".mem" template's (its second) when the program has
// one, so that it closes with the program; without one it lives for the operation only.
CMemoryDoc* NewUnshownMemoryDoc(std::unique_ptr<CMemoryDoc>& own) {
    if (CWinApp* app = AfxGetApp()) {
        POSITION position = app->GetFirstDocTemplatePosition();
        CDocTemplate* first = position ? app->GetNextDocTemplate(position) : nullptr;
        CDocTemplate* second = first && position ? app->GetNextDocTemplate(position) : nullptr;
        if (CDocument* document = second ? second->CreateNewDocument() : nullptr) {
            if (auto* memory = dynamic_cast<CMemoryDoc*>(document)) {
                memory->OnNewDocument();
                return memory;
            }
            second->RemoveDocument(document);
            delete document;
        }
    }
    own = std::make_unique<CMemoryDoc>();
    own->OnNewDocument();
    return own.get();
}

void NameListDocument(CMemoryDoc& doc, const CInstrument& instrument) {
    doc.SetTitle(kListName);
    doc.SetModelName(instrument.m_strModelName);
    doc.m_nExportModelCode = kPlanModelCode;
    doc.m_nModelCode = CInstrument_XZV7::kModelCode;
}

std::unique_ptr<CChannel_sat_xzv7> NewListRecord() {
    auto record = std::make_unique<CChannel_sat_xzv7>();
    auto* propriety = new CPropriety;
    propriety->SetPositions(kListPositions);
    propriety->SetCapacity(kListCapacity);
    propriety->SetDate(COleDateTime::GetCurrentTime());
    record->SetPropriety(propriety);
    return record;
}

// The record takes `count` entries, each made by `entry` into the table's row.
template <class Entry>
void FillListRecord(CChannel_sat_xzv7& record, CInstrument& instrument, int count, Entry entry) {
    CTransferWindow window(IDS_WAIT_READING, count);
    record.SetCount(static_cast<WORD>(count));
    for (int i = 0; i < count; ++i) {
        entry(i);
        record.SetRecord(static_cast<WORD>(i), instrument.m_satChannelTable[i]);
        window.Step();
    }
}

int InsertListRecord(CPlan_Memory& root, const CString& path, std::unique_ptr<CChannel_sat_xzv7> record) {
    if (!root.InsertChild(path, record.get())) return 0;
    record.release();
    return 1;
}

}  // namespace

// ---- The list on the wire ---------------------------------------------------------------------------

int CInstrument_XZV7::OpenSatChannelList() {
    const std::unique_ptr<CByteArray> answer = Command({kOpenList}, 1);
    if (!answer || answer->GetSize() < 2 || answer->GetAt(0) != kCountAnswer) return 0;
    const BYTE count = answer->GetAt(1);
    // The table holds no more: a longer list is refused, not cut.
    if (count > kTableSize) return 0;
    m_bySatChannelCount = count;
    return 1;
}

int CInstrument_XZV7::ReadSatChannel() {
    if (!m_pPort) return 0;
    const int count = std::min<int>(m_bySatChannelCount, kTableSize);
    CTransferWindow window(IDS_READING_NAMES, count);
    m_pPort->ResumeRx();
    auto first = std::make_unique<CByteArray>();
    first->Add(kFirstEntry);
    std::unique_ptr<CByteArray> answer = Exchange(std::move(first), 1);
    int read = 0;
    bool failed = false;
    do {
        if (!answer || answer->GetSize() < 1 + kEntrySize || answer->GetAt(0) != kEntryAnswer) {
            failed = true;
            break;
        }
        // Where an entry goes is its place in the list, whatever its number byte says.
        WireToTable(answer->GetData() + 1, m_satChannelTable[read]);
        ++read;
        if (read < count) {
            auto next = std::make_unique<CByteArray>();
            next->Add(kNextEntry);
            answer = Exchange(std::move(next), 1);
        } else {
            SendContinue();
        }
        window.Step();
    } while (read < count);
    m_pPort->SuspendRx();
    if (failed) {
        // The table then holds the entries read, and no others.
        m_bySatChannelCount = static_cast<BYTE>(std::min(read, count));
        return 0;
    }
    return 1;
}

int CInstrument_XZV7::BeginSatChannelWrite(BYTE count) {
    auto payload = std::make_unique<CByteArray>();
    payload->vec() = {kBeginWrite, count};
    return Exchange(std::move(payload), 1) ? 1 : 0;
}

int CInstrument_XZV7::WriteSatChannelEntry(WORD index) {
    if (index >= kTableSize) return 0;
    auto payload = std::make_unique<CByteArray>();
    std::vector<BYTE>& bytes = payload->vec();
    bytes.assign(1 + kEntrySize, 0);
    bytes[0] = kWriteEntry;
    TableToWire(m_satChannelTable[index], static_cast<BYTE>(index + 1), bytes.data() + 1);
    return Exchange(std::move(payload), 1) ? 1 : 0;
}

int CInstrument_XZV7::WritePresentationMasks(const CString& mask1, const CString& mask2) {
    auto first = std::make_unique<CByteArray>();
    first->vec() = {kWriteMask1};
    AppendFixed(first->vec(), mask1, kMask1Chars);
    if (!Exchange(std::move(first), 1)) return 0;
    auto second = std::make_unique<CByteArray>();
    second->vec() = {kWriteMask2};
    AppendFixed(second->vec(), mask2, kMask2Chars);
    return Exchange(std::move(second), 1) ? 1 : 0;
}

int CInstrument_XZV7::WriteSatChannel(const CString& mask1, const CString& mask2) {
    if (!m_pPort) return 0;
    const int count = std::min<int>(m_bySatChannelCount, kTableSize);
    CTransferWindow window(IDS_WRITING_PLAN, count);
    m_bWriting = 1;
    // Reception runs for the whole transfer: the masks' answers are read after a failed entry too.
    m_pPort->ResumeRx();
    int written = BeginSatChannelWrite(static_cast<BYTE>(count));
    for (int i = 0; i < count && written; ++i) {
        written = WriteSatChannelEntry(static_cast<WORD>(i));
        window.Step();
    }
    const int masks = WritePresentationMasks(mask1, mask2);
    m_pPort->SuspendRx();
    m_bWriting = 0;
    return written && masks ? 1 : 0;
}

// ---- The list in a plan tree --------------------------------------------------------------------

void CInstrument_XZV7::ReadListInto(CPlan_Memory& root) {
    std::unique_ptr<CChannel_sat_xzv7> record = NewListRecord();
    m_bySatChannelCount = 0;
    SetFastBaud();
    if (OpenSatChannelList()) {
        // A read that failed part-way left the count at the entries it read.
        ReadSatChannel();
        FillListRecord(*record, *this, m_bySatChannelCount, [](int) {});
    }
    RestoreBaud();
    CString path = CString::FromId(IDS_INSTRUMENT_FILES);
    path += "\\";
    path += kListName;
    InsertListRecord(root, path, std::move(record));
}

int CInstrument_XZV7::ReadInstrumentFiles(int refresh, CMemoryDoc* doc) {
    if (!doc) return 0;
    doc->SetTitle(kListName);
    if (refresh) return 1;
    NameListDocument(*doc, *this);
    Connect();
    ReadVersion(0);
    ReadFirmwareRevision();
    StoreIdentity(*this, *doc);
    doc->m_Root.MakeDirectory(CString::FromId(IDS_INSTRUMENT_FILES));
    ReadListInto(doc->m_Root);
    return 1;
}

int CInstrument_XZV7::ReadPlansAndLoggers(CPlan_Memory* root) {
    if (!root) return 0;
    std::unique_ptr<CMemoryDoc> own;
    CMemoryDoc& doc = *NewUnshownMemoryDoc(own);
    NameListDocument(doc, *this);
    Connect();
    ReadVersion(0);
    ReadFirmwareRevision();
    doc.SetSerialNumber(m_dwSerialNumber);
    doc.SetFirmwareMajor(m_byVersionMajor);
    doc.SetFirmwareMinor(m_byVersionMinor);
    ReadPresentationMask1();
    ReadPresentationMask2();
    root->MakeDirectory(CString::FromId(IDS_INSTRUMENT_FILES));
    ReadListInto(*root);
    return 1;
}

int CInstrument_XZV7::ImportChannelSatellite(CPlan_Memory* root, const BYTE* entries, int entriesLength,
                                             const BYTE* mask1, int, const BYTE* mask2, int, const CString& name) {
    if (!root || !mask1 || !mask2) return 0;
    // The table holds 100 entries of 12 bytes: anything else is not a list of this instrument.
    if (entriesLength < 0 || entriesLength % kEntrySize != 0 || entriesLength / kEntrySize > kTableSize) return 0;
    const int count = entriesLength / kEntrySize;
    if (count > 0 && !entries) return 0;

    std::unique_ptr<CMemoryDoc> own;
    CMemoryDoc& doc = *NewUnshownMemoryDoc(own);
    NameListDocument(doc, *this);
    doc.SetSerialNumber(m_dwSerialNumber);
    doc.SetFirmwareMajor(m_byVersionMajor);
    doc.SetFirmwareMinor(m_byVersionMinor);
    if (CAppState* app = GetAppState()) app->m_nSerialNumber = m_dwSerialNumber;

    m_strPresentationMask1 = CString(reinterpret_cast<const char*>(mask1), kMask1Chars);
    m_strPresentationMask2 = CString(reinterpret_cast<const char*>(mask2), kMask2Chars);
    // The list window that the import opens takes its two caption lines from here.
    m_strPrintModelLine = m_strPresentationMask1;
    m_strPrintTitleLine = m_strPresentationMask2;

    root->MakeDirectory(CString());
    std::unique_ptr<CChannel_sat_xzv7> record = NewListRecord();
    m_bySatChannelCount = 0;
    FillListRecord(*record, *this, count,
                   [&](int i) { FileToTable(entries + static_cast<size_t>(i) * kEntrySize, m_satChannelTable[i]); });
    InsertListRecord(*root, name, std::move(record));
    return 1;
}
