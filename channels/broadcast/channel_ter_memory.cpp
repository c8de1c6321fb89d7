/*
 * Keeps terrestrial analog and digital programmes as fixed-size byte records in a memory image and
 * lets the user add, edit, store and list them. A record holds a table number and a channel
 * number, so the channel tables of a linked directory supply names and default frequencies.
 * RefreshFileNumber has to link that directory first; until then there are no tables, names are
 * blank and proposed frequencies are 0. Adding and editing run from a row through StartDialog and
 * the class's dialog to ValidKey and PlaceImageRecord. Decoded entries take a second path, but
 * both end in the same two encoders, which fix the byte layout.
 */
#include "channels/broadcast/channel_ter_memory.h"

#include <algorithm>
#include <cmath>

#include "channels/broadcast/std_plan.h"
#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"

IMPLEMENT_SERIAL(CChannel_ter_analog, CObject, 3)
IMPLEMENT_SERIAL(CChannel_ter_digital, CObject, 3)

namespace {

constexpr BYTE kTypeTerAnalog = 9;
constexpr BYTE kTypeTerDigital = 10;
constexpr BYTE kTypeAutoscanAnalog = 1;
constexpr BYTE kTypeAutoscanDigital = 2;
const CChannelClassRegistrar kRegisterAnalog(kTypeTerAnalog, RUNTIME_CLASS(CChannel_ter_analog));
const CChannelClassRegistrar kRegisterDigital(kTypeTerDigital, RUNTIME_CLASS(CChannel_ter_digital));

constexpr UINT kIdModifyChannel = 21822;
constexpr int kCentredWidth = 14;
// The index counts from 0 and the record stores it plus 1, so 98 is plan 99.
constexpr BYTE kLastPlanIndex = 98;      // plans 1 to 99
// Codes 12 and 13, the VSB ones, still carry a symbol rate; 14 and 15 are the OFDM ones.
constexpr BYTE kLastSymbolRateCode = 13;  // codes above: OFDM, with a reception mode instead
constexpr const char* kNotAvailable = "NOT AVAILABLE";

// Texts by code (string ids); codes past a table read as code 1.
constexpr UINT kSound1Texts[] = {21216, 21217, 21218, 21219, 21680};
constexpr UINT kSound2Texts[] = {21831, 21832, 21833, 21834, 21835};
constexpr UINT kColourTexts[] = {21225, 21226, 21227};
constexpr UINT kIdStatic = 21238;
constexpr UINT kIdMobile = 21239;
// The position in this table is the modulation code stored in record byte 8, so a text moved or
// inserted in the middle would relabel stored programmes.
constexpr const char* kModulationTexts[] = {"QAM16A", "QAM32A", "QAM64A", "QAM128A", "QAM256A", "QAM64B",
                                            "QAM128B", "QAM16C", "QAM32C", "QAM64C", "QAM128C", "QAM256C",
                                            "VSB 8", "VSB 16", "OFDM 2k", "OFDM 8k"};
// The dialog's modulation list: 16 to 256 QAM A (codes 0 to 4), then codes 12 to 15.
constexpr int kLastQamPosition = 4;
// List position 5 becomes code 12 and position 8 becomes code 15; codes 5 to 11 have no place in
// the list.
constexpr int kVsbCodeStep = 7;

constexpr const char* kAnalogHeaders[] = {"    Plan      ", "   Program    ", "     Name     ",
                                          "Frequecy[MHz] ", " Sound1 [MHz] ", " Sound2 [MHz] "};
constexpr const char* kDigitalHeaders[] = {"   Plan     ", "  Program   ", "    Name    ", " Freq [MHz] ",
                                           " Modulation ", "Sym.R.[MS/s]", "  RECEPT.   "};
// Each header text above is padded to exactly its plan's width, 14 characters for analog and 12
// for digital; change text and width together.
constexpr int kAnalogWidth = 14;
constexpr int kDigitalWidth = 12;

// Index 1 is the fallback, so a table passed here needs at least two texts. Colour code 3, for
// example, is past the three colour texts and shows id 21226.
CString CodeText(std::span<const UINT> ids, BYTE code) { return CString::FromId(ids[code < ids.size() ? code : 1]); }

CString Centred(const CString& text) { return CentredText(text, kCentredWidth); }

// The largest whole number a 32-bit frequency field can hold.
constexpr double kMaxKilohertz = 4294967295.0;


// Image records hold whole kHz big-endian, while decoded entries hold them little-endian; the two
// loaders must not be swapped.
double ImageMHz(const BYTE* record) { return LoadBE32(record + 4) / 1000.0; }

CPropriety* NewTVAnalogPropriety() { return new CPropriety_TVAnalog; }
CPropriety* NewTVDigitalPropriety() { return new CPropriety_TVDigital; }

// The plain values of a decoded entry, in the order of the record writers.
template <class Write>
int WithAnalogEntry(const BYTE* e, Write write) {
    // The argument order must match EncodeAnalog and SetImageRecord, because the values are
    // forwarded by position; many are bytes, so a swap would still compile. The plan number loses
    // 1 here and gains it back in the encoder. Entry bytes 9 to 11 are not passed on.
    return write(e[0], e[1] - 1, e[2], e[3], LoadLE32(e + 4) / 1000.0, e[8], e[12], e[13], e[14], e[15], e[16],
                 e[17]);
}
template <class Write>
int WithDigitalEntry(const BYTE* e, Write write) {
    // Symbol rate and reception mode are both passed whatever the modulation; EncodeDigital
    // decides which of them reaches the record.
    return write(e[0], e[1] - 1, e[2], e[3], LoadLE32(e + 4) / 1000.0, e[8], e[12], LoadLE16(e + 14) / 1000.0, e[17]);
}

void EncodeAnalog(BYTE* r, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz, BYTE byte8, BYTE byte9,
                  BYTE byte10, BYTE sound1, BYTE sound2, BYTE colour, BYTE byte13) {
    r[0] = table;
    r[1] = static_cast<BYTE>(planIndex + 1);
    r[2] = program;
    r[3] = channel;
    StoreBE32(r + 4, ImageKilohertz(mhz));
    r[8] = byte8;
    r[9] = byte9;
    r[10] = byte10;
    // Sound 1 code 1 and sound 2 code 3 give 0x31. Only the low four bits of either code survive.
    r[11] = static_cast<BYTE>((sound1 & 0x0F) | sound2 << 4);
    r[12] = colour;
    r[13] = byte13;
}

void EncodeDigital(BYTE* r, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz, BYTE modulation,
                   BYTE byte9, double symbolRateMSs, BYTE reception) {
    r[0] = table;
    r[1] = static_cast<BYTE>(planIndex + 1);
    r[2] = program;
    r[3] = channel;
    StoreBE32(r + 4, ImageKilohertz(mhz));
    r[8] = modulation;
    r[9] = byte9;
    // Bytes 10 and 11 have two meanings, chosen by the modulation code. In the reception branch
    // byte 10 is left untouched, so callers that have a value for it must write it themselves.
    if (modulation <= kLastSymbolRateCode)
        StoreBE16(r + 10, ImageSymbolRate(symbolRateMSs));
    else
        r[11] = reception;
}

}  // namespace

