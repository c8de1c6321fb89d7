// The decoders of the ZK4J line's files: a file is read whole with the '|' command (the held
// block) and its header and body are taken from it. Every file starts with the 16-byte file
// header (the name at bytes 4 to 11), then 22 bytes of header data from 16, then the body from
// 38. Logger rows are not in the file: they are read cell by cell with the 0x85 command.
//
// The block comes from the instrument: every decoder first checks that it holds what is taken
// from it, and a block too short fails the read with the caller's buffer untouched.
#include <algorithm>
#include <array>
#include <cstring>

#include "channels/measure/measure_row.h"
#include "instruments/earlier/zk4j_instrument.h"
#include "link/reading_window.h"
#include "platform/base/byte_order.h"

namespace {

constexpr UINT IDS_READING_MEM_PLAN = 21690;  // "Reading Mem. Plan Channel"
constexpr UINT IDS_READING_CH_PLAN = 21691;   // "Reading Ch. Plan Channel"
constexpr UINT IDS_READING_LOGGER = 21692;    // "Reading Logger File"
constexpr UINT IDS_READING_SPETTRO = 21693;   // "Reading Spettro File"

constexpr BYTE kChannelPlan = 1;
constexpr BYTE kMemoryPlan = 2;
constexpr BYTE kLogger = 3;
constexpr BYTE kPrepareCode = 0xF0;

constexpr size_t kNameAt = 4;
constexpr size_t kNameBytes = 8;
constexpr size_t kHeaderDataAt = 16;
constexpr size_t kHeaderTailAt = 33;  // the last five bytes of the header record
constexpr size_t kHeaderTailBytes = 5;
constexpr size_t kBodyAt = 38;

// Channel plans: 150 channels, their three name bytes, then their two frequency bytes.
constexpr size_t kChannels = 150;
constexpr size_t kChannelEntry = 16;
constexpr size_t kChannelNameBytes = 3;
constexpr size_t kChannelFrequencyAt = kBodyAt + kChannels * kChannelNameBytes;  // 488
constexpr size_t kChannelFrequencyBytes = 2;
constexpr size_t kChannelPlanEnd = kChannelFrequencyAt + kChannels * kChannelFrequencyBytes;  // 788
constexpr size_t kChPlanHeaderTail = 17;
constexpr size_t kMemPlanHeaderTail = 18;

// Memory plans: a 22-byte record per programme into the 28-byte programme entry.
constexpr size_t kProgrammeRecord = 22;
constexpr size_t kProgrammeEntry = 28;
constexpr size_t kBinPropertyBytes = 22;

// A logger row's cell 1 names the measurement kind, which says which cells were recorded.
constexpr int kKindCell = 1;
constexpr size_t kCellRead = 12;

// The swapped pair: the kinds whose parameter bytes 14/15 come in the record's order.
bool KeepsParameterOrder(BYTE kind) { return kind < 5 || (kind >= 19 && kind <= 24); }

void CopyName(const BYTE* block, BYTE* header) {
    std::copy_n(block + kNameAt, kNameBytes, header);
    header[kNameBytes] = 0;
}

void DecodeProgramme(const BYTE* record, BYTE* entry) {
    std::copy_n(record, 4, entry);
    entry[4] = 0;
    StoreLE32(entry + 8, LoadBE32(record + 4));
    StoreLE16(entry + 12, LoadBE16(record + 8));
    const bool inOrder = KeepsParameterOrder(entry[0]);
    entry[14] = inOrder ? record[10] : record[11];
    entry[15] = inOrder ? record[11] : record[10];
    entry[16] = record[12];
    entry[17] = record[13];
    std::copy_n(record + 14, 8, entry + 18);
    entry[26] = 0;
}

}  // namespace

const CByteArray* CInstrument_ZK4J::FileBlock(BYTE category, BYTE number) {
    if (m_blockHeld && m_heldBlock && m_byHeldCategory == category && m_byHeldNumber == number)
        return m_heldBlock.get();
    FreeHeldBlock();
    return ReadBlock2(category, number) ? m_heldBlock.get() : nullptr;
}

int CInstrument_ZK4J::ReadChPlanHeader(BYTE file, BYTE* header) {
    const CByteArray* block = FileBlock(kChannelPlan, file);
    if (!block || !header || block->vec().size() < kBodyAt) return 0;
    const BYTE* bytes = block->GetData();
    CopyName(bytes, header);
    std::copy_n(bytes + kHeaderTailAt, kHeaderTailBytes, header + kChPlanHeaderTail);
    return 1;
}

int CInstrument_ZK4J::ReadTerStdPlan(BYTE file, BYTE* entries) {
    const CByteArray* block = FileBlock(kChannelPlan, file);
    if (!block || !entries || block->vec().size() < kChannelPlanEnd) {
        FreeHeldBlock();
        return 0;
    }
    const BYTE* bytes = block->GetData();
    CProgressSteps progress(m_pProgress);
    progress.SetText(IDS_READING_CH_PLAN);
    progress.SetRange(static_cast<int>(2 * kChannels));
    for (size_t i = 0; i < kChannels; ++i) {
        BYTE* entry = entries + i * kChannelEntry;
        std::copy_n(bytes + kBodyAt + kChannelNameBytes * i, kChannelNameBytes, entry);
        entry[3] = 0;
        progress.Step();
    }
    for (size_t i = 0; i < kChannels; ++i) {
        std::copy_n(bytes + kChannelFrequencyAt + kChannelFrequencyBytes * i, kChannelFrequencyBytes,
                    entries + i * kChannelEntry + 4);
        progress.Step();
    }
    FreeHeldBlock();
    progress.StepGlobal();
    return 1;
}

