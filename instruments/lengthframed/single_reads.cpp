// One instrument file into a property record (the header reads) or a channel record (the body
// reads), from the file held in block buffer 1 or fetched for the read. A header read leaves the
// file held for the body read that follows; a body read frees it, whatever it decoded. Every read
// checks that the file holds all it takes: a file cut short fails the read and leaves the
// caller's buffers as they were.
//
//   channel plan (kind 1):  name at 4 (8), channel count at 33, header bytes 33 to 37, from 40 the
//     labels (3 × slots), then old layout: 2 bytes per slot; new layout: 1 byte per slot, then
//     n entries of 10 bytes (two 32-bit values big-endian, two bytes)
//   memory plan (kinds 2, 11): name at 4, read-only byte at 12, count at 33, from 40 the
//     32-byte programme records (plan_layouts.h)
//   logger (kinds 3, 4, 24): name at 4, header bytes 16 to 45 (count at 37, group text at 38)
#include <algorithm>
#include <cstring>

#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/logger_decode.h"
#include "instruments/lengthframed/plan_layouts.h"
#include "link/reading_window.h"
#include "platform/base/byte_order.h"
#include "platform/base/wait_cursor.h"

namespace {

constexpr BYTE kChannelPlanKind = 1;
constexpr BYTE kMemoryPlanKind = 2;
constexpr BYTE kLoggerKind = 3;
constexpr BYTE kAttachedLoggerKind = 4;
constexpr BYTE kAutoscanKind = 11;
constexpr BYTE kKojLoggerKind = 24;
constexpr BYTE kRefreshKey = 14;

constexpr size_t kNameAt = 4;
constexpr size_t kNameBytes = 8;
constexpr size_t kReadOnlyAt = 12;
constexpr size_t kCountAt = 33;
constexpr size_t kPlanTailBytes = 5;                          // 33 to 37
constexpr size_t kPlanHeaderBytes = kCountAt + kPlanTailBytes;  // 38
constexpr size_t kChannelTailAt = 17;
constexpr size_t kMemoryTailAt = 18;
constexpr BYTE kMostEntries = 200;

constexpr size_t kLoggerHeaderFrom = 16;
constexpr size_t kLoggerHeaderCopied = 30;                         // 16 to 45
constexpr size_t kLoggerHeaderBytes = kLoggerHeaderFrom + kLoggerHeaderCopied;  // 46
constexpr size_t kGroupAt = 38;

constexpr size_t kBodyAt = 40;
constexpr size_t kLabelBytes = 3;
constexpr size_t kOldEntryBytes = 2;
constexpr size_t kNewExtensionBytes = 10;
constexpr size_t kOldRecordBytes = 16;
constexpr size_t kNewRecordBytes = 20;
constexpr size_t kProgrammeRecordBytes = 40;
constexpr size_t kProgrammeLabelEnd = 7;
constexpr size_t kProgrammeNameEnd = 32;

constexpr char kReadingChannelPlan[] = "Reading Ch. Plan Channel";
constexpr char kReadingMemoryPlan[] = "Reading Mem. Plan Channel";

// Up to the first zero of the field.
CString FieldText(std::span<const BYTE> field) {
    const auto end = std::find(field.begin(), field.end(), BYTE{0});
    return CString(reinterpret_cast<const char*>(field.data()), static_cast<int>(end - field.begin()));
}

}  // namespace

BOOL CInstrument_ZV38::TakeFile(BYTE kind, BYTE index) {
    if (m_block1.IsHeld() && m_block1.GetOrigin() == CLfBlockBuffer::Origin::kStatistics) m_block1.Free();
    return m_block1.IsHeld() || ReadBlock2(kind, index);
}

// ---- Headers ------------------------------------------------------------------------------------

int CInstrument_ZV38::ReadPlanHeader(BYTE kind, BYTE file, BYTE* header, size_t tailAt) {
    if (!header || !TakeFile(kind, file)) return FALSE;
    const std::span<const BYTE> bytes = m_block1.At(0, kPlanHeaderBytes);
    if (bytes.empty()) {
        // Held, a file cut short would stand in for the next file asked for.
        m_block1.Free();
        return FALSE;
    }
    std::copy_n(&bytes[kNameAt], kNameBytes, header);
    header[kNameBytes] = 0;
    std::copy_n(&bytes[kCountAt], kPlanTailBytes, header + tailAt);
    header[tailAt] = std::min(header[tailAt], kMostEntries);
    return TRUE;
}

