/*
 * Describes the type 31 table to the measurement engine and adds one step of its own after
 * loading. LoadBody first lets the cell-count search settle how many cells a stored row has, and
 * only then lets ApplyVerdict rewrite the quality cell of each COFDM row, for three model names.
 * The verdict is worked out from the text of another cell in the same row, so it depends on the
 * rows having been read with the right cell count.
 */
#include "channels/measure/channel_bin_zv32y.h"

#include <cctype>

#include "channels/measure/cell_count_search.h"
#include "link/instrument.h"
#include "plan/channel_types.h"

IMPLEMENT_SERIAL(CChannel_Bin_ZV32Y, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(31, RUNTIME_CLASS(CChannel_Bin_ZV32Y));

constexpr MeasureKind kKinds[] = {
    {{"Prg", "   ", "   "}, 3},
    {{"  Mode  ", "        ", "        "}, 8},
    {{"Ch ", "   ", "   "}, 3},
    {{" Freq.  ", "        ", "  [MHz] "}, 8},
    {{"Local", " Osc ", "[MHz]"}, 5},
    {{"Prg.Name", "        ", "        "}, 8},
    {{"  Stand. ", "   or    ", " Constel "}, 9},
    {{"   S.Rate   ", "     or     ", "   CH.BW.   "}, 12},
    {{"  AU.FR   ", "  CARR.   ", "  INTERL. "}, 10},
    {{"Lnb", "   ", "Pol"}, 3},
    {{" Di ", "SEqc", "    "}, 4},
    {{"   Level    ", "     or     ", "   Power    "}, 12},
    {{"    C/N   ", "    MER   ", "    EVM   "}, 10},
    {{"    V/A     ", "    FLAT    ", "   G.INT    "}, 12},
    {{" aBER ", "      ", "      "}, 6},
    {{" bBER ", "      ", "      "}, 6},
    {{" N.MA. ", "       ", "       "}, 7},
    {{"   FEC   ", "  HP/LP  ", "CODE RATE"}, 9},
    {{"     ", "     ", "     "}, 5},
    {{"QLTY", "    ", "    "}, 4},
};

// Positions 0 to 18 hold every kind but 18, whose title is blank and which sits at position 19: a
// table of nineteen columns therefore leaves out just that one. The 21st entry repeats kind 0.
constexpr BYTE kOrder[] = {0, 1, 2, 3, 5, 4, 7, 8, 9, 10, 6, 11, 12, 13, 15, 14, 16, 17, 19, 18, 0};

// The family's model codes.
constexpr ModelRange kCaptionModels[] = {{28, 28}, {31, 35}, {38, 38}, {40, 41}, {47, 47}, {50, 54}, {60, 60}};
constexpr UINT kKelvo5Names[] = {22234, 22236, 22238, 22240, 22246, 22254, 22273};
constexpr ModelRange kKelvo5Models[] = {{51, 54}, {60, 60}};

const MeasureFamily kFamily = {
    .typeCode = 31,
    .kinds = kKinds,
    .defaultOrder = kOrder,
    .columnCount = MeasureColumnCount::kBitsNineteenAtTwenty,
    .fit = MeasureFit::kPadOrCut,
    .unitList = true,
    .captionModels = kCaptionModels,
    .propriety = {.names = kKelvo5Names,
                  .models = kKelvo5Models,
                  .chosen = NewProprietyBinKelvo5,
                  .otherwise = NewProprietyBin},
    .read = &CInstrument::ReadLogger,
    .erase = &CInstrument::EraseLoggerItem,
};

// The models whose COFDM rows get a verdict, by stored model name.
constexpr UINT kVerdictNames[] = {21987, 22196, 22156};
// Cell numbers are indexes into kKinds, not display positions: the quality cell is 19 although
// kOrder shows it at position 18.
constexpr int kModeCell = 1;
constexpr int kNoiseMarginCell = 16;
constexpr int kQualityCell = 19;

}  // namespace

CChannel_Bin_ZV32Y::CChannel_Bin_ZV32Y() : CMeasureTableRecord(kFamily) {}
CChannel_Bin_ZV32Y::CChannel_Bin_ZV32Y(WORD capacity) : CMeasureTableRecord(kFamily, capacity) {}
CChannel_Bin_ZV32Y::CChannel_Bin_ZV32Y(CPropriety* propriety) : CMeasureTableRecord(kFamily, propriety) {}

void CChannel_Bin_ZV32Y::LoadBody(CArchive& ar, WORD count, WORD capacity) {
    // The callback can run more than once, each time with another cell count, and its answer
    // decides whether that reading stands. With versionInfo below 1 there are no versions to judge
    // by, so a reading that completes is accepted.
    SearchCellCount(ar, m_family.row->cells, CellCountRetry::kOnRejectionOrArchiveError,
                    [&](CArchive& body, int cells) {
                        ReadBody(body, count, capacity, cells);
                        return m_nVersionInfo < 1 ||
                               MeasureVersionsAccepted(cells, m_family.row->cells, m_nHardwareRevision,
                                                       m_nFirmwareMajor, m_nFirmwareMinor);
                    });
    bool verdicts = false;
    // The name is compared without regard to case, and one match is enough.
    for (UINT name : kVerdictNames) verdicts = verdicts || m_strModelName.CompareNoCase(CString::FromId(name)) == 0;
    if (!verdicts) return;
    for (WORD row = 0; row < m_wCount; ++row) ApplyVerdict(row);
}

void CChannel_Bin_ZV32Y::ApplyVerdict(WORD row) {
    const MeasureRowLayout& layout = *m_family.row;
    BYTE* bytes = Row(row);
    // COFDM may stand anywhere in the mode text; other rows keep their stored quality cell.
    if (MeasureCellText(bytes, layout, kModeCell).Find("COFDM") < 0) return;
    CString margin = MeasureCellText(bytes, layout, kNoiseMarginCell);
    margin.Trim();
    // Cuts the unit and what follows it: "7.2 dB" becomes "7.2".
    if (const int unit = margin.Find(" dB"); unit >= 0) margin = margin.Left(unit);
    // The integer part, sign included: "-0.5" is 0. No digits: no number, nothing to judge.
    const char* text = margin.GetString();
    // The sign is noted before the pointer moves past it.
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return;
    // The bound on value stops the loop after at most four significant digits, so a long run of
    // digits cannot overflow.
    long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text)) && value < 1000) value = value * 10 + (*text++ - '0');
    if (negative) value = -value;
    // Only the integer part counts: "7.2" gives PASS, "6.9" is 6 and gives MARG, "-0.5" is 0 and
    // gives MARG, "-1.2" is -1 and gives FAIL.
    SetMeasureCellText(bytes, layout, kQualityCell, value >= 7 ? "PASS" : value >= 0 ? "MARG" : "FAIL");
}
