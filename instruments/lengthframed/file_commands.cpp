// The file-system commands: the directory and its per-kind lists, whole files into the block
// buffers, erasing, byte and block writes, the commit and abort of a transfer, flash operations
// and a few single commands. Each is a row of one table (frame, answer, selector, attempts);
// addresses and values go out big-endian.
#include <algorithm>
#include <iterator>

#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

using Zv38 = CInstrument_ZV38;

enum FileCommand {
    kCmdReadDirectory,
    kCmdReadBlock2,
    kCmdReadBlock,
    kCmdReadDetailBlock,
    kCmdEraseItem,
    kCmdWriteByte,
    kCmdWriteBlock,
    kCmdCommitTransfer,
    kCmdExecFlashOp,
    kCmdSendCommand85,
    kCmdSendCommand8B,
    kCmdAbortTransfer,
    kCmdSendDCommand,
    kCmdSetFrequency,
    kCmdReadByte,
    kCmdReadBlockAt,
    kCmdWriteMemoryBlock,
    kFileCommandCount,
};

constexpr WORD kRetryPauseMs = 200;

// In the order of FileCommand.
const LfCommandRow kFileCommands[] = {
    {.name = "ReadDirectory", .subCommand = 0x7B, .answer = LfAnswer::kEvenData},
    {.name = "ReadBlock2", .subCommand = 0x7C, .answer = LfAnswer::kData, .attempts = 5,
     .retryPauseMs = kRetryPauseMs},
    {.name = "ReadBlock", .subCommand = 0x7C, .answer = LfAnswer::kData, .attempts = 5,
     .retryPauseMs = kRetryPauseMs},
    {.name = "ReadDetailBlock", .subCommand = 0x7C, .answer = LfAnswer::kData, .attempts = 5,
     .retryPauseMs = kRetryPauseMs},
    {.name = "EraseItem", .subCommand = 0x7D, .answer = LfAnswer::kByteEquals, .value = 1},
    {.name = "WriteByte", .subCommand = 0x80, .answer = LfAnswer::kBytes, .size = 2},
    {.name = "WriteBlock", .subCommand = 0x80, .answer = LfAnswer::kBytes, .size = 2},
    {.name = "CommitTransfer", .subCommand = 0x81, .answer = LfAnswer::kBytes, .size = 2, .selector = 0x81},
    {.name = "ExecFlashOp", .subCommand = 0x83, .answer = LfAnswer::kByteEquals, .value = 1, .attempts = 5},
    {.name = "SendCommand85", .subCommand = 0x85, .answer = LfAnswer::kData, .attempts = 5},
    {.name = "SendCommand8B", .subCommand = 0x8B, .answer = LfAnswer::kAck},
    {.name = "AbortTransfer", .subCommand = 0xF0, .answer = LfAnswer::kAck},
    {.name = "SendDCommand", .subCommand = 0x64, .answer = LfAnswer::kAck},
    {.name = "SetFrequency", .subCommand = 0x61, .answer = LfAnswer::kAck, .attempts = 5,
     .retryPauseMs = kRetryPauseMs},
    {.name = "ReadByte", .subCommand = 0x69, .answer = LfAnswer::kBytes, .size = 1, .attempts = 5},
    {.name = "ReadBlockAt", .subCommand = 0x69, .answer = LfAnswer::kBytes, .size = kLfFromCaller, .attempts = 5},
    {.name = "WriteMemoryBlock", .subCommand = 0x6A, .answer = LfAnswer::kWordEquals, .value = kLfFromCaller},
};
static_assert(std::size(kFileCommands) == kFileCommandCount);

const LfCommandRow& Row(FileCommand command) { return kFileCommands[command]; }

constexpr BYTE kSeparator = ',';
constexpr BYTE kFlashEraseFirst = 7;
constexpr BYTE kFlashEraseSecond = 8;
constexpr int kFlashEraseStep = 10;
constexpr UINT IDS_EXTERNAL_FLASH_ERASE_FAILED = 21751;

// ---- The directory ------------------------------------------------------------------------------

