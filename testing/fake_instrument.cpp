/*
 * Stands in for a real instrument and for real channel records in tests, with no hardware behind
 * it. An instrument call is appended to m_calls with its arguments and returns the answer scripted
 * for its operation name; read calls also copy scripted bytes into the caller's buffer. Scripts
 * therefore have to be set before the code under test runs, and the recorded calls are inspected
 * afterwards. The second half provides a channel record that keeps its entries in one flat byte
 * buffer, serializes itself through an archive, and is created through runtime classes made for
 * each type code.
 */
#include "testing/fake_instrument.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"

CFakeInstrument::CFakeInstrument(int modelCode) { m_nModelCode = modelCode; }

// Scripts are keyed by operation name and file number together. A second script for the same pair
// replaces the first, and reading does not use a script up, so repeated reads get the same bytes.
void CFakeInstrument::SetReadData(const std::string& op, int file, std::vector<BYTE> bytes) {
    m_readData[{op, file}] = std::move(bytes);
}

// Names come back in call order with repeats kept, so a test can compare a whole exchange as one
// sequence.
std::vector<std::string> CFakeInstrument::CallNames() const {
    std::vector<std::string> names;
    for (const Call& c : m_calls) names.push_back(c.op);
    return names;
}

int CFakeInstrument::CountCalls(const std::string& op) const {
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.op == op; }));
}

// An operation without a scripted answer returns 1, so a test only scripts the calls that should
// return something else.
int CFakeInstrument::Answer(const std::string& op) const {
    auto it = m_answers.find(op);
    return it == m_answers.end() ? 1 : it->second;
}

// Copies the read-only flag and the Rpl mode as they stand at this moment. A later change to
// either does not alter calls already recorded, so a test can check which mode was in force for
// each one.
CFakeInstrument::Call CFakeInstrument::NewCall(const std::string& op, int file, const CString& name, int value) const {
    Call call;
    call.op = op;
    call.file = file;
    call.name = name;
    call.value = value;
    call.readOnly = m_byReadOnlyFlag;
    call.rplMode = m_bRplMode;
    return call;
}

// The written bytes are kept only when m_writeSizes has a size for this operation, because a bare
// pointer does not tell its length. That size must not exceed the caller's buffer. The bytes are
// copied, so the caller may reuse or free its buffer after the call.
int CFakeInstrument::Record(const std::string& op, int file, const BYTE* written, const CString& name, int value) {
    Call call = NewCall(op, file, name, value);
    auto size = m_writeSizes.find(op);
    if (written && size != m_writeSizes.end()) call.bytes.assign(written, written + size->second);
    m_calls.push_back(std::move(call));
    return Answer(op);
}

// Takes a span, which knows its own length, so no entry in m_writeSizes is needed. The call is
// built directly and not through NewCall, so the read-only flag and Rpl mode are not copied from
// the instrument here.
int CFakeInstrument::RecordList(const std::string& op, int file, std::span<const BYTE> list) {
    m_calls.push_back({op, file, std::vector<BYTE>(list.begin(), list.end()), CString()});
    return Answer(op);
}

// Copies the whole script with no limit, so the destination must be at least as long as the bytes
// given to SetReadData. The call is recorded and answered even when there is no script, and the
// buffer then stays untouched.
int CFakeInstrument::Read(const std::string& op, int file, BYTE* destination) {
    auto data = m_readData.find({op, file});
    if (destination && data != m_readData.end()) std::memcpy(destination, data->second.data(), data->second.size());
    return Record(op, file);
}

// An address of 0xFFFF on entry is replaced by m_wBandTableAddress, for reads and writes alike;
// any other address is left as the caller passed it. Band tables belong to no file, so their read
// scripts must be stored under file -1.
int CFakeInstrument::BandTable(const std::string& op, WORD* address, BYTE* entries, bool write) {
    if (address && *address == 0xFFFF) *address = m_wBandTableAddress;
    return write ? Record(op, -1, entries) : Read(op, -1, entries);
}

int CFakeInstrument::SendHomeKey() { return Record("SendHomeKey", -1); }
// The key code goes into the call's file field, so a test looks for it there.
int CFakeInstrument::SendKey(BYTE key) { return Record("SendKey", key); }

