// CFakeInstrument: the KELVO plan lists and the user data.
#include <algorithm>
#include <utility>

#include "testing/fake_instrument.h"

namespace {

// Stores scripted plan lists and user data and plays them back to callers, and keeps copies of
// what callers write. Both plan-list writers go through PlanListWrite, which files a detailed
// record and then an ordinary call through Record, whose result is the answer. Reads fill the
// caller's buffers first and record the call afterwards. The copies are deep, so a caller may
// reuse its buffers; a null pointer is kept as an empty vector.
std::vector<BYTE> Copied(const BYTE* bytes, size_t size) {
    return bytes ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>();
}

}  // namespace

void CFakeInstrument::SetPlanList(int file, std::vector<BYTE> header, std::vector<BYTE> entries) {
    m_planLists[file] = {std::move(header), std::move(entries)};
}

int CFakeInstrument::PlanListWrite(const std::string& op, BYTE file, const BYTE* entries, BYTE count,
                                   const BYTE* header, const BYTE* block, const CString& name) {
    // The entries buffer must hold count times 24 bytes, so a count of 3 copies 72 bytes; header
    // and block, when not null, are read at their full fixed sizes.
    m_planListCalls.push_back({op, file, count, Copied(entries, count * kPlanEntrySize),
                               Copied(header, kPlanHeaderSize), Copied(block, kPlanBlockSize), name});
    return Record(op, file, nullptr, name, count);
}

int CFakeInstrument::WriteMemPlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE* block2240,
                                      const CString& name) {
    return PlanListWrite("WriteMemPlanList", file, entries, count, header, block2240, name);
}

int CFakeInstrument::WritePlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE* block2240,
                                   const CString& name) {
    return PlanListWrite("WritePlanList", file, entries, count, header, block2240, name);
}

int CFakeInstrument::ReadPlanList(BYTE file, BYTE* header, BYTE* entries, WORD count) {
    auto list = m_planLists.find(file);
    // A file without a scripted list leaves both buffers untouched, yet the call is still recorded
    // and answered.
    if (list != m_planLists.end()) {
        const auto& [headerBytes, entryBytes] = list->second;
        if (header) std::copy_n(headerBytes.begin(), std::min(headerBytes.size(), kPlanHeaderSize), header);
        // The limit is in bytes, not whole entries: with 60 bytes scripted, a count of 2 copies
        // 48, and a count of 3 copies all 60, ending inside the third entry.
        if (entries)
            std::copy_n(entryBytes.begin(), std::min(entryBytes.size(), count * kPlanEntrySize), entries);
    }
    return Record("ReadPlanList", file, nullptr, CString(), count);
}

int CFakeInstrument::WriteUserData(const CString& name, const CString* lines) {
    // A non-null lines must point to kUserDataLines strings, because that many are copied without
    // a check.
    m_userDataWrites.push_back({name, lines ? std::vector<CString>(lines, lines + kUserDataLines) : std::vector<CString>()});
    return Record("WriteUserData", -1, nullptr, name);
}

int CFakeInstrument::ReadUserData(CString& name, CString* lines) {
    name = m_strUserDataName;
    // If fewer lines are set than kUserDataLines, the caller's remaining strings keep their old
    // contents.
    if (lines)
        std::copy_n(m_userDataLines.begin(), std::min<size_t>(m_userDataLines.size(), kUserDataLines), lines);
    return Record("ReadUserData", -1);
}
