// The four channel tables of a ZK9 instrument in its channel-table memory, moved between the
// instrument and the fixed-size entries of the band directories. The TV tables lie in three
// areas (state, parameters, frequency), the SAT tables in one block of records; the instrument
// tells each area's address ('k'). Entries keep their 32- and 16-bit values in the machine's
// order (little-endian), the instrument high byte first.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk9_instrument.h"
#include "platform/base/byte_order.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr char kReadingTitle[] = "Wait while reading instrument files";
constexpr char kWritingTitle[] = "Writing Channels";

// ---- TV tables ------------------------------------------------------------------------------------

constexpr int kTvChannels = 160;
// Both layouts use this size. The field numbers below are not byte offsets: the instrument's field
// setters place them, so analog field 8 lands in entry byte 14.
constexpr int kTvEntrySize = 20;
// Ends the table on reading. A write does not look for it and sends the states of all 160
// channels.
constexpr BYTE kTvEnd = 0xFF;
constexpr BYTE kTvEmpty = 0xFE;
constexpr WORD kTvFirstByteAddress = 0;  // the block whose byte 60 goes into every entry
constexpr WORD kTvFirstByteBlock = 160;
constexpr int kTvFirstByteOffset = 60;
constexpr BYTE kTvMemoryNumber = 1;
constexpr int kFrequencyBytes = 4;
// Entry fields (CInstrument::SetAnalogRecordField): 0 the first byte, 1 the memory, 2 the index,
// 3 the state, 4-7 the frequency from its most significant byte, 8 on the parameters.
constexpr BYTE kFieldFirstByte = 0, kFieldMemory = 1, kFieldIndex = 2, kFieldState = 3, kFieldFrequency = 4,
               kFieldParameters = 8;

// What differs between the analog and digital TV tables. The areas are codes to ask the instrument
// for, not addresses.
struct TvTable {
    WORD stateArea;
    WORD parameterArea;
    WORD frequencyArea;
    int parameterBytes;  // per channel
    bool digital;        // parameter byte 0 is the modulation; the digital entry layout
};

// A full write is 160 × (1 + 4 + 4) = 1440 bytes, against 160 × (1 + 8 + 4) = 2080 for the digital
// table.
constexpr TvTable kTvAnalog = {.stateArea = 9, .parameterArea = 10, .frequencyArea = 16, .parameterBytes = 4,
                               .digital = false};
constexpr TvTable kTvDigital = {.stateArea = 11, .parameterArea = 12, .frequencyArea = 17, .parameterBytes = 8,
                                .digital = true};

// A digital channel's modulation: the instrument's parameter byte 0 and the entry's code.
struct Modulation {
    BYTE instrument;
    BYTE entry;
};
// Searched in both directions with the first match winning, so a value repeated in either column
// would break the way back. Code 6 and byte 00 must stay out of the rows, as they stand for
// whatever is not found here.
constexpr Modulation kModulations[] = {
    {.instrument = 0x01, .entry = 9},
    {.instrument = 0x02, .entry = 10},
    {.instrument = 0x10, .entry = 7},
    {.instrument = 0x20, .entry = 8},
};
// Instrument bytes without a row share this code and cannot be told apart afterwards: 04 is read
// as 6 and written back as 00.
constexpr BYTE kOtherModulationEntry = 6;
constexpr BYTE kOtherModulationInstrument = 0x00;

BYTE ModulationOfInstrument(BYTE instrument) {
    for (const Modulation& m : kModulations)
        if (m.instrument == instrument) return m.entry;
    return kOtherModulationEntry;
}

BYTE ModulationOfEntry(BYTE entry) {
    for (const Modulation& m : kModulations)
        if (m.entry == entry) return m.instrument;
    return kOtherModulationInstrument;
}

// ---- SAT tables -----------------------------------------------------------------------------------

constexpr int kSatChannels = 100;
constexpr int kSatEntrySize = 16;
// 100 records of 14 bytes fill it exactly; with 12-byte records the last 200 bytes are read and
// ignored.
constexpr WORD kSatBlock = 1400;  // read whole whatever the record size
// Looked for in byte 1 of a decoded entry, whereas kSatEmpty goes into bytes 0 and 1. As the two
// are equal, an emptied entry that is written back reads as the end of the table.
constexpr BYTE kSatEnd = 0xFF;
constexpr BYTE kSatEmpty = 0xFF;

struct SatTable {
    WORD area;
    int recordSize;
    bool digital;  // record bytes 10-11 are a 16-bit value and 12-13 follow
};

