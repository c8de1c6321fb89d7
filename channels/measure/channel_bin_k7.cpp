/*
 * Supplies the description of the K7 table to the shared engine, along with the column kinds that
 * the header offers to other tables. Those kinds stand outside the unnamed namespace because the
 * header declares them extern. Name and model lists in the description decide between two makers
 * of property records, and the constructors only pass the description on.
 */
#include "channels/measure/channel_bin.h"

#include "link/instrument.h"
#include "plan/channel_types.h"

IMPLEMENT_SERIAL(CChannel_Bin_K7, CObject, 4)

// Kind 5's title is wider than its width and kind 18 has none: both shown as they are.
const MeasureKind kMeasureK7Kinds[20] = {
    {{"Prg", "   ", "   "}, 3},
    {{"  Mode  ", "        ", "        "}, 8},
    {{"Ch ", "   ", "   "}, 3},
    {{" Freq.  ", "        ", "  [MHz] "}, 8},
    {{"Offs.", "L.Osc", "[MHz]"}, 5},
    {{"Prg.Name ", "   ", "         "}, 8},
    {{" Constel ", "         ", "         "}, 9},
    {{"S.Rate", "  or  ", "CH.BW."}, 6},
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
    {{" AFC ", "     ", "[MHz]"}, 0},
    {{"QLTY", "    ", "    "}, 4},
};

namespace {

// The number must agree with the typeCode in kFamily.
const CChannelClassRegistrar kRegister(28, RUNTIME_CLASS(CChannel_Bin_K7));

// Both ends of a range count: {76, 77} covers two models, {22, 22} just one.
constexpr ModelRange kCaptionModels[] = {{22, 22}, {30, 30}, {36, 36}, {56, 56}, {66, 66}, {74, 74}, {76, 77}};
constexpr ModelRange kCaptionAppModels[] = {{82, 82}};
// The cable meters, by name or by the application's model.
constexpr UINT kKelvo5Names[] = {22003, 22249, 22267, 22289, 22304, 22307, 22308, 22318, 22381};
// Overlaps the caption lists without being equal to them: 22, 30 and 36 are missing here, and 82
// is included. A new model has to be considered for each list separately.
constexpr ModelRange kKelvo5Models[] = {{56, 56}, {66, 66}, {74, 74}, {76, 77}, {82, 82}};

// A match in the names or models leads to NewProprietyBinKelvo5, anything else to NewProprietyBin.
// Fields not named here keep the defaults of MeasureFamily.
const MeasureFamily kFamily = {
    .typeCode = 28,
    .kinds = kMeasureK7Kinds,
    .defaultOrder = kMeasureFamilyOrder,
    .unitList = true,
    .captionModels = kCaptionModels,
    .captionAppModels = kCaptionAppModels,
    .propriety = {.names = kKelvo5Names,
                  .models = kKelvo5Models,
                  .chosen = NewProprietyBinKelvo5,
                  .otherwise = NewProprietyBin},
    .read = &CInstrument::ReadLogger,
    .erase = &CInstrument::EraseLoggerItem,
};

}  // namespace

// MFC needs this constructor to create the object before its contents are loaded.
CChannel_Bin_K7::CChannel_Bin_K7() : CMeasureTableRecord(kFamily) {}
CChannel_Bin_K7::CChannel_Bin_K7(WORD capacity) : CMeasureTableRecord(kFamily, capacity) {}
CChannel_Bin_K7::CChannel_Bin_K7(CPropriety* propriety) : CMeasureTableRecord(kFamily, propriety) {}
