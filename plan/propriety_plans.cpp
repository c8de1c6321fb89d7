/*
 * Keeps the header bytes of an instrument's plans and measurements as raw byte images and moves
 * them between the instrument, the archive, decimal text files and the properties dialog. A read
 * fills a local copy first and replaces the record's image only on success; then the name, the
 * program count, the date and the modified flag are brought into line where the kind keeps them.
 * The plan records put the name back into their image before it is sent or handed out. The four
 * logger kinds share one implementation driven by constant tables that give block size, archived
 * ranges and readable values. Threshold and OEM records share a helper whose flag decides whether
 * the instrument or the record's own name is the source.
 */
#include "plan/propriety_plans.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/program.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"

// As in MFC, the last argument is the schema number stored with the class in an archive. It
// belongs to the byte layout that the Serialize methods below produce, so changing a stored size
// or range also concerns this number.
IMPLEMENT_SERIAL(CPropriety_Broad, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Custom, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Bin, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Bin_ZV38, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Bin_KELVO5, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Bin_KELVO1, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Threshold_ZV38, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Oem_ZV38, CObject, 2)

namespace {

constexpr UINT IDS_LOGGER = 21259;      // "Logger"
constexpr UINT IDS_KOJ_LOGGER = 21286;  // "KOJ Logger"

// Gives null when there is no application state as well as when no instrument is set, so callers
// need just one test before they talk to the device.
CInstrument* CurrentInstrument() {
    CAppState* app = GetAppState();
    return app ? app->m_pInstrument : nullptr;
}

// The text of a header's name field: its bytes up to the first 0, never beyond the field.
CString TextOf(const BYTE* bytes, int fieldSize) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    return CString(text, static_cast<int>(strnlen(text, static_cast<size_t>(fieldSize))));
}

// Byte i of the field becomes the text's character i, or 0 beyond the text.
void PutText(BYTE* field, int fieldSize, const CString& text) {
    // A longer text is cut, and a text that fills the field leaves no terminating 0 in it. That is
    // why the plan records write a 0 themselves just behind their name bytes.
    for (int i = 0; i < fieldSize; ++i)
        field[i] = i < text.GetLength() ? static_cast<BYTE>(text.GetAt(i)) : 0;
}

// Reads count decimal values; the low byte of value k goes to out[k]. FALSE at the first value
// that is missing or not a number. Nothing is read after the count-th value.
bool ReadDecimalBytes(CStdioFile* file, BYTE* out, int count) {
    if (!file) return false;
    for (int k = 0; k < count; ++k) {
        int value = 0;
        // The values before the failing one are already in out at this point, so callers pass a
        // local array and copy it into the record only after the whole read succeeded.
        if (!file->ReadDecimal(value)) return false;
        out[k] = static_cast<BYTE>(value);
    }
    return true;
}

// Bytes 34 12 (hex) load as 0x1234, whatever the byte order of the host and the alignment of p.
WORD LoadLE16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD LoadLE32(const BYTE* p) {
    // Each byte is widened to DWORD before its shift; shifted by 24 as an int, a top byte of 128
    // or more would reach the sign bit.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}
// Writes the most significant byte first: 0x1234 becomes 12 34. Together with LoadLE16 it reverses
// the byte order between the logger block and a GetValue caller.
void StoreBE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}
void StoreBE32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

// The file number shown as "Plan"; values the file number cannot hold leave it as it was.
void TakePlanNumber(CPropriety& record, int plan) {
    // Plans 1 to 256 map to file numbers 0 to 255, exactly the range of a BYTE. Without the test,
    // plan 0 would wrap to 255 and 257 to 0.
    if (plan >= 1 && plan <= 256) record.SetFileNumber(static_cast<BYTE>(plan - 1));
}

}  // namespace

// ---- CPropriety_Broad -----------------------------------------------------------------------

namespace {
constexpr int kBroadNameField = 17;  // bytes 0-16
constexpr int kBroadPrograms = 17;
// The two sound bytes and the noise byte lie side by side, so value types 0, 1 and 2 can be added
// to this offset to reach bytes 18, 19 and 20.
constexpr int kBroadSound1 = 18;
}  // namespace

void CPropriety_Broad::Serialize(CArchive& ar) {
    CPropriety::Serialize(ar);
    if (ar.IsStoring())
        ar.Write(m_image, kImageSize);
    else
        ar.ReadExact(m_image, kImageSize);
}