constexpr SatTable kSatDigital = {.area = 14, .recordSize = 14, .digital = true};
constexpr SatTable kSatAnalog = {.area = 13, .recordSize = 12, .digital = false};

// Entry bytes 2 and 3 are left as the caller had them, and with the analog table 14 and 15 too.
// The record has no such gap, hence the shifted offsets.
void DecodeSat(const SatTable& table, const BYTE* record, BYTE* entry) {
    entry[0] = static_cast<BYTE>(record[0] - 1);  // stored one higher: 0 is empty (0xFF)
    entry[1] = record[1];
    StoreLE32(entry + 4, LoadBE32(record + 2));
    StoreLE16(entry + 8, LoadBE16(record + 6));
    entry[10] = record[8];
    entry[11] = record[9];
    if (table.digital) {
        StoreLE16(entry + 12, LoadBE16(record + 10));
        entry[14] = record[12];
        entry[15] = record[13];
    } else {
        entry[12] = record[10];
        entry[13] = record[11];
    }
}

// The inverse of DecodeSat. The entry bytes it leaves alone are not sent, so the result has
// exactly recordSize bytes.
std::vector<BYTE> EncodeSat(const SatTable& table, const BYTE* entry) {
    std::vector<BYTE> record(static_cast<size_t>(table.recordSize));
    // 0xFF wraps to 0 in the cast, the instrument's empty value; 02 goes back as 03.
    record[0] = static_cast<BYTE>(entry[0] + 1);
    record[1] = entry[1];
    StoreBE32(&record[2], LoadLE32(entry + 4));
    StoreBE16(&record[6], LoadLE16(entry + 8));
    record[8] = entry[10];
    record[9] = entry[11];
    if (table.digital) {
        StoreBE16(&record[10], LoadLE16(entry + 12));
        record[12] = entry[14];
        record[13] = entry[15];
    } else {
        record[10] = entry[12];
        record[11] = entry[13];
    }
    return record;
}

// Sets the first two bytes of the entries from index `from` to the last and keeps their other
// bytes. With from = 100 nothing is marked.
void MarkSatEmpty(BYTE* entries, int from) {
    for (int i = std::max(from, 0); i < kSatChannels; ++i) {
        entries[i * kSatEntrySize] = kSatEmpty;
        entries[i * kSatEntrySize + 1] = kSatEmpty;
    }
}

}  // namespace

// ---- the table operations, by description ----------------------------------------------------------

namespace zk9 {

// The operations of one instrument, described once per kind of table.
class CTables {
public:
    explicit CTables(CInstrument_ZK9& instrument) : m_i(instrument) {}

    // The first area's address: asked when unknown (0xFFFF) and handed back.
    bool Resolve(WORD* address, WORD area) {
        if (!address) return false;
        // An answer of kNoArea leaves the address unknown, so the next call asks again.
        if (*address == CInstrument_ZK9::kNoArea) *address = m_i.ReadParameter(area);
        return *address != CInstrument_ZK9::kNoArea;
    }

    // A block of the channel-table memory, copied out of the read buffer; empty when it failed.
    std::vector<BYTE> Read(WORD address, WORD length) {
        if (!m_i.ReadMemory(address, length)) return {};
        // The copy must come before FreeReadBuffer gives the buffer up.
        std::vector<BYTE> data(m_i.ReadBuffer().begin(), m_i.ReadBuffer().begin() + length);
        m_i.FreeReadBuffer();
        return data;
    }

    // The area of a code, then its block.
    std::vector<BYTE> ReadArea(WORD code, WORD length) {
        const WORD address = m_i.ReadParameter(code);
        return address == CInstrument_ZK9::kNoArea ? std::vector<BYTE>{} : Read(address, length);
    }

    // A field number can mean different entry bytes in the two layouts, so entries are not indexed
    // directly: digital parameters 2 and 3, for instance, land in bytes 15 and 14.
    void SetField(const TvTable& table, BYTE field, BYTE* entry, BYTE value) {
        if (table.digital)
            m_i.SetDigitalRecordField(field, entry, value);
        else
            m_i.SetAnalogRecordField(field, entry, value);
    }
    BYTE GetField(const TvTable& table, BYTE field, const BYTE* entry) {
        return table.digital ? m_i.GetDigitalRecordField(field, entry) : m_i.GetAnalogRecordField(field, entry);
    }

