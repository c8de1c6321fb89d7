/*
 * Keeps one plan kind as raw instrument records and derives the host-order entries from them. An
 * edit through PlaceImageTarget copies a record, lets the caller change it, finds the place of its
 * (plan, program) key, shifts whole records and decodes again; SetRecord instead stores an entry,
 * has the derived class write it into the image and sorts. Offsets and key positions come from the
 * kind's layout row, so the same code serves the four kinds. The helpers that shift records leave
 * m_wCount to their callers, and code that changes the image must decode before entries are read.
 * Downloads send the image bytes, while uploads go through the parent and are guarded by a list
 * that the records share.
 */
#include "channels/broadcast/memory_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "channels/broadcast/program_pairs.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/controls.h"

namespace {

constexpr UINT kIdIdenticalPrograms = 21785;  // "There are two or more identical programs.\nCheck programs"
constexpr UINT kIdAnd = 21786;
constexpr const char* kProgramExists = "The programm already exist!";
constexpr const char* kReplaceProgram = "The Programm selected already exist!!\nAre you sure you want to replace it?";

using enum ImageField;

// ---- The four kinds, in plan-kind order ----------------------------------------------------

constexpr ImageFieldCopy kTerAnalogDecode[] = {
    {.image = 0, .entry = 0, .form = kByte},        {.image = 1, .entry = 1, .form = kByte},
    {.image = 2, .entry = 2, .form = kByte},        {.image = 3, .entry = 3, .form = kByte},
    {.image = 4, .entry = 4, .form = kBigEndian32}, {.image = 8, .entry = 8, .form = kByte},
    {.image = 9, .entry = 12, .form = kByte},       {.image = 10, .entry = 13, .form = kByte},
    {.image = 11, .entry = 14, .form = kLowNibble}, {.image = 11, .entry = 15, .form = kHighNibble},
    {.image = 12, .entry = 16, .form = kByte},      {.image = 13, .entry = 17, .form = kByte},
};
// Image bytes 10 and 11 are read twice: together as a 16-bit value at entry 14, and singly at
// entries 19 and 17. A writer for this kind has to keep both forms in step, because the next
// decode rebuilds them from the same two bytes.
constexpr ImageFieldCopy kTerDigitalDecode[] = {
    {.image = 0, .entry = 0, .form = kByte},        {.image = 1, .entry = 1, .form = kByte},
    {.image = 2, .entry = 2, .form = kByte},        {.image = 3, .entry = 3, .form = kByte},
    {.image = 4, .entry = 4, .form = kBigEndian32}, {.image = 8, .entry = 8, .form = kByte},
    {.image = 9, .entry = 12, .form = kByte},       {.image = 10, .entry = 14, .form = kBigEndian16},
    {.image = 11, .entry = 17, .form = kByte},      {.image = 10, .entry = 19, .form = kByte},
};
// The satellite kinds have their key in image bytes 0 and 1, one byte earlier than the terrestrial
// kinds, so the frequency starts at image byte 2 but still lands at entry 4.
constexpr ImageFieldCopy kSatAnalogDecode[] = {
    {.image = 0, .entry = 0, .form = kByte},        {.image = 1, .entry = 1, .form = kByte},
    {.image = 2, .entry = 4, .form = kBigEndian32}, {.image = 6, .entry = 8, .form = kBigEndian16},
    {.image = 8, .entry = 10, .form = kByte},       {.image = 9, .entry = 11, .form = kByte},
    {.image = 10, .entry = 12, .form = kByte},      {.image = 11, .entry = 13, .form = kByte},
};
constexpr ImageFieldCopy kSatDigitalDecode[] = {
    {.image = 0, .entry = 0, .form = kByte},         {.image = 1, .entry = 1, .form = kByte},
    {.image = 2, .entry = 4, .form = kBigEndian32},  {.image = 6, .entry = 8, .form = kBigEndian16},
    {.image = 8, .entry = 10, .form = kByte},        {.image = 9, .entry = 11, .form = kByte},
    {.image = 10, .entry = 12, .form = kBigEndian16}, {.image = 12, .entry = 14, .form = kByte},
    {.image = 13, .entry = 15, .form = kByte},
};

// Same plan, and the same program or: the same frequency (terrestrial); the same IF and LNB
// polarisation (satellite analog); the same IF and symbol rate (satellite digital).
constexpr ImageEntryRange kTerSame[] = {{.offset = 4, .length = 4}};
// Offsets here are entry offsets, not image offsets: entry byte 10 is filled from image byte 8.
constexpr ImageEntryRange kSatAnalogSame[] = {{.offset = 4, .length = 4}, {.offset = 10, .length = 1}};
// Entry bytes 12 and 13 hold the symbol rate decoded from image bytes 10 and 11.
constexpr ImageEntryRange kSatDigitalSame[] = {{.offset = 4, .length = 4}, {.offset = 12, .length = 2}};

// GetImageLayout indexes this table by kind, so the rows must stay in kind order. Each recordSize
// must cover the highest image offset its decode table reads, and entrySize the highest offset it
// writes. The sorted ranges differ because satellite plan bytes count from 0: 0 to 98 there is
// shown as 1 to 99.
const ImageLayout kImageLayouts[] = {
    {.kind = 0, .recordSize = 14, .entrySize = 20, .planByte = 1, .programByte = 2, .planShown = 0,
     .firstSortedPlan = 1, .lastSortedPlan = 99, .decode = kTerAnalogDecode, .entryPlan = 1, .entryProgram = 2,
     .sameProgram = kTerSame},
    {.kind = 1, .recordSize = 12, .entrySize = 20, .planByte = 1, .programByte = 2, .planShown = 0,
     .firstSortedPlan = 1, .lastSortedPlan = 99, .decode = kTerDigitalDecode, .entryPlan = 1, .entryProgram = 2,
     .sameProgram = kTerSame},
    {.kind = 2, .recordSize = 12, .entrySize = 16, .planByte = 0, .programByte = 1, .planShown = 1,
     .firstSortedPlan = 0, .lastSortedPlan = 98, .decode = kSatAnalogDecode, .entryPlan = 0, .entryProgram = 1,
     .sameProgram = kSatAnalogSame},
    {.kind = 3, .recordSize = 14, .entrySize = 16, .planByte = 0, .programByte = 1, .planShown = 1,
     .firstSortedPlan = 0, .lastSortedPlan = 98, .decode = kSatDigitalDecode, .entryPlan = 0, .entryProgram = 1,
     .sameProgram = kSatDigitalSame},
};

constexpr int kSortedPrograms = 160;  // programs 0 .. 159 are sorted
constexpr int kNameChars = 8;
enum : int { IDC_PLAN_FILE_NAME = 1140, IDC_PC_TO_INSTRUMENT = 1174 };

// Null when there is no application state or it holds no instrument; Download then gives up with
// 0.
CInstrument* CurrentInstrument() {
    CAppState* app = GetAppState();
    return app ? app->m_pInstrument : nullptr;
}

// The records whose upload runs through their parent now; the walk must not come back to them.
std::vector<const CMemoryImagePlan*>& UploadsRunning() {
    // One list for the records of the four kinds, built on first use. It holds bare addresses and
    // owns nothing, which is why the destructor has to take a record out.
    static std::vector<const CMemoryImagePlan*> running;
    return running;
}

}  // namespace

