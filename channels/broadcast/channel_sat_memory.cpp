/*
 * Keeps satellite receiver programmes, analog (type code 12) and digital (type code 7), numbered
 * by plan and by program within the plan; both numbers are stored from 0 and shown from 1.
 * CSatMemoryPlan holds what the two kinds share: storage, texts, numbering checks and the dialog
 * start, while the derived classes add the bytes from image offset 10 and entry offset 12 on. An
 * edit or insertion runs from RecordCopy through the dialog and MayPlace to PlaceImageRecord,
 * which encodes the big-endian image record. WriteEntryToImage takes the other way in, from the
 * little-endian entry. CheckBeforeSending looks for gaps in the numbering.
 */
#include "channels/broadcast/channel_sat_memory.h"

#include <cmath>
#include <cstring>

#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"

// Both classes carry schema number 3 and share CSatMemoryPlan::Serialize, so a change to the
// fields or their order there alters the stored form of both.
IMPLEMENT_SERIAL(CChannel_sat_analog, CObject, 3)
IMPLEMENT_SERIAL(CChannel_sat_digital, CObject, 3)

namespace {

constexpr BYTE kTypeSatAnalog = 12;
constexpr BYTE kTypeSatDigital = 7;
// These objects exist for their constructors, which tie each type code to its class during static
// initialisation; nothing else here refers to them.
const CChannelClassRegistrar kRegisterAnalog(kTypeSatAnalog, RUNTIME_CLASS(CChannel_sat_analog));
const CChannelClassRegistrar kRegisterDigital(kTypeSatDigital, RUNTIME_CLASS(CChannel_sat_digital));

constexpr UINT kIdModifyProgram = 21821;
constexpr const char* kHoleInEdit =
    "The Plan and/or program value are invalid. You cannot create a hole in plan SAT memory!!";
constexpr const char* kProg01Renumbered =
    "You can not change the plan number or program number of the Prog 01 from Memory 01!";
constexpr const char* kProg01Deleted = "You can not delete the program 01 from Memory 01!!";
constexpr const char* kHoleFound = "Found hole in SAT memory Plan.Program not found.\nCheck Memory ";

constexpr int kLastPlan = 98;  // plans "01" to "99"
// FindSatHole takes a plan byte with this value as the end of the used records and looks no
// further.
constexpr BYTE kEndOfPlans = 0xFF;
// A frequency answered within half a kHz of the one shown was not changed.
constexpr double kUnchangedMHz = 0.0005;

// Image record: 0 plan, 1 program, 2-5 IF kHz, 6-7 LO MHz, 8 LNB polarisation, 9 carried.
// Entry: 0 plan, 1 program, 4-7 IF kHz, 8-9 LO MHz, 10 LNB polarisation, 11 image byte 9.
DWORD ImageIf(const BYTE* record) { return LoadBE32(record + 2); }
WORD ImageLo(const BYTE* record) { return LoadBE16(record + 6); }
// The value comes back unsigned; a reader that needs an IF below zero must convert it to a signed
// 32-bit number first, as EntryIfMHz does.
DWORD EntryIf(const BYTE* entry) { return LoadLE32(entry + 4); }
// As shown: an inverted (C-band) LNB stores an intermediate frequency below zero.
double EntryIfMHz(const BYTE* entry) { return static_cast<int32_t>(EntryIf(entry)) / 1000.0; }
WORD EntryLo(const BYTE* entry) { return LoadLE16(entry + 8); }

// ---- Code texts ----------------------------------------------------------------------------------

constexpr const char* kLnbTexts[] = {
    "OFF",        "Vert. Low 12", "Vert. High 12", "Horiz. Low18", "Horiz. High 18", "DiSeqC aVL", "DiSeqC aVH",
    "DiSeqC aHL", "DiSeqC aHH",   "DiSeqC bVL",    "DiSeqC bVH",   "DiSeqC bHL",     "DiSeqC bHH", "DiSeqC cVL",
    "DiSeqC cVH", "DiSeqC cHL",   "DiSeqC cHH",    "DiSeqC dVL",   "DiSeqC dVH",     "DiSeqC dHL", "DiSeqC dHH",
};
// Codes 21 and up fall past the table and so read the same as code 0.
constexpr const char* kLnbPastTable = "OFF";

// One code selects both sound carriers.
struct SoundPair {
    const char* sound1;
    const char* sound2;
};
// The position in the table is the stored code: 4 gives 5.940 and 6.120. Inserting or reordering
// pairs would change the meaning of stored records. Codes 15 and up show dashes.
constexpr SoundPair kSoundPairs[] = {
    {.sound1 = "5.500", .sound2 = ".000"},  {.sound1 = "6.500", .sound2 = ".000"},
    {.sound1 = "6.600", .sound2 = ".000"},  {.sound1 = "6.650", .sound2 = ".000"},
    {.sound1 = "5.940", .sound2 = "6.120"}, {.sound1 = "6.300", .sound2 = "6.480"},
    {.sound1 = "6.660", .sound2 = "6.840"}, {.sound1 = "7.020", .sound2 = "7.200"},
    {.sound1 = "7.380", .sound2 = "7.560"}, {.sound1 = "7.740", .sound2 = "7.920"},
    {.sound1 = "8.100", .sound2 = "8.280"}, {.sound1 = "8.280", .sound2 = "8.280"},
    {.sound1 = "5.580", .sound2 = "5.580"}, {.sound1 = "5.980", .sound2 = "5.980"},
    {.sound1 = "5.800", .sound2 = "5.800"},
};
constexpr const char* kSoundPastTable = "------";

constexpr BYTE kNoVideo = 0xFF;

CString LnbText(BYTE code) { return code < std::size(kLnbTexts) ? kLnbTexts[code] : kLnbPastTable; }
CString Sound1Text(BYTE code) { return code < std::size(kSoundPairs) ? kSoundPairs[code].sound1 : kSoundPastTable; }
CString Sound2Text(BYTE code) { return code < std::size(kSoundPairs) ? kSoundPairs[code].sound2 : kSoundPastTable; }
// 0xFF is tested before the general case; without that it would read "Reverse", as every other
// nonzero code does.
CString VideoText(BYTE code) { return code == 0 ? "Normal" : code == kNoVideo ? "-----" : "Reverse"; }
CString StandardText(BYTE code) { return code == 0 ? "DVB" : "DSS"; }

// GetRowText pads each cell to the length of its header, so the blanks in these strings set the
// column widths of the row text. The analog "Program" column is 7 wide, the others 13.
constexpr const char* kAnalogHeaders[] = {"     Plan    ",  "Program",       "   LNB Pol.  ",  "LNB Osc.[MHz]",
                                          " Freq. [MHz] ",  "Sound1 [MHz] ", "Sound2 [MHz] ", "  Vid. Pol.  "};
constexpr const char* kDigitalHeaders[] = {"     Plan     ", "   Program    ", "   LNB Pol.   ", "LNB Osc.[MHz] ",
                                           " Freq. [MHz]  ", "Sym.Rate[MS/s]", "   Standard   "};
constexpr int kAnalogTextWidth = 13;
constexpr int kDigitalTextWidth = 14;

// The entry bytes GetRecord clears past the count.
constexpr ImageEntryRange kAnalogCleared[] = {{.offset = 0, .length = 2}, {.offset = 4, .length = 10}};
// Bytes 8-9 (LO) and 12-13 (symbol rate) are left out, as are 2-3, so the caller's buffer keeps
// what it held there.
constexpr ImageEntryRange kDigitalCleared[] = {{.offset = 0, .length = 2},
                                               {.offset = 4, .length = 4},
                                               {.offset = 10, .length = 2},
                                               {.offset = 14, .length = 2}};

CPropriety* NewPropriety() { return new CPropriety; }

// The values pass through to a printf-style Format, so their types must match the format string:
// an int for %03d, a double for %6.3f.
CString Formatted(const char* format, auto... values) {
    CString text;
    text.Format(format, values...);
    return text;
}

// ---- Record writers ------------------------------------------------------------------------------

void EncodeSatRecord(BYTE* r, int planIndex, int programIndex, double ifMHz, int loMHz, BYTE lnbPol, BYTE byte9) {
    // The arguments are one below the stored bytes, and callers subtract 1 to match. A plan byte
    // of 0 therefore arrives as -1 and is stored as 0 again.
    r[0] = static_cast<BYTE>(planIndex + 1);
    r[1] = static_cast<BYTE>(programIndex + 1);
    StoreBE32(r + 2, ImageKilohertz(ifMHz));
    // The image has 16 bits for the LO in whole MHz, so a value outside 0 to 65535 would wrap
    // here.
    StoreBE16(r + 6, static_cast<WORD>(loMHz));
    r[8] = lnbPol;
    r[9] = byte9;
}

void EncodeAnalog(BYTE* r, int planIndex, int programIndex, double ifMHz, int loMHz, BYTE lnbPol, BYTE byte9,
                  BYTE videoPol, BYTE sound) {
    EncodeSatRecord(r, planIndex, programIndex, ifMHz, loMHz, lnbPol, byte9);
    r[10] = videoPol;
    r[11] = sound;
}

void EncodeDigital(BYTE* r, int planIndex, int programIndex, double ifMHz, int loMHz, BYTE lnbPol, BYTE byte9,
                   WORD symbolRate, BYTE standard, BYTE byte13) {
    EncodeSatRecord(r, planIndex, programIndex, ifMHz, loMHz, lnbPol, byte9);
    // The symbol rate is kept in thousandths of a MS/s: 27.5 MS/s is 27500, written as bytes 6B
    // 6C, while the entry holds the same number as 6C 6B.
    StoreBE16(r + 10, symbolRate);
    r[12] = standard;
    r[13] = byte13;
}

}  // namespace