int CPropriety_Broad::ReadFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    // The copy starts with the present image, so any byte the instrument call does not fill keeps
    // its value, and a failed read leaves the record untouched.
    BYTE image[kImageSize];
    std::memcpy(image, m_image, kImageSize);
    if (!instrument || !instrument->ReadChPlanHeader(m_byFileNumber, image)) return 0;
    std::memcpy(m_image, image, kImageSize);
    m_strName = TextOf(m_image, kBroadNameField);
    // Goes through SetCount so that the base class learns the count too; the image byte is written
    // back with the value it already has.
    SetCount(m_image[kBroadPrograms]);
    m_date = COleDateTime::GetCurrentTime();
    m_bModified = 1;
    return 1;
}

// Only the first 10 characters reach the image, and the 0 in byte 10 ends them. Bytes 11 to 16
// keep what was read earlier, but TextOf stops before them. A 12-character name therefore comes
// back with 10 characters.
void CPropriety_Broad::PutNameIntoImage() {
    PutText(m_image, kNameBytes, m_strName);
    m_image[kNameBytes] = 0;
}

// The name goes into the image before the instrument is looked up, so the image is up to date even
// when the answer is 0 for want of an instrument.
int CPropriety_Broad::WriteHeader() {
    PutNameIntoImage();
    CInstrument* instrument = CurrentInstrument();
    return instrument ? instrument->WriteChPlanHeaderA(m_byFileNumber, m_image) : 0;
}

int CPropriety_Broad::WriteHeaderAlt() {
    PutNameIntoImage();
    CInstrument* instrument = CurrentInstrument();
    return instrument ? instrument->WriteChPlanHeaderB(m_byFileNumber, m_image) : 0;
}

// The pointer leads into the record itself: it is valid as long as the record lives, and later
// changes to the record show through it.
BYTE* CPropriety_Broad::GetChPlanHeader() {
    PutNameIntoImage();
    return m_image;
}

int CPropriety_Broad::ReadFromFile(CStdioFile* file) {
    BYTE image[kImageSize];
    if (!ReadDecimalBytes(file, image, kImageSize)) return 0;
    std::memcpy(m_image, image, kImageSize);
    m_strName = TextOf(m_image, kBroadNameField);
    m_date = COleDateTime::GetCurrentTime();
    m_bModified = 1;
    SetCount(m_image[kBroadPrograms]);
    return 1;
}

void CPropriety_Broad::SetCount(WORD count) {
    CPropriety::SetCount(count);
    // The image has one byte for the count, so it takes the low byte of the WORD.
    m_image[kBroadPrograms] = static_cast<BYTE>(count);
}

CProprietyEditData CPropriety_Broad::GetEditData() {
    CProprietyEditData data;
    data.name = m_strName;
    data.text = m_strText;
    data.programs = m_image[kBroadPrograms];
    data.capacity = m_wCapacity;
    data.sound1 = m_image[kBroadSound1];
    data.sound2 = m_image[kBroadSound1 + 1];
    data.devNoise = m_image[kBroadSound1 + 2];
    data.date = m_date;
    data.positions = m_byPositions;
    return data;
}

// Takes only the fields a user may change. The program count, capacity and positions in data are
// ignored, and the name reaches the image later, through PutNameIntoImage.
void CPropriety_Broad::ApplyEditData(const CProprietyEditData& data) {
    m_strName = data.name;
    m_strText = data.text;
    m_image[kBroadSound1] = data.sound1;
    m_image[kBroadSound1 + 1] = data.sound2;
    m_image[kBroadSound1 + 2] = data.devNoise;
    m_date = COleDateTime::GetCurrentTime();
    m_bModified = 1;
}

int CPropriety_Broad::Edit() { return RunProprietyDialog(*this) ? 1 : 0; }

int CPropriety_Broad::SetValue(BYTE type, void* value) {
    // BYTE is unsigned, so this one comparison keeps the index within bytes 18 to 20. Date and
    // modified flag are not touched by a single value, unlike in ApplyEditData.
    if (type > PVT_DEV_NOISE || !value) return 0;
    m_image[kBroadSound1 + type] = *static_cast<const BYTE*>(value);
    return 1;
}

int CPropriety_Broad::GetValue(BYTE type, void* value) {
    if (type > PVT_DEV_NOISE || !value) return 0;
    *static_cast<BYTE*>(value) = m_image[kBroadSound1 + type];
    return 1;
}

// ---- CPropriety_Custom ----------------------------------------------------------------------

namespace {
constexpr int kCustomNameField = 18;  // bytes 0-17
constexpr int kCustomPrograms = 18;
// Start of three neighbouring bytes, 19 to 21, again indexed by value types 0 to 2;
// kCustomDevNoise is the third of them.
constexpr int kCustomSoundMono = 19;
constexpr int kCustomDevNoise = 21;
constexpr int kCustomStandard = 22;
}  // namespace

