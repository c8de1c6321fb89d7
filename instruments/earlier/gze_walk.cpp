// The memory-item walk of the GZE2_3 family: the items chained from 0x8000 (a 16-byte header
// marked 0x37 in its last byte, then the item's data) turned into autoscan and logger records
// of a memory document. Which kinds a model reads is its row's; each reader's layout is a row
// below.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "channels/broadcast/channel_autoscan.h"
#include "channels/measure/channel_logger.h"
#include "instruments/earlier/gze_instrument.h"
#include "plan/directory.h"
#include "plan/propriety_directory.h"
#include "platform/base/time.h"

namespace {

constexpr UINT IDS_AUTOSCAN = 21258;  // "AutoScan"
constexpr UINT IDS_LOGGER = 21259;    // "Logger"
constexpr BYTE kValidHeaderMark = 0x37;
constexpr BYTE kItemKinds = 11;  // kinds below this are valid
constexpr BYTE kFirstReadKind = 5;
constexpr BYTE kLastKind = 9;
constexpr BYTE kEmptyItem = 0xFF;
constexpr int kScanChannels = 160;  // the channel bytes of an autoscan item, ended by 0xFF
constexpr BYTE kEndOfChannels = 0xFF;
constexpr int kDigitalFields = 16;
constexpr size_t kDigitalEntrySize = 20;
constexpr WORD kRecordCapacity = 160;
constexpr BYTE kPositions = 100;

}  // namespace

// One reader: what it makes of an item's data.
struct GzeItemReader {
    UINT nameId;
    size_t needed;      // the bytes the layout needs before any entry
    size_t entrySize;   // loggers: each entry after the header; 0 for the autoscans
    CPropriety* (*newPropriety)();
    // Makes the record, inserts it into the folder and fills it from the data.
    CProgram* (*make)(CInstrument& instrument, CPropriety* propriety, const CDirectoryNodeInfo& info,
                      const BYTE* data, size_t length, const GzeItemReader& reader, const CString& name);
};

namespace {

template <class P>
CPropriety* NewPropriety() {
    return new P;
}

// Autoscan A: the standard byte after the channels is common to them all.
void Fill(CInstrument&, CChannel_Autoscan_analog& record, const BYTE* data, size_t, const GzeItemReader&) {
    for (int c = 0; c < kScanChannels && data[c] != kEndOfChannels; ++c) record.AddScannedChannel(data[kScanChannels], data[c]);
}

// Autoscan B: one digital entry, from the 16 fields after the channels, common to them all.
void Fill(CInstrument& instrument, CChannel_Autoscan_digital& record, const BYTE* data, size_t, const GzeItemReader&) {
    std::array<BYTE, kDigitalEntrySize> entry{};
    for (int f = 0; f < kDigitalFields; ++f)
        instrument.SetDigitalRecordField(static_cast<BYTE>(f), entry.data(), data[kScanChannels + f]);
    for (int c = 0; c < kScanChannels && data[c] != kEndOfChannels; ++c) record.AddScannedChannel(entry.data(), data[c]);
}

// Loggers: the header gives the column mask; then every whole entry in order.
void Fill(CInstrument&, CLoggerListRecord& record, const BYTE* data, size_t length, const GzeItemReader& reader) {
    record.SetColumnMask(data);
    for (size_t at = reader.needed; at + reader.entrySize <= length; at += reader.entrySize) record.AddEntry(data + at);
}

template <class Record>
CProgram* Make(CInstrument& instrument, CPropriety* propriety, const CDirectoryNodeInfo& info, const BYTE* data,
               size_t length, const GzeItemReader& reader, const CString& name) {
    auto record = std::make_unique<Record>(kRecordCapacity);
    record->SetReferenceName(info.m_strPath);
    record->SetReferencePath(info.m_strText);
    record->SetPropriety(propriety);
    if (!info.m_pNode->InsertChild(name, record.get())) return nullptr;
    Record* inserted = record.release();
    inserted->RefreshFileNumber();
    Fill(instrument, *inserted, data, length, reader);
    return inserted;
}

constexpr GzeItemReader kAutoscanA = {.nameId = IDS_AUTOSCAN, .needed = kScanChannels + 1, .entrySize = 0,
                                      .newPropriety = NewPropriety<CPropriety_TVAnalog>,
                                      .make = Make<CChannel_Autoscan_analog>};
constexpr GzeItemReader kAutoscanB = {.nameId = IDS_AUTOSCAN, .needed = kScanChannels + kDigitalFields, .entrySize = 0,
                                      .newPropriety = NewPropriety<CPropriety_TVDigital>,
                                      .make = Make<CChannel_Autoscan_digital>};
constexpr GzeItemReader kLoggerA = {.nameId = IDS_LOGGER, .needed = 28, .entrySize = 28,
                                    .newPropriety = NewPropriety<CPropriety_TVAnalog>,
                                    .make = Make<CChannel_Logger_analog>};
constexpr GzeItemReader kLoggerB = {.nameId = IDS_LOGGER, .needed = 32, .entrySize = 32,
                                    .newPropriety = NewPropriety<CPropriety_TVDigital>,
                                    .make = Make<CChannel_Logger_digital>};
constexpr GzeItemReader kLoggerC = {.nameId = IDS_LOGGER, .needed = 32, .entrySize = 32,
                                    .newPropriety = NewPropriety<CPropriety_TVDigital>,
                                    .make = Make<CChannel_Logger_QAM>};
constexpr GzeItemReader kLoggerD = {.nameId = IDS_LOGGER, .needed = 44, .entrySize = 44,
                                    .newPropriety = NewPropriety<CPropriety_TVDigital>,
                                    .make = Make<CChannel_Logger_OFDM>};

}  // namespace

