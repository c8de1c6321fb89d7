// CFakeInstrument: stored spectra and the spectrum display presets ("Rpl" lists).
#include <algorithm>
#include <utility>

#include "testing/fake_instrument.h"

// Serves scripted spectra and one scripted preset list, and records the reads, writes and erases
// made on them. Spectra are looked up by kind and file, and both spectrum reads share
// ReadSpectrumBlock. Operations that carry a count build their Call with NewCall, set the count
// and append it themselves, since Record takes no count. Preset writes are also kept in full in a
// separate list.
void CFakeInstrument::SetSpectrum(int file, std::vector<BYTE> block, int kind) {
    m_spectra[{kind, file}] = std::move(block);
}

int CFakeInstrument::ReadSpectrumBlock(const std::string& op, int kind, BYTE file, BYTE* destination, WORD length) {
    auto block = m_spectra.find({kind, file});
    // The copy stops at the shorter of block and length: a 500-byte block read with length 400
    // gives 400 bytes, and a shorter block leaves the rest of the buffer as it was.
    if (destination && block != m_spectra.end())
        std::copy_n(block->second.begin(), std::min<size_t>(block->second.size(), length), destination);
    Call call = NewCall(op, file, CString(), kind);
    call.count = length;
    m_calls.push_back(std::move(call));
    return Answer(op);
}

int CFakeInstrument::ReadSpectrum(CString& name, BYTE file, BYTE* destination, WORD length) {
    name = m_strSpectrumName;
    // Kind -1 cannot collide with a kind given to ReadSpectrumAlt, which is a BYTE.
    return ReadSpectrumBlock("ReadSpectrum", -1, file, destination, length);
}

int CFakeInstrument::ReadSpectrumAlt(CString& name, BYTE kind, BYTE file, BYTE* destination, WORD length) {
    name = m_strSpectrumName;
    return ReadSpectrumBlock("ReadSpectrumAlt", kind, file, destination, length);
}

int CFakeInstrument::EraseSpectrumItem(BYTE file) { return Record("EraseSpectrumItem", file); }

int CFakeInstrument::EraseSpectrumItemAlt(BYTE kind, BYTE file) {
    return Record("EraseSpectrumItemAlt", file, nullptr, CString(), kind);
}

void CFakeInstrument::SetRplList(CString name, std::vector<BYTE> header, std::vector<BYTE> entries, WORD count) {
    m_rplList = {name, std::move(header), std::move(entries), count};
}

int CFakeInstrument::WriteRplList(BYTE file, WORD count, const BYTE* listHeader6, BYTE* entries, const CString& name) {
    RplListCall write;
    write.file = file;
    write.count = count;
    write.name = name;
    if (listHeader6) write.header.assign(listHeader6, listHeader6 + kRplHeaderSize);
    // The caller's buffer must hold count times 56 bytes; a count of 2 copies 112.
    if (entries) write.entries.assign(entries, entries + count * kRplEntrySize);
    m_rplWrites.push_back(std::move(write));
    Call call = NewCall("WriteRplList", file, name, -1);
    call.count = count;
    m_calls.push_back(std::move(call));
    return Answer("WriteRplList");
}

int CFakeInstrument::EraseRplItem(BYTE file, const CString& name) { return Record("EraseRplItem", file, nullptr, name); }

int CFakeInstrument::ReadRplList(CString& name, BYTE* listHeader, BYTE* entries, WORD* count) {
    // On entry count holds the room in the caller's buffer. It is saved first because the same
    // variable is overwritten below, and both the copy limit and the recorded call need the
    // original. A null count means no room, so no entries are copied.
    const WORD room = count ? *count : 0;
    name = m_rplList.name;
    if (listHeader)
        std::copy_n(m_rplList.header.begin(), std::min(m_rplList.header.size(), kRplHeaderSize), listHeader);
    if (entries)
        std::copy_n(m_rplList.entries.begin(), std::min(m_rplList.entries.size(), room * kRplEntrySize), entries);
    // The scripted count is reported unclipped: with room for 2 and three presets scripted with a
    // count of 3, 112 bytes are copied but 3 is reported.
    if (count) *count = m_rplList.count;
    Call call = NewCall("ReadRplList", -1, CString(), -1);
    call.count = room;
    m_calls.push_back(std::move(call));
    return Answer("ReadRplList");
}