float CentreOffsetMHz(CStdPlanRecord& table, int channel) {
    const int n = table.GetCount();
    const auto frequency = [&](int i) {
        double paired = 0.0;
        return i >= 0 && i < n ? table.GetFrequencyAt(static_cast<WORD>(i), paired) : 0.0;
    };
    // Narrowing to float drops the tiny rounding error of the double subtraction, which the exact
    // comparisons in CentreOffsetForWidth depend on.
    const auto spacing = static_cast<float>(channel < n - 1 ? frequency(channel + 1) - frequency(channel)
                                                            : frequency(channel) - frequency(channel - 1));
    return CentreOffsetForWidth(table, spacing);
}

float CentreOffsetByBandwidthMHz(CStdPlanRecord& table, int channel) {
    // The range is tested before the cast, as 65536 would otherwise wrap to channel 0. Only the
    // low four bits count as width, and a channel out of range gives 0, which selects the table's
    // standard.
    const BYTE bandwidth = channel >= 0 && channel <= 0xFFFF ? table.GetBandwidthAt(static_cast<WORD>(channel)) : 0;
    return CentreOffsetForWidth(table, static_cast<float>(bandwidth & 0x0F));
}

// The widths are compared exactly, so 7.5 is not rounded to a neighbour but decided by the table's
// property record. Without such a record both codes stay 0 and the answer is 1.75.
float CentreOffsetForWidth(CStdPlanRecord& table, float widthMHz) {
    if (widthMHz == 6.0f) return 1.75f;
    if (widthMHz == 7.0f) return 2.25f;
    if (widthMHz == 8.0f) return 2.75f;
    BYTE colour = 0, sound1 = 0;
    if (CPropriety* propriety = table.GetPropriety()) {
        propriety->GetValue(PVT_DEV_NOISE, &colour);
        propriety->GetValue(PVT_SOUND1, &sound1);
    }
    if (colour == 0) return 1.75f;
    return sound1 <= 1 ? 2.25f : 2.75f;
}