int CInstrument_ZV38::ReadChPlanHeader(BYTE file, BYTE* header) {
    return ReadPlanHeader(kChannelPlanKind, file, header, kChannelTailAt);
}

int CInstrument_ZV38::ReadMemPlanHeader(BYTE file, BYTE* header) {
    if (!ReadPlanHeader(kMemoryPlanKind, file, header, kMemoryTailAt)) return FALSE;
    m_byReadOnly = m_block1.Bytes()[kReadOnlyAt];
    return TRUE;
}

int CInstrument_ZV38::ReadLoggerHeader(BYTE kind, BYTE file, BYTE* header) {
    if (!header || !TakeFile(kind, file)) return FALSE;
    const std::span<const BYTE> bytes = m_block1.At(0, kLoggerHeaderBytes);
    if (bytes.empty()) {
        m_block1.Free();
        return FALSE;
    }
    m_strLoggerName = FieldText(bytes.subspan(kNameAt, kNameBytes));
    m_strLoggerGroup = FieldText(bytes.subspan(kGroupAt, kNameBytes));
    std::copy_n(&bytes[kLoggerHeaderFrom], kLoggerHeaderCopied, header);
    header[0] = std::min(header[0], kMostEntries);
    return TRUE;
}

int CInstrument_ZV38::ReadBinPropertyExA(BYTE file, BYTE* header) { return ReadLoggerHeader(kLoggerKind, file, header); }

int CInstrument_ZV38::ReadBinPropertyExB(BYTE file, BYTE* header) {
    return ReadLoggerHeader(kKojLoggerKind, file, header);
}

// ---- Channel plans ------------------------------------------------------------------------------

int CInstrument_ZV38::ReadTerStdPlan(BYTE file, BYTE* entries) {
    const size_t slots = LfChannelPlanSlots(LfCurrentModelCode());
    if (!TakeFile(kChannelPlanKind, file)) return FALSE;
    const std::span<const BYTE> bytes = m_block1.At(0, kBodyAt + (kLabelBytes + kOldEntryBytes) * slots);
    if (bytes.empty() || !entries) {
        m_block1.Free();
        return FALSE;
    }
    const CProgressSteps progress(m_pProgress);
    progress.SetText(kReadingChannelPlan);
    progress.SetRange(2 * slots);
    const BYTE* labels = &bytes[kBodyAt];
    const BYTE* words = labels + kLabelBytes * slots;
    // A step per slot and pass, taken at once: the copies take no time a bar could show.
    for (size_t i = 0; i < slots; ++i) {
        BYTE* entry = entries + kOldRecordBytes * i;
        std::copy_n(labels + kLabelBytes * i, kLabelBytes, entry);
        entry[kLabelBytes] = 0;
    }
    progress.Step(slots);
    for (size_t i = 0; i < slots; ++i)
        std::copy_n(words + kOldEntryBytes * i, kOldEntryBytes, entries + kOldRecordBytes * i + 4);
    progress.Step(slots);
    m_block1.Free();
    progress.StepGlobal();
    return TRUE;
}

