// The GXE2 satellite memory plan: the digital and analog channel tables (160 records each), the
// satellite block behind the digital table (a header and two tables of 20 satellites), and
// reading the whole plan into a memory document. Records keep their numbers high byte first; the
// band directories' items keep them in the machine's order (little-endian).
#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/gxe2_instrument.h"
#include "instruments/earlier/model_rows.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_GXE2 = 21470;              // "GXE2"
constexpr UINT IDS_INSTRUMENT_FILES = 21248;  // "Instrument Files"
constexpr UINT IDS_READING = 21448;           // "Wait while reading instrument files"
constexpr UINT IDS_WRITING = 21463;           // "Writing Channels"
constexpr UINT IDS_UPLOAD_ERROR = 21889;      // "Error during upload: possible loss of data!!"

constexpr WORD kDigitalArea = 10;
constexpr WORD kAnalogArea = 9;
constexpr int kChannels = 160;
constexpr int kItemSize = 16;
constexpr BYTE kNone = 0xFF;     // no satellite; as a program, the end of the list
constexpr BYTE kInUse = 0;       // a satellite's free flag
constexpr BYTE kFree = 1;
constexpr int kSatelliteShift = 4;  // record byte 0 holds the satellite number × 4

// The satellite block, from the start of the digital table.
constexpr WORD kBlockOffset = 2240;
constexpr WORD kBlockRead = 409;  // all but the last byte of the last digital satellite
constexpr int kAnalogSatellitesInBlock = 10;
constexpr int kDigitalSatellitesInBlock = 210;
constexpr int kUnkeptHeaderByte = 5;

// The plan's program and values: where a record keeps each field (high byte first) and where the
// item does (the machine's order). Byte 0 (the satellite) is mapped on its own.
struct Field {
    int record;
    int item;
    int width;
};

constexpr Field kFields[] = {
    {.record = 1, .item = 1, .width = 1},    // program; 0xFF ends the list
    {.record = 2, .item = 4, .width = 4},    // frequency
    {.record = 6, .item = 8, .width = 2},    // LNB oscillator
    {.record = 8, .item = 10, .width = 1},   // LNB polarization
    {.record = 9, .item = 11, .width = 1},   // byte 9
    {.record = 10, .item = 12, .width = 2},  // symbol rate (digital)
    {.record = 12, .item = 14, .width = 1},  // standard (digital)
    {.record = 13, .item = 15, .width = 1},  // byte 13 (digital)
};
constexpr int kAnalogFields = 5;

struct ChannelTable {
    WORD area;
    int recordSize;
    std::span<const Field> fields;
    bool analog;  // the satellite is looked up in the analog satellite table; item bytes 12-13 0xFF
};

constexpr ChannelTable kDigitalTable = {.area = kDigitalArea, .recordSize = 14, .fields = kFields, .analog = false};
constexpr ChannelTable kAnalogTable = {
    .area = kAnalogArea, .recordSize = 10, .fields = std::span(kFields, kAnalogFields), .analog = true};

// What the two satellite-table writers differ by: header byte, the places written (from the start
// of the digital table) and the table in the class.
struct SatelliteTable {
    int channelsByte;
    WORD channelsAt;
    WORD inUseAt;
    WORD tableAt;
    BYTE (CInstrument_GXE2::*satellites)[CInstrument_GXE2::kSatellites][CInstrument_GXE2::kSatelliteEntrySize];
};

constexpr SatelliteTable kAnalogSatellites = {.channelsByte = 6,
                                              .channelsAt = 2246,
                                              .inUseAt = 2247,
                                              .tableAt = 2250,
                                              .satellites = &CInstrument_GXE2::m_analogSatellites};
constexpr SatelliteTable kDigitalSatellites = {.channelsByte = 8,
                                               .channelsAt = 2248,
                                               .inUseAt = 2249,
                                               .tableAt = 2450,
                                               .satellites = &CInstrument_GXE2::m_digitalSatellites};
// The last byte any table operation touches, from the start of the digital table.
constexpr int kDigitalAreaSpan = 2450 + CInstrument_GXE2::kSatellites * CInstrument_GXE2::kSatelliteEntrySize;

void Decode(const Field& field, const BYTE* record, BYTE* item) {
    switch (field.width) {
    case 4: StoreLE32(item + field.item, LoadBE32(record + field.record)); break;
    case 2: StoreLE16(item + field.item, LoadBE16(record + field.record)); break;
    default: item[field.item] = record[field.record]; break;
    }
}

void Encode(const Field& field, const BYTE* item, BYTE* record) {
    switch (field.width) {
    case 4: StoreBE32(record + field.record, LoadLE32(item + field.item)); break;
    case 2: StoreBE16(record + field.record, LoadLE16(item + field.item)); break;
    default: record[field.record] = item[field.item]; break;
    }
}

}  // namespace

namespace gxe2 {

// The table operations of one instrument, described once per kind of table.
class CTables {
public:
    explicit CTables(CInstrument_GXE2& instrument) : m_i(instrument) {}