// ---- CSatMemoryPlan ------------------------------------------------------------------------------

CSatMemoryPlan::CSatMemoryPlan(BYTE kind, std::span<const char* const> headers, int textWidth, BYTE typeCode,
                               std::span<const ImageEntryRange> cleared)
    : CMemoryImagePlan(kind, headers, textWidth), m_nTextWidth(textWidth), m_cleared(cleared) {
    m_byTypeCode = typeCode;
}

// The integer division drops everything below 100 kHz before the LO is added. An IF of 1234567 kHz
// with an LO of 10000 MHz gives 12345, then 1234.5, then 11234.5 MHz. AnsweredIfMHz relies on this
// same rounding to recognise an untouched frequency, so the two must change together.
double CSatMemoryPlan::ShownFrequency(const BYTE* record) {
    const auto ifKhz = static_cast<int32_t>(ImageIf(record));
    return ifKhz / 100 / 10.0 + ImageLo(record);
}

void CSatMemoryPlan::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        // The flag is refreshed from the pointer just before it is written, so the archive tells
        // the loader whether a property record follows.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        // The loading branch reads these fields in exactly this order and these widths. The model
        // code takes one byte, so just its low 8 bits survive a save and load.
        ar << m_wCount << m_strStoredPath << m_bHasStoredPath << m_nPlanNumber << m_bHasPropriety << m_strFileName
           << m_fSatMaxFreq << m_fSatMinFreq << static_cast<BYTE>(m_nModelCode);
        SerializePropertyAndImage(ar, m_bHasPropriety, NewPropriety);
        return;
    }
    WORD count = 0;
    int hasPropriety = 0;
    BYTE model = 0;
    ar >> count >> m_strStoredPath >> m_bHasStoredPath >> m_nPlanNumber >> hasPropriety >> m_strFileName >>
        m_fSatMaxFreq >> m_fSatMinFreq >> model;
    // The stored count passes through CheckedCount before it becomes m_wCount, because later row
    // access is bounded by that member.
    m_wCount = CheckedCount(ar, count);
    m_nModelCode = model;
    SerializePropertyAndImage(ar, hasPropriety, NewPropriety);
}

