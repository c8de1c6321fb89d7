/*
 * Turns a database's plans into the byte images that instruments read, in one layout for standard
 * TV plans and two for manual and satellite plans. A builder selects the plan, pulls its rows
 * through the virtual getters, translates their texts into codes with the tables below, and passes
 * the image to the current instrument. The getters without a plan argument answer for the selected
 * plan, so selection has to come first. The text checks use the same tables, which keeps what an
 * import accepts in step with what an image can encode. The last part holds a replaceable maker
 * function for workbook databases.
 */
#include "plan/plan_database.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"

// The selections start at -1 because 0 is a valid plan number. Without an application state both
// paths stay empty.
CPlanDatabase::CPlanDatabase() {
    m_tvPlanSelection.fill(-1);
    m_listedPlanSelection.fill(-1);
    if (const CAppState* app = GetAppState()) {
        m_strSatelliteDataPath = app->m_strProgramDirectory + "/Sat_data";
        m_strLogPath.Format("%s/db_log.txt", app->m_strDocumentsFolder.GetString());
    }
}

// Leaves the three counts as the caller set them, so a caller must initialise them before the
// scan.
BOOL CPlanDatabase::ScanDatabase(int& tvPlans, int& manualPlans, int& satellites) { return TRUE; }

// The table check matters because a BYTE reaches 255 while the marks end at index 199.
BOOL CPlanDatabase::IsSatellitePlan(BYTE plan) { return InTable(plan) && m_satelliteMarks[plan] == 1; }

namespace {

constexpr size_t kHeader = 40;
// Each TV position costs 3 label bytes, 1 flag byte and 10 bytes of frequencies and type, kept in
// three consecutive tables, not in one record.
constexpr size_t kTvChannelBytes = 14;
constexpr size_t kEntryBytes = 32;
constexpr size_t kMaxEntries = 200;
constexpr size_t kCappedRows = 199;
constexpr size_t kManualPacket = kHeader + kMaxEntries * kEntryBytes;  // 6440
constexpr BYTE kTvPacketType = 1;
constexpr BYTE kManualPacketType = 2;
constexpr BYTE kHeaderMark = 55;
constexpr BYTE kLabelFlag = 0x81;
constexpr BYTE kFirstSatelliteFile = 25;
constexpr BYTE kNoMatch = 255;
constexpr BYTE kSupplyBits = 0xE0;
constexpr BYTE kDiseqcBits = 0x1F;

struct Range {
    int low;
    int high;
};

// Both ends of a range are inclusive, so a single model is written as {28, 28}.
bool InRanges(int code, std::initializer_list<Range> ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [code](Range r) { return code >= r.low && code <= r.high; });
}

bool IsOneOf(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}


struct StandardCode {
    const char* standard;  // null: the code whatever the standard
    BYTE code;
};

// A programme kind the packets carry: the database kinds that drop it (or, `keptOnly`, the
// only ones that keep it), its codes, and whether some models count its codes one higher.
struct KindRow {
    const char* kind;
    bool keptOnly;
    std::vector<int> kinds;
    std::vector<StandardCode> codes;
    bool satellite = false;
    std::vector<int> shiftedModels = {};
};

