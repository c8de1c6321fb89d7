// The ZK8J line's own files: the companion table the instrument keeps beside each memory plan
// (category 8, the plan's number), and the Rpl list of display presets (category 11, file 0);
// and the erasures that run under the wait cursor.
//
// The Rpl file: 11, 0, 24 × n + 4 (big-endian), the list name (8 characters), 0, 0, 0, 0x37,
// the list values (count byte, 16-bit value big-endian, further byte), then 24 bytes per entry:
// name (10), start and stop frequency in 100 Hz (32 bits each), reference level and line in
// 0.1 dBuV (16 bits, signed), the dB-per-division code and the entry's spare byte.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "channels/broadcast/channel_rpl_zk8j.h"
#include "instruments/earlier/zk4j_models.h"
#include "link/reading_window.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_VERIFYING = 21499;          // "Verifying loaded plan..."
constexpr UINT IDS_VERIFICATION_FAIL = 21715;  // "Verification Fail!"
constexpr const char* kWritingRpl = "Writing Rpl File";
constexpr const char* kReadingRpl = "Reading Rpl file";

constexpr BYTE kPrepareCode = 0xF0;
constexpr BYTE kLeaveKey = 14;
constexpr BYTE kCompanionTable = 8;
constexpr BYTE kSpectrum = 9;
constexpr BYTE kUserData = 10;
constexpr BYTE kRplList = 11;

constexpr size_t kLengthAt = 2;
constexpr size_t kNameAt = 4;
constexpr size_t kNameBytes = 8;
constexpr size_t kMarkAt = 15;
constexpr BYTE kMark = 0x37;
constexpr size_t kFileHeader = 16;

// Every programme's entry of the companion table: 512, 650, 8190, 8191, big-endian.
constexpr std::array<BYTE, 8> kCompanionEntry = {0x02, 0x00, 0x02, 0x8A, 0x1F, 0xFE, 0x1F, 0xFF};

using Rpl = CChannel_rpl_zk8j;
constexpr size_t kListValuesAt = 16;
constexpr size_t kListValues = 4;
constexpr size_t kEntriesAt = kListValuesAt + kListValues;  // 20
constexpr size_t kEntry = 24;
constexpr size_t kStartAt = 10;
constexpr size_t kStopAt = 14;
constexpr size_t kLevelAt = 18;
constexpr size_t kLineAt = 20;
constexpr size_t kDbCodeAt = 22;
constexpr size_t kSpareAt = 23;
// A unit is 100 Hz, so 31.0 MHz is stored as 310000.
constexpr double kFrequencyUnits = 10000.0;  // per MHz
constexpr double kLevelUnits = 10.0;          // per dBuV
// At this limit the length field is 24 × 255 + 4 = 6124 and the whole file 6140 bytes, so the
// 16-bit lengths and addresses cannot overflow.
constexpr WORD kMaxEntries = 255;

// The list the reader gives when the instrument has no Rpl file.
constexpr const char* kDefaultName = "Rpl File";
constexpr BYTE kDefaultCount = 4;
constexpr WORD kDefaultValueB = 159;
struct DefaultEntry {
    const char* name;
    double stop;
};
// The names are padded with spaces to the full field because they are copied by field width. The
// table must have at least kDefaultCount rows, since the reader indexes it up to that number.
constexpr DefaultEntry kDefaultEntries[] = {
    {.name = "RPL 30    ", .stop = 31.0},
    {.name = "RPL 42    ", .stop = 43.0},
    {.name = "RPL 50    ", .stop = 51.0},
    {.name = "RPL 65    ", .stop = 66.0},
};
constexpr double kDefaultStart = 4.0;
constexpr double kDefaultLevel = 70.0;
constexpr double kDefaultLine = 60.0;
constexpr BYTE kDefaultDbCode = 2;  // "5dB"

// An entry is a packed byte record, so its doubles are put together from little-endian bytes and
// need no alignment.
double Value(const BYTE* entry, int offset) { return std::bit_cast<double>(LoadLE64(entry + offset)); }
void PutValue(BYTE* entry, int offset, double value) { StoreLE64(entry + offset, std::bit_cast<uint64_t>(value)); }

