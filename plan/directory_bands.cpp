/*
 * Moves a band's channels between the instrument's single table and one record per memory. A
 * constant description per band gives the entry layout, record class and instrument calls, so that
 * one body of code serves the four bands. Reading and writing both begin with RebuildPositions,
 * which places the records by file number, shares out the capacity and stamps the entries; a 0
 * from it ends them before the instrument is asked for anything. The table address travels from
 * the property record to the instrument call by pointer, and what comes back is stored again.
 */
#include "plan/directory_bands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "link/instrument.h"
#include "plan/channel_types.h"
#include "plan/program.h"
#include "plan/propriety_directory.h"
#include "platform/base/time.h"

IMPLEMENT_SERIAL(CDirectory_TVAnalog, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_TVDigital, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_SATAnalog, CObject, 2)
IMPLEMENT_SERIAL(CDirectory_SATDigital, CObject, 2)

namespace {

// MakeUniqueName uses this id for both terrestrial bands, whichever id their readings used.
constexpr UINT kIdMemory = 21253;
constexpr UINT kIdMemoryDigital = 21254;  // the same word, used by the digital bands' readings
constexpr BYTE kFreeEntry = 0xFE;         // this or more in the free-entry byte: a free entry
// Must stay at or above kFreeEntry, since DownloadAll relies on untouched filler being taken as
// free entries.
constexpr BYTE kFreeFill = 0xFF;

// BandDesc needs plain function pointers, and C++ gives no pointer to a constructor, hence these
// small wrappers.
CPropriety* NewTVAnalogPropriety() { return new CPropriety_TVAnalog; }
CPropriety* NewTVDigitalPropriety() { return new CPropriety_TVDigital; }
CPropriety* NewSATAnalogPropriety() { return new CPropriety_SATAnalog; }
CPropriety* NewSATDigitalPropriety() { return new CPropriety_SATDigital; }

// Entries of 20 bytes, the memory number in byte 1 counted from 1 and the free marker in byte 3:
// memory byte 3 means position 2. Records are created with type 9, while type 1 is accepted as
// well.
const BandDesc kTVAnalog = {20, 1, 1, 3, 9, true, true, kIdMemory, {1, 9}, NewTVAnalogPropriety,
                            &CInstrument::ReadDirTVAnalog, &CInstrument::WriteDirTVAnalog, nullptr};
const BandDesc kTVDigital = {20, 1, 1, 3, 10, true, true, kIdMemoryDigital, {2, 10}, NewTVDigitalPropriety,
                             &CInstrument::ReadDirTVDigital, &CInstrument::WriteDirTVDigital, nullptr};
// Entries of 16 bytes, the memory number in byte 0 counted from 0 and the free marker in byte 1.
// The second accepted type is the unused 0, and a separate table goes to the instrument before the
// channels.
const BandDesc kSATAnalog = {16, 0, 0, 1, 12, false, false, kIdMemory, {12, 0}, NewSATAnalogPropriety,
                             &CInstrument::ReadDirSATAnalog, &CInstrument::WriteDirSATAnalog,
                             &CInstrument::WriteSatAnalogTable};
const BandDesc kSATDigital = {16, 0, 0, 1, 7, false, false, kIdMemoryDigital, {7, 0}, NewSATDigitalPropriety,
                              &CInstrument::ReadDirSATDigital, &CInstrument::WriteDirSATDigital,
                              &CInstrument::WriteSatDigitalTable};

// Null for a child that is not a record, which RebuildPositions then passes over.
CProgram* AsRecord(CPlan_Memory* node) { return dynamic_cast<CProgram*>(node); }

// A buffer for one entry of the record: the band's entry size, or the record's own when larger,
// so that the record never reads or writes past it.
std::vector<BYTE> EntryBuffer(CProgram* record, int entrySize) {
    return std::vector<BYTE>(std::max<size_t>(static_cast<size_t>(entrySize), record->GetRecordSize()), 0);
}

// A record's capacity when the band's table is shared; never below zero.
WORD SharedCapacity(int capacity) { return static_cast<WORD>(std::clamp(capacity, 0, 0xFFFF)); }

}  // namespace

const BandDesc& CDirectory_TVAnalog::Band() const { return kTVAnalog; }
const BandDesc& CDirectory_TVDigital::Band() const { return kTVDigital; }
const BandDesc& CDirectory_SATAnalog::Band() const { return kSATAnalog; }
const BandDesc& CDirectory_SATDigital::Band() const { return kSATDigital; }

// Shown numbers start at 1 in every band, even where the stored memory number starts at 0:
// position 2 gives the word followed by " 3".
CString CBandDirectory::MemoryName(UINT wordId, int position) {
    CString number;
    number.Format(" %d", position + 1);
    return CString::FromId(wordId) + number;
}