// Returns the programme kinds of one layout: `cut` for the length-framed meters, `full` for the
// others. The two differ in more than length: DAB is 33 in one and 34 in the other, COFDM has a
// code per standard in one and a single code in the other, and ISDBT exists in `cut` alone. A new
// kind or code therefore has to be considered for both tables.
const std::vector<KindRow>& Kinds(bool capped) {
    // Built on the first look-up, not as the program starts.
    static const std::vector<StandardCode> kQamCodes = {
        {"16 QAM DVB-C", 5}, {"32 QAM DVB-C", 6}, {"64 QAM DVB-C", 7}, {"128 QAM DVB-C", 8},
        {"256 QAM DVB-C", 9}, {"64 QAM J83", 10}, {"256 QAM J83", 11}};
    static const std::vector<StandardCode> kTvCodes = {{"PAL", 3}, {"NTSC", 0}, {"SECAM", 4}};
    static const std::vector<StandardCode> kQpskCodes = {{"DVB", 31}, {"DSS", 32}};
    static const std::vector<StandardCode> kVsbCodes = {{"8VSB", 17}, {"16VSB", 18}};
    static const std::vector<int> kSatelliteDrop = {3, 4, 6, 10};
    static const std::vector<int> kCofdmDrop = {1, 5, 6, 7, 9, 10};
    static const std::vector<int> kWiderCodes = {22, 36, 39, 46, 48};
    static const std::vector<KindRow> full = {
        {"AN.TV.", false, {5}, kTvCodes},
        {"QAM", false, {4, 5}, kQamCodes, false, kWiderCodes},
        {"COFDM", false, kCofdmDrop,
         {{"QPSK 2K", 19}, {"QPSK 8K", 20}, {"16 QAM 2K", 21}, {"16 QAM 8K", 22}, {"64 QAM 2K", 23}, {"64 QAM 8K", 24}},
         false, {22, 36}},
        {"AN.SAT", false, kSatelliteDrop,
         {{"NORMAL 50", 25}, {"REVERSE 50", 26}, {"NORMAL 60", 27}, {"REVERSE 60", 28}, {"POS AUTO", 29}, {"REV AUTO", 30}},
         true},
        {"QPSK", false, kSatelliteDrop, kQpskCodes, true},
        {"RADIO", false, {5}, {{nullptr, 1}}},
        {"DAB", false, {2, 3, 4, 5}, {{nullptr, 33}}},
        {"DTMB", true, {1}, {{nullptr, 35}}},
        {"VSB", true, {6, 7, 10}, kVsbCodes, false, kWiderCodes},
        {"DOCSIS", true, {6}, {{nullptr, 28}}},
        {"DISABLE", true, {6}, {{nullptr, 63}}},
    };
    static const std::vector<KindRow> cut = {
        {"AN.TV.", false, {5}, kTvCodes},
        {"QAM", false, {4, 5}, kQamCodes},
        {"COFDM", false, kCofdmDrop, {{nullptr, 19}}},
        {"AN.SAT", false, kSatelliteDrop, {{nullptr, 25}}, true},
        {"QPSK", false, kSatelliteDrop, kQpskCodes, true},
        {"RADIO", false, {5}, {{nullptr, 1}}},
        {"DAB", false, {2, 3, 4, 5}, {{nullptr, 34}}},
        {"DTMB", true, {1}, {{nullptr, 36}}},
        {"VSB", true, {6, 7, 10}, kVsbCodes},
        {"ISDBT", true, {9}, {{nullptr, 37}}},
    };
    return capped ? cut : full;
}

const KindRow* FindKind(bool capped, const CString& kind) {
    for (const KindRow& row : Kinds(capped))
        if (kind == row.kind) return &row;
    return nullptr;
}

// Reads the kind list in either sense. COFDM lists 5 and is dropped for database kind 5; DTMB is
// `keptOnly` with 1 and is dropped for every kind but 1. With the initial kind 0, the `keptOnly`
// rows all drop and the others all stay.
bool Dropped(const KindRow& row, int dbKind) {
    const bool listed = std::find(row.kinds.begin(), row.kinds.end(), dbKind) != row.kinds.end();
    return row.keptOnly ? !listed : listed;
}

// A standard that matches none of the row's texts leaves the type byte 0.
BYTE TypeCode(const KindRow& row, const CString& standard, int model) {
    // On model 22, "64 QAM DVB-C" gives 7 + 1 = 8. Model 39 shifts QAM and VSB codes but not
    // COFDM, since each row has its own model list.
    const bool shifted = std::find(row.shiftedModels.begin(), row.shiftedModels.end(), model) != row.shiftedModels.end();
    for (const StandardCode& code : row.codes)
        if (!code.standard || standard == code.standard) return static_cast<BYTE>(code.code + (shifted ? 1 : 0));
    return 0;
}