// To the nearest unit, within what the field holds.
DWORD FrequencyUnits(double mhz) {
    const double units = std::round(mhz * kFrequencyUnits);
    // Written as a negation so that NaN, for which every comparison is false, gives 0 just as zero
    // and negative values do.
    if (!(units > 0)) return 0;
    // The limit is tested before the cast, because converting a double that does not fit the
    // integer type is undefined.
    return units >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<DWORD>(units);
}
WORD LevelUnits(double dbuv) {
    // 70.0 dBuV gives 700, and -5.0 gives -50, stored as FFCE. NaN passes through the clamp
    // unchanged, so the next line turns it into 0 before the cast.
    const double units = std::clamp(std::round(dbuv * kLevelUnits), -32768.0, 32767.0);
    return static_cast<WORD>(static_cast<int16_t>(std::isnan(units) ? 0 : units));
}

// Changes a packed entry into its 24 bytes in the file. A stop frequency of 31.0 MHz becomes
// 310000, stored as 00 04 BA F0.
std::array<BYTE, kEntry> EncodeEntry(const BYTE* entry) {
    std::array<BYTE, kEntry> bytes{};
    std::copy_n(entry, Rpl::kNameBytes, bytes.begin());
    StoreBE32(&bytes[kStartAt], FrequencyUnits(Value(entry, Rpl::kStartOffset)));
    StoreBE32(&bytes[kStopAt], FrequencyUnits(Value(entry, Rpl::kStopOffset)));
    StoreBE16(&bytes[kLevelAt], LevelUnits(Value(entry, Rpl::kLevelOffset)));
    StoreBE16(&bytes[kLineAt], LevelUnits(Value(entry, Rpl::kLineOffset)));
    bytes[kDbCodeAt] = entry[Rpl::kDbCodeOffset];
    bytes[kSpareAt] = entry[Rpl::kSpareOffset];
    return bytes;
}

void DecodeEntry(const BYTE* bytes, BYTE* entry) {
    std::copy_n(bytes, Rpl::kNameBytes, entry);
    PutValue(entry, Rpl::kStartOffset, LoadBE32(bytes + kStartAt) / kFrequencyUnits);
    PutValue(entry, Rpl::kStopOffset, LoadBE32(bytes + kStopAt) / kFrequencyUnits);
    // The cast to a signed 16-bit value restores the sign: FFCE is read as -50 and gives -5.0,
    // where the unsigned value would give 6548.6.
    PutValue(entry, Rpl::kLevelOffset, static_cast<int16_t>(LoadBE16(bytes + kLevelAt)) / kLevelUnits);
    PutValue(entry, Rpl::kLineOffset, static_cast<int16_t>(LoadBE16(bytes + kLineAt)) / kLevelUnits);
    entry[Rpl::kDbCodeOffset] = bytes[kDbCodeAt];
    entry[Rpl::kSpareOffset] = bytes[kSpareAt];
}

// The 16-byte file header of a ZK8J-line file of its own.
std::array<BYTE, kFileHeader> FileHeader(BYTE category, BYTE number, WORD length, const CString& name) {
    std::array<BYTE, kFileHeader> header{category, number};
    StoreBE16(&header[kLengthAt], length);
    // Longer names are cut at eight characters and shorter ones are followed by zeros. A name of
    // exactly eight has no terminator, so a reader must limit its length.
    std::copy_n(name.GetString(), std::min<size_t>(kNameBytes, static_cast<size_t>(name.GetLength())),
                header.begin() + kNameAt);
    header[kMarkAt] = kMark;
    return header;
}

}  // namespace

BYTE CInstrument_ZK8J::SpectrumCategory() const { return kSpectrum; }
BYTE CInstrument_ZK8J::UserDataCategory() const { return kUserData; }

int CInstrument_ZK8J::EraseUserData(BYTE file) {
    // The cursor object lives until the function returns, so it covers the whole erasure.
    const CWaitCursor cursor;
    return CInstrument_ZK4J::EraseUserData(file);
}

int CInstrument_ZK8J::EraseSpectrumItem(BYTE file) {
    const CWaitCursor cursor;
    return CInstrument_ZK4J::EraseSpectrumItem(file);
}

// ---- the companion table ----------------------------------------------------------------------

