// Spectra, the Rpl list and the autoscan items: the spectrum items of the last directory read
// (category 8, or 9 on the ZV32Y line) read one by one into their records, the Rpl list (item 0
// of category 11), and the ZV32Y line's autoscan results (category 11) as custom plans; and the
// erases of a spectrum and of the Rpl list.
#include <algorithm>
#include <memory>

#include "channels/broadcast/channel_rpl_zk8j.h"
#include "channels/broadcast/channel_spettro.h"
#include "channels/custom/custom_plan.h"
#include "instruments/fixedframe/item_lists.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/fixedframe/plan_writes.h"
#include "plan/directory.h"
#include "plan/propriety_plans.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCategoryRplAndAutoscans = 11;
constexpr BYTE kRplItem = 0;
constexpr UINT kIdReadingSpectrum = 21693;
constexpr UINT kIdSpectrum = 21268;
constexpr UINT kIdRpl = 21873;
constexpr UINT kIdAutoscan = 21855;

// A spectrum image holds its name in bytes 4-11, ending at a zero when shorter.
constexpr size_t kSpectrumName = 4;
constexpr size_t kSpectrumNameBytes = 8;

constexpr WORD kCapacity = 200;
constexpr BYTE kRplPositions = 1;
constexpr BYTE kAutoscanPositions = 99;
// Autoscan items from this number on are not read (the second limit on model 34).
constexpr BYTE kAutoscansRead = 10;
constexpr BYTE kAutoscansReadModel34 = 70;
constexpr BYTE kAutoscansReadK7 = 30;
constexpr int kModel34 = 34;

// Spectra: the root's record and that of the ZV32Y line, with the positions of their folders.
constexpr BYTE kSpectrumPositions = 99;
constexpr BYTE kSpectrumPositionsZv32y = 10;

template <class Record>
BOOL ReadSpectra(CInstrument_X_7& instrument, CPlan_Memory& folder, BYTE positions) {
    CAscendingList list(instrument.m_spectrumList);
    for (const BYTE d : list.Numbers()) {
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(d);
        propriety->SetDefaultValue(kNoDefaultValue);
        propriety->SetText(NumberedText(kIdSpectrum, d));
        propriety->SetCapacity(kCapacity);
        propriety->SetPositions(positions);
        auto record = std::make_unique<Record>(propriety);
        if (!record->ReadFromInstrument(d)) return FailUpload(instrument);
        Record* filed = record.get();
        if (InsertRecord(folder, record->GetSpectrumName(), record)) filed->RefreshFileNumber();
        folder.RebuildPositions();
    }
    return TRUE;
}

}  // namespace

int CInstrument_X_7::ReadSpectrum(CString& name, BYTE file, BYTE* destination, WORD length) {
    name.Empty();
    ReleaseBlock();
    BOOL read = ReadBlock2(LineOf(*this).spectrumCategory, file);
    // Only what the item holds is copied: a shorter item is not the spectrum asked for.
    if (read && (!destination || m_dwBlockBufferLength < length)) read = FALSE;
    if (read) {
        CProgressSteps progress(m_pProgress);
        progress.SetText(CString::FromId(kIdReadingSpectrum));
        progress.SetRange(length);
        const BYTE* block = m_pBlockBuffer.get();
        for (WORD i = 0; i < length; ++i) {
            destination[i] = block[i];
            progress.Step();
        }
        // The two zero bytes after the block end a name that runs to it.
        const size_t end = m_dwBlockBufferLength + kBlockTail;
        const size_t available = end > kSpectrumName ? std::min(kSpectrumNameBytes, end - kSpectrumName) : 0;
        const char* text = reinterpret_cast<const char*>(block + kSpectrumName);
        name = CString(text, static_cast<int>(std::find(text, text + available, '\0') - text));
        progress.StepGlobal();
    }
    ReleaseBlock();
    return read;
}

int CInstrument_X_7::EraseSpectrumItem(BYTE file) { return ErasePlanItem(LineOf(*this).spectrumCategory, file); }

int CInstrument_X_7::EraseRplItem(BYTE, const CString&) { return ErasePlanItem(kCategoryRplAndAutoscans, kRplItem); }