// The bits fill the top three bits of an entry's supply byte, leaving the low five for the DiSEqC
// code.
struct Supply {
    const char* text;
    BYTE bits;
};
constexpr Supply kSupplies[] = {{"OFF", 0x00},        {"VL(12V) - WB_V", 0x20}, {"VH (12V-22KHz)", 0x40},
                                {"HL(18V) - WB_H", 0x60}, {"HH (18V-22KHz)", 0x80}, {"RHCP (12V)", 0xA0},
                                {"LHCP (18V)", 0xC0}};

// Copies at most `length` characters and writes no terminator or padding. Shorter texts end in
// zeros because the packets are zero-filled beforehand.
void PutText(BYTE* at, const CString& text, size_t length) {
    std::memcpy(at, text.GetString(), std::min(length, static_cast<size_t>(text.GetLength())));
}

void PutLittle16(BYTE* at, unsigned value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}

void PutLittle32(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// TV channel frequencies are stored high byte first, unlike the other numbers in the images:
// 470000000 Hz (0x1C03A180) becomes 1C 03 A1 80.
void PutBig32(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (24 - 8 * i));
}

int CurrentModel() {
    const CAppState* app = GetAppState();
    return app ? app->m_nModelCode : 0;
}

// Null when there is no application state or it has no instrument; the builders then return 0
// before touching the database.
CInstrument* ModelInstrument() {
    const CAppState* app = GetAppState();
    return app ? app->m_pInstrument : nullptr;
}

// Why a row outside the meter's range is left out.
CString RangeNote(double low, double high, bool intermediate = false) {
    CString note;
    note.Format("lies outside %g - %g MHz, the meter's %s; the row is left out", low, high,
                intermediate ? "range after the LNB's oscillator" : "range");
    return note;
}

// Why a row the meter could take is left out all the same.
CString FullNote(size_t positions, const char* what) {
    CString note;
    note.Format("comes after the %zu %s that a plan of this meter holds; the row is left out", positions, what);
    return note;
}

// The packet's two name fields: the short one at byte 4, the 17 characters at byte 16.
void PutNames(std::vector<BYTE>& packet, const CString& name, size_t shortLength) {
    PutText(&packet[4], name, shortLength);
    PutText(&packet[16], name, 17);
}

}  // namespace

// The models' own readers decode the packet: the length-framed satellite meters 64, 100, 102
// and 105 read 150 channel positions like the fixed-frame models outside this list.
bool CPlanDatabase::KnowsKind(const CString& kind) { return FindKind(false, kind) || FindKind(true, kind); }

// The `cut` table is asked just for kinds that `full` lacks. A COFDM programme with an unlisted
// standard is thus refused, although `cut` would encode any COFDM standard as 19. Codes without a
// standard text accept every standard.
bool CPlanDatabase::KnowsProgramme(const CString& kind, const CString& standard) {
    const auto knows = [&](const KindRow* row) {
        return row && std::any_of(row->codes.begin(), row->codes.end(), [&](const StandardCode& code) {
                   return !code.standard || standard == code.standard;
               });
    };
    const KindRow* full = FindKind(false, kind);
    return full ? knows(full) : knows(FindKind(true, kind));
}

bool CPlanDatabase::KnowsSupply(const CString& text) {
    return std::any_of(std::begin(kSupplies), std::end(kSupplies), [&](const Supply& s) { return text == s.text; });
}

// Walks both texts with separate positions, skipping blanks before each comparison. Blanks at the
// end are skipped before the end test, so "QPSK " equals "QPSK", while "16 Q" fails against "16
// QAM" because just one text has ended.
bool CPlanDatabase::SameWord(const CString& text, const char* listed) {
    const std::string_view a = text.GetString();
    const std::string_view b = listed;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (size_t i = 0, j = 0;; ++i, ++j) {
        while (i < a.size() && blank(a[i])) ++i;
        while (j < b.size() && blank(b[j])) ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        // The cast to unsigned char is required: toupper has undefined behaviour for negative
        // values, which a plain char can hold for non-ASCII letters.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[j]))) return false;
    }
}

