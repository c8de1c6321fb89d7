// Memory documents as ".mem2" files and back, without a meter. The export hands the program-wide
// writer each record's file image exactly as the meter stores it, built by the same builders as
// the downloads (file_images.h). The import takes the images back from the file's data-file
// elements through LoadDatFileEntry and decodes them with the readers' header and body reads,
// which find the image held and send nothing.
//
// An element is looked up by its place among the file's elements of its type, which the import
// command hands over as the directory list in file order: the readers keep each index's place in
// the list as received, while the records are numbered by their place in ascending order.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "channels/broadcast/channel_oem_zv38.h"
#include "channels/custom/channel_custom_zv38.h"
#include "instruments/lengthframed/file_images.h"
#include "instruments/lengthframed/list_readers.h"
#include "instruments/lengthframed/models.h"
#include "instruments/lengthframed/plan_layouts.h"
#include "plan/app_state.h"
#include "plan/mem2_writer.h"
#include "plan/propriety_plans.h"

using namespace lengthframed;

namespace {

constexpr BYTE kChannelPlanKind = 1;
constexpr BYTE kMemoryPlanKind = 2;
constexpr BYTE kOemRefKind = 16;
constexpr BYTE kOemKind = 18;
constexpr BYTE kExportedByte12 = 1;  // channel plans and OEM files
constexpr size_t kChannelBlockCount = 17;
constexpr size_t kListBlockCount = 18;
constexpr WORD kMostProgrammes = 200;
constexpr BYTE kFirstUnreadMemoryPlan = 100;
constexpr size_t kLabelsAt = 40;
constexpr size_t kLabelBytes = 3;
constexpr WORD kFailedFetchCapacity = 2;
constexpr int32_t kRead = 1;

int WriteDatFile(const std::vector<BYTE>& image) {
    CMem2Writer* writer = GetMem2Writer();
    if (!writer || image.size() > 0xFFFF) return FALSE;
    const WORD size = static_cast<WORD>(image.size());
    writer->WriteDatFileStart(image.data(), size);
    writer->WriteDatFileContent(image.data(), size);
    return TRUE;
}

size_t CurrentSlots() { return LfChannelPlanSlots(LfCurrentModelCode()); }

// The kind's list in reading order, each index with its place in the list as received.
std::vector<std::pair<BYTE, BYTE>> ByIndexWithPlace(const CByteArray& list) {
    std::vector<std::pair<BYTE, BYTE>> entries;
    const std::vector<BYTE>& received = list.vec();
    for (size_t i = 0; i < received.size(); ++i) entries.emplace_back(received[i], static_cast<BYTE>(i));
    std::ranges::stable_sort(entries, {}, [](const auto& entry) { return entry.first; });
    return entries;
}

CPlan_Memory* FolderOf(const CDirectoryNodeInfo* info) { return info ? info->m_pNode : nullptr; }

}  // namespace

// ---- Export -------------------------------------------------------------------------------------

int CInstrument_ZV38::SaveTerStdPlanDat(BYTE file, BYTE* entries, const CString& name, BYTE* header) {
    if (!entries || !header) return FALSE;
    return WriteDatFile(LfChannelPlanImage(LfPlanFormat::kOld, file, entries, name, 0, header, CurrentSlots()));
}

int CInstrument_ZV38::SaveTerStdNewPlanDat(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) {
    const size_t slots = CurrentSlots();
    // The length field counts the block's channels: the groups written must be as many.
    if (!entries || !header || count > slots || count != header[kChannelBlockCount]) return FALSE;
    return WriteDatFile(LfChannelPlanImage(LfPlanFormat::kNew, file, entries, name, count, header, slots));
}

int CInstrument_ZV38::SaveCustomPlanDatEx(BYTE file, BYTE* entries, WORD count, const CString&, BYTE* header, int) {
    if (!header || (!entries && count) || count > kMostProgrammes || count != header[kListBlockCount]) return FALSE;
    return WriteDatFile(LfMemoryPlanImage(file, entries, count, header, m_byReadOnly));
}