// ---- CTerMemoryPlan ------------------------------------------------------------------------------

CTerMemoryPlan::CTerMemoryPlan(BYTE kind, std::span<const char* const> headers, int columnWidth, BYTE typeCode)
    : CMemoryImagePlan(kind, headers, columnWidth) {
    // An inherited member cannot stand in the initialiser list, so it is set in the body.
    m_byTypeCode = typeCode;
}

DWORD CTerMemoryPlan::TableKilohertz(double mhz) {
    // The negated test also catches NaN, which would pass a plain "mhz <= 0" check. Together with
    // the upper limit below it keeps the conversion to DWORD within range, where it is defined.
    if (!(mhz > 0.0)) return 0;
    // A thousandth of a hertz more keeps 522.8 MHz (522799.99... kHz as a double) at 522800.
    return static_cast<DWORD>(std::min(std::floor(mhz * 1000.0 + 1e-6), kMaxKilohertz));
}

// Writes little-endian into bytes 4 to 7, where the entry readers above expect it; a null entry is
// ignored.
void CTerMemoryPlan::SetEntryFrequency(BYTE* entry, double mhz) {
    if (entry) StoreLE32(entry + 4, TableKilohertz(mhz));
}

double CTerMemoryPlan::GetImageFrequency(WORD n) { return n < m_wCount ? ImageMHz(ImageRecord(n)) : 0.0; }

// SetReferencePath only stores the text, so this must run again after the path changes. The answer
// tells whether the path was found, not whether it led to a directory: any other node answers the
// same but leaves the link null.
int CTerMemoryPlan::RefreshFileNumber() {
    CPlan_Memory* parent = nullptr;
    GetParent(parent);
    m_parent = parent;
    CPlan_Memory* root = this;
    // Climbs until a node reports no parent, because the reference path is looked up from the
    // root.
    for (CPlan_Memory* up = nullptr; root->GetParent(up);) root = up;
    CPlan_Memory* found = nullptr;
    const int ok = root->FindChild(m_strReferencePath, found);
    m_linkedDirectory = ok ? dynamic_cast<CDirectory*>(found) : nullptr;
    return ok;
}

// The index skips empty positions: with positions 0 and 2 occupied, index 1 is the record at
// position 2 and index 2 gives null.
CStdPlanRecord* CTerMemoryPlan::GetChannelTable(int index) {
    CDirectory* directory = m_linkedDirectory.get();
    if (!directory || index < 0) return nullptr;
    int occupied = 0;
    for (INT_PTR i = 0; i < directory->GetPositionCount(); ++i)
        if (directory->GetAtPosition(i)) ++occupied;
    // Past the occupied positions GetOccupied hands back the last record walked.
    if (index >= occupied) return nullptr;
    CProgram* record = nullptr;
    if (!directory->GetOccupied(index, record)) return nullptr;
    return dynamic_cast<CStdPlanRecord*>(record);
}