// A record may reorder its entries on every SetRecord (the memory-image plans sort by plan and
// programme), so the entries are taken out first and given back in order, as a reading fills a
// record. A record whose writer refuses its first entry keeps its entries as they are (autoscan
// results are never rewritten).
void CBandDirectory::StampEntries(CProgram* record, int position) {
    const BandDesc& band = Band();
    const WORD count = record->GetCount();
    if (count == 0) return;
    // The stride is the buffer size, not the band's entry size, because a record may copy more
    // bytes than the band's table uses.
    const size_t size = EntryBuffer(record, band.entrySize).size();
    std::vector<BYTE> entries(count * size, 0);
    const auto entry = [&](WORD j) { return &entries[j * size]; };
    for (WORD j = 0; j < count; ++j) {
        record->GetRecord(j, entry(j));
        // Position 2 becomes 3 in a terrestrial entry and 2 in a satellite one.
        entry(j)[band.memoryByte] = static_cast<BYTE>(position + band.memoryBase);
    }
    // Doubles as the test for a refusing record. It comes before SetCount, so a refusal leaves the
    // count untouched too.
    if (!record->SetRecord(0, entry(0))) return;
    for (WORD j = 0; j < count; ++j) {
        // The count drops to 1 and grows with the entries, so a record that sorts on SetRecord
        // sorts those already given back and not old ones still waiting.
        record->SetCount(static_cast<WORD>(j + 1));
        record->SetRecord(j, entry(j));
    }
}

int CBandDirectory::RebuildPositions() {
    if (!IsDirectory()) return 0;
    const int n = CountPositions();
    // The answer 0 also keeps UploadAll and DownloadAll from going on with a folder that has no
    // positions.
    if (n == 0) {
        ResetPositions(0);
        return 0;
    }
    ResetPositions(n);
    int total = 0;
    for (INT_PTR i = 0; i < GetCount(); ++i) {
        CProgram* record = AsRecord(GetAt(i));
        if (!record) continue;
        const WORD count = record->GetCount();
        // Added before the file number is looked at: a record without a property record, or
        // numbered beyond the positions, still uses up shared capacity.
        total += count;
        CPropriety* propriety = record->GetPropriety();
        if (!propriety) continue;
        propriety->SetCount(count);
        if (propriety->GetFileNumber() < n) PlaceAt(propriety->GetFileNumber(), record);
    }
    const int capacity = GetProperties() ? GetProperties()->GetCapacity() : 0;
    for (int i = 0; i < n; ++i) {
        CProgram* record = GetAtPosition(i);
        if (!record) continue;
        // What the other records leave over, less one. With capacity 160 and records of 10 and 20
        // entries, the first gets 160 - 30 + 10 - 1 = 139 and the second 149.
        const WORD shared = SharedCapacity(capacity - total + record->GetCount() - 1);
        record->SetCapacity(shared);
        if (record->GetPropriety()) record->GetPropriety()->SetCapacity(shared);
        StampEntries(record, i);
    }
    return 1;
}

CProgram* CBandDirectory::AddMemoryRecord(int position, int positions, WORD capacity, short address) {
    const BandDesc& band = Band();
    CProgram* record = CreateChannelRecord(band.recordType);
    if (!record) return nullptr;
    // Terrestrial records get the whole table's capacity for the time of filling; UploadAll
    // replaces it with the shared figure at the end.
    if (band.capacityOnCreate) record->SetCapacity(capacity);
    const CString name = MemoryName(band.readNameId, position);
    CPropriety* propriety = band.newRecordPropriety();
    propriety->SetPositions(static_cast<BYTE>(positions));
    propriety->SetFileNumber(static_cast<BYTE>(position));
    propriety->SetDefaultValue(address);
    propriety->SetDate(COleDateTime::GetCurrentTime());
    propriety->SetText(name);
    record->SetPropriety(propriety);
    if (band.terrestrial) {
        if (auto* reference = dynamic_cast<CBandReference*>(record)) {
            reference->SetReferenceName(GetName());
            reference->SetReferencePath(GetText());
        }
    }
    if (!InsertChild(name, record)) {
        // The tree did not take the record, so it is still owned here.
        delete record;
        return nullptr;
    }
    // Lets the next table entry of this memory find the record through GetAtPosition instead of
    // creating a second one.
    PlaceAt(position, record);
    record->RefreshFileNumber();
    return record;
}