DWORD ImageKilohertz(double mhz) {
    constexpr double kMaxKilohertz = 4294967295.0;
    // Written as a negated comparison so that a NaN, for which each comparison is false, also
    // gives 0.
    if (!(mhz > 0.0)) return 0;
    // The limit is applied before the cast, since converting a double beyond the range of the
    // integer type is undefined; infinity therefore ends at the maximum. Example: 474.1254 MHz is
    // 474125.4 and becomes 474125.
    return static_cast<DWORD>(std::min(std::round(mhz * 1000.0), kMaxKilohertz));
}

WORD ImageSymbolRate(double msps) {
    if (!std::isfinite(msps)) return 0;
    // fmod brings the value into a range llround can convert, and the mask then handles what
    // rounding or a sign leaves over. Examples: 27.5 gives 27500; 70.0 gives 70000 - 65536 = 4464;
    // 65.5357 gives 65535.7, which rounds to 65536 and is masked to 0.
    return static_cast<WORD>(std::llround(std::fmod(msps * 1000.0, 65536.0)) & 0xFFFF);
}

CString CentredText(const CString& text, int width) {
    // The division drops an odd blank, so the result can be one short of the width: 5 characters
    // in 12 get 3 blanks on each side, 11 in total.
    const CString pad(' ', std::max(0, (width - text.GetLength()) / 2));
    return pad + text + pad;
}

