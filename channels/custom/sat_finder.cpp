/*
 * Translates between mark bits in a plan's programme flags, a small array of entries and three
 * edit boxes. Collect turns marks into 1-based numbers and drops surplus marks as it walks;
 * MarkFromEntries goes the other way. Sync takes the edits as its source while a form exists and
 * the marks otherwise, and leaves the entries it sets 0-based. Show rereads the marks and leaves
 * 1-based numbers in the same array, so Update must move entries after Sync and before Show.
 */
#include "channels/custom/sat_finder.h"

#include <algorithm>
#include <cstdlib>

#include "channels/custom/custom_tables.h"
#include "platform/ui/wnd.h"

namespace {

constexpr BYTE kMarkBit = 0x01;
constexpr BYTE kSixthMarkBit = 0x02;
constexpr int kBitZeroMarks = 5;  // under the six-mark model

// Fewer than three found: the last one found repeats; none found: 1, 1, 1.
void Complete(int* numbers, int found) {
    if (found == 0) numbers[0] = numbers[1] = numbers[2] = 1;
    if (found == 1) numbers[1] = numbers[2] = numbers[0];
    if (found == 2) numbers[2] = numbers[1];
}

}  // namespace

void CSatFinderMarks::AttachForm(CWnd* form) { m_hForm = form ? form->GetSafeHwnd() : 0; }

CWnd* CSatFinderMarks::Form() const {
    if (m_hForm == 0) return nullptr;
    auto* form = dynamic_cast<CWnd*>(FindMessageSink(m_hForm));
    return form && form->IsWindowCreated() ? form : nullptr;
}

// The zero test comes first, so a rule without a six-mark model stays false even when the
// application's model code is 0.
bool CSatFinderMarks::SixMarks() const { return m_rule.sixMarkModel != 0 && custom_tables::ApplicationModel() == m_rule.sixMarkModel; }

bool CSatFinderMarks::Marked(BYTE kind) const {
    return std::find(m_rule.markedKinds.begin(), m_rule.markedKinds.end(), kind) != m_rule.markedKinds.end();
}

bool CSatFinderMarks::Synced(WORD index) {
    if (m_rule.syncedKinds.empty()) return true;
    const int kind = m_plan.KindAt(index);
    return kind >= 0 && std::find(m_rule.syncedKinds.begin(), m_rule.syncedKinds.end(), kind) != m_rule.syncedKinds.end();
}

int CSatFinderMarks::Collect(int* numbers, bool countKinds, bool markIsBit, bool& sixthFound) {
    const bool six = SixMarks();
    const int limit = six ? kBitZeroMarks : kShown;
    int found = 0;
    for (WORD i = 0; i < m_plan.GetCount(); ++i) {
        if (countKinds) {
            const int kind = m_plan.KindAt(i);
            if (kind < 0 || !Marked(static_cast<BYTE>(kind))) continue;
        }
        BYTE flags = m_plan.FlagsAt(i);
        if (markIsBit ? (flags & kMarkBit) != 0 : flags == kMarkBit) {
            if (found < limit)
                numbers[found++] = i + 1;
            else
                flags = markIsBit ? flags & ~kMarkBit : 0;
        }
        // A programme holding both bits can take a bit-0 slot and the sixth slot. With five taken
        // and the sixth found, flags 3 lose bit 0 above and bit 1 here, ending as 0.
        if (six && (flags & kSixthMarkBit)) {
            if (!sixthFound) {
                numbers[kSixMarks - 1] = i + 1;
                sixthFound = true;
            } else {
                flags &= ~(kMarkBit | kSixthMarkBit);
            }
        }
        m_plan.SetFlagsAt(i, flags);
    }
    return found;
}

void CSatFinderMarks::GetPrograms(int (&programs)[kSatFinderSlots]) {
    const bool six = SixMarks();
    bool sixthFound = false;
    const int found = Collect(programs, true, six, sixthFound);
    Complete(programs, found);
    if (six && found == 0) {
        programs[3] = programs[4] = 1;
        // The sixth mark is its own: it stays when no bit-0 mark was found.
        if (!sixthFound) programs[5] = 1;
    }
}

