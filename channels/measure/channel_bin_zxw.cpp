/*
 * Describes the measurement table of type code 26 as constant data, which the constructors pass as
 * kFamily to the shared base CMeasureTableRecord. The column order is the common
 * kMeasureFamilyOrder, so kKinds has to keep the kind numbers which that order refers to.
 */
#include "channels/measure/channel_bin.h"

#include "link/instrument.h"
#include "plan/channel_types.h"

IMPLEMENT_SERIAL(CChannel_Bin_ZXW, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(26, RUNTIME_CLASS(CChannel_Bin_ZXW));

// The position in this array is the kind number. Each width equals the length of its three title
// lines, 12 for "   S.Rate   ", so a changed title needs its width changed too.
constexpr MeasureKind kKinds[] = {
    {{"Prg", "   ", "   "}, 3},
    {{"  Mode  ", "        ", "        "}, 8},
    {{"Ch ", "   ", "   "}, 3},
    {{" Freq.  ", "        ", "  [MHz] "}, 8},
    {{"Local", " Osc ", "[MHz]"}, 5},
    {{"Prg.Name", "        ", "        "}, 8},
    {{"  Stand. ", "   or    ", " Constel "}, 9},
    {{"   S.Rate   ", "     or     ", "   CH.BW.   "}, 12},
    {{"  AU.FR  ", "  [MHz]  ", "  CARR.  "}, 9},
    {{"Lnb", "   ", "Pol"}, 3},
    {{" Di ", "SEqc", "    "}, 4},
    {{"   Level    ", "     or     ", "   Power    "}, 12},
    {{"    C/N   ", "    MER   ", "    EVM   "}, 10},
    {{"    V/A     ", "    FLAT    ", "   G.INT    "}, 12},
    {{" aBER ", "      ", "      "}, 6},
    {{" bBER ", "      ", "      "}, 6},
    {{" N.MA. ", "       ", "       "}, 7},
    {{"  FEC   ", "   or   ", "  HP/LP "}, 8},
    {{"     ", "     ", "     "}, 5},
    {{"QLTY", "    ", "    "}, 4},
};

constexpr ModelRange kCaptionModels[] = {{20, 21}, {24, 24}, {45, 45}};

// Members not named here, such as positionWidths and propriety, keep the defaults of
// MeasureFamily.
const MeasureFamily kFamily = {
    .typeCode = 26,
    .kinds = kKinds,
    .defaultOrder = kMeasureFamilyOrder,
    .captionModels = kCaptionModels,
    .read = &CInstrument::ReadLogger,
    .erase = &CInstrument::EraseLoggerItem,
};

}  // namespace

CChannel_Bin_ZXW::CChannel_Bin_ZXW() : CMeasureTableRecord(kFamily) {}
CChannel_Bin_ZXW::CChannel_Bin_ZXW(WORD capacity) : CMeasureTableRecord(kFamily, capacity) {}
CChannel_Bin_ZXW::CChannel_Bin_ZXW(CPropriety* propriety) : CMeasureTableRecord(kFamily, propriety) {}