const ImageLayout& GetImageLayout(BYTE kind) {
    // A kind above 3 takes the last row, so the returned reference is valid for each BYTE value.
    return kImageLayouts[std::min<size_t>(kind, std::size(kImageLayouts) - 1)];
}

// m_layout must stay declared before the two arrays, because their sizes are computed from it and
// members are initialised in declaration order. With the image filled with 0xFF, each plan byte
// reads as free, which agrees with a count of 0.
CMemoryImagePlan::CMemoryImagePlan(BYTE kind, std::span<const char* const> headers, int columnWidth)
    : m_layout(GetImageLayout(kind)),
      m_image(static_cast<size_t>(m_layout.recordSize) * kImageRecords, kFreeByte),
      m_entries(static_cast<size_t>(m_layout.entrySize) * kImageRecords, 0),
      m_headers(headers),
      m_nColumnWidth(columnWidth) {}

// A record can be destroyed while its own upload is still running. Taking its address out here
// keeps a later record at the same address from being mistaken for one that is uploading.
CMemoryImagePlan::~CMemoryImagePlan() { std::erase(UploadsRunning(), this); }

void CMemoryImagePlan::SetName(CString name) {
    m_strFileName = name;
    CProgram::SetName(name);
}

// Throws instead of limiting the count, so loading stops before a count beyond the 160 slots can
// be used as an index bound.
WORD CMemoryImagePlan::CheckedCount(CArchive& ar, WORD count) {
    if (count > kImageRecords) {
        CFile* file = ar.GetFile();
        throw CArchiveException(CArchiveException::badIndex, file ? file->GetFilePath() : CString());
    }
    return count;
}

// The stored form carries no sign here of whether a property record precedes the image: the caller
// has to store that flag itself and pass it back as hasPropriety, otherwise the image would be
// read from the wrong position. The count is likewise left to the caller.
void CMemoryImagePlan::SerializePropertyAndImage(CArchive& ar, int hasPropriety, CPropriety* (*make)()) {
    if (ar.IsStoring()) {
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        ar.Write(m_image.data(), static_cast<UINT>(m_image.size()));
        return;
    }
    // The old property record goes first, so a plan stored without one does not keep the one it
    // had before loading.
    SetPropriety(nullptr);
    if (hasPropriety != 0) {
        SetPropriety(make());
        m_pPropriety->Serialize(ar);
    }
    ar.ReadExact(m_image.data(), static_cast<UINT>(m_image.size()));
    DecodeImage();
}

// ---- Image -------------------------------------------------------------------------------------

void CMemoryImagePlan::SetImage(const BYTE* source) {
    // The source must hold recordSize * 160 bytes, for example 14 * 160 = 2240 for kind 0. The
    // record count is not adjusted to the new contents.
    if (source) std::memcpy(m_image.data(), source, m_image.size());
}

// Runs over the 160 records, free ones included, so entries past the count are refreshed too and
// show the 0xFF bytes of free records.
void CMemoryImagePlan::DecodeImage() {
    for (int n = 0; n < kImageRecords; ++n) {
        const BYTE* record = ImageRecord(n);
        BYTE* entry = Entry(n);
        for (const ImageFieldCopy& field : m_layout.decode) {
            const BYTE* from = record + field.image;
            BYTE* to = entry + field.entry;
            switch (field.form) {
                case kByte:
                    *to = *from;
                    break;
                case kBigEndian16:
                    // The value is loaded by its byte order and stored by its byte order, so the
                    // result does not depend on the host or on alignment. Image bytes 6C 66 become
                    // entry bytes 66 6C.
                    StoreLE16(to, LoadBE16(from));
                    break;
                case kBigEndian32:
                    StoreLE32(to, LoadBE32(from));
                    break;
                // With the two nibble forms one image byte feeds two entry bytes: 0x53 gives 3 for
                // the low and 5 for the high nibble.
                case kLowNibble:
                    *to = *from & 0x0F;
                    break;
                case kHighNibble:
                    *to = *from >> 4;
                    break;
            }
        }
    }
}