// Takes ownership of the frame and deletes it, so the caller must not touch it afterwards. The
// result is always null, and neither the frame's contents nor the other arguments are recorded.
CByteArray* CFakeInstrument::Transact(CByteArray* frame, WORD, int, int, BYTE) {
    Record("Transact", -1);
    delete frame;
    return nullptr;
}

// The channel plan writers differ only in the operation name they record, which is how a test
// tells which variant was chosen. Their entries appear in the call only if m_writeSizes holds a
// size for that name.
int CFakeInstrument::WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) {
    return Record("WriteTerStdPlanA", file, entries, name);
}
int CFakeInstrument::WriteTerStdPlanB(BYTE file, BYTE* entries, const CString& name, BYTE*) {
    return Record("WriteTerStdPlanB", file, entries, name);
}
// The count of the new-plan writers is stored in the call's value field, whereas the memory plan
// writers further down use the count field.
int CFakeInstrument::WriteTerStdNewPlanA(BYTE file, BYTE* entries, const CString& name, WORD count) {
    return Record("WriteTerStdNewPlanA", file, entries, name, count);
}
int CFakeInstrument::WriteTerStdNewPlanB(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE*) {
    return Record("WriteTerStdNewPlanB", file, entries, name, count);
}
int CFakeInstrument::WriteTerStdPlanC(BYTE file, BYTE* entries, const CString& name, BYTE*) {
    return Record("WriteTerStdPlanC", file, entries, name);
}
int CFakeInstrument::WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name) {
    return Record("WriteTerStdPlanD", file, entries, name);
}
int CFakeInstrument::WriteTerStdPlanE(BYTE file, BYTE* entries, const CString& name, BYTE*) {
    return Record("WriteTerStdPlanE", file, entries, name);
}
int CFakeInstrument::WriteTerStdNewPlanC(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE*) {
    return Record("WriteTerStdNewPlanC", file, entries, name, count);
}
int CFakeInstrument::WriteTerStdNewPlanD(BYTE file, BYTE* entries, const CString& name, WORD count) {
    return Record("WriteTerStdNewPlanD", file, entries, name, count);
}
int CFakeInstrument::WriteTerStdNewPlanE(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE*) {
    return Record("WriteTerStdNewPlanE", file, entries, name, count);
}
int CFakeInstrument::SaveTerStdPlanDat(BYTE file, BYTE* entries, const CString& name, BYTE*) {
    return Record("SaveTerStdPlanDat", file, entries, name);
}
int CFakeInstrument::SaveTerStdNewPlanDat(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE*) {
    return Record("SaveTerStdNewPlanDat", file, entries, name, count);
}
// Returns nothing, so an answer scripted for this name has no effect; the argument can be checked
// in the call's value.
void CFakeInstrument::SetPlanName(int writingHeader) { Record("SetPlanName", -1, nullptr, CString(), writingHeader); }
int CFakeInstrument::ReadTerStdPlan(BYTE file, BYTE* entries) { return Read("ReadTerStdPlan", file, entries); }
int CFakeInstrument::ReadTerStdNewPlan(BYTE file, BYTE* entries) { return Read("ReadTerStdNewPlan", file, entries); }
int CFakeInstrument::WriteChPlanHeaderA(BYTE file, BYTE* header) { return Record("WriteChPlanHeaderA", file, header); }
int CFakeInstrument::WriteChPlanHeaderB(BYTE file, BYTE* header) { return Record("WriteChPlanHeaderB", file, header); }
int CFakeInstrument::ReadChPlanHeader(BYTE file, BYTE* header) { return Read("ReadChPlanHeader", file, header); }
int CFakeInstrument::EraseChPlanItem(BYTE file, const CString& name) {
    return Record("EraseChPlanItem", file, nullptr, name);
}
int CFakeInstrument::ReadDirTVAnalog(WORD* a, BYTE* e) { return BandTable("ReadDirTVAnalog", a, e, false); }
int CFakeInstrument::WriteDirTVAnalog(WORD* a, BYTE* e) { return BandTable("WriteDirTVAnalog", a, e, true); }
int CFakeInstrument::ReadDirTVDigital(WORD* a, BYTE* e) { return BandTable("ReadDirTVDigital", a, e, false); }
int CFakeInstrument::WriteDirTVDigital(WORD* a, BYTE* e) { return BandTable("WriteDirTVDigital", a, e, true); }
int CFakeInstrument::ReadDirSATDigital(WORD* a, BYTE* e) { return BandTable("ReadDirSATDigital", a, e, false); }
int CFakeInstrument::WriteDirSATDigital(WORD* a, BYTE* e) { return BandTable("WriteDirSATDigital", a, e, true); }
int CFakeInstrument::ReadDirSATAnalog(WORD* a, BYTE* e) { return BandTable("ReadDirSATAnalog", a, e, false); }
int CFakeInstrument::WriteDirSATAnalog(WORD* a, BYTE* e) { return BandTable("WriteDirSATAnalog", a, e, true); }
// ---- Plans and loggers of subsystems 5 and 6 ----------------------------------------------