int CInstrument_ZK8J::AfterMemPlanCommit(BYTE file, WORD count, const CString& name, CProgressDlg& window) {
    // Writes the companion table after the memory plan and hands its result back, so a failure
    // here reaches the caller as 0.
    return WriteItemName(file, count, name, window);
}

// Replaces the table of the plan with this number. Three programmes give a length field of 24 and
// entries at 16, 24 and 32. With a count of 0 only the header is sent and committed.
int CInstrument_ZK8J::WriteItemName(BYTE file, WORD count, const CString& name, CProgressDlg& window) {
    // A table that is not there yet cannot be erased: the result does not matter.
    EraseItem(kCompanionTable, file);
    const auto header =
        FileHeader(kCompanionTable, file, static_cast<WORD>(kCompanionEntry.size() * count), name);
    int result = WriteBytes(0, header);
    // The first failed write ends the loop, and the commit below is then left out.
    for (WORD i = 0; result && i < count; ++i) {
        result = WriteBytes(static_cast<WORD>(kFileHeader + kCompanionEntry.size() * i), kCompanionEntry);
        window.Step();
    }
    if (result) result = CommitTransfer();
    return result ? 1 : 0;
}

// ---- the Rpl list -----------------------------------------------------------------------------

int CInstrument_ZK8J::WriteRplList(BYTE, WORD count, const BYTE* listHeader6, BYTE* entries, const CString& name) {
    const CWaitCursor cursor;
    // The count goes in one byte: a longer list cannot be written whole.
    if (!listHeader6 || count > kMaxEntries || (count > 0 && !entries)) {
        AfxMessageBox(IDS_VERIFICATION_FAIL);
        return 0;
    }
    // The file is built in memory first, so the same bytes serve for sending and for the
    // comparison afterwards. Four entries make 20 + 96 = 116 bytes, with 100 in the length field.
    const size_t length = kEntriesAt + kEntry * count;
    std::vector<BYTE> image(length, 0);
    const auto header = FileHeader(kRplList, 0, static_cast<WORD>(kEntry * count + kListValues), name);
    std::copy(header.begin(), header.end(), image.begin());
    // The count byte comes from the caller's list header, while the length and the number of
    // entries sent follow count.
    image[kListValuesAt] = listHeader6[Rpl::kHeaderCount];
    // The caller's header holds this value little-endian and the file holds it big-endian.
    StoreBE16(&image[kListValuesAt + 1], LoadLE16(listHeader6 + Rpl::kHeaderWord));
    image[kListValuesAt + 3] = listHeader6[Rpl::kHeaderFurther];
    for (size_t i = 0; i < count; ++i) {
        const auto bytes = EncodeEntry(entries + i * Rpl::kEntrySize);
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(kEntriesAt + kEntry * i));
    }

    CProgressDlg window;
    window.Show(CString(kWritingRpl) + name);
    // One step for the list values and one for each entry; the file header takes none.
    window.SetRange(count + 1);
    SendDCommand(kPrepareCode);
    const std::span<const BYTE> sent(image);
    bool ok = WriteBytes(0, sent.first(kFileHeader)) != 0;
    if (ok) {
        ok = WriteBlock(kListValuesAt, sent.subspan(kListValuesAt, kListValues)) != 0;
        window.Step();
    }
    for (size_t i = 0; ok && i < count; ++i) {
        // Entry i goes to 20 + 24 × i, so entry 2 starts at 68. The address and the part of the
        // image taken must stay the same number.
        ok = WriteBlock(static_cast<WORD>(kEntriesAt + kEntry * i), sent.subspan(kEntriesAt + kEntry * i, kEntry)) != 0;
        window.Step();
    }
    if (ok) ok = CommitTransfer() != 0;
    window.Close();
    if (ok) {
        window.Show(IDS_VERIFYING);
        window.SetRange(static_cast<int>(length));
        window.Step();
        // Drops a block held from an earlier read, so that the comparison sees only what this read
        // brings.
        FreeHeldBlock();
        ok = ReadBlock2(kRplList, 0) != 0;
        if (ok) {
            const std::vector<BYTE>& read = HeldBlock()->vec();
            // The size is checked before any byte is indexed. A shorter file fails, while bytes
            // beyond the expected length are not looked at.
            ok = read.size() >= length;
            for (size_t i = 0; ok && i < length; ++i) {
                ok = read[i] == image[i];
                window.Step();
            }
        }
        // The reference to the block is no longer in use here; freeing it earlier would leave the
        // comparison reading released memory.
        FreeHeldBlock();
        window.Close();
    }
    if (!ok) {
        AfxMessageBox(IDS_VERIFICATION_FAIL);
        return 0;
    }
    // Reached only when sending, commit and comparison have all succeeded.
    SendKey(kLeaveKey);
    return 1;
}