// Past the count the result is 0, yet the buffer is still changed: the kind's cleared ranges are
// zeroed and the bytes between them stay as the caller left them. A null destination is refused
// before either path.
int CSatMemoryPlan::GetRecord(WORD index, BYTE* destination) {
    if (!destination) return 0;
    if (index < m_wCount) return CMemoryImagePlan::GetRecord(index, destination);
    for (const ImageEntryRange& range : m_cleared) std::memset(destination + range.offset, 0, range.length);
    return 0;
}

// ---- Texts ---------------------------------------------------------------------------------------

int CSatMemoryPlan::GetCellText(WORD row, int column, CString& text) {
    text.Empty();
    // The limit is the size of the image, not the count, so a row past the last programme still
    // yields text.
    if (row >= kImageRecords) return 0;
    const BYTE* r = ImageRecord(row);
    switch (column) {
        case 0:
            text.Format("Memory %02d", r[0] + 1);
            break;
        case 1:
            text.Format(" %03d", r[1] + 1);
            break;
        case 2:
            text = Centred(LnbText(r[8]));
            break;
        case 3:
            text.Format("%-5d ", ImageLo(r));
            break;
        case 4:
            text.Format("%-6.3f ", ShownFrequency(r));
            break;
        default:
            text = CellText(r, column);
            break;
    }
    return 1;
}

