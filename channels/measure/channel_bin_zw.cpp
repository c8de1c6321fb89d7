/*
 * Describes the type 24 table to the measurement engine: its column kinds, caption models and the
 * instrument calls that read and erase it. The code here is data and constructors; each
 * constructor passes kFamily to CMeasureTableRecord, which does the work from it.
 */
#include "channels/measure/channel_bin.h"

#include "link/instrument.h"
#include "plan/channel_types.h"

IMPLEMENT_SERIAL(CChannel_Bin_ZW, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(24, RUNTIME_CLASS(CChannel_Bin_ZW));

// A kind's number is its place in this list, so a line inserted in the middle would renumber those
// after it. Kind 18 has a real title here, AFC, where the ZV32Y and ZV38 lists leave it blank.
constexpr MeasureKind kKinds[] = {
    {{"Prg", "   ", "   "}, 3},
    {{"  Mode  ", "        ", "        "}, 8},
    {{"Ch ", "   ", "   "}, 3},
    {{" Freq.  ", "        ", "  [MHz] "}, 8},
    {{"Offs.", "L.Osc", "[MHz]"}, 5},
    {{"Prg.Name ", "   ", "         "}, 8},
    {{" Constel ", "         ", "         "}, 9},
    {{"CH.BW.", "      ", "      "}, 6},
    {{"  AU.FR  ", "  CARR.  ", " INTERL. "}, 9},
    {{"DC@", "RF ", "IN "}, 3},
    {{" Di ", "SEqc", "    "}, 4},
    {{"   Level    ", "     or     ", "   Power    "}, 12},
    {{"  MER  ", "  or   ", "  C/N  "}, 7},
    {{"    V/A     ", "            ", "   G.INT    "}, 12},
    {{" aBER ", "      ", "      "}, 6},
    {{" bBER ", "      ", "      "}, 6},
    {{" N.MA. ", "       ", "       "}, 7},
    {{" HP/LP  ", "        ", "        "}, 8},
    {{" AFC ", "     ", "[MHz]"}, 5},
    {{"QLTY", "    ", "    "}, 4},
};

constexpr ModelRange kCaptionModels[] = {{19, 19}, {23, 23}};

// Members not named here, such as columnCount and fit, keep the defaults of MeasureFamily.
const MeasureFamily kFamily = {
    .typeCode = 24,
    .kinds = kKinds,
    // The family lists twenty kinds; the 21st position holds kind 0 as in the others.
    .defaultOrder = kMeasureFamilyOrder,
    .captionModels = kCaptionModels,
    .read = &CInstrument::ReadLogger,
    .erase = &CInstrument::EraseLoggerItem,
};

}  // namespace

CChannel_Bin_ZW::CChannel_Bin_ZW() : CMeasureTableRecord(kFamily) {}
CChannel_Bin_ZW::CChannel_Bin_ZW(WORD capacity) : CMeasureTableRecord(kFamily, capacity) {}
CChannel_Bin_ZW::CChannel_Bin_ZW(CPropriety* propriety) : CMeasureTableRecord(kFamily, propriety) {}