// A table's place in this list equals the table number in record byte 0, which lets StartDialog
// index the list with that byte.
std::vector<CStdPlanRecord*> CTerMemoryPlan::GetChannelTables() {
    std::vector<CStdPlanRecord*> tables;
    CDirectory* directory = m_linkedDirectory.get();
    const int children = directory ? static_cast<BYTE>(directory->GetCount()) : 0;
    for (int i = 0; i < children; ++i) {
        CStdPlanRecord* table = GetChannelTable(i);
        // The dialogs select tables by position: the list ends where the tables do.
        if (!table) break;
        tables.push_back(table);
    }
    return tables;
}

double CTerMemoryPlan::TableFrequency(CStdPlanRecord* table, int channel) {
    double paired = 0.0;
    return table && channel >= 0 && channel <= 0xFFFF ? table->GetFrequencyAt(static_cast<WORD>(channel), paired) : 0.0;
}

// With the word at 100, a count of 40 makes it 41, while 100 or 150 leaves it alone.
int CTerMemoryPlan::SetCapacity(WORD count) {
    if (count < m_wCapacityWord) m_wCapacityWord = static_cast<WORD>(count + 1);
    return 1;
}

int CTerMemoryPlan::EditRecord(WORD index) { return index < m_wCount ? RunPlacingDialog(index, false) : 0; }

int CTerMemoryPlan::AppendRecord() { return m_wCount >= kImageRecords ? 0 : InsertRecord(m_wCount); }

int CTerMemoryPlan::InsertRecord(WORD index) {
    if (m_wCount >= kImageRecords) return 0;
    // The row only supplies the starting values. With 5 records an append arrives as index 5 and
    // is based on row 4; an empty plan gives -1, for which StartDialog has its own defaults.
    const int row = m_wCount == 0 ? -1 : std::min<int>(index, m_wCount - 1);
    return RunPlacingDialog(row, true);
}

// The parent link is set by RefreshFileNumber, so that has to run before an upload.
int CTerMemoryPlan::UploadFromInstrument() { return UploadThroughParent(m_parent.get()); }

void CTerMemoryPlan::StartDialog(CModifyTerrestrialValues& values, int row, bool adding) {
    values.caption = CString::FromId(kIdModifyChannel);
    values.countryPlans = GetChannelTables();
    values.countryCount = static_cast<BYTE>(values.countryPlans.size());
    values.terrMinMHz = GetTerrMinFreq();
    values.terrMaxMHz = GetTerrMaxFreq();
    if (row < 0) {
        // An empty plan starts at plan 01, program 001 on the first channel of the first table.
        values.planIndex = 0;
        values.programIndex = 0;
        values.country = 0;
        values.channel = 0;
        values.frequencyMHz = TableFrequency(values.countryPlans.empty() ? nullptr : values.countryPlans[0], 0);
        return;
    }
    const BYTE* r = ImageRecord(row);
    // The plan is stored from 1 and the program from 0, hence the correction on one and not on the
    // other.
    values.planIndex = r[1] - 1;
    values.programIndex = r[2];
    values.country = r[0];
    values.channel = r[3];
    values.frequencyMHz = ImageMHz(r);
    // An edit stops here and keeps the stored frequency and table number, even where they no
    // longer match a linked table.
    if (!adding) return;
    // After the last program number, 159, this proposes 160, which ValidKey refuses unless the
    // user picks another.
    values.programIndex = r[2] + 1;
    values.channel = r[3] + 1;
    // A table number with no linked table falls back to the first one; with no tables at all the
    // proposed frequency is 0.
    values.country = r[0] < values.countryCount ? r[0] : 0;
    values.frequencyMHz = TableFrequency(values.countryCount ? values.countryPlans[values.country] : nullptr,
                                         values.channel);
}