int CFakeInstrument::PlanCall(const std::string& op, int file, int count, const BYTE* programs, size_t programSize,
                              const CString& name, const BYTE* header, int value) {
    Call call = NewCall(op, file, name, value);
    call.count = count;
    auto size = m_writeSizes.find(op);
    const size_t sent = size != m_writeSizes.end() ? size->second : static_cast<size_t>(std::max(count, 0)) * programSize;
    if (programs) call.bytes.assign(programs, programs + sent);
    if (header) call.header.assign(header, header + kHeaderBlockSize);
    m_calls.push_back(std::move(call));
    return Answer(op);
}

// Unlike Read, this copies at most limit bytes, so a script longer than the rows asked for cannot
// run past the buffer. With a limit of 2 rows and a script of 5, the first 2 arrive; with a script
// of 1, the rest of the buffer keeps its old contents. The answer does not depend on how much was
// copied.
int CFakeInstrument::PlanRead(const std::string& op, int file, BYTE* destination, size_t limit, int count,
                              int value) {
    auto data = m_readData.find({op, file});
    // An empty script copies nothing (memcpy may not be handed its null data).
    if (destination && data != m_readData.end() && !data->second.empty())
        std::memcpy(destination, data->second.data(), std::min(limit, data->second.size()));
    Call call = NewCall(op, file, CString(), value);
    call.count = count;
    m_calls.push_back(std::move(call));
    return Answer(op);
}