void CPropriety_Custom::Serialize(CArchive& ar) {
    CPropriety::Serialize(ar);
    if (ar.IsStoring())
        ar.Write(m_image, kImageSize);
    else
        ar.ReadExact(m_image, kImageSize);
}

// Sets m_wCount directly, without a SetCount that mirrors it into the image. The two agree after a
// read, and GetMemPlanHeader brings them together again before the header is sent.
int CPropriety_Custom::ReadFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    BYTE image[kImageSize];
    std::memcpy(image, m_image, kImageSize);
    if (!instrument || !instrument->ReadMemPlanHeader(m_byFileNumber, image)) return 0;
    std::memcpy(m_image, image, kImageSize);
    m_strName = TextOf(m_image, kCustomNameField);
    m_wCount = m_image[kCustomPrograms];
    m_date = COleDateTime::GetCurrentTime();
    m_bModified = 1;
    return 1;
}

// The 17 name bytes and the 0 behind them fill the whole 18-byte name field, so nothing of an
// earlier name remains.
void CPropriety_Custom::PutNameIntoImage() {
    PutText(m_image, kNameBytes, m_strName);
    m_image[kNameBytes] = 0;
}

int CPropriety_Custom::WriteHeader() {
    GetMemPlanHeader();
    CInstrument* instrument = CurrentInstrument();
    return instrument ? instrument->WriteMemPlanHeader(m_byFileNumber, m_image) : 0;
}

int CPropriety_Custom::WriteCustomHeader() {
    GetMemPlanHeader();
    CInstrument* instrument = CurrentInstrument();
    return instrument ? instrument->WriteCustomHeader(m_byFileNumber, m_image) : 0;
}

// Both writers call this first, since neither the name nor m_wCount is carried into the image when
// it changes elsewhere. The pointer returned leads into the record.
BYTE* CPropriety_Custom::GetMemPlanHeader() {
    PutNameIntoImage();
    m_image[kCustomPrograms] = static_cast<BYTE>(m_wCount);
    return m_image;
}

int CPropriety_Custom::ReadFromFile(CStdioFile* file) {
    BYTE image[kImageSize];
    if (!ReadDecimalBytes(file, image, kImageSize)) return 0;
    std::memcpy(m_image, image, kImageSize);
    m_strName = TextOf(m_image, kCustomNameField);
    m_date = COleDateTime::GetCurrentTime();
    m_bModified = 1;
    m_wCount = m_image[kCustomPrograms];
    return 1;
}

CPropriety* CPropriety_Custom::FindStandardPlan(int index) const {
    // The link is held as a CPlan_Memory, but only a CDirectory can list plans. The cast gives
    // null for a missing link and for another kind of plan, and both end the search.
    auto* master = dynamic_cast<CDirectory*>(m_pStandardLink);
    if (!master || index < 0) return nullptr;
    // Asked past its last plan, the directory hands back the last entry it walked; a plan
    // that is not the index-th one must not be taken for it.
    CProgram* plan = nullptr;
    if (!master->GetOccupied(index, plan) || !plan) return nullptr;
    if (index > 0) {
        CProgram* previous = nullptr;
        // Getting the same entry for index - 1 and index means the walk had already ended. With
        // three plans, index 3 yields the third plan again, equal to the one at index 2, and is
        // refused. Index 0 has no predecessor to compare with.
        if (!master->GetOccupied(index - 1, previous) || previous == plan) return nullptr;
    }
    return plan->GetPropriety();
}

int CPropriety_Custom::LinkStandardPlan(BYTE index) {
    // The index is kept even if no such plan can be found; in that case the sound and noise bytes
    // stay as they are and the answer is still 1.
    m_image[kCustomStandard] = index;
    CPropriety* standard = FindStandardPlan(index);
    if (!standard) return 1;
    // The zeros matter because a GetValue may answer without writing, as the logger kinds do for
    // these three types.
    BYTE sound1 = 0, sound2 = 0, devNoise = 0;
    standard->GetValue(PVT_SOUND1, &sound1);
    standard->GetValue(PVT_SOUND2, &sound2);
    standard->GetValue(PVT_DEV_NOISE, &devNoise);
    m_image[kCustomSoundMono] = sound1;
    m_image[kCustomSoundMono + 1] = sound2;
    // The plan's noise byte is reduced to three cases: 0 stays 0, any other value becomes 2 when
    // sound1 is 3 and 1 otherwise. So noise 5 with sound1 3 gives 2, and noise 5 with sound1 1
    // gives 1.
    m_image[kCustomDevNoise] = devNoise == 0 ? 0 : sound1 == 3 ? 2 : 1;
    return 1;
}