// Builds one line from the entry rather than the image record, with "!" before the first cell and
// after each one. Columns 1 and 4 go to RowCell because the two kinds format them differently. A
// cell longer than its header is not cut; it pushes the rest of the line to the right.
int CSatMemoryPlan::GetRowText(WORD row, CString& text) {
    text.Empty();
    if (row >= kImageRecords) return 0;
    const BYTE* e = Entry(row);
    text = "!";
    for (int c = 0; c < GetColumnCount(); ++c) {
        CString cell;
        switch (c) {
            case 0:
                cell.Format("    %03d", e[0] + 1);
                break;
            case 2:
                cell = Centred(LnbText(e[10]));
                break;
            case 3:
                cell.Format("%-5d ", EntryLo(e));
                break;
            // Here the frequency comes from the full kHz value, unlike GetCellText. The example of
            // 1234567 kHz and 10000 MHz reads 11234.6 in an analog row and 11234.567 in a digital
            // one.
            default:
                cell = RowCell(e, c);
                break;
        }
        CString header;
        GetColumnHeader(c, header);
        text += cell + CString(' ', std::max(0, header.GetLength() - cell.GetLength())) + "!";
    }
    return 1;
}

// ---- Numbering -----------------------------------------------------------------------------------

int CSatMemoryPlan::GetLastProgram(int plan) {
    int last = -1;
    for (int n = 0; n < kImageRecords; ++n)
        if (Entry(n)[0] == plan) last = Entry(n)[1];
    return last;
}

// Plan -1 counts as present so that CheckSatEdit can ask for the plan before plan 0 without a
// special case.
BOOL CSatMemoryPlan::PlanExists(int plan) {
    if (plan == -1) return TRUE;
    for (int n = 0; n < kImageRecords; ++n)
        if (Entry(n)[0] == plan) return TRUE;
    return FALSE;
}

// Decides whether a programme may take a new number. Leaving it unchanged passes; otherwise it
// must be the last of its plan, since taking one from the middle would leave a gap. Within the
// plan it cannot go above its present number.
BOOL CSatMemoryPlan::CheckSatEdit(int plan, int program, int newPlan, int newProgram) {
    if (newPlan == plan && newProgram == program) return TRUE;
    const int last = GetLastProgram(plan);
    if (last == -1 || program != last || (newPlan == plan && newProgram > last)) return FALSE;
    if (newPlan == plan) return TRUE;
    if (!PlanExists(newPlan - 1)) return FALSE;
    // The programme must join the end of the target plan. If that plan ends at program 2, the new
    // number must be 3; for a plan not yet there GetLastProgram gives -1, so it must be 0.
    return newProgram == GetLastProgram(newPlan) + 1;
}

// Walks the entries in list order and reports the first number that is not the expected next one,
// in plan and program counted from 0. Entries 0/0, 0/1, 0/3 report plan 0, program 2; entries 0/0,
// 2/0 report plan 1, program 0. A repeated or out-of-order number breaks the sequence too. When
// the result is FALSE the two outputs are not written.
BOOL CSatMemoryPlan::FindSatHole(int& plan, int& program) {
    int current = -1;
    int last = 0;
    for (int n = 0; n < kImageRecords; ++n) {
        const BYTE p = Entry(n)[0];
        const BYTE q = Entry(n)[1];
        if (p == kEndOfPlans) return FALSE;
        if (p != current) {
            if (p != current + 1) {
                plan = current + 1;
                program = 0;
                return TRUE;
            }
            // The first programme of a plan must have number 0; the test is separate because there
            // is no earlier programme in that plan to compare with.
            if (q != 0) {
                plan = p;
                program = 0;
                return TRUE;
            }
            current = p;
            last = 0;
        } else {
            if (q != last + 1) {
                plan = p;
                program = last + 1;
                return TRUE;
            }
            last = q;
        }
    }
    return FALSE;
}