// Has to pass before the values are cast to bytes for the record, as the casts would silently wrap
// a number out of range.
bool CTerMemoryPlan::ValidKey(const CModifyTerrestrialValues& values) {
    return values.planIndex >= 0 && values.planIndex <= kLastPlanIndex && values.programIndex >= 0 &&
           values.programIndex < kImageRecords;
}

int CTerMemoryPlan::GetCellText(WORD row, int column, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    const BYTE* r = ImageRecord(row);
    switch (column) {
        case 0: {
            const BYTE type = GetTypeCode();
            const bool autoscan = type == kTypeAutoscanAnalog || type == kTypeAutoscanDigital;
            // The stored plan number is already counted from 1, unlike the program number in the
            // next column.
            text.Format(autoscan ? "Autoscan%02d" : "Memory %02d", r[1]);
            break;
        }
        case 1:
            text.Format("%03d", r[2] + 1);
            break;
        case 2:
            // Without a linked table the name stays empty, and the call still answers 1.
            if (CStdPlanRecord* table = GetChannelTable(r[0])) table->GetEntryNameAt(r[3], text);
            break;
        default:
            text = CellText(r, column);
            break;
    }
    return 1;
}

// ---- CChannel_ter_analog -------------------------------------------------------------------------

CChannel_ter_analog::CChannel_ter_analog() : CTerMemoryPlan(0, kAnalogHeaders, kAnalogWidth, kTypeTerAnalog) {}

CChannel_ter_analog::CChannel_ter_analog(WORD capacity) : CChannel_ter_analog() { SetCapacity(capacity); }

void CChannel_ter_analog::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        // Set afresh at each store, so that the flag in the archive agrees with the property
        // record actually held.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_wCount << m_wCapacityWord << m_strFileName << m_fTerrMaxFreq << m_fTerrMinFreq << m_strStoredPath
           << m_bHasStoredPath << m_strReferencePath << m_strReferenceName << m_bHasPropriety
           << static_cast<BYTE>(m_nModelCode);
        SerializePropertyAndImage(ar, m_bHasPropriety, NewTVAnalogPropriety);
        return;
    }
    // The count is read into a local and goes through CheckedCount before the plan uses it. The
    // reading order must mirror the storing order above exactly, and the model code travels as a
    // single byte.
    WORD count = 0, capacity = 0;
    int hasPropriety = 0;
    BYTE model = 0;
    ar >> count >> capacity >> m_strFileName >> m_fTerrMaxFreq >> m_fTerrMinFreq >> m_strStoredPath >>
        m_bHasStoredPath >> m_strReferencePath >> m_strReferenceName >> hasPropriety >> model;
    m_wCount = CheckedCount(ar, count);
    m_nModelCode = model;
    m_wCapacityWord = capacity;
    SetCapacity(capacity);
    SerializePropertyAndImage(ar, hasPropriety, NewTVAnalogPropriety);
}

int CChannel_ter_analog::SetImageRecord(WORD n, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz,
                                        BYTE byte8, BYTE byte9, BYTE byte10, BYTE sound1, BYTE sound2, BYTE colour,
                                        BYTE byte13) {
    // The limit is the image size and not the current count, so a record can be written before the
    // count covers it; the count itself is not changed here.
    if (n >= kImageRecords) return 0;
    EncodeAnalog(ImageRecord(n), table, planIndex, program, channel, mhz, byte8, byte9, byte10, sound1, sound2, colour,
                 byte13);
    return 1;
}

int CChannel_ter_analog::WriteEntryToImage(WORD index, const BYTE* entry) {
    // Goes through the virtual SetImageRecord, so a derived plan's override takes effect;
    // EncodeEntry below bypasses it.
    return WithAnalogEntry(entry, [&](auto... values) { return SetImageRecord(index, values...); });
}

void CChannel_ter_analog::EncodeEntry(BYTE* record, const BYTE* entry) {
    WithAnalogEntry(entry, [&](auto... values) {
        EncodeAnalog(record, values...);
        return 1;
    });
}

