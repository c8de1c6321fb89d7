/*
 * Describes the measurement table of type code 22 as constant data and passes it, as kFamily, from
 * every constructor to the shared base CMeasureTableRecord. No table logic stands here: titles,
 * column order, widths, model ranges and the instrument calls for reading and erasing are plain
 * settings. Order and widths run in parallel by display position, so a change to one usually needs
 * a change to the other.
 */
#include "channels/measure/channel_bin.h"

#include "link/instrument.h"
#include "plan/channel_types.h"

IMPLEMENT_SERIAL(CChannel_Bin_ZX, CObject, 4)

namespace {

// The number has to equal kFamily.typeCode, 22 in both places.
const CChannelClassRegistrar kRegister(22, RUNTIME_CLASS(CChannel_Bin_ZX));

// Kinds 8 and 9, and 18 and 19, carry the same titles. The widths follow the display position.
constexpr MeasureKind kKinds[] = {
    {{"Prg", "   ", "   "}, 0},
    {{"  Mode  ", "        ", "        "}, 0},
    {{"Ch ", "   ", "   "}, 0},
    {{" Freq.  ", "        ", "  [MHz] "}, 0},
    {{"Local", " Osc ", "[MHz]"}, 0},
    {{"Prg.Name ", "         ", "         "}, 0},
    {{" Stand.", "       ", "       "}, 0},
    {{"   S.Rate   ", "            ", "            "}, 0},
    {{"Lnb", "   ", "Pol"}, 0},
    {{"Lnb", "   ", "Pol"}, 0},
    {{" Di ", "SEqc", "    "}, 0},
    {{"    Level   ", "      or    ", "    Power   "}, 0},
    {{"MER - EVM ", "          ", "          "}, 0},
    {{" V/A ", "FLAT ", "G.INT"}, 0},
    {{" aBER  ", "       ", "       "}, 0},
    {{" bBER  ", "       ", "       "}, 0},
    {{" N.MA. ", "       ", "       "}, 0},
    {{"   FEC   ", "         ", "         "}, 0},
    {{"QLTY ", "     ", "     "}, 0},
    {{"QLTY ", "     ", "     "}, 0},
};

// Indexed by display position, with the kind as value: position 3 shows kind 5, "Prg.Name ", and
// takes its width 9 from kPositionWidths[3]. The widths in kKinds are therefore left at 0.
constexpr BYTE kOrder[] = {0, 1, 3, 5, 4, 7, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 18, 19, 8, 0};
constexpr BYTE kPositionWidths[] = {3, 8, 8, 9, 5, 12, 7, 3, 4, 12, 10, 7, 7, 7, 9, 5, 5, 5, 9, 5};

// The ZX model codes.
constexpr ModelRange kCaptionModels[] = {{18, 18}, {26, 27}, {57, 57}, {61, 61}, {1000, 1000}};
constexpr UINT kKelvo5Names[] = {22248, 22268, 22275};
// Both models also stand in kCaptionModels; equal ends make a range of one model.
constexpr ModelRange kKelvo5Models[] = {{57, 57}, {61, 61}};

const MeasureFamily kFamily = {
    .typeCode = 22,
    .kinds = kKinds,
    .defaultOrder = kOrder,
    .positionWidths = kPositionWidths,
    .columnCount = MeasureColumnCount::kBitsMinusTwo,
    .cellPositions = 20,
    .captionModels = kCaptionModels,
    .propriety = {.names = kKelvo5Names,
                  .models = kKelvo5Models,
                  .chosen = NewProprietyBinKelvo5,
                  .otherwise = NewProprietyBin},
    .read = &CInstrument::ReadLogger,
    .erase = &CInstrument::EraseLoggerItem,
};

}  // namespace

CChannel_Bin_ZX::CChannel_Bin_ZX() : CMeasureTableRecord(kFamily) {}
CChannel_Bin_ZX::CChannel_Bin_ZX(WORD capacity) : CMeasureTableRecord(kFamily, capacity) {}
CChannel_Bin_ZX::CChannel_Bin_ZX(CPropriety* propriety) : CMeasureTableRecord(kFamily, propriety) {}