// Relies on the records in use standing together in key order. With keys (1,0), (1,2), (3,0) in
// records 0 to 2: (1,1) gives record 1, insert; (2,5) gives record 2, insert; (3,4) runs past the
// last record of plan 3 and gives record 3, append; (1,2) gives record 1, exists.
ImageSlot CMemoryImagePlan::FindImageSlot(BYTE plan, BYTE program) const {
    // Record 160 lies past the image and reads as free.
    const auto byteAt = [this](int n, BYTE offset) { return n < kImageRecords ? ImageRecord(n)[offset] : kFreeByte; };
    const auto planAt = [&](int n) { return byteAt(n, m_layout.planByte); };
    const auto programAt = [&](int n) { return byteAt(n, m_layout.programByte); };
    ImageSlot slot{.record = -1, .kind = 0};
    int i = 0;
    // The scan starts at the second record; the first is compared at the end.
    for (; i < kImageRecords - 1; ++i) {
        const BYTE p = planAt(i + 1);
        // The records in use end here; the fallback after the loop turns this position into an
        // append.
        if (p >= kFirstFreePlan) break;
        if (p < plan) continue;
        if (p > plan) {
            slot = {.record = i + 1, .kind = ImageSlot::kInsert};
            break;
        }
        // Within the plan the search goes on by program. Reading record 160 as free makes this
        // loop end even when the plan fills the image to its last record.
        for (int j = i; j < kImageRecords; ++j) {
            const BYTE pj = planAt(j + 1);
            if (pj == plan && programAt(j + 1) >= program) {
                slot = {.record = j + 1, .kind = programAt(j + 1) == program ? ImageSlot::kExists : ImageSlot::kInsert};
                break;
            }
            // The plan has ended without an equal or higher program, so the key belongs right
            // behind it: before the next plan's first record, or in the first free place.
            if (pj != plan) {
                slot = {.record = j + 1, .kind = pj >= kFirstFreePlan ? ImageSlot::kAppend : ImageSlot::kInsert};
                break;
            }
        }
        break;
    }
    // Reached with no place found: the next record is free, or the plans up to record 159 are all
    // lower. In the second case i is 159 and the place becomes 160, which PlaceRecord must refuse
    // when adding.
    if (slot.record < 0) slot = {.record = i + 1, .kind = ImageSlot::kAppend};
    // Place 1 may really be place 0, as record 0 has not been compared yet. An empty image also
    // passes here: the scan stops at once with place 1, and the free byte 0xFF in record 0 then
    // counts as a higher plan and moves the place to 0.
    if (slot.record == 1) {
        const BYTE p0 = planAt(0);
        if (p0 > plan) {
            slot.record = 0;
        } else if (p0 == plan) {
            if (programAt(0) > program) slot.record = 0;
            if (programAt(0) == program) slot = {.record = 0, .kind = ImageSlot::kExists};
        }
    }
    return slot;
}

// Works by index lists and a second buffer, so no record is overwritten before it has been copied.
// Terrestrial keys (2,1), (0,5), (1,7) come out as (1,7), (2,1), (0,5), because plan 0 lies
// outside that kind's sorted range. Gaps between records in use are closed on the way.
void CMemoryImagePlan::SortImage() {
    const int size = m_layout.recordSize;
    const auto key = [this](int n) {
        const BYTE* r = ImageRecord(n);
        return std::pair<int, int>(r[m_layout.planByte], r[m_layout.programByte]);
    };
    const auto sorted = [&](int n) {
        const auto [p, q] = key(n);
        return p >= m_layout.firstSortedPlan && p <= m_layout.lastSortedPlan && q < kSortedPrograms;
    };
    std::vector<int> inRange, outside;
    for (int n = 0; n < kImageRecords; ++n) {
        if (!InUse(n)) continue;
        (sorted(n) ? inRange : outside).push_back(n);
    }
    // Equal keys keep their record order.
    std::stable_sort(inRange.begin(), inRange.end(), [&](int a, int b) { return key(a) < key(b); });
    std::vector<BYTE> image(m_image.size(), kFreeByte);
    size_t out = 0;
    for (const std::vector<int>* group : {&inRange, &outside})
        for (int n : *group) {
            std::memcpy(&image[out], ImageRecord(n), size);
            out += size;
        }
    m_image.swap(image);
    DecodeImage();
}

// Returns a copy, so a caller can change it and still leave the image untouched if the placement
// is refused.
std::vector<BYTE> CMemoryImagePlan::RecordCopy(int row) const {
    if (row < 0 || row >= m_wCount) return std::vector<BYTE>(m_layout.recordSize, 0);
    const BYTE* record = ImageRecord(row);
    return std::vector<BYTE>(record, record + m_layout.recordSize);
}