CProprietyEditData CPropriety_Custom::GetEditData() {
    CProprietyEditData data;
    data.name = m_strName;
    data.text = m_strText;
    data.plan = m_byFileNumber + 1;
    // The count the header gets when it is written (a plan read without its header has none).
    data.programs = m_wCount;
    data.capacity = m_wCapacity;
    data.standard = m_image[kCustomStandard];
    // Stops at the first index without a record. Names and defaults are added in pairs, so entry i
    // of both lists belongs to standard index i.
    for (int i = 0;; ++i) {
        CPropriety* plan = FindStandardPlan(i);
        if (!plan) break;
        data.standardPlans.push_back(plan->GetName());
        CProprietyEditData::PlanDefaults defaults;
        plan->GetValue(PVT_SOUND1, &defaults.sound1);
        plan->GetValue(PVT_SOUND2, &defaults.sound2);
        plan->GetValue(PVT_DEV_NOISE, &defaults.devNoise);
        data.standardDefaults.push_back(defaults);
    }
    data.sound1 = m_image[kCustomSoundMono];
    data.sound2 = m_image[kCustomSoundMono + 1];
    data.devNoise = m_image[kCustomDevNoise];
    data.date = m_date;
    data.positions = m_byPositions;
    return data;
}

void CPropriety_Custom::ApplyEditData(const CProprietyEditData& data) {
    m_strName = data.name;
    m_strText = data.text;
    m_image[kCustomSoundMono] = data.sound1;
    m_image[kCustomSoundMono + 1] = data.sound2;
    m_image[kCustomDevNoise] = data.devNoise;
    // Stored directly and not through LinkStandardPlan, which would replace the sound and noise
    // bytes just taken from data with the standard plan's own.
    m_image[kCustomStandard] = data.standard;
    TakePlanNumber(*this, data.plan);
    PutText(m_image, kNameBytes, m_strName);
    m_image[kNameBytes] = 0;
    m_date = COleDateTime::GetCurrentTime();
    m_bModified = 1;
}

int CPropriety_Custom::Edit() { return RunProprietyDialog(*this) ? 1 : 0; }

int CPropriety_Custom::SetValue(BYTE type, void* value) {
    // Tested before the null check, because a null value is allowed here and removes the link. The
    // void pointer must come from a CPlan_Memory*, as the cast back cannot adjust any other
    // pointer type.
    if (type == PVT_LINK) {
        m_pStandardLink = static_cast<CPlan_Memory*>(value);
        return 1;
    }
    if (!value) return 0;
    if (type <= PVT_DEV_NOISE) {
        m_image[kCustomSoundMono + type] = *static_cast<const BYTE*>(value);
        return 1;
    }
    // The link has to be set before this value; without it only the index is stored and no sound
    // or noise bytes are taken over.
    if (type == PVT_STANDARD) return LinkStandardPlan(*static_cast<const BYTE*>(value));
    return 0;
}

int CPropriety_Custom::GetValue(BYTE type, void* value) {
    if (!value) return 0;
    if (type <= PVT_DEV_NOISE) {
        *static_cast<BYTE*>(value) = m_image[kCustomSoundMono + type];
        return 1;
    }
    if (type == PVT_STANDARD) {
        *static_cast<BYTE*>(value) = m_image[kCustomStandard];
        return 1;
    }
    return 0;
}

// ---- The logger kinds -----------------------------------------------------------------------

struct ByteRange {
    BYTE offset;
    BYTE length;
};

// Tells GetValue how to turn a table row into an answer; the meaning of the row's offset and
// length depends on it.
enum class LoggerGet : BYTE {
    Nothing,      // answers 0, writes nothing
    Bytes,        // length bytes from offset
    BigEndian16,  // length 16-bit values (little-endian in the block), most significant first
    BigEndian32,  // length 32-bit values
    Upstream,     // the text of upstream channel `offset`
};

// One readable value. For the big-endian forms length counts values, not bytes: BigEndian16 with
// length 4 writes 8 bytes to the caller.
struct LoggerValueRow {
    BYTE type;
    LoggerGet how;
    BYTE offset;
    BYTE length;
};

// Everything that sets one logger kind apart from another. Records keep a reference to their
// descriptor, so a descriptor must outlive them, as the constants below do. It stands outside the
// unnamed namespace because the header declares it by name.
struct LoggerKindDesc {
    int blockSize;                          // what the data files and the instrument give
    int (CInstrument::*read)(BYTE, BYTE*);  // ReadFromInstrument's operation
    UINT nameId;                            // the name's word; 0: the name text of the block
    const ByteRange* stored;                // the archive form after CPropriety's part
    int storedCount;
    const ByteRange* unused;                // read and dropped
    int unusedCount;
    const LoggerValueRow* values;           // the kind's own value types
    int valueCount;
    bool takesModemSettings;                // SetValue 13 to 16 answer 1
};