// Where each file kind's entries go. Entries of kinds 4 and 20 are four bytes and keep their
// index, second byte and owner; kinds 0 and 10 keep the kind byte with the index; the others
// the index. A kind without a row goes to the snapshot only. The import path reads only the
// kinds it marks.
const struct DirectoryKindRow {
    BYTE kind;
    Zv38::DirectoryList list;
    size_t entryBytes = 2;
    bool keepsKind = false;
    bool onImport = false;
} kDirectoryKinds[] = {
    {.kind = 1, .list = Zv38::kListKind1, .onImport = true},
    {.kind = 2, .list = Zv38::kListKind2, .onImport = true},
    {.kind = 3, .list = Zv38::kListKind3, .onImport = true},
    {.kind = 4, .list = Zv38::kListKind4, .entryBytes = 4, .onImport = true},
    {.kind = 19, .list = Zv38::kListKind19, .onImport = true},
    {.kind = 20, .list = Zv38::kListKind20, .entryBytes = 4, .onImport = true},
    {.kind = 24, .list = Zv38::kListKind24, .onImport = true},
    {.kind = 10, .list = Zv38::kListKind10, .keepsKind = true},
    {.kind = 9, .list = Zv38::kListKind9},
    {.kind = 0, .list = Zv38::kListKind0, .keepsKind = true},
    {.kind = 11, .list = Zv38::kListKind11, .onImport = true},
    {.kind = 18, .list = Zv38::kListKind18, .onImport = true},
    {.kind = 15, .list = Zv38::kListKind15},
    {.kind = 16, .list = Zv38::kListKind16, .onImport = true},
};

const DirectoryKindRow* FindKind(BYTE kind) {
    for (const DirectoryKindRow& row : kDirectoryKinds)
        if (row.kind == kind) return &row;
    return nullptr;
}

using DirectoryLists = CByteArray[Zv38::kListCount];

enum class WalkEnd { kComplete, kUnknownKind, kCut };

void Append(CByteArray& list, std::span<const BYTE> bytes) {
    for (BYTE b : bytes) list.Add(b);
}

// Empties the lists, then files every entry: its bytes into the snapshot, its kept bytes into
// its kind's list. On the import path a kind that is not read there ends the walk (its entry
// already in the snapshot). An entry cut short by the end ends it too, nothing of it filed.
WalkEnd WalkDirectory(std::span<const BYTE> entries, bool importPath, DirectoryLists& lists) {
    for (CByteArray& list : lists) list.RemoveAll();
    CByteArray& snapshot = lists[Zv38::kListSnapshot];
    size_t at = 0;
    while (at < entries.size()) {
        const DirectoryKindRow* row = FindKind(entries[at]);
        const size_t length = row ? row->entryBytes : 2;
        if (entries.size() - at < length) return WalkEnd::kCut;
        const std::span<const BYTE> entry = entries.subspan(at, length);
        Append(snapshot, entry);
        at += length;
        if (!row || (importPath && !row->onImport)) {
            if (importPath) return WalkEnd::kUnknownKind;
            continue;
        }
        Append(lists[row->list], row->keepsKind ? entry : entry.subspan(1));
    }
    return WalkEnd::kComplete;
}

BYTE High(DWORD v) { return static_cast<BYTE>(v >> 16); }
BYTE Mid(DWORD v) { return static_cast<BYTE>(v >> 8); }
BYTE Low(DWORD v) { return static_cast<BYTE>(v); }

}  // namespace

int CInstrument_ZV38::ReadDirectory() {
    std::vector<BYTE> answer;
    if (!RunCommand(Row(kCmdReadDirectory), {}, &answer)) return FALSE;
    // Filed aside first: a directory cut short leaves the lists as they were.
    DirectoryLists lists;
    if (WalkDirectory(answer, false, lists) != WalkEnd::kComplete) return FALSE;
    for (int i = 0; i < kListCount; ++i) m_lists[i].vec().swap(lists[i].vec());
    return TRUE;
}

int CInstrument_ZV38::ParseDirectory() {
    const std::vector<BYTE> entries = std::move(m_directoryAnswer.vec());
    m_directoryAnswer.RemoveAll();
    return WalkDirectory(entries, true, m_lists) == WalkEnd::kComplete ? TRUE : FALSE;
}

// ---- Whole files --------------------------------------------------------------------------------

int CInstrument_ZV38::ReadBlock2(BYTE kind, BYTE index) {
    const BYTE parameters[] = {kind, index, 0x00};
    std::vector<BYTE> file;
    if (!RunCommand(Row(kCmdReadBlock2), parameters, &file)) return FALSE;
    m_block1.Hold(file, CLfBlockBuffer::Origin::kFile);
    return TRUE;
}

int CInstrument_ZV38::ReadBlock(BYTE p1, BYTE p2) {
    const BYTE parameters[] = {p1, p2};
    std::vector<BYTE> file;
    if (!RunCommand(Row(kCmdReadBlock), parameters, &file)) return 0;
    m_block1.Hold(file, CLfBlockBuffer::Origin::kFile);
    return 1;
}

