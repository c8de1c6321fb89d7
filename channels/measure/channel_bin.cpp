/*
 * Describes the generic measurement table as data and hands that description to the shared table
 * engine, which does the work. The column titles, default order, information lines and instrument
 * calls meet in one family record, and each constructor passes that record on. A change to the
 * table's look or transfer is therefore made in the data here, not in methods.
 */
#include "channels/measure/channel_bin.h"

#include "link/instrument.h"
#include "plan/channel_types.h"

// MFC stores the 4 with the class and refuses an object whose number differs, so changing it shuts
// out objects already stored.
IMPLEMENT_SERIAL(CChannel_Bin, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(14, RUNTIME_CLASS(CChannel_Bin));

// Other tables refer to a kind by its index here, so entries must not be moved. Each of the three
// title lines is exactly as long as the width behind it.
constexpr MeasureKind kKinds[] = {
    {{"Prg", "   ", "   "}, 3},
    {{"  Mode  ", "        ", "        "}, 8},
    {{"Ch ", "   ", "   "}, 3},
    {{" Freq.  ", "        ", "  [MHz] "}, 8},
    {{"Offs.", "L.Osc", "[MHz]"}, 5},
    {{"Prg.Name", "        ", "        "}, 8},
    {{"  Stand. ", "   or    ", " Constel "}, 9},
    {{"S.Rate", "  or  ", "CH.BW."}, 6},
    {{"  AU.FR  ", "  [MHz]  ", "  CARR.  "}, 9},
    {{"DC@", "RF ", "IN "}, 3},
    {{" Di ", "SEqc", "    "}, 4},
    {{"  Level  ", "    or   ", "  Power  "}, 9},
    {{"  C/N  ", "  SNR  ", "  MER  "}, 7},
    {{" V/A ", "FLAT ", "G.INT"}, 5},
    {{" aBER ", "      ", "      "}, 6},
    {{" bBER ", "      ", "      "}, 6},
    {{"N.MA.", " or  ", " CSI "}, 5},
    {{" FEC ", "     ", "     "}, 5},
    {{" AFC ", "     ", "[MHz]"}, 5},
    {{"QLTY", "    ", "    "}, 4},
};

// Holds each of the 20 kinds once, then a closing 0 as the 21st byte. The 5 before the 4 swaps the
// programme name with the offset column.
constexpr BYTE kOrder[] = {0, 1, 2, 3, 5, 4, 7, 8, 6, 9, 10, 11, 12, 13, 15, 14, 16, 17, 18, 19, 0};

// Positions 0 to 20 of the iterator.
constexpr MeasureLine kInfoLines[] = {
    MeasureLine::kModel,         MeasureLine::kEmpty,         MeasureLine::kInstaller,
    MeasureLine::kInstallerLine, MeasureLine::kInstallerLine, MeasureLine::kInstallerLine,
    MeasureLine::kInstallerLine, MeasureLine::kInstallerLine, MeasureLine::kInstallerLine,
    MeasureLine::kInstallerLine, MeasureLine::kInstallerLine, MeasureLine::kInstallerLine,
    MeasureLine::kInstallerLine, MeasureLine::kInstallerLine, MeasureLine::kInstallerLine,
    MeasureLine::kEmpty,         MeasureLine::kCustomer,      MeasureLine::kNotes,
    MeasureLine::kEmpty,         MeasureLine::kDataFile,      MeasureLine::kEmpty,
};
constexpr MeasureLine kExportParts[] = {MeasureLine::kName,     MeasureLine::kModel, MeasureLine::kInstaller,
                                        MeasureLine::kCustomer, MeasureLine::kNotes, MeasureLine::kDataFile};

// Refers to the arrays above and to two instrument methods; type code 14 is also the one
// registered above.
const MeasureFamily kFamily = {
    .typeCode = 14,
    .kinds = kKinds,
    .defaultOrder = kOrder,
    .restoresOverflow = false,
    .modelForm = MeasureModelForm::kWithHeaderText,
    .dataFileForm = MeasureDataFileForm::kPlanAndCnType,
    .infoLines = kInfoLines,
    .exportParts = kExportParts,
    .showsInstaller = true,
    .formId = 203,
    .read = &CInstrument::ReadLogger,
    .erase = &CInstrument::EraseLoggerItem,
};

}  // namespace

CChannel_Bin::CChannel_Bin() : CMeasureTableRecord(kFamily) {}
CChannel_Bin::CChannel_Bin(WORD capacity) : CMeasureTableRecord(kFamily, capacity) {}
CChannel_Bin::CChannel_Bin(CPropriety* propriety) : CMeasureTableRecord(kFamily, propriety) {}