namespace {

// The last byte of the 22-byte header that every logger kind begins with.
constexpr int kLoggerPrograms = 21;
// The name text, bytes 22 to 37, lies behind the common header, so only kinds with a longer block
// can use it; the 22-byte kind needs a nameId.
constexpr int kNameTextOffset = 22;
constexpr int kNameTextSize = 16;

// Value types of every logger kind.
const LoggerValueRow kLoggerCommonValues[] = {
    {0, LoggerGet::Nothing, 0, 0},
    {1, LoggerGet::Nothing, 0, 0},
    {2, LoggerGet::Nothing, 0, 0},
    {3, LoggerGet::Nothing, 0, 0},
    {4, LoggerGet::Bytes, 2, 1},
    {8, LoggerGet::Bytes, 1, 1},
    {9, LoggerGet::Bytes, 9, 1},
    {10, LoggerGet::Bytes, 8, 1},
    {11, LoggerGet::Bytes, 3, 3},
    {12, LoggerGet::Nothing, 0, 0},
    {13, LoggerGet::Nothing, 0, 0},
    {14, LoggerGet::Nothing, 0, 0},
    {15, LoggerGet::Nothing, 0, 0},
    {16, LoggerGet::Nothing, 0, 0},
    {17, LoggerGet::Bytes, 6, 2},
};

// A kind's own rows are searched before the common ones, so a type listed in both would follow the
// row here.
const LoggerValueRow kBinValues[] = {
    {18, LoggerGet::Bytes, 11, 11},
};

const LoggerValueRow kZV38Values[] = {
    {37, LoggerGet::Bytes, 11, 8},
};

const LoggerValueRow kKelvo5Values[] = {
    {18, LoggerGet::Bytes, 11, 11},
    {19, LoggerGet::Bytes, 22, 16},
    {20, LoggerGet::BigEndian32, 40, 1},
    {24, LoggerGet::Bytes, 72, 1},
    {25, LoggerGet::Bytes, 73, 1},
    {30, LoggerGet::BigEndian16, 82, 1},  // the second of the eight 16-bit values
    {32, LoggerGet::BigEndian16, 88, 1},  // the fifth
    {34, LoggerGet::BigEndian16, 92, 1},  // the seventh
};

const LoggerValueRow kKelvo1Values[] = {
    {18, LoggerGet::Bytes, 11, 11},
    {19, LoggerGet::Bytes, 22, 16},
    {20, LoggerGet::BigEndian32, 40, 1},
    {24, LoggerGet::Bytes, 72, 1},
    {25, LoggerGet::Bytes, 73, 1},
    {26, LoggerGet::Upstream, 0, 0},
    {27, LoggerGet::Upstream, 1, 0},
    {28, LoggerGet::Upstream, 2, 0},
    {29, LoggerGet::Upstream, 3, 0},
    {30, LoggerGet::BigEndian16, 108, 4},  // the fifth to eighth of the seventeen 16-bit values
    {32, LoggerGet::BigEndian16, 126, 1},  // the fourteenth
    {34, LoggerGet::BigEndian16, 130, 1},  // the sixteenth
};

// Shared by two kinds. For the 30-byte block it leaves out the last 8 bytes, so these are not in
// an archive.
const ByteRange kHeaderStored[] = {{0, 22}};
// name text, A, B, C, D, E, F, the 16-bit signed value, the 32-bit value, eight 16-bit values,
// five 32-bit values
const ByteRange kKelvo5Stored[] = {{0, 38}, {40, 76}};
// Stored and unused ranges together cover the block without overlap: 38 + 2 + 76 = 116. Changing
// the stored ranges changes the archive layout.
const ByteRange kKelvo5Unused[] = {{38, 2}};
// ... A to F, four modulation codes | four frequencies, seventeen values | two 32-bit values
const ByteRange kKelvo1Stored[] = {{0, 38}, {40, 42}, {84, 50}, {136, 8}};
// Three gaps of 2 bytes, so 138 of the 144 bytes are archived.
const ByteRange kKelvo1Unused[] = {{38, 2}, {82, 2}, {134, 2}};

// KELVO1 upstream channel k: modulation code (int16) at 74 + 2k, frequency in kHz (uint32) at
// 84 + 4k, symbol rate in kS/s (the first four of the seventeen values) at 100 + 2k.
constexpr int kUpstreamModulation = 74;
constexpr int kUpstreamFrequency = 84;
constexpr int kUpstreamSymbolRate = 100;
constexpr int kUpstreamTextSize = 36;
// Indexed by the modulation code, so the order is fixed and the range check in GetValue must match
// the number of names.
const char* const kModulationNames[] = {"QPSK", "16QAM", "32QAM", "64QAM"};

// Takes the array by reference to get its length from its type; a plain pointer does not compile,
// so a table and its count cannot drift apart.
template <class T, size_t N>
constexpr int Count(const T (&)[N]) {
    return static_cast<int>(N);
}

const LoggerKindDesc kBinKind = {
    22, &CInstrument::ReadBinProperty, IDS_LOGGER, kHeaderStored, Count(kHeaderStored), nullptr, 0,
    kBinValues, Count(kBinValues), false,
};
const LoggerKindDesc kBinZV38Kind = {
    30, &CInstrument::ReadBinPropertyExA, IDS_LOGGER, kHeaderStored, Count(kHeaderStored), nullptr, 0,
    kZV38Values, Count(kZV38Values), false,
};
const LoggerKindDesc kBinKelvo5Kind = {
    116, &CInstrument::ReadBinPropertyAlt2, 0, kKelvo5Stored, Count(kKelvo5Stored), kKelvo5Unused,
    Count(kKelvo5Unused), kKelvo5Values, Count(kKelvo5Values), false,
};
const LoggerKindDesc kBinKelvo1Kind = {
    144, &CInstrument::ReadBinPropertyAlt1, 0, kKelvo1Stored, Count(kKelvo1Stored), kKelvo1Unused,
    Count(kKelvo1Unused), kKelvo1Values, Count(kKelvo1Values), true,
};

}  // namespace

