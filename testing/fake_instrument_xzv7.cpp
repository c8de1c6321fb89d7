// CFakeInstrument: the XZV7 satellite-channel list.
#include <algorithm>
#include <cstring>
#include <utility>

#include "testing/fake_instrument.h"

// Only stores the script: OpenSatChannelList brings the count into use and ReadSatChannel the
// entries. The two are not checked against each other.
void CFakeInstrument::ServeSatChannels(BYTE count, std::vector<BYTE> entries) {
    m_bySatChannelsServed = count;
    m_satChannelsServed = std::move(entries);
}

int CFakeInstrument::SetFastBaud() { return Record("SetFastBaud", -1); }
int CFakeInstrument::RestoreBaud() { return Record("RestoreBaud", -1); }

int CFakeInstrument::OpenSatChannelList() {
    const int answer = Record("OpenSatChannelList", -1);
    // An answer of 0 leaves the count as it was before the call.
    if (answer) m_bySatChannelCount = m_bySatChannelsServed;
    return answer;
}

int CFakeInstrument::ReadSatChannel() {
    // Bounded by both the table and the served bytes: a count of 5 with 24 bytes served copies
    // just those 24, and the rest of the table keeps its old contents.
    const size_t entries = std::min<size_t>(m_bySatChannelCount, kSatChannelTableSize);
    const size_t bytes = std::min(entries * kSatChannelEntrySize, m_satChannelsServed.size());
    if (bytes) std::memcpy(&m_satChannelTable[0][0], m_satChannelsServed.data(), bytes);
    return Record("ReadSatChannel", -1, nullptr, CString(), m_bySatChannelCount);
}

int CFakeInstrument::WriteSatChannel(const CString& text1, const CString& text2) {
    const size_t entries = std::min<size_t>(m_bySatChannelCount, kSatChannelTableSize);
    const BYTE* table = &m_satChannelTable[0][0];
    // Copies the entries, so later changes to the table leave this record as it is.
    m_satChannelWrites.push_back({text1, text2, std::vector<BYTE>(table, table + entries * kSatChannelEntrySize)});
    return Record("WriteSatChannel", -1, nullptr, text1, m_bySatChannelCount);
}

WORD CFakeInstrument::GetSatChannelCount() {
    Record("GetSatChannelCount", -1, nullptr, CString(), m_bySatChannelCount);
    return CInstrument::GetSatChannelCount();
}

BOOL CFakeInstrument::SetSatChannelCount(BYTE count) {
    // Recorded before the base class judges the count, so refused counts show up among the calls
    // too.
    Record("SetSatChannelCount", -1, nullptr, CString(), count);
    return CInstrument::SetSatChannelCount(count);
}