int CInstrument_ZV38::ReadDetailBlock(BYTE kind, BYTE index, DWORD* length) {
    const BYTE parameters[] = {kind, index, 0x00};
    std::vector<BYTE> block;
    if (!RunCommand(Row(kCmdReadDetailBlock), parameters, &block)) return FALSE;
    m_block2.Hold(block, CLfBlockBuffer::Origin::kFile);
    if (length) *length = m_block2.GetLength();
    return TRUE;
}

int CInstrument_ZV38::EraseItem(BYTE kind, BYTE index) {
    const BYTE parameters[] = {kind, index, kSeparator};
    return RunCommand(Row(kCmdEraseItem), parameters, nullptr);
}

// ---- Writes -------------------------------------------------------------------------------------

int CInstrument_ZV38::WriteByte(WORD address, BYTE value) {
    const BYTE parameters[] = {Mid(address), Low(address), kSeparator, value};
    return RunCommand(Row(kCmdWriteByte), parameters, nullptr);
}

int CInstrument_ZV38::WriteBlock(WORD address, const BYTE* data, WORD count) {
    if (!data && count) return FALSE;
    std::vector<BYTE> parameters{Mid(address), Low(address), kSeparator};
    parameters.insert(parameters.end(), data, data + count);
    return RunCommand(Row(kCmdWriteBlock), parameters, nullptr);
}

int CInstrument_ZV38::CommitTransfer() { return RunCommand(Row(kCmdCommitTransfer), {}, nullptr); }

int CInstrument_ZV38::AbortTransfer() { return RunCommand(Row(kCmdAbortTransfer), {}, nullptr); }

int CInstrument_ZV38::WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length) {
    // The count goes back as 16 bits: a longer block cannot be confirmed (nor framed).
    if ((!data && length) || length > 0xFFFF) return FALSE;
    std::vector<BYTE> parameters{High(address), Mid(address), Low(address), kSeparator};
    parameters.insert(parameters.end(), data, data + length);
    return RunCommand(Row(kCmdWriteMemoryBlock), parameters, nullptr, static_cast<int>(length));
}

// ---- Byte memory --------------------------------------------------------------------------------

int CInstrument_ZV38::ReadByte(DWORD address, BYTE* value) {
    if (!value) return FALSE;
    const BYTE parameters[] = {High(address), Mid(address), Low(address)};
    std::vector<BYTE> answer;
    if (!RunCommand(Row(kCmdReadByte), parameters, &answer)) return FALSE;
    *value = answer[0];
    return TRUE;
}

int CInstrument_ZV38::ReadBlockAt(DWORD address, BYTE count, BYTE* buffer) {
    if (!buffer) return FALSE;
    const BYTE parameters[] = {High(address), Mid(address), Low(address), count};
    std::vector<BYTE> answer;
    if (!RunCommand(Row(kCmdReadBlockAt), parameters, &answer, count)) return FALSE;
    std::copy(answer.begin(), answer.end(), buffer);
    return TRUE;
}

// ---- Single commands ----------------------------------------------------------------------------

int CInstrument_ZV38::ExecFlashOp(BYTE operation) {
    const BYTE parameters[] = {operation};
    return RunCommand(Row(kCmdExecFlashOp), parameters, nullptr);
}

int CInstrument_ZV38::SendCommand85(BYTE a, BYTE b, BYTE c, BYTE d, std::vector<BYTE>& buffer) {
    const BYTE parameters[] = {a, b, c, d};
    return RunCommand(Row(kCmdSendCommand85), parameters, &buffer);
}

int CInstrument_ZV38::SendCommand8B() { return RunCommand(Row(kCmdSendCommand8B), {}, nullptr); }

int CInstrument_ZV38::SendDCommand(BYTE value) {
    const BYTE parameters[] = {value};
    return RunCommand(Row(kCmdSendDCommand), parameters, nullptr);
}

int CInstrument_ZV38::SetFrequency(const DWORD* frequency) {
    if (!frequency) return FALSE;
    // In 32-bit arithmetic, as the instrument expects; the low 16 bits of the quotient go out.
    const DWORD value = static_cast<DWORD>(*frequency * 10u) / 625u;
    const BYTE parameters[] = {Mid(value), Low(value)};
    return RunCommand(Row(kCmdSetFrequency), parameters, nullptr);
}

int CInstrument_ZV38::EraseExternalFlash() {
    for (BYTE operation : {kFlashEraseFirst, kFlashEraseSecond}) {
        if (!ExecFlashOp(operation)) {
            AfxMessageBox(IDS_EXTERNAL_FLASH_ERASE_FAILED, MB_ICONWARNING);
            return FALSE;
        }
        if (m_pUpgradeProgress) m_pUpgradeProgress->StepBy(kFlashEraseStep);
    }
    return TRUE;
}