// The Ex variants of the plan writers differ in the size of one program, kProgramExSize in place
// of kProgramSize, and so in how many bytes are copied from the caller's array for the same count.
int CFakeInstrument::WriteMemPlanA(BYTE file, BYTE* programs, WORD count, const CString& name) {
    return PlanCall("WriteMemPlanA", file, count, programs, kProgramSize, name);
}
int CFakeInstrument::WriteMemPlanExA(BYTE file, BYTE* programs, WORD count, const CString& name) {
    return PlanCall("WriteMemPlanExA", file, count, programs, kProgramExSize, name);
}
int CFakeInstrument::WriteMemPlanB(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) {
    return PlanCall("WriteMemPlanB", file, count, programs, kProgramSize, name, header);
}
int CFakeInstrument::WriteMemPlanExB(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) {
    return PlanCall("WriteMemPlanExB", file, count, programs, kProgramExSize, name, header);
}
int CFakeInstrument::WriteMemPlanC(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) {
    return PlanCall("WriteMemPlanC", file, count, programs, kProgramSize, name, header);
}
int CFakeInstrument::WriteMemPlanD(BYTE file, BYTE* programs, WORD count, const CString& name) {
    return PlanCall("WriteMemPlanD", file, count, programs, kProgramSize, name);
}
int CFakeInstrument::WriteMemPlanExC(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) {
    return PlanCall("WriteMemPlanExC", file, count, programs, kProgramExSize, name, header);
}
// The flag ends up in the call's value; the writers without a flag leave that argument at its
// default.
int CFakeInstrument::WriteMemPlanE(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header,
                                   int flag) {
    return PlanCall("WriteMemPlanE", file, count, programs, kProgramSize, name, header, flag);
}
int CFakeInstrument::WriteMemPlanExD(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) {
    return PlanCall("WriteMemPlanExD", file, count, programs, kProgramExSize, name, header);
}
int CFakeInstrument::ReadMemPlan(BYTE file, BYTE* programs, WORD count) {
    return PlanRead("ReadMemPlan", file, programs, count * kProgramSize, count);
}
int CFakeInstrument::ReadMemPlanEx(BYTE file, BYTE* programs, WORD count) {
    return PlanRead("ReadMemPlanEx", file, programs, count * kProgramExSize, count);
}
int CFakeInstrument::WriteMemPlanHeader(BYTE file, BYTE* header) {
    // A memory-image plan sends its image byte by byte, then this call with no header: it
    // carries the assembled image.
    if (!header && file < m_images.size()) return RecordList("WriteMemPlanHeader", file, m_images[file]);
    // The header is passed both as programs and as header. With count -1 and program size 0 the
    // computed length is 0, so bytes stays empty unless a size is scripted, and the block itself
    // is found in the call's header.
    return PlanCall("WriteMemPlanHeader", file, -1, header, 0, CString(), header);
}
int CFakeInstrument::WriteCustomHeader(BYTE file, BYTE* header) {
    return PlanCall("WriteCustomHeader", file, -1, header, 0, CString(), header);
}
int CFakeInstrument::ReadMemPlanHeader(BYTE file, BYTE* header) {
    return PlanRead("ReadMemPlanHeader", file, header, kHeaderBlockSize);
}
int CFakeInstrument::EraseMemPlanItem(BYTE file) { return Record("EraseMemPlanItem", file); }
int CFakeInstrument::EraseMemPlanItemEx(BYTE file) { return Record("EraseMemPlanItemEx", file); }
int CFakeInstrument::SaveCustomPlanDat(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header,
                                       int flag) {
    return PlanCall("SaveCustomPlanDat", file, count, programs, kProgramSize, name, header, flag);
}
int CFakeInstrument::SaveCustomPlanDatEx(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header,
                                         int flag) {
    return PlanCall("SaveCustomPlanDatEx", file, count, programs, kProgramExSize, name, header, flag);
}
int CFakeInstrument::ReadLogger(BYTE file, BYTE* rows, WORD count) {
    return PlanRead("ReadLogger", file, rows, count * kMeasureRowSize, count);
}
// The kind is recorded as the value but is not part of the script key, so reads of different kinds
// from one file get the same rows.
int CFakeInstrument::ReadLoggerEx(BYTE file, BYTE kind, BYTE* rows, WORD count) {
    return PlanRead("ReadLoggerEx", file, rows, count * kMeasureRowSize, count, kind);
}
// Uses two scripts: the rows under the operation's own name, and the loss block under the name
// with ".loss" added, cut to kKojLossSize. Only one call is recorded, and the loss block leaves no
// trace in it.
int CFakeInstrument::ReadKojLogger(BYTE file, BYTE* rows, WORD count, BYTE* loss) {
    auto data = m_readData.find({"ReadKojLogger.loss", file});
    if (loss && data != m_readData.end())
        std::memcpy(loss, data->second.data(), std::min(kKojLossSize, data->second.size()));
    return PlanRead("ReadKojLogger", file, rows, count * kKojRowSize, count);
}
int CFakeInstrument::ReadLoggerRecords(BYTE file, BYTE* rows, BYTE*, WORD rowCount, BYTE options) {
    return PlanRead("ReadLoggerRecords", file, rows, rowCount * kKelvoRowSize, rowCount, options);
}
int CFakeInstrument::ReadBlock2Items(BYTE file, BYTE* rows, WORD count) {
    return PlanRead("ReadBlock2Items", file, rows, count * kMeasureRowSize, count);
}
int CFakeInstrument::ReadBinPropertyAlt1(BYTE file, BYTE* header) { return Read("ReadBinPropertyAlt1", file, header); }
int CFakeInstrument::ReadBinPropertyAlt2(BYTE file, BYTE* header) { return Read("ReadBinPropertyAlt2", file, header); }
int CFakeInstrument::ReadBinProperty(BYTE file, BYTE* header) { return Read("ReadBinProperty", file, header); }
int CFakeInstrument::ReadBinPropertyExA(BYTE file, BYTE* header) { return Read("ReadBinPropertyExA", file, header); }
int CFakeInstrument::ReadBinPropertyExB(BYTE file, BYTE* header) { return Read("ReadBinPropertyExB", file, header); }
int CFakeInstrument::EraseLoggerItem(BYTE file) { return Record("EraseLoggerItem", file); }
int CFakeInstrument::EraseKojLoggerItem(BYTE file) { return Record("EraseKojLoggerItem", file); }