int CInstrument_GZE2_3::ReadItemBlock(CGzeItemPosition* position) {
    if (!position) return 0;
    const int read = ReadMemory(position->address, kItemHeaderSize);
    bool valid = false;
    if (read) {
        const std::vector<BYTE>& header = m_readBuffer;
        position->kind = header[0];
        position->number = header[1];
        position->length = static_cast<WORD>(header[2] << 8 | header[3]);
        valid = header[15] == kValidHeaderMark && header[0] < kItemKinds;
        if (valid) {
            // Past the end of the addresses the next header wraps below this one: the walk ends.
            position->next = static_cast<WORD>(position->address + position->length + kItemHeaderSize);
            position->address = static_cast<WORD>(position->address + kItemHeaderSize);
        } else {
            position->number = 0;
            position->length = 0;
        }
    }
    FreeReadBuffer();
    return valid ? 1 : 0;
}

int CInstrument_GZE2_3::ReadItems(const GzeItemReader& reader, CDirectoryNodeInfo* info, CGzeItemPosition* position) {
    if (!info || !position || !info->m_pNode) return 0;
    // Only whole layouts: a shorter item makes no record.
    if (position->length < reader.needed) return 0;
    const int read = ReadMemory(position->address, position->length);
    if (read && m_readBuffer[0] != kEmptyItem) {
        CString number;
        number.Format(" %d", position->number + 1);
        const CString name = CString::FromId(reader.nameId) + number;
        CPropriety* propriety = reader.newPropriety();
        propriety->SetPositions(kPositions);
        propriety->SetFileNumber(position->number);
        propriety->SetCapacity(kRecordCapacity);
        propriety->SetDefaultValue(static_cast<short>(position->address));
        propriety->SetDate(COleDateTime::GetCurrentTime());
        propriety->SetText(name);
        reader.make(*this, propriety, *info, m_readBuffer.data(), position->length, reader, name);
    }
    FreeReadBuffer();
    return read;
}

int CInstrument_GZE2_3::ReadAutoscanItemsA(CDirectoryNodeInfo* info, CGzeItemPosition* position) {
    return ReadItems(kAutoscanA, info, position);
}
int CInstrument_GZE2_3::ReadAutoscanItemsB(CDirectoryNodeInfo* info, CGzeItemPosition* position) {
    return ReadItems(kAutoscanB, info, position);
}
int CInstrument_GZE2_3::ReadLoggerItemsA(CDirectoryNodeInfo* info, CGzeItemPosition* position) {
    return ReadItems(kLoggerA, info, position);
}
int CInstrument_GZE2_3::ReadLoggerItemsB(CDirectoryNodeInfo* info, CGzeItemPosition* position) {
    return ReadItems(kLoggerB, info, position);
}
int CInstrument_GZE2_3::ReadLoggerItemsC(CDirectoryNodeInfo* info, CGzeItemPosition* position) {
    return ReadItems(kLoggerC, info, position);
}
int CInstrument_GZE5::ReadLoggerItemsD(CDirectoryNodeInfo* info, CGzeItemPosition* position) {
    return ReadItems(kLoggerD, info, position);
}

int CInstrument_GZE2_3::ReadMemoryTree(std::span<CPlan_Memory* const> folders) {
    std::array<std::vector<BYTE>, kLastKind - kFirstReadKind + 1> seen;
    CDirectoryNodeInfo info;
    CGzeItemPosition position{.address = kFirstItem};
    bool ok = true;
    WORD previous = 0;
    do {
        ok = ReadItemBlock(&position) != 0;
        const BYTE kind = position.kind;
        if (ok && kind >= kFirstReadKind && kind <= m_pRow->lastKind) {
            std::vector<BYTE>& numbers = seen[kind - kFirstReadKind];
            const bool known = std::find(numbers.begin(), numbers.end(), position.number) != numbers.end();
            auto* folder = !known && kind < folders.size() ? dynamic_cast<CDirectory*>(folders[kind]) : nullptr;
            if (folder) {
                info.m_pNode = folder;
                info.m_strPath = folder->GetName();
                info.m_strText = folder->GetText();
                switch (kind) {
                case 5: ok = ReadAutoscanItemsA(&info, &position) != 0; break;
                case 6: ok = ReadAutoscanItemsB(&info, &position) != 0; break;
                case 7: ok = ReadLoggerItemsA(&info, &position) != 0; break;
                case 8: ok = ReadLoggerItemsB(&info, &position) != 0; break;
                default:
                    if (auto* gze5 = dynamic_cast<CInstrument_GZE5*>(this)) ok = gze5->ReadLoggerItemsD(&info, &position) != 0;
                    break;
                }
                numbers.push_back(position.number);
            }
        }
        previous = position.address;
        position.address = position.next;
    } while (ok && position.next > previous);
    return 1;
}
