/*
 * Lays out a fixed one-sheet form and fills in the notes and the measurements of both steps. Each
 * kind of channel owns a block of columns and each test point a set of rows, so a value's cell
 * follows from its kind, its entry index and its test point. Off Air's counts set how many columns
 * are filled for Launch and the flats too. The form is written first, then the notes and values,
 * and the columns are fitted once all the texts are in place.
 */
#include "reports/zel_workbook.h"

#include "exchange/workbook.h"

namespace {

constexpr int kColumnA = 1;
// Workbook columns count from 1, so 'A' is 1 and 'Z' is 26; only single capital letters work.
int Column(char letter) { return letter - 'A' + 1; }

// Where each note goes, in note order.
struct NoteCell {
    char column;
    int row;
};
// Entry k is the cell of notes[k], so the order here must follow that of ZelNotes. A note added
// without a cell would get a zero letter and land on column 0 - 65 + 1 = -64.
constexpr NoteCell kNoteCells[kZelNoteCount] = {
    {'A', 3}, {'E', 3}, {'I', 3}, {'M', 3}, {'Q', 3}, {'U', 3}, {'Y', 3}, {'E', 4}, {'R', 4}, {'C', 29}, {'J', 29}, {'P', 29},
};

// The form's own texts, around the cells that are filled.
struct Label {
    char column;
    int row;
    const char* text;
};
constexpr Label kLabels[] = {
    {'A', 1, "ZEL Installation Report"},
    {'A', 2, "Analogue Transmitter:"},
    {'E', 2, "Analogue Ch. 5 Transmitter:"},
    {'I', 2, "Digital Transmitter:"},
    {'M', 2, "FM Transmitter:"},
    {'Q', 2, "DAB Transmitter:"},
    {'U', 2, "Satellite Position One:"},
    {'Y', 2, "Satellite Position Two:"},
    {'C', 4, "Project Engineer:"},
    {'P', 4, "Site Address:"},
    {'C', 6, "Analogue TV"},
    {'H', 6, "FM"},
    {'I', 6, "DAB"},
    {'K', 6, "Digital TV (COFDM)"},
    {'R', 6, "Satellite Low Band"},
    {'W', 6, "Satellite High Band"},
    {'A', 8, "Frequency [MHz]"},
    {'A', 9, "Channel / Programme"},
    {'A', 10, "Off Air"},
    {'B', 10, "Level [dBuV]"},
    {'B', 11, "C/N-MER [dB]"},
    {'B', 12, "BER"},
    {'A', 13, "Launch"},
    {'B', 13, "Level [dBuV]"},
    {'B', 14, "C/N-MER [dB]"},
    {'B', 15, "BER"},
    {'A', 16, "Flats"},
    {'B', 16, "Level [dBuV]"},
    {'B', 29, "DATE:"},
    {'H', 29, "Engineers Name:"},
    {'N', 29, "On Behalf of:"},
};
constexpr int kFirstFlatRow = 17;
// Flat 10 sits in row 17 + 9 = 26; a change to kMaxFlats has to move this row as well.
constexpr int kLastRow = 26;

void LayOutForm(CWorkbookSheet& sheet) {
    for (const Label& label : kLabels) sheet.SetText(label.row, Column(label.column), label.text);
    for (int f = 0; f < CZelReportData::kMaxFlats; ++f) {
        CString text;
        text.Format("Flat %d", f + 1);
        sheet.SetText(kFirstFlatRow + f, kColumnA, text.GetString());
    }
    // The arguments are top row, left column, bottom row and right column.
    sheet.SetBold(1, Column('A'), 2, Column('Z'));
    sheet.SetBold(6, Column('A'), kLastRow, Column('B'));
    sheet.SetBold(6, Column('C'), 6, Column('Z'));
    sheet.SetBold(29, Column('A'), 29, Column('O'));
    sheet.SetBold(4, Column('C'), 4, Column('P'));
    sheet.SetThinBorders(8, Column('A'), kLastRow, Column('Z'));
    sheet.CentreHorizontally(8, Column('C'), kLastRow, Column('Z'));
    sheet.CentreVertically(8, Column('A'), kLastRow, Column('Z'));
}

void PutText(CWorkbookSheet& sheet, char column, int row, const char* text) { sheet.SetText(row, Column(column), text); }
void PutNumber(CWorkbookSheet& sheet, char column, int row, const char* text) {
    sheet.SetNumber(row, Column(column), ReadDecimal(text));
}
// A C/N-MER starting with a dash is no measurement: written as it reads.
void PutCnMer(CWorkbookSheet& sheet, char column, int row, const char* text) {
    // The first character alone decides, so a negative reading would be written as text too, and
    // an empty text goes the way of a number.
    if (text[0] == '-') PutText(sheet, column, row, text);
    else PutNumber(sheet, column, row, text);
}

// Counts on from the block's first letter: At('K', 2) is 'M'. There is no step from 'Z' to 'AA',
// so a block must end by 'Z'.
char At(char first, int i) { return static_cast<char>(first + i); }

// Rows 8 and 9 of a digital kind.
void PutDigitalHeadings(CWorkbookSheet& sheet, char first, const ZelDigitalEntry* entries, int count) {
    for (int i = 0; i < count; ++i) {
        // Written as text because a satellite frequency has two lines, such as "1428.0\n13V".
        PutText(sheet, At(first, i), 8, entries[i].frequency.text);
        PutText(sheet, At(first, i), 9, entries[i].name.text);
    }
}

// Rows 10 to 15 of a digital kind: Off Air, then Launch.
void PutDigitalHeadend(CWorkbookSheet& sheet, char first, const ZelDigitalEntry* offAir, const ZelDigitalEntry* launch,
                       int count) {
    for (int i = 0; i < count; ++i) {
        const char column = At(first, i);
        // One count serves both arrays, so Launch must hold at least as many entries as Off Air;
        // the build refuses a step where their counts differ.
        PutNumber(sheet, column, 10, offAir[i].level.text);
        PutCnMer(sheet, column, 11, offAir[i].cnMer.text);
        // Kept as text, so a BER such as "2.0E-5" appears just as it was read.
        PutText(sheet, column, 12, offAir[i].ber.text);
        PutNumber(sheet, column, 13, launch[i].level.text);
        PutCnMer(sheet, column, 14, launch[i].cnMer.text);
        PutText(sheet, column, 15, launch[i].ber.text);
    }
}

// Keeps a count within its array and its block of columns: with room for 5, a count of 7 becomes 5
// and -1 becomes 0.
int Clamp(int count, int room) { return count < 0 ? 0 : (count > room ? room : count); }

void FillMeasurements(CWorkbookSheet& sheet, const CZelReportData& data) {
    const ZelTestPoint& off = data.m_offAir;
    const ZelTestPoint& launch = data.m_launch;
    const int analog = Clamp(off.analogCount, ZelTestPoint::kAnalogRoom);
    const int cofdm = Clamp(off.cofdmCount, ZelTestPoint::kCofdmRoom);
    const int low = Clamp(off.lowBandCount, ZelTestPoint::kBandRoom);
    const int high = Clamp(off.highBandCount, ZelTestPoint::kBandRoom);
    const bool fm = off.fmCount > 0, dab = off.dabCount > 0;

    // Headings do not depend on the headend flags: without antennas the channels come from the
    // last flat and still need their frequency and name.
    for (int i = 0; i < analog; ++i) {
        PutText(sheet, At('C', i), 8, off.tv[static_cast<size_t>(i)].frequency.text);
        PutText(sheet, At('C', i), 9, off.tv[static_cast<size_t>(i)].channel.text);
    }
    PutDigitalHeadings(sheet, 'K', off.cofdm.data(), cofdm);
    PutDigitalHeadings(sheet, 'R', off.lowBand.data(), low);
    PutDigitalHeadings(sheet, 'W', off.highBand.data(), high);

    // Without a valid headend, rows 10 to 15 stay blank for these columns. Analogue entries skip
    // rows 12 and 15, as they have no BER.
    if (data.m_terrestrialHeadendValid) {
        for (int i = 0; i < analog; ++i) {
            const auto e = static_cast<size_t>(i);
            PutNumber(sheet, At('C', i), 10, off.tv[e].level.text);
            PutNumber(sheet, At('C', i), 11, off.tv[e].cn.text);
            PutNumber(sheet, At('C', i), 13, launch.tv[e].level.text);
            PutNumber(sheet, At('C', i), 14, launch.tv[e].cn.text);
        }
        if (fm) {
            // FM and DAB get a level only, in one fixed column each.
            PutNumber(sheet, 'H', 10, off.tv[ZelTestPoint::kFmAt].level.text);
            PutNumber(sheet, 'H', 13, launch.tv[ZelTestPoint::kFmAt].level.text);
        }
        if (dab) {
            PutNumber(sheet, 'I', 10, off.tv[ZelTestPoint::kDabAt].level.text);
            PutNumber(sheet, 'I', 13, launch.tv[ZelTestPoint::kDabAt].level.text);
        }
        PutDigitalHeadend(sheet, 'K', off.cofdm.data(), launch.cofdm.data(), cofdm);
    }
    if (data.m_satelliteHeadendValid) {
        PutDigitalHeadend(sheet, 'R', off.lowBand.data(), launch.lowBand.data(), low);
        PutDigitalHeadend(sheet, 'W', off.highBand.data(), launch.highBand.data(), high);
    }

    const ZelFlatLevels& flats = data.m_flats;
    for (int f = 0; f < Clamp(data.m_terrestrialFlatCount, CZelReportData::kMaxFlats); ++f) {
        const auto flat = static_cast<size_t>(f);
        const int row = kFirstFlatRow + f;
        for (int i = 0; i < analog; ++i) PutNumber(sheet, At('C', i), row, flats.terrestrial[flat][static_cast<size_t>(i)].text);
        if (fm) PutNumber(sheet, 'H', row, flats.terrestrial[flat][ZelTestPoint::kFmAt].text);
        if (dab) PutNumber(sheet, 'I', row, flats.terrestrial[flat][ZelTestPoint::kDabAt].text);
        for (int i = 0; i < cofdm; ++i) PutNumber(sheet, At('K', i), row, flats.cofdm[flat][static_cast<size_t>(i)].text);
    }
    // Uses the same rows as the loop above but other columns, so the two steps may have different
    // flat counts without overwriting each other.
    for (int f = 0; f < Clamp(data.m_satelliteFlatCount, CZelReportData::kMaxFlats); ++f) {
        const auto flat = static_cast<size_t>(f);
        const int row = kFirstFlatRow + f;
        for (int i = 0; i < low; ++i) PutNumber(sheet, At('R', i), row, flats.lowBand[flat][static_cast<size_t>(i)].text);
        for (int i = 0; i < high; ++i) PutNumber(sheet, At('W', i), row, flats.highBand[flat][static_cast<size_t>(i)].text);
    }
}

}  // namespace

CString ZelReportPath(const CString& chosen) {
    const int n = chosen.GetLength();
    // The length test comes first, so Mid never gets a negative start. "report" becomes
    // "report.xlsx", "REPORT.XLSX" stays as it is, and "report.xls" becomes "report.xls.xlsx".
    if (n < 5 || chosen.Mid(n - 5).CompareNoCase(".xlsx") != 0) return chosen + ".xlsx";
    return chosen;
}

BOOL WriteZelWorkbook(const CZelReportData& data, const ZelNotes& notes, const std::string& path, int* osError) {
    CWorkbook workbook;
    // Leaving here does not touch osError, so the caller finds no system error to report.
    if (workbook.SetSheetName(1, "Report") != WorkbookError::None) return FALSE;
    CWorkbookSheet& sheet = *workbook.Sheet(1);
    LayOutForm(sheet);
    for (size_t k = 0; k < notes.size(); ++k)
        sheet.SetUtf8Text(kNoteCells[k].row, Column(kNoteCells[k].column), notes[k]);
    FillMeasurements(sheet, data);
    // Comes after all the cells are written, because the widths depend on their contents.
    sheet.FitColumns(Column('A'), Column('Z'));
    return workbook.Save(path, osError) == WorkbookError::None;
}