CPropriety_Bin::CPropriety_Bin() : CProprietyLoggerBase(kBinKind) {}
CPropriety_Bin_ZV38::CPropriety_Bin_ZV38() : CProprietyLoggerBase(kBinZV38Kind) {}
CPropriety_Bin_KELVO5::CPropriety_Bin_KELVO5() : CProprietyLoggerBase(kBinKelvo5Kind) {}
CPropriety_Bin_KELVO1::CPropriety_Bin_KELVO1() : CProprietyLoggerBase(kBinKelvo1Kind) {}

// Writes the kind's ranges one after another, without offsets or lengths. Loading relies on the
// descriptor the constructor chose to put each range back in its place; bytes outside the ranges
// are not touched.
void CProprietyLoggerBase::Serialize(CArchive& ar) {
    CPropriety::Serialize(ar);
    for (int i = 0; i < m_kind.storedCount; ++i) {
        const ByteRange& range = m_kind.stored[i];
        if (ar.IsStoring())
            ar.Write(m_block + range.offset, range.length);
        else
            ar.ReadExact(m_block + range.offset, range.length);
    }
}

// Shared by the normal read and the alternative one of CPropriety_Bin_ZV38, which differ only in
// the instrument operation and the word for the name.
int CProprietyLoggerBase::ReadFromInstrumentWith(int (CInstrument::*read)(BYTE, BYTE*), UINT nameId) {
    CInstrument* instrument = CurrentInstrument();
    // The operation gets a buffer of the largest size, and only the kind's blockSize bytes are
    // taken over. A new kind must therefore not exceed kMaxBlockSize.
    BYTE block[kMaxBlockSize];
    std::memcpy(block, m_block, sizeof block);
    if (!instrument || !(instrument->*read)(m_byFileNumber, block)) return 0;
    std::memcpy(m_block, block, static_cast<size_t>(m_kind.blockSize));
    for (int i = 0; i < m_kind.unusedCount; ++i)
        std::memset(m_block + m_kind.unused[i].offset, 0, m_kind.unused[i].length);
    if (nameId) {
        CString name;
        // The number shown counts from 1, so file number 4 with the word "Logger" gives "Logger5".
        name.Format("%s%d", CString::FromId(nameId).GetString(), m_byFileNumber + 1);
        m_strName = name;
    } else {
        m_strName = TextOf(m_block + kNameTextOffset, kNameTextSize);
    }
    m_wCount = m_block[kLoggerPrograms];
    m_date = COleDateTime::GetCurrentTime();
    m_bModified = 1;
    return 1;
}

int CProprietyLoggerBase::ReadFromInstrument() { return ReadFromInstrumentWith(m_kind.read, m_kind.nameId); }

CString CPropriety_Bin_ZV38::GetGroupText() const {
    constexpr int kGroupAt = 22;
    const BYTE* text = m_block + kGroupAt;
    // The search ends at the block's end, so a text without a 0 gives all 8 bytes from 22 to 29. A
    // new record that was only loaded from an archive gives an empty text, since these bytes are
    // not stored.
    const BYTE* end = std::find(text, m_block + m_kind.blockSize, BYTE{0});
    return CString(reinterpret_cast<const char*>(text), static_cast<int>(end - text));
}