// Returns 1 when the numbering has no gap. Otherwise it names the place counted from 1 and returns
// 0: a hole at plan 0, program 2 reads "01-Prg003".
int CSatMemoryPlan::CheckBeforeSending() {
    int plan = 0, program = 0;
    if (!FindSatHole(plan, program)) return 1;
    CString message;
    message.Format("%s%02d-Prg%03d ", kHoleFound, plan + 1, program + 1);
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    return 0;
}

// ---- Editing -------------------------------------------------------------------------------------

int CSatMemoryPlan::EditRecord(WORD index) { return index < m_wCount ? RunPlacingDialog(index, false) : 0; }

int CSatMemoryPlan::InsertRecord(WORD index) {
    if (m_wCount >= kImageRecords) return 0;
    // An index past the end falls back to the last programme. An empty list gives -1, which makes
    // RecordCopy supply a cleared record and keeps StartDialog from adding 1 to the program
    // number.
    const int row = m_wCount == 0 ? -1 : std::min<int>(index, m_wCount - 1);
    return RunPlacingDialog(row, true);
}

// Plan 0, program 0 in the first row is kept, even when it is the sole programme; other rows go to
// the base class.
int CSatMemoryPlan::DeleteRecord(WORD index) {
    const BYTE* first = ImageRecord(0);
    if (index == 0 && first[0] == 0 && first[1] == 0) {
        AfxMessageBox(kProg01Deleted, MB_OK);
        return 0;
    }
    return CMemoryImagePlan::DeleteRecord(index);
}

void CSatMemoryPlan::StartDialog(CModifyChannelSatValues& values, int row, bool adding) {
    values.caption = CString::FromId(kIdModifyProgram);
    values.satMinMHz = GetSatMinFreq();
    values.satMaxMHz = GetSatMaxFreq();
    // An empty plan starts at a cleared programme: plan 01, program 001.
    const std::vector<BYTE> r = RecordCopy(row);
    values.planIndex = r[0];
    // A new programme is offered the number after the selected one: with program 2 selected, 3 is
    // proposed, even if 3 is already taken.
    values.programIndex = r[1] + (adding && row >= 0 ? 1 : 0);
    values.lnbPolIndex = r[8];
    values.lnbOscillatorMHz = ImageLo(r.data());
    values.frequencyMHz = ShownFrequency(r.data());
}

// Checks the dialog's answer before anything is stored. When adding, a plan without programmes
// must begin at 0, and an existing one takes numbers up to one past its last: with last 4, numbers
// 0 to 5 pass and 6 is refused. When editing, CheckSatEdit and the rule for the first programme
// apply.
bool CSatMemoryPlan::MayPlace(const CModifyChannelSatValues& values, int row, bool adding, bool prog01First) {
    const int plan = values.planIndex;
    const int program = values.programIndex;
    if (adding) {
        const int last = GetLastProgram(plan);
        if ((last == -1 && program != 0) || (last != -1 && program > last + 1)) {
            AfxMessageBox(kHoleInEdit, MB_OK);
            return false;
        }
    } else {
        const BYTE* r = ImageRecord(row);
        const bool renumbersProg01 = r[0] == 0 && r[1] == 0 && (plan != 0 || program != 0);
        // The order of the checks only decides the message. If plan 0 has several programmes and
        // the first is renumbered, the digital kind reports the Prog 01 rule and the analog kind
        // reports the hole.
        if (prog01First && renumbersProg01) {
            AfxMessageBox(kProg01Renumbered, MB_OK);
            return false;
        }
        if (!CheckSatEdit(r[0], r[1], plan, program)) {
            AfxMessageBox(kHoleInEdit, MB_OK);
            return false;
        }
        if (renumbersProg01) {
            AfxMessageBox(kProg01Renumbered, MB_OK);
            return false;
        }
    }
    // A plan byte of 100 or more would make the record a free one.
    return plan >= 0 && plan <= kLastPlan && program >= 0 && program < kImageRecords;
}