    // The table's address: asked when unknown (0xFFFF) and handed back.
    bool Resolve(WORD* address, WORD area) {
        if (!address) return false;
        if (*address == CInstrument_GXE2::kNoArea) *address = m_i.ReadParameter(area);
        return *address != CInstrument_GXE2::kNoArea;
    }

    int ReadSatellites() {
        const WORD d = m_i.ReadParameter(kDigitalArea);
        m_i.FreeReadBuffer();
        m_i.SendDCommand(CInstrument_GXE2::kTransferMode);
        if (d == CInstrument_GXE2::kNoArea || !CbFitsAddresses(d, kBlockOffset + kBlockRead)) return 0;
        if (!m_i.ReadMemory(d + kBlockOffset, kBlockRead)) return 0;
        // The buffer holds one byte more than was read, which stands for the last one left out.
        const BYTE* block = m_i.ReadBuffer().data();
        for (int b = 0; b < CInstrument_GXE2::kHeaderSize; ++b)
            if (b != kUnkeptHeaderByte) m_i.m_satHeader[b] = block[b];
        for (int s = 0; s < CInstrument_GXE2::kSatellites; ++s) {
            std::copy_n(block + kAnalogSatellitesInBlock + s * CInstrument_GXE2::kSatelliteEntrySize,
                        CInstrument_GXE2::kSatelliteEntrySize, m_i.m_analogSatellites[s]);
            std::copy_n(block + kDigitalSatellitesInBlock + s * CInstrument_GXE2::kSatelliteEntrySize,
                        CInstrument_GXE2::kSatelliteEntrySize, m_i.m_digitalSatellites[s]);
        }
        m_i.FreeReadBuffer();
        return 1;
    }

    int WriteSatellites(const SatelliteTable& table, WORD channels, std::span<const BYTE> positions) {
        // Without the instrument's own flags the places the list does not reach are unknown.
        if (!ReadSatellites()) return 0;
        auto& satellites = m_i.*table.satellites;
        BYTE inUse = 0;
        const size_t reach = std::min<size_t>(positions.size(), CInstrument_GXE2::kSatellites);
        for (size_t s = 0; s < reach; ++s) {
            satellites[s][0] = positions[s] ? kInUse : kFree;
            if (positions[s]) ++inUse;
        }
        m_i.m_satHeader[table.channelsByte] = static_cast<BYTE>(channels);
        const WORD d = m_i.ReadParameter(kDigitalArea);
        if (d == CInstrument_GXE2::kNoArea || !CbFitsAddresses(d, kDigitalAreaSpan)) return 0;

        m_i.SendDCommand(CInstrument_GXE2::kTransferMode);
        int result = m_i.WriteByte(d + table.channelsAt, m_i.m_satHeader[table.channelsByte]);
        if (result) result = m_i.WriteByte(d + table.inUseAt, inUse);
        for (int s = 0; result && s < CInstrument_GXE2::kSatellites; ++s)
            result = m_i.WriteByte(static_cast<WORD>(d + table.tableAt + s * CInstrument_GXE2::kSatelliteEntrySize),
                                   satellites[s][0]);
        return result;
    }

    // The satellite of an analog record: none when the analog satellite table has it free or
    // has no such entry.
    BYTE AnalogSatellite(BYTE number) const {
        if (number >= CInstrument_GXE2::kSatellites) return kNone;
        return m_i.m_analogSatellites[number][0] == kInUse ? number : kNone;
    }

    void DecodeRecord(const ChannelTable& table, const BYTE* record, BYTE* item) const {
        const BYTE satellite = static_cast<BYTE>(record[0] / kSatelliteShift);
        item[0] = table.analog ? AnalogSatellite(satellite) : satellite;
        for (const Field& field : table.fields) Decode(field, record, item);
        if (table.analog) item[12] = item[13] = kNone;
    }

    int ReadChannels(const ChannelTable& table, WORD* address, BYTE* items) {
        const int size = table.recordSize * kChannels;
        int result = 0;
        if (Resolve(address, table.area) && ReadSatellites()) {
            m_i.SendDCommand(CInstrument_GXE2::kTransferMode);
            if (CbFitsAddresses(*address, size)) result = m_i.ReadMemory(*address, static_cast<DWORD>(size));
        }

        CbProgressWindow progress = CbShowWindow(CString::FromId(IDS_READING), kChannels);
        int decoded = 0;
        bool ended = false;
        for (int k = 0; result && !ended && k < kChannels; ++k) {
            const BYTE* record = m_i.ReadBuffer().data() + k * table.recordSize;
            DecodeRecord(table, record, items + k * kItemSize);
            progress->Step();
            decoded = k + 1;
            ended = record[1] == kNone;
        }
        // The end-marked item is emptied too; a full table without an end mark keeps every item.
        for (int k = ended ? decoded - 1 : decoded; k < kChannels; ++k) {
            items[k * kItemSize] = kNone;
            items[k * kItemSize + 1] = kNone;
            progress->Step();
        }
        m_i.SendKey(CInstrument_GXE2::kRefreshKey);
        progress.reset();
        m_i.FreeReadBuffer();
        return result;
    }