int CFakeInstrument::EraseUserData(BYTE file) { return Record("EraseUserData", file); }
int CFakeInstrument::ReadOemFile(BYTE file, BYTE* block) { return Read("ReadOemFile", file, block); }
int CFakeInstrument::WriteOemFile(BYTE file, BYTE* block, BYTE*) { return Record("WriteOemFile", file, block); }
int CFakeInstrument::ReadThresholdFile(BYTE file, BYTE* table) { return Read("ReadThresholdFile", file, table); }
int CFakeInstrument::WriteThresholdFile(BYTE file, BYTE* table, BYTE*) {
    return Record("WriteThresholdFile", file, table);
}
int CFakeInstrument::WritePlanByKind(BYTE kind) { return Record("WritePlanByKind", kind); }
BOOL CFakeInstrument::EraseStandardMemory() { return Record("EraseStandardMemory", -1); }
// The count is recorded in the call's file field, next to the positions in bytes, so a test can
// compare the count with the length of the list.
int CFakeInstrument::WriteSatAnalogTable(WORD count, std::span<const BYTE> positions) {
    return RecordList("WriteSatAnalogTable", count, positions);
}
int CFakeInstrument::WriteSatDigitalTable(WORD count, std::span<const BYTE> positions) {
    return RecordList("WriteSatDigitalTable", count, positions);
}
// The list is recorded as passed and nothing is erased: scripts and images stay as they were. No
// single file is meant, hence -1.
int CFakeInstrument::EraseUnlistedChPlans(std::span<const BYTE> occupied) {
    return RecordList("EraseUnlistedChPlans", -1, occupied);
}
int CFakeInstrument::EraseUnlistedMemPlans(std::span<const BYTE> occupied) {
    return RecordList("EraseUnlistedMemPlans", -1, occupied);
}
int CFakeInstrument::EraseUnlistedAutoscans(std::span<const BYTE> occupied) {
    return RecordList("EraseUnlistedAutoscans", -1, occupied);
}
int CFakeInstrument::ReadDirectory() { return Record("ReadDirectory", -1); }

// The hook runs before the call is recorded, so it can fill in the node as a real listing would.
// The recorded path is the one the node has after the hook, and calls the hook itself makes on
// this instrument come earlier in m_calls. Without a node the hook is skipped and the path is
// empty.
int CFakeInstrument::ListRead(const std::string& op, CDirectoryNodeInfo* info) {
    if (info && m_onListRead) m_onListRead(op, *info);
    return Record(op, -1, nullptr, info ? info->m_strPath : CString());
}
int CFakeInstrument::ReadMasterList(CDirectoryNodeInfo* info) { return ListRead("ReadMasterList", info); }
int CFakeInstrument::ReadCustomList(CDirectoryNodeInfo* info) { return ListRead("ReadCustomList", info); }
int CFakeInstrument::ReadBinList(CDirectoryNodeInfo* info) { return ListRead("ReadBinList", info); }

// ---- Memory-image plans and autoscan results -------------------------------------------------

int CFakeInstrument::SetPositionState(BYTE kind, WORD position, BYTE state) {
    m_calls.push_back({"SetPositionState", kind, {state}, CString(), position});
    if (kind >= m_images.size() || position >= m_images[kind].size()) return 0;
    m_images[kind][position] = state;
    return Answer("SetPositionState");
}

// Records a copy of the image as it stands now, so later SetPositionState calls do not change what
// this call shows as sent. A kind without an image is recorded with empty bytes.
int CFakeInstrument::WritePlanByKindVerified(BYTE kind, BYTE value) {
    m_calls.push_back({"WritePlanByKindVerified", kind, OutgoingImage(kind), CString(), value});
    return Answer("WritePlanByKindVerified");
}

BOOL CFakeInstrument::EraseItemByKind(BYTE kind, BYTE position) {
    return Record("EraseItemByKind", kind, nullptr, CString(), position);
}