int CInstrument_ZV38::ReadTerStdNewPlan(BYTE file, BYTE* entries) {
    const size_t slots = LfChannelPlanSlots(LfCurrentModelCode());
    if (!TakeFile(kChannelPlanKind, file)) return FALSE;
    const size_t extensionsAt = kBodyAt + (kLabelBytes + 1) * slots;
    // The caller's array has a record per slot, whatever count the file gives.
    const size_t n = m_block1.GetLength() > kCountAt ? std::min<size_t>(m_block1.Bytes()[kCountAt], slots) : 0;
    const std::span<const BYTE> bytes = m_block1.At(0, extensionsAt + kNewExtensionBytes * n);
    if (bytes.empty() || !entries) {
        m_block1.Free();
        return FALSE;
    }
    const CProgressSteps progress(m_pProgress);
    progress.SetText(kReadingChannelPlan);
    progress.SetRange(4 * n + 2 * slots);
    const BYTE* labels = &bytes[kBodyAt];
    const BYTE* codes = labels + kLabelBytes * slots;
    for (size_t i = 0; i < slots; ++i) {
        BYTE* entry = entries + kNewRecordBytes * i;
        std::copy_n(labels + kLabelBytes * i, kLabelBytes, entry + 1);
        entry[1 + kLabelBytes] = 0;
    }
    progress.Step(slots);
    for (size_t i = 0; i < slots; ++i) entries[kNewRecordBytes * i] = codes[i];
    progress.Step(slots);
    for (size_t i = 0; i < n; ++i) {
        const BYTE* extension = &bytes[extensionsAt + kNewExtensionBytes * i];
        BYTE* entry = entries + kNewRecordBytes * i;
        StoreLE32(entry + 8, LoadBE32(extension));
        StoreLE32(entry + 12, LoadBE32(extension + 4));
        entry[16] = extension[8];
        entry[17] = extension[9];
    }
    progress.Step(4 * n);
    m_block1.Free();
    progress.StepGlobal();
    return TRUE;
}

// ---- Memory plans -------------------------------------------------------------------------------

int CInstrument_ZV38::ReadMemPlanEx(BYTE file, BYTE* entries, WORD count) {
    if (!TakeFile(kMemoryPlanKind, file)) return FALSE;
    const std::span<const BYTE> bytes = m_block1.At(0, kBodyAt + kLfProgrammeBytes * count);
    if (bytes.empty() || (!entries && count)) {
        m_block1.Free();
        return FALSE;
    }
    const bool layoutB = LfUsesProgrammeLayoutB(LfCurrentModelCode());
    const CProgressSteps progress(m_pProgress);
    progress.SetText(kReadingMemoryPlan);
    progress.SetRange(count);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* source = &bytes[kBodyAt + kLfProgrammeBytes * i];
        BYTE* record = entries + kProgrammeRecordBytes * i;
        for (const LfProgrammeField& field : LfProgrammeFields())
            std::copy_n(source + (layoutB ? field.fileB : field.fileA), field.width, record + field.record);
        record[kProgrammeLabelEnd] = 0;
        record[kProgrammeNameEnd] = 0;
        LfMaskProgrammeParameter(record[0], record + kLfProgrammeParameter);
    }
    progress.Step(count);
    m_block1.Free();
    progress.StepGlobal();
    return TRUE;
}

// ---- Loggers ------------------------------------------------------------------------------------

int CInstrument_ZV38::ReadLoggerFile(BYTE kind, BYTE file, const std::function<BOOL()>& decode) {
    const int result = TakeFile(kind, file) && decode() ? TRUE : FALSE;
    m_block1.Free();
    CProgressSteps(m_pProgress).StepGlobal();
    return result;
}

int CInstrument_ZV38::ReadLogger(BYTE file, BYTE* entries, WORD count) {
    return ReadLoggerFile(kLoggerKind, file, [&] { return entries && DecodeLoggerRows(entries, count); });
}

int CInstrument_ZV38::ReadLoggerEx(BYTE file, BYTE kind, BYTE* entries, WORD count) {
    return ReadLoggerFile(kind == 0 ? kLoggerKind : kAttachedLoggerKind, file,
                          [&] { return entries && DecodeLoggerRows(entries, count); });
}

int CInstrument_ZV38::ReadKojLogger(BYTE file, BYTE* entries, WORD count, BYTE* second) {
    // The record hands its four 32-bit counters over as bytes; they change only when the file
    // was decoded, as the rows do.
    int32_t trailer[kKojTrailerValues] = {};
    bool decoded = false;
    const int result = ReadLoggerFile(kKojLoggerKind, file, [&] {
        decoded = entries != nullptr;
        return decoded && DecodeKojLoggerRows(entries, count, trailer);
    });
    if (decoded && second) std::memcpy(second, trailer, sizeof trailer);
    return result;
}

// ---- The Rpl record -----------------------------------------------------------------------------

// The record's file is not the one erased: the instrument keeps its Rpl list as autoscan list 0.
int CInstrument_ZV38::EraseRplItem(BYTE, const CString&) {
    CWaitCursor cursor;
    const int result = EraseItem(kAutoscanKind, 0);
    ReadDirectory();
    SendKey(kRefreshKey);
    return result;
}