// Keeps the block size and value table of the usual kind; only the operation and the name's word
// change.
int CPropriety_Bin_ZV38::ReadFromInstrumentAlt() {
    return ReadFromInstrumentWith(&CInstrument::ReadBinPropertyExB, IDS_KOJ_LOGGER);
}

// Expects exactly blockSize values. The unused ranges are cleared before the block is taken over,
// and m_strName stays as it was, unlike after a read from the instrument.
int CProprietyLoggerBase::ReadFromFile(CStdioFile* file) {
    BYTE block[kMaxBlockSize];
    if (!ReadDecimalBytes(file, block, m_kind.blockSize)) return 0;
    for (int i = 0; i < m_kind.unusedCount; ++i)
        std::memset(block + m_kind.unused[i].offset, 0, m_kind.unused[i].length);
    std::memcpy(m_block, block, static_cast<size_t>(m_kind.blockSize));
    m_date = COleDateTime::GetCurrentTime();
    m_bModified = 1;
    m_wCount = m_block[kLoggerPrograms];
    return 1;
}

CProprietyEditData CProprietyLoggerBase::GetEditData() {
    CProprietyEditData data;
    data.name = m_strName;
    data.text = m_strText;
    data.plan = m_byFileNumber + 1;
    data.programs = m_block[kLoggerPrograms];
    data.capacity = m_wCapacity;
    data.date = m_date;
    data.positions = m_byPositions;
    return data;
}

void CProprietyLoggerBase::ApplyEditData(const CProprietyEditData& data) {
    m_strName = data.name;
    m_strText = data.text;
    TakePlanNumber(*this, data.plan);
    m_date = COleDateTime::GetCurrentTime();
    m_bModified = 1;
}

int CProprietyLoggerBase::Edit() { return RunProprietyDialog(*this) ? 1 : 0; }

int CProprietyLoggerBase::SetValue(BYTE type, void* value) {
    if (type == PVT_LINK) {
        m_pOwner = value;
        return 1;
    }
    // The modem settings of the newer cable-modem loggers are accepted and not kept.
    if (m_kind.takesModemSettings && type >= 13 && type <= 16) return 1;
    return 0;
}

// Looks the type up in the kind's table, then in the common one, and converts the bytes as the row
// says. The caller must know each value's size, since nothing here checks the destination.
int CProprietyLoggerBase::GetValue(BYTE type, void* value) {
    const LoggerValueRow* row = nullptr;
    for (int i = 0; i < m_kind.valueCount && !row; ++i)
        if (m_kind.values[i].type == type) row = &m_kind.values[i];
    for (const LoggerValueRow& common : kLoggerCommonValues)
        if (!row && common.type == type) row = &common;
    if (!row) return 1;  // unknown types answer 1 and write nothing
    // Known types without a readable value answer 0, which sets them apart from unknown types,
    // which answer 1.
    if (row->how == LoggerGet::Nothing) return 0;
    if (!value) return 0;

    auto* out = static_cast<BYTE*>(value);
    switch (row->how) {
    case LoggerGet::Bytes:
        std::memcpy(out, m_block + row->offset, row->length);
        break;
    case LoggerGet::BigEndian16:
        // Works byte by byte, so the destination needs no alignment. Block bytes 34 12 (hex)
        // arrive as 12 34.
        for (int i = 0; i < row->length; ++i) StoreBE16(out + 2 * i, LoadLE16(m_block + row->offset + 2 * i));
        break;
    case LoggerGet::BigEndian32:
        for (int i = 0; i < row->length; ++i) StoreBE32(out + 4 * i, LoadLE32(m_block + row->offset + 4 * i));
        break;
    case LoggerGet::Upstream: {
        // For this form the row's offset is the channel number, 0 to 3, and not a position in the
        // block.
        const int k = row->offset;
        const auto modulation = static_cast<short>(LoadLE16(m_block + kUpstreamModulation + 2 * k));
        auto* text = reinterpret_cast<char*>(out);
        // The check keeps the index within the four names; any other code, including a negative
        // one, gives the dashes below.
        if (modulation >= 0 && modulation <= 3) {
            const double frequencyMHz = LoadLE32(m_block + kUpstreamFrequency + 4 * k) / 1000.0;
            const double symbolRate = LoadLE16(m_block + kUpstreamSymbolRate + 2 * k) / 1000.0;
            // The longest result fits exactly: 5 characters of name, 11 for 4294967.295, 6 for
            // 65.535 and 13 of fixed text make 35, plus the terminating 0. A longer modulation
            // name or another column would be cut.
            std::snprintf(text, kUpstreamTextSize, "%s   %7.3fMHz   %6.3fMS/s", kModulationNames[modulation],
                          frequencyMHz, symbolRate);
        } else {
            std::snprintf(text, kUpstreamTextSize, "----");
        }
        break;
    }
    case LoggerGet::Nothing:
        break;
    }
    return 1;
}

