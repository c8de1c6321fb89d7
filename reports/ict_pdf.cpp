/*
 * Draws the measurement forms as PDF bytes from a report's tables and the observation texts.
 * GenerateIctPdfReport checks the loggers and chooses the terrestrial or the satellite form, and
 * the signal source then decides between dish and IF simulator. Each form is a function that
 * WriteForm runs on one IctForm. The drawing functions share that object's y and off: a row's top
 * is y - off, and y falls as the page fills. A block draws at y, then has to move y below itself
 * and set off before the next table's rows begin.
 */
#include "reports/ict_pdf.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <span>
#include <vector>

#include "platform/base/messagebox.h"
#include "reports/report_pdf.h"

namespace {

enum : UINT {
    IDS_PDF_FAILED = 21978,  // "ERROR during pdf file generation!\n Check if file is already open."
};

// Every text and table starts at X; a page's first line is at the top line; every text is 9 pt.
constexpr int X = 50;
// Coordinates grow upwards from the bottom of the page, so moving down means subtracting.
constexpr int kTopLine = 810;
constexpr float kTextSize = 9;
// An observation is printed in lines as wide as the form's tables, 10 points apart, never below
// the lowest line of a page.
constexpr int kObservationWidth = 500;
constexpr int kLineStep = 10;
// Used for observation lines only. The tables pass their own limits to RowDone.
constexpr int kLowestLine = 40;

using Face = CReportPdf::Face;

// A fixed text of a form (written with its accents) at an offset from a table's left edge and top.
struct Label {
    int dx;
    // Negative below the top: with a table top of 740, {1, -15} prints at x 51, y 725.
    int dy;
    const char* text;
};

// The value is the only argument, so the format must hold exactly one floating-point conversion.
CString Format(const char* format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

// The stored text is read as a number and printed anew, so "474" comes out as 474.00 with either
// format in use.
CString Frequency(const char* format, const CString& stored) { return Format(format, ReadDecimal(stored)); }

// Levels and ratios with one decimal; a reading beyond the instrument's range keeps the
// instrument's text, since a person reads the form.
CString Reading(const CString& stored) {
    if (!stored.IsEmpty() && (stored[0] == '<' || stored[0] == '>')) return stored;
    // A text without a number reads 0 and prints "0.0". Callers that want a blank cell must skip
    // the call.
    return Format("%3.1f", ReadDecimal(stored));
}

// A table's best-case or worst-case area: split into one column per branch.
struct BranchArea {
    int left;
    int width;
};

using BranchText = std::function<CString(const IctMeasureTables& tables)>;

// The drawing state of a form: the document, the line y and the row offset inside a table.
class IctForm {
public:
    // Clamping the count keeps every branch index inside the rows the report holds, and a negative
    // count becomes no columns at all. The report and the observations are kept by reference, so
    // both must outlive the form.
    IctForm(const CIctReportData& data, int branches, const IctObservations& observations)
        : d(data), nb(std::clamp(branches, 0, CIctReportData::kBranchRows)), m_observations(observations) {}

    void Font(Face face) { m_pdf.SetFont(face, kTextSize); }
    void Text(int x, int y0, const CString& text) { m_pdf.Text(static_cast<float>(x), static_cast<float>(y0), text); }
    // For the fixed texts in the code, which are converted on the way. A CString goes to the
    // overload above and is printed as it stands.
    void Text(int x, int y0, const char* utf8) { Text(x, y0, W1252(utf8)); }
    void Labels(int left, int top, std::span<const Label> labels) {
        for (const Label& l : labels) Text(left + l.dx, top + l.dy, l.text);
    }
    // A box hanging down from its upper left corner.
    void Box(int x, int top, int width, int height) {
        m_pdf.Box(static_cast<float>(x), static_cast<float>(top), static_cast<float>(width), static_cast<float>(height));
    }

    // Besides adding the page this resets the whole drawing state. Rows that follow start at 810
    // because off is 0 again, and the font returns to regular, so a bold heading has to set its
    // font after any possible page change.
    void NewPage() {
        m_pdf.AddPage();
        y = kTopLine;
        off = 0;
        Font(Face::Regular);
    }
    // After a table row: the table goes on on a new page when the next row would begin below
    // the limit.
    void RowDone(int height, int limit) {
        // With y at 695, rows of 15 and a limit of 50, the 43rd row leaves 50 and the page goes
        // on; the 44th leaves 35 and a new page begins. The test runs after the last row too, so
        // the block that follows may find itself at the top of a new page.
        off += height;
        if (y - off < limit) NewPage();
    }

    // Whole points only: an area of 190 gives three columns of 63 and leaves 1 point over, which
    // falls to the last column when the enclosing box closes it. Without branches the width is 0
    // and the division is skipped.
    int ColumnWidth(const BranchArea& area) const { return nb ? area.width / nb : 0; }
    int ColumnLeft(const BranchArea& area, int k) const { return area.left + k * ColumnWidth(area); }
    // Where a column's value begins, from the column's left edge.
    int ColumnCentre(const BranchArea& area) const { return ColumnWidth(area) / 2 - 7; }
    // The boxes of the branch columns; the last one is closed by the enclosing box, unless the
    // table boxes every column.
    void ColumnBoxes(const BranchArea& area, int top, int height, bool every = false) {
        // A single branch is both first and last, and gets its box even without the every flag.
        for (int k = 0; k < nb; ++k)
            if (every || nb == 1 || k != nb - 1) Box(ColumnLeft(area, k), top, ColumnWidth(area), height);
    }
    // One text per branch column, from the branch's tables.
    void ColumnTexts(const BranchArea& area, int y0, bool worst, const BranchText& text, int shift = 0) {
        // Column k shows branch k in both areas; the flag only switches between its best and its
        // worst point. Without branches nothing is printed.
        for (int k = 0; k < nb; ++k)
            Text(ColumnLeft(area, k) + ColumnCentre(area) + shift, y0, text(worst ? d.BranchWorst(k) : d.BranchBest(k)));
    }
    // Both areas of a branch table: the best points' values, then the worst points'.
    void BranchValues(const BranchArea& best, const BranchArea& worst, int y0, const BranchText& text, int shift = 0) {
        ColumnTexts(best, y0, false, text, shift);
        ColumnTexts(worst, y0, true, text, shift);
    }

    void ObservationLabel() {
        Font(Face::Regular);
        Text(X, y, "Observaciones:");
    }
    // The observation's lines under the line y, wrapped to the form's width and going on on a
    // new page when the page is full; the next block begins 30 points lower, or a line below the
    // last line when the observation needs more room.
    void ObservationText(int index) {
        Font(Face::Regular);
        // The text is cut before it is wrapped, so the limit counts characters, not lines. The
        // index is the position of the block's observation: the level tables come first and the
        // error ratios last.
        const CString text = m_observations[static_cast<size_t>(index)].Left(kIctObservationChars);
        const int start = y;
        // Starts at the label's own line, so the first line of text lands 10 points below it.
        int last = y;
        bool paged = false;
        for (const CString& line : m_pdf.WrapText(text, kObservationWidth)) {
            int at = last - kLineStep;
            // Checked before each line is printed, so a long observation can run over several
            // pages. The first line on a new page stands at the top line itself, not a step below
            // it.
            if (at < kLowestLine) {
                NewPage();
                paged = true;
                at = kTopLine;
            }
            Text(X, at, line);
            last = at;
        }
        // From y = 500, one line ends at 490 and the next block starts at 470; four lines end at
        // 460 and it starts at 450. After a page change the start belongs to the previous page and
        // must not count, so only the last line decides.
        y = paged ? last - kLineStep : std::min(start - 30, last - kLineStep);
        if (y - off < 70) NewPage();
    }
    void Observation(int index) {
        ObservationLabel();
        ObservationText(index);
    }

    // Turns the outcome into the 1 or 0 that the public functions return.
    int Bytes(std::vector<BYTE>& pdf) { return m_pdf.ToBytes(pdf) ? 1 : 0; }

    // The members from here to off are public because the drawing functions read the report and
    // move y and off directly.
    const CIctReportData& d;
    const int nb;
    int y = kTopLine;
    // Height of the rows already drawn under y. It is folded into y when a table ends, and has to
    // be set again before the next table's rows.
    int off = 0;

private:
    CReportPdf m_pdf;
    const IctObservations& m_observations;
};

// Chooses between two section numberings: the terrestrial error ratios are 3.4 for this
// installation type and 3.5 otherwise, the dish levels 4.3 or 4.2.
bool IsIct(const CIctReportData& d) { return d.m_installationType == CIctReportData::kInstallationIct; }

// ---- The satellite form -----------------------------------------------------------------------

constexpr BranchArea kSatBest{X + 140, 180};
// Joins the best-case area, which ends at X + 320, and ends at X + 500 with the table. The boxes
// in SatelliteLevelHeader repeat these edges as plain numbers, so both have to change together.
constexpr BranchArea kSatWorst{X + 320, 180};
constexpr BranchArea kSatBer{X + 50, 450};

constexpr Label kSatBranchHeader[] = {
    {1, -15, "Frecuencia"},
    // Lines 8 points apart, as in the terrestrial form: 6 would print them over each other.
    {151, -8, "Nivel de señal de prueba en el mejor"},
    {191, -16, "caso de cada ramal"},
    {191, -24, "(dBuV/75 Ohmnios)"},
    {336, -8, "Nivel de señal de prueba en el peor"},
    {366, -16, "caso de cada ramal"},
    {366, -24, "(dBuV/75 Ohmnios)"},
    {203, -34, "Ramal"},
    {403, -34, "Ramal"},
};
// Offsets 51 here and 96 in the next list place the texts one point inside the two 45-point
// columns that begin at 50 and 95.
constexpr Label kSatInputLevel[] = {
    {51, -8, "Nivel de"}, {51, -16, "señal de"}, {51, -24, "entrada en"}, {51, -32, "cabecera"}, {51, -40, "(dBuV)"},
};
constexpr Label kSatOutputLevelDish[] = {
    {96, -8, "Nivel de"}, {96, -16, "señal de"}, {96, -24, "salida en"}, {96, -32, "cabecera"}, {96, -40, "(dBuV)"},
};
constexpr Label kSatOutputLevelIf[] = {
    {51, -8, "Nivel de"}, {51, -16, "señal de"}, {51, -24, "salida en"}, {51, -32, "cabecera"}, {51, -40, "(dBuV)"},
};

constexpr const char* kDishHeading[] = {
    "4. CAPTACIÓN Y DISTRIBUCIÓN DE LAS SEÑALES DE TELEVISIÓN Y RADIOFUSIÓN SONORA POR",
    "SATÉLITE (Cuando exista).",
};
// The outlets' part of the protocol, for terrestrial and IF-simulator measurements alike.
constexpr char kUserOutletLevels[] =
    "B) Niveles de señal de toma de usario en el mejor y peor caso de F.M. y T.V. de cada ramal según Proyecto "
    "Técnico.";
// IfSimulatorForm prints exactly four lines, so a line added or removed here needs its loop
// changed as well.
constexpr const char* kIfHeading[] = {
    kUserOutletLevels,
    "b) Banda 950-2150 MHz. (Solo cuando no existan sistemas de captación de señales de radiofusión y televisión por",
    "satélite). Se determinará con ayuda de un simulador de FI u otro dispositivo equivalente, las atenuaciones entre",
    "cabecera y la mejor y peor toma de cada ramal para tres frecuencias significativas en la banda.",
};

// A pointer to a member names the analog or the digital table without tying it to an object. One
// row function can thus read the same kind from the headend and from each branch.
template <class Entry>
using SatKind = IctTable<Entry> IctMeasureTables::*;

// The level table's header at the line y: one level column from the IF simulator (the headend
// output), two from a dish.
void SatelliteLevelHeader(IctForm& f, bool ifSimulator, const BranchText& branchNumber) {
    // The header is 45 points high but y stays where it is; the caller moves it down before
    // drawing rows.
    const int top = f.y;
    f.Box(X, top, 500, 45);
    // From a dish only the first of the two level columns gets its own box. The second, from 95 to
    // 140, is closed by its neighbours.
    f.Box(X + 50, top, ifSimulator ? 90 : 45, 45);
    f.Box(X + 140, top, 180, 45);
    // This strip holds the word "Ramal". The branch columns hang directly below it, from 35 to 45
    // points under the top, and carry the branch numbers.
    f.Box(X + 140, top - 25, 360, 10);
    f.Labels(X, top, kSatBranchHeader);
    if (ifSimulator) {
        f.Labels(X, top, kSatOutputLevelIf);
    } else {
        f.Labels(X, top, kSatInputLevel);
        f.Labels(X, top, kSatOutputLevelDish);
    }
    f.ColumnBoxes(kSatBest, top - 35, 10);
    f.ColumnBoxes(kSatWorst, top - 35, 10);
    f.BranchValues(kSatBest, kSatWorst, top - 44, branchNumber);
}

// The rows of one kind: as many as the headend measured (the input from a dish, the output from
// the IF simulator), else as the branches; without headend entries the frequencies are the
// first branch's worst point's.
template <class Entry>
void SatelliteLevelRows(IctForm& f, SatKind<Entry> kind, bool ifSimulator) {
    const IctTable<Entry>& in = f.d.HeadendInput().*kind;
    const IctTable<Entry>& out = f.d.HeadendOutput().*kind;
    const IctTable<Entry>& headend = ifSimulator ? out : in;
    // Tables are matched by row index alone: row i is taken as the same channel at the headend and
    // at every branch point, whichever table supplies the frequency.
    const IctTable<Entry>& source = IctCount(headend) != 0 ? headend : f.d.BranchWorst(0).*kind;
    const int n = IctCount(headend) != 0 ? IctCount(headend) : IctCount(f.d.BranchBest(0).*kind);
    for (int i = 0; i < n; ++i) {
        // Worked out anew for each row, because RowDone may have begun a page and reset both y and
        // off.
        const int r = f.y - f.off;
        f.Box(X, r, 500, 15);
        if (ifSimulator) {
            f.Box(X + 50, r, 90, 15);
        } else {
            f.Box(X + 95, r, 45, 15);
            f.Box(X + 50, r, 45, 15);
        }
        f.ColumnBoxes(kSatBest, r, 15);
        f.ColumnBoxes(kSatWorst, r, 15);
        f.Text(X + 2, r - 10, Frequency("%5.2f", IctAt(source, i).frequency.Text()));
        // Without headend input the cell stays blank instead of showing 0.0.
        if (!ifSimulator && IctCount(in) != 0) f.Text(X + 52, r - 10, Reading(IctAt(in, i).level.Text()));
        // The simulator form has a single headend column, so the output takes the place that the
        // input has in the dish form.
        if (IctCount(out) != 0) f.Text(ifSimulator ? X + 52 : X + 96, r - 10, Reading(IctAt(out, i).level.Text()));
        f.BranchValues(kSatBest, kSatWorst, r - 10,
                       [&](const IctMeasureTables& t) { return Reading(IctAt(t.*kind, i).level.Text()); });
        f.RowDone(15, 50);
    }
}

// The bit error ratios of the digital satellite channels at the worst point of each branch.
void SatelliteBer(IctForm& f) {
    // The first branch's best point gives the number of rows, while the frequencies and ratios
    // printed are those of the worst points.
    const IctTable<IctSatDigitalEntry>& best0 = f.d.BranchBest(0).satDigital;
    f.Font(Face::Bold);
    f.Text(X, f.y, IsIct(f.d) ? "4.4.- BER para señales de TV digital por satélite:"
                              : "4.3.- BER para señales de TV digital por satélite:");
    f.Font(Face::Regular);
    // Continues on the same line as the bold heading, to its right.
    f.Text(X + 210, f.y, "Se medirá la tasa de error, al menos, en los canales de televisión");
    f.Text(X, f.y - 10, "digital por satélite en el peor caso de cada ramal (Se incluirá el canal con peor C/N).");
    f.y -= 20;
    f.off = 0;

    f.Box(X, f.y, 500, 30);
    f.Box(X, f.y, 50, 30);
    f.ColumnBoxes(kSatBer, f.y, 30, true);
    f.ColumnTexts(kSatBer, f.y - 10, true, [](const IctMeasureTables& t) { return t.satDigital.branchNumber.Text(); });
    f.Font(Face::Bold);
    f.Text(X + 1, f.y - 10, "Frecuencia");
    f.Text(X + 4, f.y - 18, "del canal");
    f.Font(Face::Regular);

    // Passes the 30-point header, so that the first row joins its lower edge.
    f.y -= 30;
    for (int i = 0; i < IctCount(best0); ++i) {
        const int r = f.y - f.off;
        f.Box(X, r, 500, 12);
        f.Box(X, r, 50, 12);
        f.Text(X + 5, r - 9, Frequency("%5.2f", IctAt(f.d.BranchWorst(0).satDigital, i).frequency.Text()));
        f.ColumnBoxes(kSatBer, r, 12, true);
        f.ColumnTexts(kSatBer, r - 9, true,
                      [&](const IctMeasureTables& t) { return RewriteXmlBer(IctAt(t.satDigital, i).ber.Text()); });
        f.RowDone(12, 50);
    }
    // Leaves 20 points under the last row. If that row caused a page change, off is 0 and the
    // observation starts at 790.
    f.y = f.y - f.off - 20;
    f.Observation(1);
}

void DishForm(IctForm& f) {
    const IctMeasureTables& in = f.d.HeadendInput();
    const IctMeasureTables& best0 = f.d.BranchBest(0);
    f.Font(Face::Bold);
    f.Text(X, 810, kDishHeading[0]);
    f.Text(X, 800, kDishHeading[1]);
    f.Text(X, 780,
           IsIct(f.d) ? "4.2.- Cuando en la ICT se incorporen antenas parabólicas para la recepción de señales de "
                        "satélite se deberá incluir:"
                      : "4.1.- Cuando se incorporen antenas parabólicas para la recepción de señales de satélite se "
                        "deberá incluir:");
    // The joined text is a CString, which Text prints without conversion, so the accented part is
    // converted here.
    f.Text(X, 760,
           CString(IsIct(f.d) ? "4.3.- " : "4.2.- ") +
               W1252("Nivel de las señales que se reciben a la entrada y la salida del amplificador de cabecera en tres"));
    f.Text(X, 750, "frecuencias significativas de la banda y en toma de usuario y en los casos mejor y peor de cada ramal:");

    f.Font(Face::Regular);
    // The fixed lines above end at 750 on the first page, and the table starts one line step below
    // them.
    f.y = 740;
    // Both kinds share one table and so one row of branch numbers. The analog table supplies it as
    // soon as the headend input or the first branch holds analog entries, then the digital one;
    // with neither, the cells stay blank.
    const bool analogNumbers = IctCount(best0.satAnalog) != 0 || IctCount(in.satAnalog) != 0;
    const bool digitalNumbers = IctCount(best0.satDigital) != 0 || IctCount(in.satDigital) != 0;
    SatelliteLevelHeader(f, false, [&](const IctMeasureTables& t) {
        return analogNumbers ? t.satAnalog.branchNumber.Text()
                             : digitalNumbers ? t.satDigital.branchNumber.Text() : CString();
    });
    f.y -= 45;
    f.off = 0;
    // The offset is not reset between the two calls, so the digital rows follow directly under the
    // analog ones in the same table, also across a page change.
    SatelliteLevelRows(f, &IctMeasureTables::satAnalog, false);
    SatelliteLevelRows(f, &IctMeasureTables::satDigital, false);
    f.y = f.y - f.off - 20;
    f.Observation(0);

    // Comes after the level table's observation, because it continues from the y which that leaves
    // behind.
    if (IctCount(best0.satDigital) != 0) SatelliteBer(f);
}

// Drawn only with analog channels: the IF simulator's band holds no digital measurements.
void IfSimulatorForm(IctForm& f) {
    // Returning here draws nothing but is not an error: WriteForm still makes the document and
    // returns its result.
    if (IctCount(f.d.BranchBest(0).satAnalog) == 0 && IctCount(f.d.HeadendOutput().satAnalog) == 0) return;
    f.Font(Face::Bold);
    f.Text(X, 800, "3.3.- Niveles de señales de R.F. en la instalación.");
    f.Font(Face::Regular);
    for (int line = 0; line < 4; ++line) f.Text(X, 790 - 10 * line, kIfHeading[line]);

    // The heading at 800 and four lines down to 760 stand above the table.
    f.y = 730;
    SatelliteLevelHeader(f, true, [](const IctMeasureTables& t) { return t.satAnalog.branchNumber.Text(); });
    f.y -= 45;
    f.off = 0;
    // Only analog rows are drawn, with the headend output in the single level column.
    SatelliteLevelRows(f, &IctMeasureTables::satAnalog, true);
    f.y = f.y - f.off - 20;
    f.Observation(0);
}

// ---- The terrestrial form ---------------------------------------------------------------------

constexpr BranchArea kTvBest{X + 130, 190};
// Ends at X + 510, since the outlet tables are 510 points wide, 10 more than the headend and
// error-ratio tables.
constexpr BranchArea kTvWorst{X + 320, 190};
constexpr BranchArea kTvBer{X + 50, 450};

// The headend tables' header, from its top; "Banda/Canal" is placed per table.
constexpr Label kHeadendHeader[] = {
    {110, -12, "Frecuencias"},
    {110, -27, "Portadoras del"},
    {110, -37, "emisor (MHz)"},
    {200, -12, "NOMBRE"},
    {200, -27, "EMISIÓN"},
    {197, -37, "(Empresa)"},
    {340, -8, "Señales de R.F. en (dBuV/75"},
    {380, -17, "Ohmnios)"},
    {340, -28, "A la entrada del"},
    {340, -38, "amplificador"},
    {430, -28, "A la salida del"},
    {430, -38, "amplificador"},
};

// The branch tables' header, from its top.
constexpr Label kUserHeader[] = {
    {2, -35, "Canal"},
    {151, -8, "Nivel de señal de prueba en el mejor"},
    {181, -16, "caso de cada ramal"},
    {181, -24, "(dBuV/75 Ohmnios)"},
    {341, -8, "Nivel de señal de prueba en el peor"},
    {371, -16, "caso de cada ramal"},
    {371, -24, "(dBuV/75 Ohmnios)"},
    {203, -37, "Ramal"},
    {403, -37, "Ramal"},
};
// The leading blanks push the shorter lines towards the middle of the 100-point column.
constexpr Label kUserAnalogFrequency[] = {
    {31, -8, "Frecuencia portadora de"},   {31, -16, " video / Diferencia entre"},
    {31, -24, "  portadores de video"},    {31, -32, "       y sonido para"},
    {31, -40, "  televisión analógica /"}, {31, -48, "  frecuencia central de"},
    {31, -56, "  canal para televisión"},  {31, -64, "    digital (MHz)"},
};
constexpr Label kUserDigitalFrequency[] = {
    {31, -8, "Frecuencia portadora de"},    {31, -16, " video / Diferencia entre"},
    {31, -24, "   portadores de video"},    {31, -32, "       y sonido para"},
    {31, -40, "   televisión analógica /"}, {31, -48, "   frecuencia central de"},
    {30, -56, "   canal para televisión"},  {31, -64, "     digital (MHz)"},
};

// Draws 40 points downwards from the given top and leaves y alone. It ends in the regular font,
// which the rows of both headend tables rely on.
void HeadendHeader(IctForm& f, int top, int bandDy) {
    f.Box(X, top, 500, 40);
    f.Box(X + 90, top, 90, 40);
    f.Box(X + 270, top, 50, 40);
    // The lower half of the last two columns is boxed separately, for input and output under their
    // common title.
    f.Box(X + 320, top - 20, 90, 20);
    f.Box(X + 410, top - 20, 90, 20);
    f.Font(Face::Bold);
    f.Text(X + 20, top + bandDy, "Banda/Canal");
    f.Labels(X, top, kHeadendHeader);
    f.Font(Face::Regular);
}

void HeadendAnalogTable(IctForm& f) {
    const IctTable<IctTvAnalogEntry>& in = f.d.HeadendInput().tvAnalog;
    const IctTable<IctTvAnalogEntry>& out = f.d.HeadendOutput().tvAnalog;
    f.Font(Face::Bold);
    f.Text(X, f.y, "Televisión analógica");
    HeadendHeader(f, f.y - 10, -20);
    // The heading takes 10 points and the header 40, so with y at 740 the first row starts at 690.
    // After a page change the offset is 0 and the rows go on at the top without a header.
    f.off = 50;
    for (int i = 0; i < IctCount(in); ++i) {
        const IctTvAnalogEntry& e = IctAt(in, i);
        const IctTvAnalogEntry& o = IctAt(out, i);
        const int r = f.y - f.off;
        f.Box(X, r, 500, 30);
        f.Box(X + 90, r, 90, 30);
        f.Box(X + 270, r, 50, 30);
        f.Box(X + 320, r, 90, 30);
        // Splits the right part of the row into two halves of 15 points: the level is in the upper
        // one, the "Pv-Ps" value in the lower one.
        f.Box(X + 270, r, 230, 15);
        const double frequency = ReadDecimal(e.frequency.Text());
        CString carriers;
        // The stored audio carrier is an offset added to the frequency, and the sum is printed
        // first: 200.25 with an offset of 5.5 gives "205.75 - 200.25".
        carriers.Format("%3.2f - %3.2f", frequency + ReadDecimal(e.audioCarrier.Text()), frequency);
        f.Text(X + 40, r - 10, e.channel.Text());
        f.Text(X + 100, r - 10, carriers);
        f.Text(X + 290, r - 10, "Pv");
        f.Text(X + 285, r - 25, "Pv-Ps");
        f.Text(X + 360, r - 10, Reading(e.level.Text()));
        f.Text(X + 360, r - 25, Reading(e.va.Text()));
        f.Text(X + 450, r - 10, Reading(o.level.Text()));
        f.Text(X + 450, r - 25, Reading(o.va.Text()));
        f.RowDone(30, 50);
    }
    f.y = f.y - f.off - 20;
}

// Its rows hang 85 points below the line y, also on a new page; a new page begins when the next
// row would start below 40 points, so that no row falls off the page.
void HeadendDigitalTable(IctForm& f) {
    // The header starts 45 points below y and is 40 high, which makes 85.
    constexpr int kRowsBelow = 85;
    const IctTable<IctTvDigitalEntry>& in = f.d.HeadendInput().tvDigital;
    const IctTable<IctTvDigitalEntry>& out = f.d.HeadendOutput().tvDigital;
    // The analog table has already taken its rows into y; keeping its offset would count them
    // twice.
    f.off = 0;
    f.Font(Face::Bold);
    f.Text(X, f.y - 35, "Televisión digital");
    HeadendHeader(f, f.y - 45, -10);
    for (int i = 0; i < IctCount(in); ++i) {
        const IctTvDigitalEntry& e = IctAt(in, i);
        const int r = f.y - kRowsBelow - f.off;
        f.Box(X, r, 500, 15);
        f.Box(X + 90, r, 90, 15);
        f.Box(X + 270, r, 50, 15);
        f.Box(X + 320, r, 90, 15);
        f.Text(X + 40, r - 10, e.channel.Text());
        // Printed as stored, whereas the outlet table formats this frequency with two decimals.
        f.Text(X + 125, r - 10, e.frequency.Text());
        f.Text(X + 290, r - 10, "Fc");
        f.Text(X + 360, r - 10, Reading(e.level.Text()));
        f.Text(X + 450, r - 10, Reading(IctAt(out, i).level.Text()));
        f.RowDone(15, 40 + kRowsBelow);
    }
    // The 85 points above the rows plus a gap of 30 below the last one.
    f.y = f.y - f.off - 115;
}

void UserHeader(IctForm& f, std::span<const Label> frequencyLabels, const BranchText& branchNumber) {
    // The header is 70 points high, and the caller moves y past it. The branch columns fill its
    // lowest 30 points.
    const int top = f.y;
    f.Box(X, top, 510, 70);
    f.Box(X + 30, top, 100, 70);
    f.Box(X + 130, top, 190, 70);
    f.Box(X + 130, top - 30, 380, 10);
    f.Labels(X, top, kUserHeader);
    f.Labels(X, top, frequencyLabels);
    f.ColumnBoxes(kTvBest, top - 40, 30);
    f.ColumnBoxes(kTvWorst, top - 40, 30);
    f.BranchValues(kTvBest, kTvWorst, top - 60, branchNumber, 1);
}

void UserAnalogTable(IctForm& f) {
    const IctTable<IctTvAnalogEntry>& best0 = f.d.BranchBest(0).tvAnalog;
    // The heading keeps the font of the page it lands on: bold after the introduction, regular
    // on a new page.
    if (f.y - 100 < 100) f.NewPage();
    f.Text(X, f.y, "Televisión analógica");
    // The header and rows are regular, whatever font the heading was printed in.
    f.Font(Face::Regular);
    f.y -= 20;
    UserHeader(f, kUserAnalogFrequency, [](const IctMeasureTables& t) { return t.tvAnalog.branchNumber.Text(); });
    f.y -= 70;
    f.off = 0;
    for (int i = 0; i < IctCount(best0); ++i) {
        const IctTvAnalogEntry& e = IctAt(best0, i);
        // A row is 30 points high: the level stands 10 points below its top, the "Pv-Ps" value 25
        // points below.
        const int r = f.y - f.off;
        f.Box(X, r, 510, 30);
        f.Box(X + 30, r, 100, 15);
        f.Box(X + 30, r, 50, 30);
        f.Box(X + 80, r - 15, 50, 15);
        f.Box(X + 80, r - 15, 430, 15);
        f.ColumnBoxes(kTvBest, r, 30);
        f.ColumnBoxes(kTvWorst, r, 30);
        const double frequency = ReadDecimal(e.frequency.Text());
        f.Text(X + 7, r - 15, e.channel.Text());
        f.Text(X + 47, r - 10, "Pv");
        f.Text(X + 40, r - 25, "Pv-Ps");
        f.Text(X + 90, r - 10, Format("%3.2f", frequency));
        f.Text(X + 90, r - 25, Format("%3.2f", frequency + ReadDecimal(e.audioCarrier.Text())));
        f.BranchValues(kTvBest, kTvWorst, r - 10,
                       [&](const IctMeasureTables& t) { return Reading(IctAt(t.tvAnalog, i).level.Text()); });
        f.BranchValues(kTvBest, kTvWorst, r - 25,
                       [&](const IctMeasureTables& t) { return Reading(IctAt(t.tvAnalog, i).va.Text()); });
        // The next row starts at 70 or higher, so its 30 points end no lower than 40.
        f.RowDone(30, 70);
    }
    f.y = f.y - f.off - 20;
}

void UserDigitalTable(IctForm& f) {
    const IctTable<IctTvDigitalEntry>& best0 = f.d.BranchBest(0).tvDigital;
    // The heading and header take 90 points. From y = 200, the lowest start without a new page,
    // the first row begins at 110.
    if (f.y - 100 < 100) f.NewPage();
    // Set after the possible page change, which would have returned the font to regular.
    f.Font(Face::Bold);
    f.Text(X, f.y, "Televisión digital");
    f.Font(Face::Regular);
    f.y -= 20;
    UserHeader(f, kUserDigitalFrequency, [](const IctMeasureTables& t) { return t.tvDigital.branchNumber.Text(); });
    f.y -= 70;
    f.off = 0;
    for (int i = 0; i < IctCount(best0); ++i) {
        const IctTvDigitalEntry& e = IctAt(best0, i);
        const int r = f.y - f.off;
        f.Box(X, r, 510, 15);
        f.Box(X + 80, r, 50, 15);
        f.Box(X + 30, r, 50, 15);
        f.ColumnBoxes(kTvBest, r, 15);
        f.ColumnBoxes(kTvWorst, r, 15);
        f.Text(X + 2, r - 10, e.channel.Text());
        f.Text(X + 32, r - 10, " F central");
        f.Text(X + 90, r - 10, Frequency("%3.2f", e.frequency.Text()));
        f.BranchValues(kTvBest, kTvWorst, r - 10,
                       [&](const IctMeasureTables& t) { return Reading(IctAt(t.tvDigital, i).level.Text()); });
        f.RowDone(15, 50);
    }
    f.y = f.y - f.off - 20;
}

void TerrestrialBer(IctForm& f) {
    const IctTable<IctTvDigitalEntry>& best0 = f.d.BranchBest(0).tvDigital;
    f.Font(Face::Bold);
    f.Text(X, f.y, IsIct(f.d) ? "3.4- BER para señales de TV digital terrenal."
                              : "3.5- BER para señales de TV digital terrenal.");
    f.Font(Face::Regular);
    f.Text(X, f.y - 20,
           "Se medirá la tasa de error, al menos, en los canales de televisión digital terrenal en el peor caso de "
           "cada ramal.");
    f.y -= 40;
    f.off = 0;

    // Each branch column is split in two. With three branches it is 150 wide and c is 68, so the
    // BER text starts at 34 and the MER text at 75 + 34 = 109 from its left edge.
    const int w = f.ColumnWidth(kTvBer);
    const int c = f.ColumnCentre(kTvBer);
    // Without branches no boxes are drawn, but the frequency heading below is still printed.
    if (f.nb != 0) {
        f.Box(X, f.y, 50, 30);
        for (int k = 0; k < f.nb; ++k) {
            const int left = f.ColumnLeft(kTvBer, k);
            f.Box(left, f.y, w, 15);
            f.Box(left, f.y - 15, w / 2, 15);
            f.Box(left + w / 2, f.y - 15, w / 2, 15);
            f.Text(left + c, f.y - 10, f.d.BranchWorst(k).tvDigital.branchNumber.Text());
            f.Text(left + c / 2, f.y - 25, "BER");
            f.Text(left + w / 2 + c / 2, f.y - 25, "MER");
        }
    }
    f.Font(Face::Bold);
    f.Text(X + 1, f.y - 10, "Frecuencia");
    f.Text(X + 4, f.y - 18, "del canal");
    f.Font(Face::Regular);

    f.y -= 30;
    // Rows and frequencies come from the first branch's best point, the values from each branch's
    // worst point at the same index.
    for (int i = 0; i < IctCount(best0); ++i) {
        const int r = f.y - f.off;
        f.Box(X, r, 500, 12);
        f.Box(X, r, 50, 12);
        f.Text(X + 5, r - 9, Frequency("%3.2f", IctAt(best0, i).frequency.Text()));
        for (int k = 0; k < f.nb; ++k) {
            const IctTvDigitalEntry& worst = IctAt(f.d.BranchWorst(k).tvDigital, i);
            const int left = f.ColumnLeft(kTvBer, k);
            f.Box(left, r, w / 2, 12);
            f.Text(left + c / 2, r - 9, RewriteXmlBer(worst.ber.Text()));
            f.Box(left + w / 2, r, w / 2, 12);
            f.Text(left + w / 2 + c / 2, r - 9, RewriteXmlMer(worst.cnMer.Text()));
        }
        f.RowDone(12, 50);
    }
    f.y = f.y - f.off - 50;
    f.Observation(2);
}

void TerrestrialForm(IctForm& f) {
    const IctMeasureTables& in = f.d.HeadendInput();
    const IctMeasureTables& best0 = f.d.BranchBest(0);
    f.Font(Face::Bold);
    f.Text(X, 810, "3. CAPTACIÓN Y DISTRIBUCIÓN DE RADIODIFUSIÓN SONORA Y TELEVISIÓN TERRENAL.");
    f.Text(X, 790, IsIct(f.d) ? "3.3.- Niveles de señales de R.F. en la instalación."
                              : "3.4.- Niveles de señales de R.F. en la instalación.");

    // These lines and the first observation appear if the headend input holds either kind of
    // channel; each table below still needs entries of its own.
    const bool headend = IctCount(in.tvAnalog) != 0 || IctCount(in.tvDigital) != 0;
    if (headend) {
        f.Font(Face::Regular);
        f.Text(X, 770,
               "A) Señales de RF a la entrada y salida de los amplificadores, anotándose los niveles en dBuV de las "
               "portadoras de");
        f.Text(X, 760,
               "video y sonido para cada canal de TV analógica y de la frecuencia central para cada canal de TV "
               "digital.");
    }
    f.y = 740;
    // The order fixes the layout: each table starts at the y its predecessor left, and the
    // observation stands under the last one drawn.
    if (IctCount(in.tvAnalog) != 0) HeadendAnalogTable(f);
    if (IctCount(in.tvDigital) != 0) HeadendDigitalTable(f);
    if (headend) f.Observation(0);

    const bool users = IctCount(best0.tvAnalog) != 0 || IctCount(best0.tvDigital) != 0;
    if (users) {
        // The introduction moves y down by 80 in all. From y = 150, the lowest start without a new
        // page, the outlet tables would begin at 70, where they take a new page themselves.
        if (f.y - 70 < 80) f.NewPage();
        f.y -= 20;
        f.Font(Face::Regular);
        if (IsIct(f.d)) {
            f.Text(X, f.y, kUserOutletLevels);
        } else {
            f.Text(X, f.y,
                   "B) Niveles de señal de entrada a vivienda en primera y última planta o en primer y último punto de "
                   "derivación de cada");
            f.Text(X, f.y - 10, "linea troncal, ramales.");
        }
        f.Text(X, f.y - 30,
               "a) Banda 15-862 MHz. Niveles de las señales en dBuV de las portadoras de video y sonido de cada canal "
               "para");
        f.Text(X, f.y - 40, "televisión analógica y en la frecuencia central de cada canal para televisión digital.");
        // Meant for the heading of the table that follows, because UserAnalogTable prints it
        // without setting a font.
        f.Font(Face::Bold);
        f.y -= 60;
    }
    if (IctCount(best0.tvAnalog) != 0) UserAnalogTable(f);
    if (IctCount(best0.tvDigital) != 0) UserDigitalTable(f);
    if (users) {
        f.ObservationLabel();
        if (f.y - 50 < 50) f.NewPage();
        f.ObservationText(1);
    }

    if (IctCount(best0.tvDigital) != 0) TerrestrialBer(f);
}

// A form drawn and made; whatever goes wrong while drawing makes it a failure.
int WriteForm(const CIctReportData& data, int branches, const IctObservations& observations, std::vector<BYTE>& pdf,
              void (*draw)(IctForm&)) {
    // The form is constructed inside the block, so an exception from setting it up gives 0 just
    // like one thrown while drawing.
    try {
        IctForm form(data, branches, observations);
        draw(form);
        return form.Bytes(pdf);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

CString IctPdfPath(const CString& xmlPath) {
    const int dot = xmlPath.ReverseFind('.');
    // A dot in a directory name does not count: "dir.abc/report" becomes "dir.abc/report.pdf".
    // "a/b.xml" becomes "a/b.pdf", while "a/b.html" keeps its ending and becomes "a/b.html.pdf".
    // Without any dot or slash both searches give -1 and ".pdf" is added.
    const bool threeLetters = dot > xmlPath.ReverseFind('/') && xmlPath.GetLength() - dot - 1 == 3;
    CString pdf = threeLetters ? xmlPath.Left(dot) + ".pdf" : xmlPath + ".pdf";
    // A source already named "b.pdf" would otherwise be its own target; it becomes "b.pdf.pdf".
    if (pdf == xmlPath) pdf += ".pdf";
    return pdf;
}

int WriteTerrestrialIctPdf(const CIctReportData& data, int branches, const IctObservations& observations,
                           std::vector<BYTE>& pdf) {
    return WriteForm(data, branches, observations, pdf, TerrestrialForm);
}

int WriteSatelliteIctPdf(const CIctReportData& data, int branches, const IctObservations& observations,
                         std::vector<BYTE>& pdf) {
    // Every source other than the IF simulator is drawn as the dish form.
    return WriteForm(data, branches, observations, pdf,
                     data.m_signalSource == CIctReportData::kSourceIfSimulator ? IfSimulatorForm : DishForm);
}

int GenerateIctPdfReport(CIctReportData& data, int step, int branches, const IctObservations& observations,
                         std::vector<BYTE>& pdf) {
    int result = 0;
    // If the loggers do not match, nothing is drawn and this function leaves the pdf bytes alone.
    if (IctLoggersMatch(data, step, branches)) {
        result = step == CIctReportData::kStepSatellite ? WriteSatelliteIctPdf(data, branches, observations, pdf)
                                                         : WriteTerrestrialIctPdf(data, branches, observations, pdf);
    }
    // A failed match and a failed drawing both end here with the same message, and the caller gets
    // 0 for either.
    if (!result) AfxMessageBox(IDS_PDF_FAILED, MB_ICONERROR);
    return result;
}