int CSatFinderMarks::ReadEdit(CWnd& form, int id) const {
    CString text;
    form.GetDlgItemText(id, text);
    // The leading number of the text; none reads as 0.
    return static_cast<int>(std::clamp<long>(std::strtol(text.GetString(), nullptr, 10), -1, 0xFFFF));
}

void CSatFinderMarks::Sync() {
    const bool six = SixMarks();
    CWnd* form = Form();
    if (!form) {
        // Starting from 1 turns a slot that Collect leaves unwritten into entry 0 rather than an
        // index below zero.
        int programs[kSatFinderSlots] = {1, 1, 1, 1, 1, 1};
        GetPrograms(programs);
        for (int k = 0; k < (six ? kSixMarks : kShown); ++k) m_entries[k] = programs[k] - 1;
        return;
    }
    // An empty plan has no programme to name: its numbers read as programme 1.
    const int last = std::max<int>(m_plan.GetCount(), 1);
    // Clamping precedes the subtraction: with 40 programmes, a typed 0 gives entry 0 and 99 gives
    // entry 39.
    for (int k = 0; k < kShown; ++k) m_entries[k] = std::clamp(ReadEdit(*form, kFirstEdit + k), 1, last) - 1;
    MarkFromEntries();
}

void CSatFinderMarks::MarkFromEntries() {
    const bool six = SixMarks();
    for (WORD i = 0; i < m_plan.GetCount(); ++i) {
        if (!Synced(i)) continue;
        const bool shown = i == m_entries[0] || i == m_entries[1] || i == m_entries[2];
        BYTE flags = m_plan.FlagsAt(i);
        if (!six) {
            if (m_rule.markIsBitZero)
                flags = shown ? flags | kMarkBit : flags & ~kMarkBit;
            else
                flags = shown ? kMarkBit : 0;
        } else if (shown || i + 1 == m_entries[3] || i + 1 == m_entries[4]) {
            // Entries 3 to 5 are compared 1-based because Sync with a form rewrites just the first
            // three, and the rest still hold the numbers Show left.
            flags |= kMarkBit;
        } else if (i + 1 == m_entries[5]) {
            flags |= kSixthMarkBit;
        } else {
            flags &= ~(kMarkBit | kSixthMarkBit);
        }
        m_plan.SetFlagsAt(i, flags);
    }
}

void CSatFinderMarks::Show() {
    CWnd* form = Form();
    if (!form) return;
    bool sixthFound = false;
    // Unlike GetPrograms, a rule with markIsBitZero tests the bit here, so flags 3 count as a
    // mark. The numbers go straight into m_entries, and Complete fills up the first three alone.
    Complete(m_entries, Collect(m_entries, m_rule.showCountsKinds, m_rule.markIsBitZero || SixMarks(), sixthFound));
    for (int k = 0; k < kShown; ++k) {
        CString number;
        number.Format("%d", m_entries[k]);
        form->SetDlgItemText(kFirstEdit + k, number);
    }
}

void CSatFinderMarks::Update() {
    Sync();
    if (m_rule.movedKind >= 0) {
        const int first = FindFirst();
        bool moved = false;
        for (int k = 0; k < kShown; ++k) {
            const int entry = m_entries[k];
            // The count test keeps KindAt from being called on an empty plan, where the entries
            // are 0.
            if (entry < m_plan.GetCount() && m_plan.KindAt(static_cast<WORD>(entry)) == m_rule.movedKind) {
                m_entries[k] = first;
                moved = true;
            }
        }
        // The marks follow the moved entries, or Show would bring the old numbers back.
        if (moved && Form()) MarkFromEntries();
    }
    Show();
}

int CSatFinderMarks::FindFirst() {
    for (WORD i = 0; i < m_plan.GetCount(); ++i) {
        const int kind = m_plan.KindAt(i);
        if (kind >= 0 && std::find(m_rule.firstKinds.begin(), m_rule.firstKinds.end(), kind) != m_rule.firstKinds.end())
            return i;
    }
    // 0 is also the answer when programme 1 matches, so a caller cannot tell the two apart.
    return 0;
}