// The script is looked up by position, not by kind as the recorded file number might suggest: for
// kind 2, position 5 the bytes must be set for file 5. An answer of 0 leaves the destination
// untouched, as a failed read. Otherwise the whole script is copied, so the destination must have
// room for it.
int CFakeInstrument::ReadAutoscanBlock(BYTE kind, BYTE position, BYTE* destination) {
    const int answer = Record("ReadAutoscanBlock", kind, nullptr, CString(), position);
    auto data = m_readData.find({"ReadAutoscanBlock", position});
    if (answer && destination && data != m_readData.end())
        std::memcpy(destination, data->second.data(), data->second.size());
    return answer;
}

const std::vector<BYTE>& CFakeInstrument::OutgoingImage(BYTE kind) const {
    // A static empty vector gives the function something to refer to for a kind beyond the images,
    // so callers need no range check of their own.
    static const std::vector<BYTE> none;
    return kind < m_images.size() ? m_images[kind] : none;
}

// ---- Fake channel records ------------------------------------------------------------------

namespace {

// A runtime class holds a plain creator function without arguments, so the type code has to be
// fixed at compile time, one function for each code.
template <int Code>
CObject* CreateFakeRecord() {
    return new CFakeChannelRecord(Code);
}

template <size_t... I>
constexpr std::array<CObject* (*)(), sizeof...(I)> FakeCreators(std::index_sequence<I...>) {
    // Indexes start at 0 and type codes at 1: element 0 creates code 1, element 1 creates code 2,
    // and so on. FakeClass relies on the same offset.
    return {&CreateFakeRecord<static_cast<int>(I) + 1>...};
}

// The fake classes carry the names of the real ones but are never registered by name, so that
// they cannot stand in for the real classes when an archive is loaded.
const CRuntimeClass* FakeClass(int typeCode) {
    // Built once, on first use, and kept for the life of the program. Pointers to the elements
    // therefore stay valid after registration, and the same code gives the same address each time,
    // which matters where runtime classes are compared by pointer.
    static const std::array<CRuntimeClass, kChannelTypeCount> classes = [] {
        constexpr auto creators = FakeCreators(std::make_index_sequence<kChannelTypeCount>());
        std::array<CRuntimeClass, kChannelTypeCount> made{};
        for (int i = 0; i < kChannelTypeCount; ++i)
            made[i] = {kChannelTypes[i].className, kChannelTypes[i].schema, creators[i], RUNTIME_CLASS(CObject)};
        return made;
    }();
    // Codes run from 1 to kChannelTypeCount inclusive; 0 and anything above the last code give
    // null, which GetRuntimeClass handles with its fallback.
    if (typeCode < 1 || typeCode > kChannelTypeCount) return nullptr;
    return &classes[typeCode - 1];
}

}  // namespace

CFakeChannelRecord::CFakeChannelRecord(int typeCode)
    : m_nTypeCode(typeCode), m_wEntrySize(typeCode == 7 || typeCode == 12 ? 16 : 20) {
    m_byTypeCode = static_cast<BYTE>(typeCode);
}

// Registers the fake only if the type code has no class yet, so one registered earlier is kept and
// returned. Callers should use the returned class and not assume that it is the fake.
const CRuntimeClass* CFakeChannelRecord::UseFor(int typeCode) {
    if (!GetChannelClass(typeCode)) RegisterChannelClass(typeCode, FakeClass(typeCode));
    return GetChannelClass(typeCode);
}

// One log shared by all fake records, so it shows the order of operations across several of them.
// It outlives the records; the reference lets a test clear it before it starts.
std::vector<std::string>& CFakeChannelRecord::Log() {
    static std::vector<std::string> log;
    return log;
}

// Reports the class for this record's own type code, so that one C++ class can pass for many
// channel types. A code outside the table falls back to the class of CProgram.
const CRuntimeClass* CFakeChannelRecord::GetRuntimeClass() const {
    const CRuntimeClass* fake = FakeClass(m_nTypeCode);
    return fake ? fake : CProgram::GetRuntimeClass();
}