int CChannel_ter_analog::PlaceImageRecord(int target, BYTE table, int planIndex, BYTE program, BYTE channel,
                                          double mhz, BYTE sound1, BYTE sound2) {
    return PlaceImageTarget(target, [&](BYTE* r) {
        // Bytes 8 to 10, 12 and 13 are read from the record being placed and written back
        // unchanged, since the dialog does not offer them.
        EncodeAnalog(r, table, planIndex, program, channel, mhz, r[8], r[9], r[10], sound1, sound2, r[12], r[13]);
    });
}

int CChannel_ter_analog::RunPlacingDialog(int row, bool adding) {
    CModifyAnalogValues values;
    StartDialog(values, row, adding);
    const std::vector<BYTE> record = RecordCopy(row);
    // Undoes the packing of EncodeAnalog: 0x31 gives mono index 1 and stereo index 3.
    values.soundMonoIndex = record[11] & 0x0F;
    values.soundStereoIndex = record[11] >> 4;
    // Cancelling or an invalid key leaves before anything is placed, so the plan stays as it was.
    if (RunModifyAnalogDialog(values) != IDOK || !ValidKey(values)) return 0;
    return PlaceImageRecord(Target(row, adding), static_cast<BYTE>(values.country), values.planIndex,
                            static_cast<BYTE>(values.programIndex), static_cast<BYTE>(values.channel),
                            values.frequencyMHz, static_cast<BYTE>(values.soundMonoIndex),
                            static_cast<BYTE>(values.soundStereoIndex));
}

CString CChannel_ter_analog::CellText(const BYTE* record, int column) {
    CString text;
    switch (column) {
        case 3:
            text.Format("%6.3f", ImageMHz(record));
            break;
        case 4:
            // Byte 11 holding 0x31 shows text 21217 here and text 21834 in the next column.
            text = Centred(CodeText(kSound1Texts, record[11] & 0x0F));
            break;
        case 5:
            text = Centred(CodeText(kSound2Texts, record[11] >> 4));
            break;
        case 6:
            text = Centred(CodeText(kColourTexts, record[12]));
            break;
        default:
            break;
    }
    return text;
}

// ---- CChannel_ter_digital ------------------------------------------------------------------------

CChannel_ter_digital::CChannel_ter_digital() : CTerMemoryPlan(1, kDigitalHeaders, kDigitalWidth, kTypeTerDigital) {}

CChannel_ter_digital::CChannel_ter_digital(WORD capacity) : CChannel_ter_digital() { SetCapacity(capacity); }

void CChannel_ter_digital::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        // The field order differs from the analog plan's, where the counts come first and the
        // model code last, so the two layouts cannot share one routine.
        ar << m_strFileName << m_fTerrMaxFreq << m_fTerrMinFreq << static_cast<BYTE>(m_nModelCode) << m_wCount
           << m_wCapacityWord << m_strStoredPath << m_bHasStoredPath << m_strReferencePath << m_strReferenceName
           << m_bHasPropriety;
        SerializePropertyAndImage(ar, m_bHasPropriety, NewTVDigitalPropriety);
        return;
    }
    WORD count = 0, capacity = 0;
    int hasPropriety = 0;
    BYTE model = 0;
    ar >> m_strFileName >> m_fTerrMaxFreq >> m_fTerrMinFreq >> model >> count >> capacity >> m_strStoredPath >>
        m_bHasStoredPath >> m_strReferencePath >> m_strReferenceName >> hasPropriety;
    m_wCount = CheckedCount(ar, count);
    m_nModelCode = model;
    m_wCapacityWord = capacity;
    SetCapacity(capacity);
    SerializePropertyAndImage(ar, hasPropriety, NewTVDigitalPropriety);
}

int CChannel_ter_digital::SetImageRecord(WORD n, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz,
                                         BYTE modulation, BYTE byte9, double symbolRateMSs, BYTE reception) {
    if (n >= kImageRecords) return 0;
    EncodeDigital(ImageRecord(n), table, planIndex, program, channel, mhz, modulation, byte9, symbolRateMSs, reception);
    return 1;
}