BOOL CInstrument_X_7::ReadSpectrumItems(CDirectoryNodeInfo& node) {
    CPlan_Memory* folder = FolderOf(&node);
    if (!folder) return FALSE;
    if (LineOf(*this).line == FfLine::ZV32Y)
        return ReadSpectra<CChannel_Spettro_ZV32Y>(*this, *folder, kSpectrumPositionsZv32y);
    return ReadSpectra<CChannel_Spettro>(*this, *folder, kSpectrumPositions);
}

// The family reads no Rpl list of its own: the record's upload asks the root's ReadRplList,
// which answers that nothing was read.
BOOL CInstrument_X_7::ReadRplItems(CDirectoryNodeInfo& node) {
    CPlan_Memory* folder = FolderOf(&node);
    if (!folder) return FALSE;
    auto* propriety = new CPropriety_Broad;
    propriety->SetFileNumber(kRplItem);
    propriety->SetDefaultValue(kNoDefaultValue);
    propriety->SetText(CString::FromId(kIdRpl));
    propriety->SetName(CString::FromId(kIdRpl));
    propriety->SetCapacity(kCapacity);
    propriety->SetPositions(kRplPositions);
    auto record = std::make_unique<CChannel_rpl_zk8j>(propriety);
    if (!record->UploadFromInstrument()) return FailUpload(*this);
    CChannel_rpl_zk8j* filed = record.get();
    if (InsertRecord(*folder, propriety->GetName(), record)) filed->RefreshFileNumber();
    folder->RebuildPositions();
    return TRUE;
}

namespace {

// The autoscan lists of the lines that keep them: the items read and the record of each.
struct AutoscanLine {
    FfLine line;
    BYTE limit;  // items from this number on are not read
};
const AutoscanLine kAutoscanLists[] = {
    {.line = FfLine::W7, .limit = kAutoscansRead},
    {.line = FfLine::XW7, .limit = kAutoscansRead},
    {.line = FfLine::K7, .limit = kAutoscansReadK7},
};

}  // namespace

BOOL CInstrument_X_7::ReadAutoscanItems(CDirectoryNodeInfo& node) {
    if (LineOf(*this).line != FfLine::ZV32Y) return FALSE;
    const BYTE limit = FfCurrentModelCode() == kModel34 ? kAutoscansReadModel34 : kAutoscansRead;
    return ReadAutoscanFolder(node, limit);
}

BOOL CInstrument_X_7::ReadAutoscanList(CDirectoryNodeInfo& node) {
    const FfLine line = LineOf(*this).line;
    for (const AutoscanLine& row : kAutoscanLists)
        if (row.line == line) return ReadAutoscanFolder(node, row.limit);
    return FALSE;
}

BOOL CInstrument_X_7::ReadAutoscanFolder(CDirectoryNodeInfo& node, BYTE limit) {
    CPlan_Memory* folder = FolderOf(&node);
    if (!folder) return FALSE;
    CAscendingList list(m_autoscanList);
    for (const BYTE d : list.Numbers()) {
        if (d >= limit) continue;
        auto propriety = std::make_unique<CPropriety_Custom>();
        propriety->SetFileNumber(d);
        propriety->SetDefaultValue(kNoDefaultValue);
        propriety->SetText(NumberedText(kIdAutoscan, d));
        propriety->SetCapacity(kCapacity);
        propriety->SetPositions(kAutoscanPositions);
        const bool read = ReadBlock2(kCategoryRplAndAutoscans, d) != FALSE;
        if (read) {
            propriety->ReadFromInstrument();
        } else {
            propriety->SetCapacity(kCapacity);
            propriety->SetName(propriety->GetText());
        }
        const CString name = propriety->GetName();
        std::unique_ptr<CCustomPlanRecord> record = NewAutoscanRecord(*this, propriety.release());
        CCustomPlanRecord* filed = record.get();
        const bool decoded = !read || record->UploadFromInstrument() != 0;
        if (InsertRecord(*folder, name, record)) {
            filed->SetReadOnly(m_byPlanReadOnly);
            filed->SetCategory(kCategoryRplAndAutoscans);
            filed->SetReferenceName(node.m_strPath);
            filed->SetReferencePath(node.m_strText);
            filed->RefreshFileNumber();
        }
        ReleaseBlock();
        folder->RebuildPositions();
        // The item that failed stays in the folder as far as it came.
        if (!read || !decoded) return FailUpload(*this);
    }
    return TRUE;
}