int CInstrument_ZK4J::ReadMemPlanHeader(BYTE file, BYTE* header) {
    const CByteArray* block = FileBlock(kMemoryPlan, file);
    if (!block || !header || block->vec().size() < kBodyAt) return 0;
    const BYTE* bytes = block->GetData();
    CopyName(bytes, header);
    std::copy_n(bytes + kHeaderTailAt, kHeaderTailBytes, header + kMemPlanHeaderTail);
    return 1;
}

int CInstrument_ZK4J::ReadMemPlan(BYTE file, BYTE* entries, WORD count) {
    const CByteArray* block = FileBlock(kMemoryPlan, file);
    if (!block || (count > 0 && !entries) || block->vec().size() < kBodyAt + kProgrammeRecord * count) {
        FreeHeldBlock();
        return 0;
    }
    const BYTE* bytes = block->GetData();
    CProgressSteps progress(m_pProgress);
    progress.SetText(IDS_READING_MEM_PLAN);
    progress.SetRange(count);
    for (size_t i = 0; i < count; ++i) {
        DecodeProgramme(bytes + kBodyAt + kProgrammeRecord * i, entries + kProgrammeEntry * i);
        progress.Step();
    }
    FreeHeldBlock();
    progress.StepGlobal();
    return 1;
}

int CInstrument_ZK4J::ReadBinProperty(BYTE file, BYTE* header) {
    const CByteArray* block = FileBlock(kLogger, file);
    if (!block || !header || block->vec().size() < kBodyAt) return 0;
    std::copy_n(block->GetData() + kHeaderDataAt, kBinPropertyBytes, header);
    return 1;
}

int CInstrument_ZK4J::ReadLogger(BYTE file, BYTE* rows, WORD count) {
    // The logger's file is not decoded here, but it has to be there.
    if (!FileBlock(kLogger, file) || (count > 0 && !rows)) {
        FreeHeldBlock();
        return 0;
    }
    const MeasureRowLayout& layout = kMeasureRowLayout;
    const auto cellOf = [&](WORD row, int cell) { return rows + static_cast<size_t>(row) * layout.size + cell * layout.cellSize; };
    const auto readCell = [&](WORD row, int cell) {
        std::array<BYTE, kCellRead> bytes{};
        if (!ReadMeasureBlock(file, static_cast<BYTE>(row + 1), static_cast<BYTE>(cell), bytes)) return false;
        std::copy(bytes.begin(), bytes.end(), cellOf(row, cell));
        return true;
    };
    CProgressSteps progress(m_pProgress);
    progress.SetText(IDS_READING_LOGGER);
    progress.SetRange(count);
    bool read = true;
    for (WORD r = 0; read && r < count; ++r) {
        read = readCell(r, kKindCell);
        if (read) StoreLE32(rows + static_cast<size_t>(r) * layout.size + layout.maskOffset,
                            GetMeasureKindMask(MeasureCellText(rows + static_cast<size_t>(r) * layout.size, layout, kKindCell)));
    }
    for (WORD r = 0; read && r < count; ++r) {
        const DWORD mask = LoadLE32(rows + static_cast<size_t>(r) * layout.size + layout.maskOffset);
        for (int c = 0; read && c < layout.cells; ++c) {
            if (c == kKindCell) continue;
            if (mask >> c & 1)
                read = readCell(r, c);
            else
                *cellOf(r, c) = 0;
        }
        progress.Step();
    }
    FreeHeldBlock();
    progress.StepGlobal();
    return read ? 1 : 0;
}

int CInstrument_ZK4J::ReadSpectrum(CString& name, BYTE file, BYTE* destination, WORD length) {
    SendDCommand(kPrepareCode);
    name.Empty();
    FreeHeldBlock();
    const CByteArray* block = FileBlock(SpectrumCategory(), file);
    if (!block || !destination || block->vec().size() < std::max<size_t>(length, kNameAt + kNameBytes)) {
        FreeHeldBlock();
        return 0;
    }
    const BYTE* bytes = block->GetData();
    CProgressSteps progress(m_pProgress);
    progress.SetText(IDS_READING_SPETTRO);
    progress.SetRange(length);
    for (WORD i = 0; i < length; ++i) {
        destination[i] = bytes[i];
        progress.Step();
    }
    const auto* text = reinterpret_cast<const char*>(bytes + kNameAt);
    name = CString(text, static_cast<int>(strnlen(text, kNameBytes)));
    progress.StepGlobal();
    FreeHeldBlock();
    return 1;
}

// ---- the measurement kinds of logger rows ------------------------------------------------------

namespace {

struct KindMask {
    const char* name;
    DWORD mask;
};

constexpr KindMask kKindMasks[] = {
    {.name = "FM RADIO", .mask = 0xA3B}, {.name = "AN.TV", .mask = 0x3B7F},  {.name = "QAM", .mask = 0x87BFF},
    {.name = "COFDM", .mask = 0x87BFF},  {.name = "AN.SAT", .mask = 0xF3B},  {.name = "QPSK", .mask = 0xFDEFB},
    {.name = "DAB", .mask = 0xA3B},
};
constexpr DWORD kEveryCell = 0xFFFFF;

}  // namespace

DWORD CInstrument_ZK4J::GetMeasureKindMask(const CString& kindName) {
    CString name = kindName;
    name.TrimLeft(' ');
    name.TrimRight(' ');
    for (const KindMask& kind : kKindMasks)
        if (name == kind.name) return kind.mask;
    return kEveryCell;
}

BYTE CInstrument_ZK4J::SpectrumCategory() const { return 8; }