// Goes from the top down so that each record is moved before its own place is overwritten. Record
// 159 is lost if it is in use, so the callers make room first: adding checks the count, and moving
// removes the old record beforehand. The record passed in must not lie in the part that shifts.
void CMemoryImagePlan::InsertImageRecord(int s, const BYTE* record) {
    for (int p = kImageRecords - 2; p >= s; --p)
        if (InUse(p)) std::memcpy(ImageRecord(p + 1), ImageRecord(p), m_layout.recordSize);
    std::memcpy(ImageRecord(s), record, m_layout.recordSize);
}

// Each step tests the next place before anything has been copied into it, so the loop stops at the
// first free record. When record 159 is in use there is no successor to copy, and it is filled
// with 0xFF instead. A negative r does nothing.
void CMemoryImagePlan::RemoveImageRecord(int r) {
    for (int p = r; p >= 0 && InUse(p); ++p) {
        if (p + 1 < kImageRecords)
            std::memcpy(ImageRecord(p), ImageRecord(p + 1), m_layout.recordSize);
        else
            std::fill_n(ImageRecord(p), m_layout.recordSize, kFreeByte);
    }
}

int CMemoryImagePlan::PlaceRecord(bool adding, int row, const BYTE* candidate) {
    const BYTE plan = candidate[m_layout.planByte];
    const BYTE program = candidate[m_layout.programByte];
    // Compares by key rather than by index and accepts out-of-range rows, such as -1 for no
    // selection, as unequal.
    const auto sameKey = [this](int a, int b) {
        return a >= 0 && b >= 0 && a < kImageRecords && b < kImageRecords &&
               ImageRecord(a)[m_layout.planByte] == ImageRecord(b)[m_layout.planByte] &&
               ImageRecord(a)[m_layout.programByte] == ImageRecord(b)[m_layout.programByte];
    };
    const ImageSlot slot = FindImageSlot(plan, program);
    if (adding) {
        if (slot.kind == ImageSlot::kExists) {
            // The message is left out when the key is still that of the selected row, meaning the
            // new record was given no key of its own; the record is refused in both cases.
            if (!sameKey(slot.record, row)) AfxMessageBox(kProgramExists, MB_OK);
            return 0;
        }
        // A full image has no place after record 159.
        if (slot.record >= kImageRecords || m_wCount >= kImageRecords) return 0;
        InsertImageRecord(slot.record, candidate);
        ++m_wCount;
        return 1;
    }
    if (row < 0 || row >= m_wCount) return 0;
    if (slot.kind == ImageSlot::kExists) {
        // The key is unchanged, so the record is overwritten where it stands and neither order nor
        // count changes.
        if (sameKey(slot.record, row)) {
            std::memcpy(ImageRecord(slot.record), candidate, m_layout.recordSize);
            return 1;
        }
        // The question comes before anything is written, so cancelling leaves both records as they
        // were.
        if (AfxMessageBox(kReplaceProgram, MB_OKCANCEL) != IDOK) return 0;
    }
    // The record moves: it leaves its row, which shifts the found place when it lay before it.
    const std::vector<BYTE> moved(candidate, candidate + m_layout.recordSize);
    RemoveImageRecord(row);
    // Example: moving row 2 to found place 5 takes out record 2, records 3 and up drop by one, and
    // the place is now 4. A place at or before the row is not affected.
    const int s = row < slot.record ? slot.record - 1 : slot.record;
    switch (slot.kind) {
        // Two records become one: the moved record overwrites the one with the same key, so the
        // count falls by one. The two other cases keep the count.
        case ImageSlot::kExists:
            std::memcpy(ImageRecord(s), moved.data(), m_layout.recordSize);
            --m_wCount;
            break;
        case ImageSlot::kInsert:
            InsertImageRecord(s, moved.data());
            break;
        // Append: after the removal this place is the first free one, so nothing has to be
        // shifted. This also works in a full image, where place 160 has become 159.
        default:
            std::memcpy(ImageRecord(s), moved.data(), m_layout.recordSize);
            break;
    }
    return 1;
}