// Both directions must keep the same order: base part, propriety flag, propriety if present,
// count, capacity, entries. The entry size is not stored, so the data must be loaded into a record
// whose type code has the same entry size: 3 entries are 60 bytes for type 1 but 48 for type 7.
void CFakeChannelRecord::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        int hasPropriety = m_pPropriety ? 1 : 0;
        ar << hasPropriety;
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        ar << m_wCount << m_wCapacity;
        if (!m_entries.empty()) ar.Write(m_entries.data(), static_cast<UINT>(m_entries.size()));
        return;
    }
    int hasPropriety = 0;
    ar >> hasPropriety;
    // Drops the propriety held before loading, so a record reused for an archive without one does
    // not keep the old one.
    SetPropriety(nullptr);
    if (hasPropriety) {
        auto* propriety = new CPropriety;
        // Attached before its own fields are read, so the record already refers to it if reading
        // stops with an exception.
        SetPropriety(propriety);
        propriety->Serialize(ar);
    }
    WORD count = 0;
    ar >> count >> m_wCapacity;
    // Checks the count against the archive before SetCount sizes the buffer by it. The count is
    // read into a local variable for this reason: m_wCount changes only together with m_entries.
    ar.EnsureAvailable(count, m_wEntrySize);
    SetCount(count);
    if (!m_entries.empty()) ar.ReadExact(m_entries.data(), static_cast<UINT>(m_entries.size()));
}

int CFakeChannelRecord::GetFileNumber() { return m_pPropriety ? m_pPropriety->GetFileNumber() : -1; }

// Keeps m_entries exactly count * m_wEntrySize bytes long, which the index checks below depend on.
// Entries that still fit keep their bytes, and added ones start as zeros. The capacity is not
// touched.
void CFakeChannelRecord::SetCount(WORD count) {
    m_wCount = count;
    m_entries.resize(static_cast<size_t>(count) * m_wEntrySize);
}

// The destination must hold m_wEntrySize bytes. With 20-byte entries, index 2 copies bytes 40 to
// 59. An index equal to the count is already out of range: it returns 0 and leaves the destination
// alone.
int CFakeChannelRecord::GetRecord(WORD index, BYTE* destination) {
    if (index >= m_wCount) return 0;
    std::memcpy(destination, &m_entries[static_cast<size_t>(index) * m_wEntrySize], m_wEntrySize);
    return 1;
}

// Overwrites an existing entry only; it never grows the buffer, so SetCount has to come first.
int CFakeChannelRecord::SetRecord(WORD index, const BYTE* source) {
    if (index >= m_wCount) return 0;
    std::memcpy(&m_entries[static_cast<size_t>(index) * m_wEntrySize], source, m_wEntrySize);
    return 1;
}

// Only notes the number; entries are neither added nor cut, and a capacity below the count is
// accepted.
int CFakeChannelRecord::SetCapacity(WORD count) {
    m_wCapacity = count;
    return 1;
}

// Takes count and capacity from the propriety, but no entry data: entries beyond the old count are
// zeros until SetRecord fills them. Without a propriety the record stays as it is.
void CFakeChannelRecord::LoadFromPropriety() {
    if (!m_pPropriety) return;
    SetCount(m_pPropriety->GetCount());
    m_wCapacity = m_pPropriety->GetCapacity();
}

// Only counts the calls, so a test can check that a refresh was asked for; the file number does
// not change.
int CFakeChannelRecord::RefreshFileNumber() {
    ++m_nRefreshCalls;
    return 1;
}

// Returns a copy for checks in tests, or an empty vector when the index is out of range, so a
// missing entry differs from one filled with zeros.
std::vector<BYTE> CFakeChannelRecord::Entry(WORD index) const {
    if (index >= m_wCount) return {};
    auto first = m_entries.begin() + static_cast<std::ptrdiff_t>(index) * m_wEntrySize;
    return std::vector<BYTE>(first, first + m_wEntrySize);
}

// Adds a line made of the operation, a space and the record's name, so "Send" on a record named
// "A" logs "Send A". The result is m_nAnswer whatever the operation, which lets a test make the
// logged operations of one record fail.
int CFakeChannelRecord::Logged(const char* op) {
    Log().push_back(std::string(op) + " " + GetName().str());
    return m_nAnswer;
}