int CInstrument_ZV38::SaveOemDatEx(BYTE file, BYTE* block, BYTE* header) {
    if (!block || !header) return FALSE;
    return WriteDatFile(LfOemImage(file, block, header, kExportedByte12));
}

int CInstrument_ZV38::SaveOemRefDat(BYTE file, BYTE reference) {
    return WriteDatFile(LfOemRefImage(file, reference, kExportedByte12));
}

// ---- Import readers -----------------------------------------------------------------------------

int CInstrument_ZV38::ReadMasterListForImport(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kMaster);
    const CAppState* app = GetAppState();
    const int model = app && app->m_pInstrument ? app->m_pInstrument->m_nModelCode : m_nModelCode;
    const size_t slots = LfChannelPlanSlots(model);
    const size_t formatAt = kLabelsAt + kLabelBytes * slots;
    const std::vector<std::pair<BYTE, BYTE>> entries = ByIndexWithPlace(m_lists[row.list]);
    const CPositionsPlacedAtEnd placed(*folder);
    for (size_t p = 0; p < entries.size(); ++p) {
        const auto [index, place] = entries[p];
        std::unique_ptr<CPropriety> propriety = NewListPropriety(*this, row, static_cast<int>(p));
        propriety->SetCapacity(static_cast<WORD>(slots));
        // A plan whose element is missing, or whose header does not read, gets no record.
        const bool read = LoadDatFileEntry(kChannelPlanKind, index, place) && propriety->ReadFromInstrument() &&
                          ReadChannelPlanFile(*folder, std::move(propriety), formatAt);
        m_block1.Free();
        if (!read) return FailReader(*this);
    }
    return TRUE;
}

int CInstrument_ZV38::ReadCustomListForImport(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kCustom);
    const bool generating = RunningPlanDatabase() != nullptr;
    for (const auto& [index, place] : ByIndexWithPlace(m_lists[row.list])) {
        if (index >= kFirstUnreadMemoryPlan && !generating) continue;
        std::unique_ptr<CPropriety> propriety = NewListPropriety(*this, row, index);
        const bool fetched = LoadDatFileEntry(kMemoryPlanKind, index, place) != 0;
        // Memory plans are records of the family's own models only.
        if (!FindLengthFramedModel(LfCurrentModelCode())) {
            m_block1.Free();
            return FailReader(*this);
        }
        const bool read = ReadCustomFile(*info, *folder, std::move(propriety), fetched, false, true);
        m_block1.Free();
        if (!read) return FailReader(*this);
    }
    return TRUE;
}

int CInstrument_ZV38::ReadOemListForImport(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kOem);
    const INT_PTR oemFiles = m_lists[kListKind18].GetSize();
    std::unique_ptr<CPropriety> propriety = NewListPropriety(*this, row, 0);
    propriety->SetCount(static_cast<WORD>(oemFiles ? oemFiles : 1));
    int32_t present = kRead;
    propriety->SetValue(PVT_OEM_FLAG, &present);
    bool read = LoadDatFileEntry(kOemKind, 0, 0) != 0;
    if (read) {
        read = propriety->ReadFromInstrument() != 0;
    } else {
        propriety->SetCapacity(kFailedFetchCapacity);
        propriety->SetName(propriety->GetText());
    }
    const CString name = propriety->GetName();
    auto record = std::make_unique<CChannel_Oem_ZV38>(propriety.release());
    if (read) read = record->ReadOemFromInstrument() != 0;
    m_block1.Free();
    record->GetPropriety()->SetValue(PVT_OEM_VALUE2, &present);
    const bool referenceFound = LoadDatFileEntry(kOemRefKind, 0, 0) != 0;
    if (referenceFound) read = record->ReadOemRefFromInstrument() != 0 && read;
    read = read && referenceFound;
    m_block1.Free();
    CChannel_Oem_ZV38* kept = record.get();
    if (InsertRecord(*folder, name, record)) SetReferences(*kept, *info);
    return read ? TRUE : FailReader(*this);
}
