/*
 * Supplies the type 40 table with its description and with the few steps in which it differs from
 * the ZV38 table it derives from. The constructors hand kFamily to the base, whose inherited
 * methods then work by it. UploadFromInstrument fills the rows and m_lossResults in one instrument
 * call, and the same four numbers go on to the archive, the info and export lines and form 269.
 * The Loss enum fixes their order throughout.
 */
#include "channels/measure/channel_bin_koj.h"

#include <algorithm>
#include <iterator>

#include "channels/custom/channel_custom_zv38.h"
#include "link/instrument.h"
#include "plan/channel_types.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/ui/wnd.h"

IMPLEMENT_SERIAL(CChannel_Bin_KOJ_ZV38, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(40, RUNTIME_CLASS(CChannel_Bin_KOJ_ZV38));

// The ZV38 kinds with a blank first line for kind 12, and the three kinds of this edition.
constexpr std::array<MeasureKind, 23> KojKinds() {
    std::array<MeasureKind, 23> kinds{};
    // The twenty base kinds fill 0 to 19 and keep their numbers; the kinds set below only extend
    // the list with 20 to 22.
    std::copy(std::begin(kZv38MeasureKinds), std::end(kZv38MeasureKinds), kinds.begin());
    // Ten blanks, the width of kind 12: the C/N line goes, MER and EVM remain.
    kinds[12].lines[0] = "          ";
    kinds[20] = {{"HIER", "    ", "    "}, 4};
    kinds[21] = {{" Tapp       ", " Level    or", "    Power   "}, 12};
    kinds[22] = {{" Tapp     ", "    MER   ", "    EVM   "}, 10};
    return kinds;
}
constexpr std::array<MeasureKind, 23> kKinds = KojKinds();

// Holds each of the 23 kinds once: the first twenty positions as in the ZV38 order, then the three
// added kinds.
constexpr BYTE kOrder[] = {0, 1, 2, 3, 5, 4, 7, 8, 9, 10, 6, 11, 12, 13, 15, 14, 16, 17, 19, 18, 20, 21, 22};

// The family's lines with the loss results after the data-file paragraph.
constexpr MeasureLine kInfoLines[] = {
    MeasureLine::kModel,    MeasureLine::kEmpty, MeasureLine::kCustomer,     MeasureLine::kNotes, MeasureLine::kEmpty,
    MeasureLine::kDataFile, MeasureLine::kEmpty, MeasureLine::kLossResults, MeasureLine::kEmpty,
};
constexpr MeasureLine kExportParts[] = {
    MeasureLine::kName,  MeasureLine::kModel,    MeasureLine::kCustomer,
    MeasureLine::kNotes, MeasureLine::kDataFile, MeasureLine::kLossResults,
};

const MeasureFamily kFamily = {
    .typeCode = 40,
    .kinds = kKinds,
    .defaultOrder = kOrder,
    .row = &kCellRow23Layout,
    .columnCount = MeasureColumnCount::kBitsNineteenAtTwenty,
    .cellPositions = 23,
    .fit = MeasureFit::kPadOrOneBlankFull,
    .sourceItem = PVT_SOURCE_ZV38,
    .infoLines = kInfoLines,
    .exportParts = kExportParts,
    .formId = 269,
    .unitList = true,
    .captionModels = Zv38FamilyModels(),
    .propriety = {.otherwise = NewProprietyBinZV38},
    // Read by UploadFromInstrument through the KOJ operations.
    .read = nullptr,
    .erase = &CInstrument::EraseKojLoggerItem,
};

// The "LOGGER Results" fields of form 269, in the order of the loss results.
constexpr int kLossControls[CChannel_Bin_KOJ_ZV38::kLosses] = {1117, 1042, 1064, 1065};

}  // namespace

CChannel_Bin_KOJ_ZV38::CChannel_Bin_KOJ_ZV38() : CChannel_Bin_ZV38(kFamily) {}
CChannel_Bin_KOJ_ZV38::CChannel_Bin_KOJ_ZV38(WORD capacity) : CChannel_Bin_ZV38(kFamily, capacity) {}
CChannel_Bin_KOJ_ZV38::CChannel_Bin_KOJ_ZV38(CPropriety* propriety) : CChannel_Bin_ZV38(kFamily, propriety) {}

int CChannel_Bin_KOJ_ZV38::UploadFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    // Evaluated left to right, so counts are taken only from a header that was read. A record is
    // required here, since the file number below comes from it.
    if (!instrument || !m_pPropriety || !m_pPropriety->ReadFromInstrumentAlt() || !TakeHeaderCounts()) return 0;
    // The instrument call fills the four DWORDs as 16 raw bytes, so their order in the Loss enum
    // is part of the data format.
    const int result = instrument->ReadKojLogger(m_pPropriety->GetFileNumber(), m_rows.data(), m_wCount,
                                                 reinterpret_cast<BYTE*>(m_lossResults.data()));
    RebuildColumns();
    return result;
}

void CChannel_Bin_KOJ_ZV38::SerializeAfterOrder(CArchive& ar) {
    // A table has one versionInfo, so these losses (3) and the base's detail block (2) are never
    // stored together. For other versions a load leaves m_lossResults as it was, zeros in a new
    // object.
    if (m_nVersionInfo != kVersionWithLosses) return;
    for (DWORD& loss : m_lossResults) {
        if (ar.IsStoring())
            ar << loss;
        else
            ar >> loss;
    }
}

CString CChannel_Bin_KOJ_ZV38::LineText(MeasureLine line, bool exporting) {
    if (line != MeasureLine::kLossResults) return CChannel_Bin_ZV38::LineText(line, exporting);
    CString text;
    // Hundredths become two decimals: a stored 1234 reads 12.34.
    text.Format("Passive Loss: %3.2fdB     Cable Loss: %3.2fdB     Cable Length: %3.2fm       Total Loss: %3.2fdB",
                m_lossResults[kPassiveLoss] / 100.0, m_lossResults[kCableLoss] / 100.0,
                m_lossResults[kCableLength] / 100.0, m_lossResults[kTotalLoss] / 100.0);
    return exporting ? text + "\n\n" : text;
}

int CChannel_Bin_KOJ_ZV38::FillPropertiesForm(CWnd* form) {
    if (!CChannel_Bin_ZV38::FillPropertiesForm(form)) return 0;
    for (int i = 0; i < kLosses; ++i) {
        CString value;
        // The same scaling as in LineText but without the unit.
        value.Format("%3.2f", m_lossResults[i] / 100.0);
        form->SetDlgItemText(kLossControls[i], value);
    }
    return 1;
}