// Turns the answered total frequency back into an IF. The dialog showed a value cut to 100 kHz, so
// an answer equal to it must use the stored kHz, or merely confirming would lose the rest. With
// 1234567 kHz stored, an LO of 10000 and 11234.5 confirmed, the total is 11234567 kHz; if the LO
// was changed to 9750, the IF becomes 1484.567 MHz.
double CSatMemoryPlan::AnsweredIfMHz(const CModifyChannelSatValues& values, int row) {
    double totalKhz = std::round(values.frequencyMHz * 1000.0);
    if (row >= 0 && row < m_wCount) {
        const BYTE* r = ImageRecord(row);
        if (std::fabs(values.frequencyMHz - ShownFrequency(r)) < kUnchangedMHz)
            totalKhz = ImageIf(r) + ImageLo(r) * 1000.0;
    }
    return (totalKhz - values.lnbOscillatorMHz * 1000.0) / 1000.0;
}

int CSatMemoryPlan::UploadFromInstrument() {
    CPlan_Memory* parent = nullptr;
    GetParent(parent);
    return UploadThroughParent(parent);
}

// ---- CChannel_sat_analog -------------------------------------------------------------------------

CChannel_sat_analog::CChannel_sat_analog()
    : CSatMemoryPlan(2, kAnalogHeaders, kAnalogTextWidth, kTypeSatAnalog, kAnalogCleared) {}

// Overwrites the record in place with the given values, without changing the count or checking the
// numbering.
int CChannel_sat_analog::SetImageRecord(WORD n, int planIndex, int programIndex, double ifMHz, int loMHz,
                                        BYTE lnbPol, BYTE byte9, BYTE videoPol, BYTE sound) {
    if (n >= kImageRecords) return 0;
    EncodeAnalog(ImageRecord(n), planIndex, programIndex, ifMHz, loMHz, lnbPol, byte9, videoPol, sound);
    return 1;
}

int CChannel_sat_analog::WriteEntryToImage(WORD index, const BYTE* e) {
    return SetImageRecord(index, e[0] - 1, e[1] - 1, EntryIf(e) / 1000.0, EntryLo(e), e[10], e[11], e[12], e[13]);
}

int CChannel_sat_analog::PlaceImageRecord(int target, int planIndex, int programIndex, double ifMHz, int loMHz,
                                          BYTE lnbPol, BYTE videoPol, BYTE sound) {
    // Byte 9 is read from the record as an argument, before the encoder writes over it, so it
    // keeps its value through the edit.
    return PlaceImageTarget(target, [&](BYTE* r) {
        EncodeAnalog(r, planIndex, programIndex, ifMHz, loMHz, lnbPol, r[9], videoPol, sound);
    });
}

int CChannel_sat_analog::RunPlacingDialog(int row, bool adding) {
    CModifyChannelSatAnalogValues values;
    StartDialog(values, row, adding);
    const std::vector<BYTE> record = RecordCopy(row);
    // One stored byte fills both sound choices, and after the dialog sound1Index alone is written
    // back.
    values.sound1Index = record[11];
    values.sound2Index = record[11];
    values.videoPolIndex = record[10];
    if (RunModifyChannelSatAnalogDialog(values) != IDOK) return 0;
    if (!MayPlace(values, row, adding, false)) return 0;
    // The dialog's numbers are already the stored ones, so the 1 taken off here cancels the 1 that
    // EncodeSatRecord adds. AnsweredIfMHz reads the old record while the arguments are built,
    // before the placing changes the image.
    return PlaceImageRecord(Target(row, adding), values.planIndex - 1, values.programIndex - 1,
                            AnsweredIfMHz(values, row), values.lnbOscillatorMHz,
                            static_cast<BYTE>(values.lnbPolIndex), static_cast<BYTE>(values.videoPolIndex),
                            static_cast<BYTE>(values.sound1Index));
}

CString CChannel_sat_analog::CellText(const BYTE* record, int column) {
    switch (column) {
        case 5:
            return Centred(Sound1Text(record[11]));
        case 6:
            return Centred(Sound2Text(record[11]));
        case 7:
            return Centred(VideoText(record[10]));
        default:
            return CString();
    }
}