    std::vector<BYTE> EncodeRecord(const ChannelTable& table, const BYTE* item) const {
        std::vector<BYTE> record(static_cast<size_t>(table.recordSize));
        record[0] = static_cast<BYTE>(item[0] * kSatelliteShift);
        for (const Field& field : table.fields) Encode(field, item, record.data());
        return record;
    }

    int WriteChannels(const ChannelTable& table, WORD* address, const BYTE* items) {
        if (!Resolve(address, table.area) || !CbFitsAddresses(*address, table.recordSize * kChannels)) return 0;
        m_i.SendDCommand(CInstrument_GXE2::kTransferMode);
        CbProgressWindow progress = CbShowWindow(CString::FromId(IDS_WRITING), kChannels);
        WORD at = *address;
        int result = 1;
        for (int k = 0; result && k < kChannels; ++k) {
            for (BYTE value : EncodeRecord(table, items + k * kItemSize))
                if (!(result = m_i.WriteByte(at++, value))) break;
            progress->Step();
        }
        m_i.SendKey(CInstrument_GXE2::kRefreshKey);
        return result;
    }

private:
    CInstrument_GXE2& m_i;
};

}  // namespace gxe2

int CInstrument_GXE2::ReadSatTables() { return gxe2::CTables(*this).ReadSatellites(); }

int CInstrument_GXE2::WriteSatAnalogTable(WORD count, std::span<const BYTE> positions) {
    return gxe2::CTables(*this).WriteSatellites(kAnalogSatellites, count, positions);
}
int CInstrument_GXE2::WriteSatDigitalTable(WORD count, std::span<const BYTE> positions) {
    return gxe2::CTables(*this).WriteSatellites(kDigitalSatellites, count, positions);
}
int CInstrument_GXE2::ReadDirSATDigital(WORD* address, BYTE* entries) {
    return gxe2::CTables(*this).ReadChannels(kDigitalTable, address, entries);
}
int CInstrument_GXE2::ReadDirSATAnalog(WORD* address, BYTE* entries) {
    return gxe2::CTables(*this).ReadChannels(kAnalogTable, address, entries);
}
int CInstrument_GXE2::WriteDirSATDigital(WORD* address, BYTE* entries) {
    return gxe2::CTables(*this).WriteChannels(kDigitalTable, address, entries);
}
int CInstrument_GXE2::WriteDirSATAnalog(WORD* address, BYTE* entries) {
    return gxe2::CTables(*this).WriteChannels(kAnalogTable, address, entries);
}

// ---- reading the instrument into a memory document ----------------------------------------------

namespace {

constexpr int kPlanModelCode = 1;
constexpr int kInstrumentModelCode = 3;
constexpr int16_t kAddressUnknown = -1;  // 0xFFFF: the folder's table address, not known yet
constexpr WORD kFolderCapacity = kChannels;
constexpr BYTE kFolderPositions = 19;

// The analog folder first, then the digital one.
constexpr BOOL (CInstrument::*kFolders[])(CDirectoryNodeInfo*) = {&CInstrument::AddSatDirectory2,
                                                                    &CInstrument::AddSatDirectory1};

}  // namespace

int CInstrument_GXE2::ReadInstrumentFiles(int refresh, CMemoryDoc* doc) {
    if (!doc) return 0;
    const CString name = CString::FromId(IDS_GXE2);
    doc->SetTitle(name);
    if (refresh) {
        doc->m_Root.RefreshFileNumber();
        return 1;
    }
    doc->SetModelName(name);
    doc->m_nExportModelCode = kPlanModelCode;
    doc->m_nModelCode = kInstrumentModelCode;
    const CWaitCursor cursor;

    SendDCommand(kTransferMode);
    if (Connect()) {
        ReadVersion(0);
        ReadFirmwareRevision();
        StoreIdentity(*this, *doc);
    }
    CPlan_Memory* root = &doc->m_Root;
    root->MakeDirectory(CString::FromId(IDS_INSTRUMENT_FILES));

    int result = 1;
    for (auto add : kFolders) {
        CDirectoryNodeInfo info;
        info.m_pNode = root;
        info.m_nDefaultValue = kAddressUnknown;
        info.m_nCapacity = kFolderCapacity;
        info.m_byPositions = kFolderPositions;
        info.m_nReserved = 0;
        if (!(this->*add)(&info) || info.m_nReserved != 0 || !info.m_pNode) continue;
        if (info.m_pNode->UploadAll()) continue;
        // A table that could not be read is no empty folder that a write would copy over the
        // instrument's channels: the folder goes, and the user is told.
        root->RemoveDirectory(info.m_strPath);
        result = 0;
    }
    SendKey(kRefreshKey);
    if (!result) AfxMessageBox(IDS_UPLOAD_ERROR, MB_OK | MB_ICONWARNING);
    return result;
}