// ---- Threshold tables and OEM settings ------------------------------------------------------

namespace {

// Reads the name image while the instrument readers have set the flag, else refreshes it from
// the name. Either way the record counts as filled.
int ReadNameImage(CPropriety& record, BYTE* nameImage, int32_t readFlag, int (CInstrument::*read)(BYTE, BYTE*),
                  CString& name, COleDateTime& date, int& modified) {
    if (readFlag) {
        CInstrument* instrument = CurrentInstrument();
        // The size comes from the threshold class but also serves the OEM record, so the two
        // kNameImageSize constants must stay equal.
        BYTE image[CPropriety_Threshold_ZV38::kNameImageSize];
        std::memcpy(image, nameImage, sizeof image);
        // Leaves before the date and the modified flag are set, so a failed read changes nothing
        // in the record.
        if (!instrument || !(instrument->*read)(record.GetFileNumber(), image)) return 0;
        std::memcpy(nameImage, image, sizeof image);
        name = TextOf(nameImage, CPropriety_Threshold_ZV38::kNameImageSize);
    } else {
        // No device is needed on this path, so it succeeds without an instrument. Names shorter
        // than 8 characters are padded with zeros.
        PutText(nameImage, CPropriety_Threshold_ZV38::kNameImageSize, name);
    }
    date = COleDateTime::GetCurrentTime();
    modified = 1;
    return 1;
}

}  // namespace

int CPropriety_Threshold_ZV38::ReadFromInstrument() {
    return ReadNameImage(*this, m_nameImage, m_bReadFromInstrument, &CInstrument::ReadThresholdName, m_strName,
                         m_date, m_bModified);
}

int CPropriety_Threshold_ZV38::SetValue(BYTE type, void* value) {
    // Comes before any test of value, so a null owner is accepted.
    if (type == PVT_LINK) {
        m_pOwner = value;
        return 1;
    }
    if (type == PVT_THRESHOLD_FLAG && value) {
        // Copies the four bytes of an int32, so value must point at that many; memcpy makes no
        // demand on their alignment.
        std::memcpy(&m_bReadFromInstrument, value, sizeof m_bReadFromInstrument);
        return 1;
    }
    return 0;
}

// Answers 1 for every type, so the answer does not tell a caller whether anything was written.
int CPropriety_Threshold_ZV38::GetValue(BYTE type, void* value) {
    if (type == PVT_THRESHOLD_FLAG && value) std::memcpy(value, &m_bReadFromInstrument, sizeof m_bReadFromInstrument);
    return 1;
}

// Only the 8 name bytes follow the base part. The flag and the second value are not archived, and
// loading leaves both as they are.
void CPropriety_Oem_ZV38::Serialize(CArchive& ar) {
    CPropriety::Serialize(ar);
    if (ar.IsStoring())
        ar.Write(m_nameImage, kNameImageSize);
    else
        ar.ReadExact(m_nameImage, kNameImageSize);
}

int CPropriety_Oem_ZV38::ReadFromInstrument() {
    return ReadNameImage(*this, m_nameImage, m_bReadFromInstrument, &CInstrument::ReadOemName, m_strName, m_date,
                         m_bModified);
}

int CPropriety_Oem_ZV38::SetValue(BYTE type, void* value) {
    if (type == PVT_LINK) {
        m_pOwner = value;
        return 1;
    }
    // Placed after the link, for which null is valid, and before the two values that are read
    // through the pointer.
    if (!value) return 0;
    if (type == PVT_OEM_FLAG) {
        std::memcpy(&m_bReadFromInstrument, value, sizeof m_bReadFromInstrument);
        return 1;
    }
    if (type == PVT_OEM_VALUE2) {
        std::memcpy(&m_dwValue2, value, sizeof m_dwValue2);
        return 1;
    }
    return 0;
}

int CPropriety_Oem_ZV38::GetValue(BYTE type, void* value) {
    // A null destination still answers 1, as an unknown type does; only the two types below write,
    // four bytes each.
    if (!value) return 1;
    if (type == PVT_OEM_FLAG) std::memcpy(value, &m_bReadFromInstrument, sizeof m_bReadFromInstrument);
    if (type == PVT_OEM_VALUE2) std::memcpy(value, &m_dwValue2, sizeof m_dwValue2);
    return 1;
}