CString CChannel_sat_analog::RowCell(const BYTE* e, int column) {
    switch (column) {
        case 1:
            return Formatted(" %03d", e[1] + 1);
        case 4:
            return Formatted("%6.1f ", EntryLo(e) + EntryIfMHz(e));
        case 5:
            return Centred(Sound1Text(e[13]));
        case 6:
            return Centred(Sound2Text(e[13]));
        case 7:
            return Centred(VideoText(e[12]));
        default:
            return CString();
    }
}

// ---- CChannel_sat_digital ------------------------------------------------------------------------

CChannel_sat_digital::CChannel_sat_digital()
    : CSatMemoryPlan(3, kDigitalHeaders, kDigitalTextWidth, kTypeSatDigital, kDigitalCleared) {}

int CChannel_sat_digital::SetImageRecord(WORD n, int planIndex, int programIndex, double ifMHz, int loMHz,
                                         BYTE lnbPol, BYTE byte9, WORD symbolRate, BYTE standard, BYTE byte13) {
    if (n >= kImageRecords) return 0;
    EncodeDigital(ImageRecord(n), planIndex, programIndex, ifMHz, loMHz, lnbPol, byte9, symbolRate, standard, byte13);
    return 1;
}

// Moves the entry's fields to their image places: symbol rate from 12-13 to 10-11 with the byte
// order turned, standard from 14 to 12, and byte 15 to 13.
int CChannel_sat_digital::WriteEntryToImage(WORD index, const BYTE* e) {
    return SetImageRecord(index, e[0] - 1, e[1] - 1, EntryIf(e) / 1000.0, EntryLo(e), e[10], e[11],
                          LoadLE16(e + 12), e[14], e[15]);
}

int CChannel_sat_digital::PlaceImageRecord(int target, int planIndex, int programIndex, double ifMHz, int loMHz,
                                           BYTE lnbPol, WORD symbolRate, BYTE standard) {
    // Bytes 9 and 13 have no field in the dialog values filled here, so both are taken from the
    // record being written and put back.
    return PlaceImageTarget(target, [&](BYTE* r) {
        EncodeDigital(r, planIndex, programIndex, ifMHz, loMHz, lnbPol, r[9], symbolRate, standard, r[13]);
    });
}

int CChannel_sat_digital::RunPlacingDialog(int row, bool adding) {
    CModifyChannelSatDigitalValues values;
    StartDialog(values, row, adding);
    const std::vector<BYTE> record = RecordCopy(row);
    values.symbolRateMSs = LoadBE16(&record[10]) / 1000.0;
    values.standardIndex = record[12];
    if (RunModifyChannelSatDigitalDialog(values) != IDOK) return 0;
    // Passing true puts the Prog 01 check ahead of the hole check, the one difference from the
    // analog kind in how an answer is judged.
    if (!MayPlace(values, row, adding, true)) return 0;
    return PlaceImageRecord(Target(row, adding), values.planIndex - 1, values.programIndex - 1,
                            AnsweredIfMHz(values, row), values.lnbOscillatorMHz,
                            static_cast<BYTE>(values.lnbPolIndex), ImageSymbolRate(values.symbolRateMSs),
                            static_cast<BYTE>(values.standardIndex));
}

CString CChannel_sat_digital::CellText(const BYTE* record, int column) {
    switch (column) {
        case 5:
            return Formatted("%-2.3f ", LoadBE16(record + 10) / 1000.0);
        case 6:
            return StandardText(record[12]);
        default:
            return CString();
    }
}

// Offsets here are those of the entry, not the image record that CellText reads: the symbol rate
// is little-endian at 12 and the standard is at 14.
CString CChannel_sat_digital::RowCell(const BYTE* e, int column) {
    switch (column) {
        case 1:
            return Formatted("    %03d", e[1] + 1);
        case 4:
            return Formatted("%6.3f ", EntryLo(e) + EntryIfMHz(e));
        case 5:
            return Formatted("%6.3f ", LoadLE16(e + 12) / 1000.0);
        case 6:
            return StandardText(e[14]);
        default:
            return CString();
    }
}