    // Fetches the four blocks first and then fills entries from them, so a failed read leaves the
    // entries untouched. Skipped entries and those from the end on keep the caller's content as
    // well. `entries` must hold 160 × 20 = 3200 bytes.
    int ReadTv(const TvTable& table, WORD* address, BYTE* entries) {
        if (!Resolve(address, table.stateArea)) return 0;
        m_i.SendDCommand(CInstrument_ZK9::kTransferMode);
        const WORD parameterLength = static_cast<WORD>(kTvChannels * table.parameterBytes);
        std::vector<BYTE> states, firstBlock, parameters, frequencies;
        const bool read = !(states = Read(*address, kTvChannels)).empty() &&
                          !(firstBlock = Read(kTvFirstByteAddress, kTvFirstByteBlock)).empty() &&
                          !(parameters = ReadArea(table.parameterArea, parameterLength)).empty() &&
                          !(frequencies = ReadArea(table.frequencyArea, kTvChannels * kFrequencyBytes)).empty();

        CbProgressWindow progress = CbShowWindow(kReadingTitle, kTvChannels);
        // `read` guards the indexing below: after a failure some of the vectors are empty.
        for (int i = 0; read && i < kTvChannels; ++i) {
            progress->Step();
            const BYTE state = states[i];
            if (state == kTvEnd) break;
            // A gap does not shift the rest: the next channel keeps its own index and its own
            // place in the areas.
            if (state == kTvEmpty) continue;
            BYTE* entry = entries + i * kTvEntrySize;
            SetField(table, kFieldFirstByte, entry, firstBlock[kTvFirstByteOffset]);
            SetField(table, kFieldMemory, entry, kTvMemoryNumber);
            SetField(table, kFieldIndex, entry, static_cast<BYTE>(i));
            SetField(table, kFieldState, entry, state);
            for (int b = 0; b < kFrequencyBytes; ++b)
                SetField(table, static_cast<BYTE>(kFieldFrequency + b), entry, frequencies[i * kFrequencyBytes + b]);
            const BYTE* p = &parameters[static_cast<size_t>(i * table.parameterBytes)];
            for (int b = 0; b < table.parameterBytes; ++b) {
                const BYTE value = table.digital && b == 0 ? ModulationOfInstrument(p[0]) : p[b];
                SetField(table, static_cast<BYTE>(kFieldParameters + b), entry, value);
            }
        }
        // Follows kTransferMode after a failed read too. A table whose first state is 0xFF still
        // counts as read and returns 1.
        m_i.SendKey(CInstrument_ZK9::kRefreshKey);
        return read ? 1 : 0;
    }

    // The bytes of one channel in each of the three areas, in the order they are written.
    std::vector<BYTE> TvBytes(const TvTable& table, int pass, const BYTE* entry) {
        // The pass number is the index into `areas` and `perChannel` in WriteTv. The orders must
        // agree, and each case must return perChannel[pass] bytes, or the later channels would
        // shift.
        switch (pass) {
        case 0:
            return {GetField(table, kFieldState, entry)};
        case 1: {
            std::vector<BYTE> bytes;
            for (int b = 0; b < table.parameterBytes; ++b) {
                const BYTE value = GetField(table, static_cast<BYTE>(kFieldParameters + b), entry);
                bytes.push_back(table.digital && b == 0 ? ModulationOfEntry(value) : value);
            }
            return bytes;
        }
        default: {
            std::vector<BYTE> bytes;
            for (int b = 0; b < kFrequencyBytes; ++b)
                bytes.push_back(GetField(table, static_cast<BYTE>(kFieldFrequency + b), entry));
            return bytes;
        }
        }
    }

    // Writes one area after another for all 160 channels, whatever their state, so entries the
    // caller left unset are sent as they are. Unlike WriteSat it sends neither kTransferMode nor
    // the refresh key.
    int WriteTv(const TvTable& table, WORD* address, const BYTE* entries) {
        if (!Resolve(address, table.stateArea)) return 0;
        // Every area is known and inside the address space before the first byte goes.
        const std::array<WORD, 3> areas = {*address, m_i.ReadParameter(table.parameterArea),
                                           m_i.ReadParameter(table.frequencyArea)};
        // Also sizes the check below: digital parameters need 160 × 8 = 1280 addresses, and the
        // WORD counter would wrap past 0xFFFF.
        const std::array<int, 3> perChannel = {1, table.parameterBytes, kFrequencyBytes};
        for (size_t pass = 0; pass < areas.size(); ++pass)
            if (areas[pass] == CInstrument_ZK9::kNoArea || !CbFitsAddresses(areas[pass], kTvChannels * perChannel[pass]))
                return 0;

        auto progress = std::make_unique<CProgressDlg>();
        for (size_t pass = 0; pass < areas.size(); ++pass) {
            progress->Show(kWritingTitle);
            progress->SetRange(kTvChannels);
            WORD at = areas[pass];
            for (int i = 0; i < kTvChannels; ++i) {
                for (BYTE value : TvBytes(table, static_cast<int>(pass), entries + i * kTvEntrySize)) {
                    // One command carries one byte. A refusal ends the write at once, and the
                    // bytes already sent are not taken back.
                    if (!m_i.SendJCommand(at++, value)) {
                        progress->Close();
                        return 0;
                    }
                }
                progress->Step();
            }
            progress->Close();
        }
        return 1;
    }