int CInstrument_ZK8J::ReadRplList(CString& name, BYTE* listHeader, BYTE* entries, WORD* count) {
    // On entry *count is the number of entries the buffer has room for, on success the number
    // filled in. When the result is 0, the name, the buffers and *count are left as they were.
    if (!listHeader || !entries || !count) return 0;
    SendDCommand(kPrepareCode);
    FreeHeldBlock();
    CProgressSteps progress(m_pProgress);
    const WORD room = *count;
    int result = 0;
    if (ReadBlock2(kRplList, 0)) {
        const std::vector<BYTE>& block = HeldBlock()->vec();
        if (block.size() >= kEntriesAt) {
            // Integer division drops an incomplete entry at the end: a block of 102 bytes has 82
            // after the list values, which is 3 whole entries.
            const size_t whole = (block.size() - kEntriesAt) / kEntry;
            // The smallest of the three limits keeps the loop inside both the block and the
            // caller's buffer. A count byte of 4 with 3 whole entries and room for 10 gives 3.
            const WORD n = static_cast<WORD>(std::min<size_t>({block[kListValuesAt], whole, room}));
            if (m_pProgress) m_pProgress->SetText(kReadingRpl);
            progress.SetRange(n);
            std::fill_n(listHeader, Rpl::kListHeaderSize, 0);
            // The header keeps the file's own count byte even when fewer entries are returned, so
            // callers should go by *count.
            listHeader[Rpl::kHeaderCount] = block[kListValuesAt];
            StoreLE16(listHeader + Rpl::kHeaderWord, LoadBE16(&block[kListValuesAt + 1]));
            listHeader[Rpl::kHeaderFurther] = block[kListValuesAt + 3];
            const auto* text = reinterpret_cast<const char*>(&block[kNameAt]);
            // The name field may be full without a terminator, so the search for its end stops
            // after eight characters.
            name = CString(text, static_cast<int>(strnlen(text, kNameBytes)));
            for (WORD i = 0; i < n; ++i) {
                DecodeEntry(&block[kEntriesAt + kEntry * i], entries + static_cast<size_t>(i) * Rpl::kEntrySize);
                progress.Step();
            }
            *count = n;
            result = 1;
        }
    } else if (LastReadAnsweredEmpty()) {
        // The instrument has no Rpl file: the list it starts with.
        name = kDefaultName;
        // These defaults are given only when the read was answered as empty. Any other failed read
        // skips this branch and returns 0.
        std::fill_n(listHeader, Rpl::kListHeaderSize, 0);
        listHeader[Rpl::kHeaderCount] = kDefaultCount;
        StoreLE16(listHeader + Rpl::kHeaderWord, kDefaultValueB);
        // A buffer with room for fewer than four gets only the first presets, though the header's
        // count byte still says 4.
        const WORD n = std::min<WORD>(kDefaultCount, room);
        for (WORD i = 0; i < n; ++i) {
            BYTE* entry = entries + static_cast<size_t>(i) * Rpl::kEntrySize;
            std::fill_n(entry, Rpl::kEntrySize, 0);
            std::memcpy(entry, kDefaultEntries[i].name, Rpl::kNameBytes);
            PutValue(entry, Rpl::kStartOffset, kDefaultStart);
            PutValue(entry, Rpl::kStopOffset, kDefaultEntries[i].stop);
            PutValue(entry, Rpl::kLevelOffset, kDefaultLevel);
            PutValue(entry, Rpl::kLineOffset, kDefaultLine);
            entry[Rpl::kDbCodeOffset] = kDefaultDbCode;
        }
        *count = n;
        result = 1;
    }
    // Runs on success and failure alike, so the overall progress moves on even when the list could
    // not be read.
    progress.StepGlobal();
    FreeHeldBlock();
    return result;
}