// A target of 503 adds a record based on row 3, while 3 edits row 3. Since write works on a copy
// of that row, bytes it does not set are carried over to the new or changed record.
int CMemoryImagePlan::PlaceImageTarget(int target, const std::function<void(BYTE* record)>& write) {
    const bool adding = target >= kAddTarget;
    const int row = adding ? target - kAddTarget : target;
    std::vector<BYTE> record = RecordCopy(row);
    write(record.data());
    const int changed = PlaceRecord(adding, row, record.data());
    DecodeImage();
    return changed;
}

BOOL CMemoryImagePlan::IsSameProgram(WORD i, WORD j) {
    if (i >= kImageRecords || j >= kImageRecords) return FALSE;
    const BYTE* a = Entry(i);
    const BYTE* b = Entry(j);
    // Programs in different plans are not duplicates, even with equal frequencies. Within plan 3,
    // terrestrial programs 5 and 9 count as the same when their frequency bytes match.
    if (a[m_layout.entryPlan] != b[m_layout.entryPlan]) return FALSE;
    if (a[m_layout.entryProgram] == b[m_layout.entryProgram]) return TRUE;
    return std::all_of(m_layout.sameProgram.begin(), m_layout.sameProgram.end(), [&](const ImageEntryRange& range) {
        return std::memcmp(a + range.offset, b + range.offset, range.length) == 0;
    });
}

BOOL CMemoryImagePlan::FindDuplicatePrograms(WORD& i, WORD& j) {
    return FindFirstPair(m_wCount, i, j, [this](WORD a, WORD b) { return IsSameProgram(a, b); });
}

// ---- Channel interface -------------------------------------------------------------------------

void CMemoryImagePlan::SetCount(WORD count) {
    if (count > kImageRecords) {
        SetCapacity(kImageRecords);
        count = kImageRecords;
    }
    // The tail is filled with 0xFF, not just left out of the count, because the search and the
    // shifting helpers recognise the end of the list by the plan byte and do not look at m_wCount.
    for (int n = count; n < kImageRecords; ++n) std::fill_n(ImageRecord(n), m_layout.recordSize, kFreeByte);
    m_wCount = count;
    DecodeImage();
}

void CMemoryImagePlan::CopyRecord(WORD from, WORD to) {
    // The next decode rebuilds the decoded bytes of the target from its image record, so the copy
    // does not last unless the image is changed to match.
    if (from < kImageRecords && to < kImageRecords) std::memmove(Entry(to), Entry(from), m_layout.entrySize);
}

int CMemoryImagePlan::GetRecord(WORD index, BYTE* destination) {
    if (!destination || index >= m_wCount) return 0;
    std::memcpy(destination, Entry(index), m_layout.entrySize);
    return 1;
}

int CMemoryImagePlan::SetRecord(WORD index, const BYTE* source) {
    if (!source || index >= m_wCount || index >= kImageRecords) return 0;
    // memmove allows a source that overlaps the entry, such as a pointer into the table itself.
    std::memmove(Entry(index), source, m_layout.entrySize);
    if (!WriteEntryToImage(index, Entry(index))) {
        DecodeImage();
        return 0;
    }
    // The new key may belong elsewhere, so after this call the entry can stand at another index
    // than the one passed in.
    SortImage();
    return 1;
}

int CMemoryImagePlan::DeleteRecord(WORD index) {
    if (index >= m_wCount) return 0;
    // The helper shifts the image without touching the count or the entries, hence the two steps
    // that follow it.
    RemoveImageRecord(index);
    --m_wCount;
    DecodeImage();
    return 1;
}

// ---- Texts ---------------------------------------------------------------------------------------

int CMemoryImagePlan::GetColumnHeader(int column, CString& text) {
    if (column < 0 || column >= static_cast<int>(m_headers.size())) return 0;
    text = m_headers[static_cast<size_t>(column)];
    return 1;
}

int CMemoryImagePlan::GetSeparatorLine(CString& text) {
    text = "+";
    for (int c = 0; c < GetColumnCount(); ++c) {
        CString header;
        GetColumnHeader(c, header);
        text += CString('-', header.GetLength()) + "+";
    }
    return 1;
}

int CMemoryImagePlan::GetHeaderLine(CString& text) {
    text = "!";
    for (const char* header : m_headers) text += CString(header) + "!";
    return 0;
}