    // Unlike ReadTv it changes the entries on failure as well, marking all 100 empty. `entries`
    // must hold 100 × 16 = 1600 bytes.
    int ReadSat(const SatTable& table, WORD* address, BYTE* entries) {
        if (!Resolve(address, table.area)) {
            MarkSatEmpty(entries, 0);
            return 0;
        }
        m_i.SendDCommand(CInstrument_ZK9::kTransferMode);
        const std::vector<BYTE> block = Read(*address, kSatBlock);
        const bool read = !block.empty();
        CbProgressWindow progress = CbShowWindow(kReadingTitle, kSatChannels);
        // The first entry to mark empty: 0 after a failed read, 100 when no end record turns up,
        // which marks none.
        int end = read ? kSatChannels : 0;
        for (int i = 0; read && i < kSatChannels; ++i) {
            progress->Step();
            BYTE* entry = entries + i * kSatEntrySize;
            DecodeSat(table, &block[static_cast<size_t>(i * table.recordSize)], entry);
            // Tested after decoding, so entry i already holds the end record's values; marking
            // from i replaces its bytes 0 and 1 and leaves the rest.
            if (entry[1] == kSatEnd) {
                end = i;
                break;
            }
        }
        MarkSatEmpty(entries, end);
        m_i.SendKey(CInstrument_ZK9::kRefreshKey);
        return read ? 1 : 0;
    }

    int WriteSat(const SatTable& table, WORD* address, const BYTE* entries) {
        // Resolve comes first, since the size check dereferences the address. The check covers
        // 1400 or 1200 bytes.
        if (!Resolve(address, table.area) || !CbFitsAddresses(*address, kSatChannels * table.recordSize)) return 0;
        m_i.SendDCommand(CInstrument_ZK9::kTransferMode);
        CbProgressWindow progress = CbShowWindow(kWritingTitle, kSatChannels);
        WORD at = *address;
        bool written = true;
        for (int i = 0; written && i < kSatChannels; ++i) {
            for (BYTE value : EncodeSat(table, entries + i * kSatEntrySize)) {
                if (!(written = m_i.SendJCommand(at++, value) != 0)) break;
            }
            if (written) progress->Step();
        }
        // Sent after a refused byte too, so the key follows the mode command either way.
        m_i.SendKey(CInstrument_ZK9::kRefreshKey);
        return written ? 1 : 0;
    }

private:
    CInstrument_ZK9& m_i;
};

}  // namespace zk9

// Each operation builds its CTables for one call. What carries over is the address, which the
// caller holds and may pass to the next operation on the same table.
int CInstrument_ZK9::ReadDirTVAnalog(WORD* address, BYTE* entries) {
    return zk9::CTables(*this).ReadTv(kTvAnalog, address, entries);
}
int CInstrument_ZK9::WriteDirTVAnalog(WORD* address, BYTE* entries) {
    return zk9::CTables(*this).WriteTv(kTvAnalog, address, entries);
}
int CInstrument_ZK9::ReadDirTVDigital(WORD* address, BYTE* entries) {
    return zk9::CTables(*this).ReadTv(kTvDigital, address, entries);
}
int CInstrument_ZK9::WriteDirTVDigital(WORD* address, BYTE* entries) {
    return zk9::CTables(*this).WriteTv(kTvDigital, address, entries);
}
int CInstrument_ZK9::ReadDirSATDigital(WORD* address, BYTE* entries) {
    return zk9::CTables(*this).ReadSat(kSatDigital, address, entries);
}
int CInstrument_ZK9::WriteDirSATDigital(WORD* address, BYTE* entries) {
    return zk9::CTables(*this).WriteSat(kSatDigital, address, entries);
}
int CInstrument_ZK9::ReadDirSATAnalog(WORD* address, BYTE* entries) {
    return zk9::CTables(*this).ReadSat(kSatAnalog, address, entries);
}
int CInstrument_ZK9::WriteDirSATAnalog(WORD* address, BYTE* entries) {
    return zk9::CTables(*this).WriteSat(kSatAnalog, address, entries);
}