// The table look-ups compare texts exactly, so loosely written input must pass through here first:
// "256qam dvb-c" becomes "256 QAM DVB-C". The first match wins, with kinds and standards searched
// before supply texts.
CString CPlanDatabase::KnownText(const CString& text) {
    for (const bool capped : {false, true}) {
        for (const KindRow& row : Kinds(capped)) {
            if (SameWord(text, row.kind)) return row.kind;
            for (const StandardCode& code : row.codes)
                if (code.standard && SameWord(text, code.standard)) return code.standard;
        }
    }
    for (const Supply& supply : kSupplies)
        if (SameWord(text, supply.text)) return supply.text;
    return text;
}

// A model outside the list, including 0 for no application state, gets 150 positions. The number
// also moves the tables inside the image, so a wrong entry here shifts the flags and channel
// records, not just the capacity.
size_t CPlanDatabase::TvPlanSlots(int model) {
    return InRanges(model, {{28, 28}, {30, 35}, {37, 44}, {46, 56}, {58, 60}, {62, 63}, {65, 99}, {101, 101},
                            {103, 104}, {1001, 1001}})
               ? 200
               : 150;
}

// `plan` counts from 0 while the getters take it plus 1. The image keeps its full size however few
// channels are taken, with the unused positions left zero.
BYTE CPlanDatabase::BuildTvPlanPacket(BYTE plan, BYTE item) {
    CInstrument* instrument = ModelInstrument();
    if (!instrument) return 0;
    SelectPlan(plan + 1);
    const size_t slots = TvPlanSlots(CurrentModel());
    std::vector<BYTE> packet(slots * kTvChannelBytes + kHeader, 0);
    packet[0] = kTvPacketType;
    packet[1] = item;
    // The length is the image size less 16: 2824 of 2840 bytes for 200 positions, 2124 of 2140 for
    // 150.
    PutLittle16(&packet[2], static_cast<unsigned>(slots * kTvChannelBytes + 24));
    PutNames(packet, GetSelectedPlanName(), 9);
    packet[15] = kHeaderMark;
    packet[34] = GetSoundCarrierCode();
    packet[35] = GetSecondAudioCode();
    packet[36] = GetColourStandardCode();
    packet[37] = item;

    // The product is formed in 64 bits because an int overflows above 2147 MHz; the DWORD result
    // holds up to 4294 MHz.
    const DWORD low = static_cast<DWORD>(static_cast<int64_t>(instrument->GetTerrMinFreqMHz()) * 1000000);
    const DWORD high = static_cast<DWORD>(static_cast<int64_t>(instrument->GetTerrMaxFreqMHz()) * 1000000);
    // Every row of the plan is looked at: a row the meter cannot take (outside its range, or
    // beyond its positions) is noted, and a row taking no position leaves it to the rows after.
    const size_t rows = static_cast<size_t>(std::max(GetRowCount(plan + 1, 0), 0));
    size_t taken = 0;
    for (size_t r = 0; r < rows; ++r) {
        const int row = static_cast<int>(r);
        const DWORD start = GetChannelFrequency(row);
        if (start < low || start > high) {
            NoteLeftOut(plan + 1, row, FALSE, RangeNote(instrument->GetTerrMinFreqMHz(), instrument->GetTerrMaxFreqMHz()));
            continue;
        }
        // Tested after the range, so a row that fails both is noted for its frequency. `taken`
        // advances separately from the row number, which keeps the filled positions contiguous.
        if (taken == slots) {
            NoteLeftOut(plan + 1, row, FALSE, FullNote(slots, "channels"));
            continue;
        }
        PutText(&packet[kHeader + 3 * taken], GetProgramName(plan + 1, row, FALSE), 3);
        packet[kHeader + 3 * slots + taken] = kLabelFlag;
        // With 200 positions the labels start at byte 40, the flags at 640 and the channel records
        // at 840; the last record ends at 2840.
        BYTE* channel = &packet[kHeader + 4 * slots + 10 * taken];
        PutBig32(channel, start);
        PutBig32(channel + 4, GetChannelEndFrequency(row));
        channel[8] = GetChannelTypeCode(row);
        ++taken;
    }
    packet[33] = static_cast<BYTE>(taken);
    if (taken > 0) instrument->SetDataBuffer(packet.data(), static_cast<WORD>(packet.size()));
    return static_cast<BYTE>(taken);
}