// Cells are padded to m_nColumnWidth, not to the title's length, so rows line up with the header
// only when the titles have that width. With width 10 a cell of 7 characters gets 3 blanks; a
// longer cell is not cut and pushes the rest to the right.
int CMemoryImagePlan::GetRowText(WORD row, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    text = "!";
    for (int c = 0; c < GetColumnCount(); ++c) {
        CString cell;
        GetCellText(row, c, cell);
        text += cell + CString(' ', std::max(0, m_nColumnWidth - cell.GetLength())) + "!";
    }
    return 1;
}

// Alternates between calls: first the name line with 1, then an empty text with 0 that ends the
// list and resets the state. A caller has to go on until it gets 0, or the next listing starts
// with the empty answer.
int CMemoryImagePlan::GetInfoLine(CString& text) {
    if (m_byInfoLine == 0) {
        text.Format("File Name: %s", m_strFileName.GetString());
        m_byInfoLine = 1;
        return 1;
    }
    text.Empty();
    m_byInfoLine = 0;
    return 0;
}

CString CMemoryImagePlan::GetExportText() { return "NAME: " + m_strFileName + "\n\n"; }

int CMemoryImagePlan::FillPropertiesForm(CWnd* form) {
    if (!form) return 0;
    if (auto* name = dynamic_cast<CEdit*>(form->GetDlgItem(IDC_PLAN_FILE_NAME))) {
        name->SetWindowText(m_strFileName);
        name->LimitText(kNameChars);
    }
    if (HidesDownloadButton())
        if (CWnd* button = form->GetDlgItem(IDC_PC_TO_INSTRUMENT)) button->ShowWindow(SW_HIDE);
    return 1;
}

// ---- Transfers -----------------------------------------------------------------------------------

BOOL CMemoryImagePlan::CheckNoDuplicates() {
    WORD i = 0, j = 0;
    if (!FindDuplicatePrograms(i, j)) return TRUE;
    // The pair is numbered from 1, while Entry counts from 0.
    const BYTE* a = Entry(i - 1);
    const BYTE* b = Entry(j - 1);
    CString message;
    // The numbers are those the user sees: a satellite plan byte 0 appears as Memory 01 through
    // planShown, and program byte 0 as Prg1 for each kind.
    message.Format("%s Memory %02d-Prg%d %s Memory %02d-Prg%d", CString::FromId(kIdIdenticalPrograms).GetString(),
                   a[m_layout.entryPlan] + m_layout.planShown, a[m_layout.entryProgram] + 1,
                   CString::FromId(kIdAnd).GetString(), b[m_layout.entryPlan] + m_layout.planShown,
                   b[m_layout.entryProgram] + 1);
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    return FALSE;
}

int CMemoryImagePlan::Download(bool alternative) {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    // The instrument is addressed by the property record's file number, not by the layout's kind.
    const BYTE kind = m_pPropriety->GetFileNumber();
    // An erase sends no image bytes, so the duplicate and kind-specific checks are passed over.
    if (IsMarkedForErase()) return alternative ? instrument->WritePlanByKind(kind) : instrument->EraseMemPlanItem(kind);
    if (!CheckNoDuplicates() || !CheckBeforeSending()) return 0;
    // The whole image is handed over position by position, free records included, before the write
    // is requested. The first refusal ends the download with 0 and no write call follows.
    for (size_t p = 0; p < m_image.size(); ++p)
        if (!instrument->SetPositionState(kind, static_cast<WORD>(p), m_image[p])) return 0;
    return alternative ? instrument->WritePlanByKindVerified(kind, 0) : instrument->WriteMemPlanHeader(kind, nullptr);
}

int CMemoryImagePlan::DownloadToInstrument() { return Download(false); }
int CMemoryImagePlan::DownloadToInstrumentAlt() { return Download(true); }

// The parent's walk can reach this record again and call back in here; finding its address in the
// list ends that inner call with 0 instead of recursing without end.
int CMemoryImagePlan::UploadThroughParent(CPlan_Memory* parent) {
    auto& running = UploadsRunning();
    if (!parent || std::find(running.begin(), running.end(), this) != running.end()) return 0;
    const CMemoryImagePlan* self = this;
    running.push_back(self);
    const int result = parent->UploadAll();
    // The walk may have deleted this record (list folders rebuild their children): only the
    // pointer's value is used from here on.
    if (auto it = std::find(running.begin(), running.end(), self); it != running.end()) running.erase(it);
    return result;
}