// An OFDM entry carries image byte 10 in its byte 19; the writer leaves that byte as it was.
int CChannel_ter_digital::WriteEntryToImage(WORD index, const BYTE* entry) {
    const int written = WithDigitalEntry(entry, [&](auto... values) { return SetImageRecord(index, values...); });
    // Testing the result first matters: for an index past the image the writer answers 0 and there
    // is no record to touch.
    if (written && entry[8] > kLastSymbolRateCode) ImageRecord(index)[10] = entry[19];
    return written;
}

void CChannel_ter_digital::EncodeEntry(BYTE* record, const BYTE* entry) {
    WithDigitalEntry(entry, [&](auto... values) {
        EncodeDigital(record, values...);
        return 1;
    });
    // The encoder skips byte 10 for these codes, so it is filled here, as in WriteEntryToImage, to
    // give the same bytes by both paths.
    if (entry[8] > kLastSymbolRateCode) record[10] = entry[19];
}

int CChannel_ter_digital::PlaceImageRecord(int target, BYTE table, int planIndex, BYTE program, BYTE channel,
                                           double mhz, BYTE modulation, double symbolRateMSs, BYTE reception) {
    return PlaceImageTarget(target, [&](BYTE* r) {
        // Byte 9 is carried over from the record; with an OFDM code byte 10 also keeps what the
        // record held.
        EncodeDigital(r, table, planIndex, program, channel, mhz, modulation, r[9], symbolRateMSs, reception);
    });
}

int CChannel_ter_digital::RunPlacingDialog(int row, bool adding) {
    CModifyDigitalValues values;
    StartDialog(values, row, adding);
    const std::vector<BYTE> record = RecordCopy(row);
    values.modulation = record[8];
    // Stored as whole kS/s, big-endian: 0x1ADB is 6875, shown as 6.875 MS/s.
    values.symbolRateMSs = LoadBE16(&record[10]) / 1000.0;
    values.reception = record[11];
    // StartDialog proposed the channel table's own frequency, which must be moved to the digital
    // centre, for example from 471.25 to 474 MHz. An edited row already has its stored frequency
    // and must not be shifted again.
    if (adding) values.frequencyMHz += values.GetCentreOffset();
    if (RunModifyDigitalDialog(values) != IDOK) return 0;
    // Until the user picks from the list, the field still holds the raw code and not a list
    // position. Treating it as a position would turn code 9 into 16, which is past the table, so
    // the record's own code is kept.
    const int code = !values.modulationPicked               ? record[8]
                     : values.modulation > kLastQamPosition ? values.modulation + kVsbCodeStep
                                                            : values.modulation;
    if (!ValidKey(values)) return 0;
    return PlaceImageRecord(Target(row, adding), static_cast<BYTE>(values.country), values.planIndex,
                            static_cast<BYTE>(values.programIndex), static_cast<BYTE>(values.channel),
                            values.frequencyMHz, static_cast<BYTE>(code), values.symbolRateMSs,
                            static_cast<BYTE>(values.reception));
}

CString CChannel_ter_digital::CellText(const BYTE* record, int column) {
    CString text;
    const BYTE modulation = record[8];
    // As a signed value, codes from 128 up turn negative and leave both the symbol rate and the
    // reception column empty. Codes 0 to 13 fill only the first, 14 and 15 only the second, and 16
    // to 127 neither.
    const auto code = static_cast<signed char>(modulation);
    switch (column) {
        case 3:
            text.Format("%6.3f", ImageMHz(record));
            break;
        case 4:
            // Compares the unsigned code, so all codes from 16 up read as not available.
            text = modulation < std::size(kModulationTexts) ? kModulationTexts[modulation] : kNotAvailable;
            break;
        case 5:
            if (code >= 0 && code <= kLastSymbolRateCode) text.Format("%.3f", LoadBE16(record + 10) / 1000.0);
            break;
        case 6:
            if (code > kLastSymbolRateCode && code < static_cast<int>(std::size(kModulationTexts)))
                text = CString::FromId(record[11] != 0 ? kIdMobile : kIdStatic);
            break;
        default:
            break;
    }
    return text;
}