BYTE CPlanDatabase::BuildManualPlanPacket(BYTE plan, BYTE item) { return BuildListedPlanPacket(plan, item, false); }

BYTE CPlanDatabase::BuildManualPlanPacketCapped(BYTE plan, BYTE item) {
    return BuildListedPlanPacket(plan, item, true);
}

// Shared by both listed layouts; `capped` selects the capacity, the kind table and the field
// offsets within an entry. The header is common to both.
BYTE CPlanDatabase::BuildListedPlanPacket(BYTE plan, BYTE item, bool capped) {
    CInstrument* instrument = ModelInstrument();
    if (!instrument) return 0;
    const int model = CurrentModel();
    const int number = plan + 1;
    SelectPlan(number);
    // The packet has room for 200 entries; the length-framed meters take 199. Every row is looked
    // at: the rows that would be taken once the entries are full are noted.
    const size_t capacity = capped ? kCappedRows : kMaxEntries;
    const size_t rows = static_cast<size_t>(std::max(GetRowCount(number, 1), 0));
    // Preset to 255 because a database may leave the array unwritten, as the base class does;
    // zeros would flag row 0 as a finder programme.
    BYTE finder[3] = {0xFF, 0xFF, 0xFF};
    GetSatFinderPrograms(number, finder);

    std::vector<BYTE> packet(kManualPacket, 0);
    packet[0] = kManualPacketType;
    packet[1] = item;
    // The short name gets 8 characters here, not the 9 of a TV plan, because byte 12 holds the
    // satellite flag.
    PutNames(packet, GetPlanName(2, number), 8);
    packet[12] = item >= kFirstSatelliteFile ? 1 : 0;
    packet[15] = kHeaderMark;
    const bool satelliteModel = capped ? IsOneOf(model, {64, 100, 102, 105})
                                       : IsOneOf(model, {18, 26, 27, 57, 61, 64, 100, 102, 105});
    if (satelliteModel) {
        std::fill_n(&packet[34], 4, kNoMatch);
    } else {
        FindMatchingTvPlan(number, packet[34], packet[35], packet[36], packet[37]);
        // Selects the plan again in case the search for a matching TV plan moved the selection.
        SelectPlan(number);
    }

    // Limits are scaled to the getter's unit of 1/10000 MHz, so 950 MHz becomes 9500000.
    const double terrLow = instrument->GetTerrMinFreqMHz() * 10000.0;
    const double terrHigh = instrument->GetTerrMaxFreqMHz() * 10000.0;
    const double satLow = instrument->GetSatMinFreqMHz() * 10000.0;
    const double satHigh = instrument->GetSatMaxFreqMHz() * 10000.0;
    // On these models everything after the parameter sits two bytes further on; the name then ends
    // at byte 28 of the 32-byte entry.
    const size_t shift = capped && InRanges(model, {{55, 55}, {58, 59}, {62, 65}, {67, 73}, {75, 75}, {78, 81}, {83, 105}})
                             ? 2
                             : 0;
    const BYTE choice = DiseqcChoice(plan);
    WORD oscillator = 0;  // carried from the last satellite row
    BYTE supply = 0;      // carried when a row's text names none
    // Stays as the last QPSK row set it, and is read for model 61 in the uncapped layout.
    int modulationList = 0;
    size_t entries = 0;
    for (size_t r = 0; r < rows; ++r) {
        const int row = static_cast<int>(r);
        const CString kind = GetProgramKind(number, row);
        const KindRow* found = FindKind(capped, kind);
        const bool satellite = found && found->satellite;
        const double frequency = GetIntermediateFrequency(number, row, satellite, FALSE);
        // Rows of an unknown or dropped kind are skipped without a note, unlike those that fail
        // the range or capacity test.
        if (!found || Dropped(*found, m_nDbKind)) continue;
        if (satellite ? frequency < satLow || frequency > satHigh : frequency < terrLow || frequency > terrHigh) {
            NoteLeftOut(number, row, TRUE,
                        satellite ? RangeNote(instrument->GetSatMinFreqMHz(), instrument->GetSatMaxFreqMHz(), true)
                                  : RangeNote(instrument->GetTerrMinFreqMHz(), instrument->GetTerrMaxFreqMHz()));
            continue;
        }
        if (entries == capacity) {
            NoteLeftOut(number, row, TRUE, FullNote(capacity, "programmes"));
            continue;
        }

        BYTE* entry = &packet[kHeader + kEntryBytes * entries];
        const CString standard = GetProgramStandard(number, row, FALSE);
        entry[0] = TypeCode(*found, standard, capped ? 0 : model);
        if (satellite) oscillator = GetLocalOscillator(number, row);
        if (kind == "QPSK") modulationList = standard == "DSS" ? 1 : 0;
        PutText(entry + 4, GetChannelLabel(number, row), 3);
        // Must follow the label copy, since the index replaces the label's first character.
        if (!capped && model == 61) entry[4] = GetModulationIndex(number, row, modulationList);
        PutLittle32(entry + 8, static_cast<DWORD>(frequency));
        const CString polarisation = GetPolarisationText(number, row);
        for (const Supply& s : kSupplies)
            if (polarisation == s.text) supply = s.bits;
        // A plan-wide choice overrides the row's own code and is stored one higher, so that 0 can
        // mean no override: choice 3 gives code 2. With "HH (18V-22KHz)" the supply byte is then
        // 0x80 | 0x02 = 0x82.
        const BYTE diseqc = choice != 0 ? static_cast<BYTE>(choice - 1) : GetDiseqcCode(number, row);
        const BYTE supplyByte = static_cast<BYTE>((supply & kSupplyBits) | (diseqc & kDiseqcBits));
        const BYTE finderFlag = IsOneOf(row, {finder[0], finder[1], finder[2]}) ? 1 : 0;
        const CString name = GetProgramName(number, row, TRUE);
        const WORD parameter = GetProgramParameter(number, row);
        if (capped) {
            PutLittle16(entry + 12, parameter);
            entry[14 + shift] = supplyByte;
            entry[15 + shift] = finderFlag;
            PutLittle16(entry + 16 + shift, oscillator);
            PutText(entry + 18 + shift, name, 8);
        } else {
            PutLittle16(entry + 12, oscillator);
            PutLittle16(entry + 16, parameter);
            entry[20] = supplyByte;
            entry[21] = finderFlag;
            PutText(entry + 22, name, 8);
        }
        ++entries;
    }
    // The length always agrees with the entries the packet holds.
    PutLittle16(&packet[2], static_cast<unsigned>(kEntryBytes * entries + 22));
    packet[33] = static_cast<BYTE>(entries);
    if (entries > 0) instrument->SetDataBuffer(packet.data(), static_cast<WORD>(packet.size()));
    return static_cast<BYTE>(entries);
}

namespace {

// A function-local static is constructed on first use, so registration also works from another
// file's static initialiser.
PlanDatabaseMaker& WorkbookMaker() {
    static PlanDatabaseMaker maker;
    return maker;
}

}  // namespace

// Keep the returned maker to restore it later, for instance after a temporary replacement.
PlanDatabaseMaker RegisterWorkbookPlanDatabase(PlanDatabaseMaker maker) {
    return std::exchange(WorkbookMaker(), std::move(maker));
}

std::unique_ptr<CPlanDatabase> NewWorkbookPlanDatabase() {
    // The test is needed because calling an empty std::function throws std::bad_function_call.
    return WorkbookMaker() ? WorkbookMaker()() : nullptr;
}