int CBandDirectory::UploadAll() {
    if (!RebuildPositions()) return 0;
    CPropriety_Directory* properties = GetProperties();
    CInstrument* instrument = CurrentInstrument();
    if (!properties || !instrument) return 0;
    const BandDesc& band = Band();
    const int positions = properties->GetPositions();
    const WORD capacity = properties->GetCapacity();
    WORD address = static_cast<WORD>(properties->GetDefaultValue());

    std::vector<BYTE> table(static_cast<size_t>(capacity) * band.entrySize);
    // Indexed by memory while reading and by table position in the closing loop, so it must cover
    // the larger of the two ranges.
    std::vector<int> counters(std::max<INT_PTR>(positions, GetPositionCount()), 0);
    int taken = 0;

    const int ok = (instrument->*band.read)(&address, table.data());
    // Stored before the answer is tested, so an address the instrument reported survives a failed
    // read.
    properties->SetDefaultValue(static_cast<short>(address));
    if (!ok) return ok;
    // Reached after a successful read, which makes the folder writable again.
    SetReadFailed(false);

    for (int e = 0; e < capacity; ++e) {
        const BYTE* source = &table[static_cast<size_t>(e) * band.entrySize];
        // Terrestrial memory number 0 gives -1 and is dropped by the range test below.
        const int p = source[band.memoryByte] - band.memoryBase;
        if (p < 0 || p >= positions || source[band.freeByte] >= kFreeEntry) continue;
        CProgram* record = GetAtPosition(p);
        if (!record) record = AddMemoryRecord(p, positions, capacity, static_cast<short>(address));
        if (!record) continue;
        std::vector<BYTE> entry = EntryBuffer(record, band.entrySize);
        std::memcpy(entry.data(), source, band.entrySize);
        // At a memory's first entry this cuts a record already held back to one entry, so old
        // channels are overwritten from the start rather than added to.
        record->SetCount(static_cast<WORD>(counters[p] + 1));
        record->SetRecord(static_cast<WORD>(counters[p]), entry.data());
        ++counters[p];
        ++taken;
    }

    properties->SetCount(static_cast<WORD>(taken));
    for (INT_PTR i = 0; i < GetPositionCount(); ++i) {
        CProgram* record = GetAtPosition(i);
        if (!record) continue;
        // Same sharing as in RebuildPositions but without the extra one: capacity 8, 3 entries
        // taken and 2 of them here give 7.
        const WORD shared = SharedCapacity(capacity - taken + counters[i]);
        record->SetCapacity(shared);
        if (CPropriety* propriety = record->GetPropriety()) {
            propriety->SetCapacity(shared);
            propriety->SetCount(record->GetCount());
        }
    }
    return ok;
}

int CBandDirectory::DownloadAll() {
    // The mark is tested first, so a refused folder is not even restamped.
    if (ReadFailed() || !RebuildPositions()) return 0;
    CPropriety_Directory* properties = GetProperties();
    CInstrument* instrument = CurrentInstrument();
    if (!properties || !instrument) return 0;
    const BandDesc& band = Band();
    const int positions = std::min<int>(properties->GetPositions(), static_cast<int>(GetPositionCount()));
    const WORD capacity = properties->GetCapacity();
    WORD address = static_cast<WORD>(properties->GetDefaultValue());

    std::vector<BYTE> table(static_cast<size_t>(capacity) * band.entrySize, kFreeFill);
    int k = 0;
    // Both loops stop at the table's capacity; entries beyond it are not written. Records go in by
    // position, so the table is ordered by memory whatever the order of the children.
    for (int i = 0; i < positions && k < capacity; ++i) {
        CProgram* record = GetAtPosition(i);
        if (!record || record->IsMarkedForErase()) continue;
        std::vector<BYTE> entry = EntryBuffer(record, band.entrySize);
        for (WORD j = 0; j < record->GetCount() && k < capacity; ++j, ++k) {
            record->GetRecord(j, entry.data());
            // Stamped again although the rebuild did so, because a record that refuses SetRecord
            // still holds its old memory numbers.
            entry[band.memoryByte] = static_cast<BYTE>(i + band.memoryBase);
            std::memcpy(&table[static_cast<size_t>(k) * band.entrySize], entry.data(), band.entrySize);
        }
    }

    // The first failure is the answer: channels are not written over a table that did not go.
    if (band.writeTable) {
        CByteArray occupied = OccupiedList();
        if (!(instrument->*band.writeTable)(static_cast<WORD>(k), occupied.vec())) return 0;
    }
    const int ok = (instrument->*band.write)(&address, table.data());
    properties->SetDefaultValue(static_cast<short>(address));
    return ok;
}

CProgram* CBandDirectory::NewEmptyItem() { return CreateChannelRecord(Band().recordType); }

int CBandDirectory::AcceptsType(int typeCode, int modelCode) {
    // Without the test for 0, type 0 would match the unused slot of the satellite bands. The model
    // code plays no part.
    for (BYTE accepted : Band().acceptedTypes)
        if (accepted != 0 && accepted == typeCode) return 1;
    return 0;
}

// Terrestrial names follow the file number and then pass through the base class's check. Satellite
// names are the property text as it stands, duplicates included. A null record, or one without a
// property record, is left alone and answers 1.
int CBandDirectory::MakeUniqueName(CProgram* record) {
    CPropriety* propriety = record ? record->GetPropriety() : nullptr;
    if (!propriety) return 1;
    if (Band().terrestrial) {
        const CString name = MemoryName(kIdMemory, propriety->GetFileNumber());
        propriety->SetText(name);
        propriety->SetName(name);
        record->SetName(name);
        return CDirectory::MakeUniqueName(record);
    }
    const CString text = propriety->GetText();
    propriety->SetName(text);
    record->SetName(text);
    return 1;
}
