// The directory as a flat list of (category, number) pairs, the clean-up of the items that a
// downloaded folder no longer holds, and the family's sort of item lists.
#include <algorithm>

#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/lines.h"
#include "link/exchange.h"
#include "platform/base/wait_cursor.h"

namespace {

constexpr BYTE kCategoryChannelPlan = 1;
constexpr BYTE kCategoryMemoryPlan = 2;
constexpr BYTE kCategoryLogger = 3;
// Spectra are listed under this category whichever one the line files into the list.
constexpr BYTE kListedSpectrum = 9;
constexpr BYTE kCategoryAutoscan = 11;
constexpr BYTE kListEnd = 0xFF;

// A read shows the standard and memory plans numbered below 100, and the autoscan items below
// the line's reading limit (70 on model 34, else 10): a write erases no other item.
constexpr BYTE kPlansShown = 100;
constexpr BYTE kAutoscansShown = 10;
constexpr BYTE kAutoscansShownModel34 = 70;
constexpr int kModel34 = 34;

}  // namespace

int CInstrument_X_7::ListDirectoryEntries(BYTE* destination, int size) {
    if (!ReadDirectory()) return FALSE;
    if (!destination || size <= 0) return TRUE;
    const size_t limit = static_cast<size_t>(size);
    size_t at = 0;
    bool full = false;
    // Whole pairs while a pair and the end byte still fit.
    auto put = [&](BYTE category, BYTE number) {
        if (full || at + 3 > limit) {
            full = true;
            return;
        }
        destination[at++] = category;
        destination[at++] = number;
    };
    auto putList = [&](BYTE category, const CByteArray& list) {
        for (BYTE number : list.vec()) put(category, number);
    };
    putList(kCategoryChannelPlan, m_channelPlanList);
    putList(kCategoryMemoryPlan, m_memoryPlanList);
    if (LineOf(*this).keepsAutoscans) putList(kCategoryAutoscan, m_autoscanList);
    putList(kCategoryLogger, m_loggerList);
    putList(kListedSpectrum, m_spectrumList);
    const std::vector<BYTE>& userData = m_userDataPairs.vec();
    for (size_t i = 0; i + 1 < userData.size(); i += 2) put(userData[i], userData[i + 1]);
    destination[at] = kListEnd;
    return TRUE;
}

// A failed directory read erases nothing (and the pass failed): the lists of an earlier read need
// not describe this instrument any more. Items the reads never show stay: the user never saw
// them go. The pass's result decides the write: its failure says why.
int CInstrument_X_7::EraseUnlisted(BYTE category, const CByteArray& list, std::span<const BYTE> occupied,
                                   BYTE shownBelow) {
    CWaitCursor cursor;
    if (!ReadDirectory()) return TellFailedStep(m_bLastHeard);
    const std::vector<BYTE> numbers = list.vec();
    for (BYTE number : numbers) {
        if (number >= shownBelow) continue;
        if ((number >= occupied.size() || occupied[number] == 0) && !EraseItem(category, number))
            return TellFailedStep(m_bLastHeard);
    }
    return 1;
}

int CInstrument_X_7::EraseUnlistedChPlans(std::span<const BYTE> occupied) {
    return EraseUnlisted(kCategoryChannelPlan, m_channelPlanList, occupied, kPlansShown);
}

int CInstrument_X_7::EraseUnlistedMemPlans(std::span<const BYTE> occupied) {
    return EraseUnlisted(kCategoryMemoryPlan, m_memoryPlanList, occupied, kPlansShown);
}

int CInstrument_X_7::EraseUnlistedAutoscans(std::span<const BYTE> occupied) {
    if (!LineOf(*this).erasesUnlistedAutoscans) return 1;
    const BYTE shown = FfCurrentModelCode() == kModel34 ? kAutoscansShownModel34 : kAutoscansShown;
    return EraseUnlisted(kCategoryAutoscan, m_autoscanList, occupied, shown);
}

BOOL CInstrument_X_7::SortByteArrayAscending(CByteArray& list) {
    std::ranges::sort(list.vec());
    return TRUE;
}
