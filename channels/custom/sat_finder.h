// The Sat Finder programmes of the satellite custom plans: the digital satellite programmes that
// the instrument offers in its satellite-finding mode, marked in the flags byte of each
// programme and shown as three 1-based numbers on the properties form (edits 1093, 1094, 1095),
// in the info lines and in the export text. One helper serves every family; a small rule says
// what differs (which kinds count, how a mark is written, the model with six marks).
//
// The helper keeps the plan's properties form by handle and looks it up before each use: a form
// that has gone counts as none, and the numbers then come from the marks alone.
//
// Entries: 0-based programme indices after Sync, 1-based numbers after Show (entries 3 to 5 are
// used only under the six-mark model).
#pragma once

#include <span>

#include "plan/program.h"
#include "platform/base/messages.h"

class CCustomPlanRecord;
class CWnd;

struct SatFinderRule {
    // A programme of these kinds whose flags byte is exactly 1 is a Sat Finder programme.
    std::span<const BYTE> markedKinds;
    // FindFirstSatProgram: the first programme of one of these kinds.
    std::span<const BYTE> firstKinds;
    // UpdateSatFinderPrograms moves an entry that names a programme of this kind to the first
    // programme of firstKinds; -1: entries stay.
    int movedKind = -1;
    // The form and the display set and clear bit 0 of the flags only (the other bits mean
    // something else); otherwise the flags byte is written 1 or 0 whole.
    bool markIsBitZero = false;
    // Under this current model code a plan keeps five bit-0 marks and one bit-1 mark (0: none).
    int sixMarkModel = 0;
    // The form's numbers rewrite the marks of programmes of these kinds only (their other
    // programmes keep flags that mean something else); empty: of every programme.
    std::span<const BYTE> syncedKinds = {};
    // The numbers shown on the form count only programmes of markedKinds, as GetPrograms does.
    bool showCountsKinds = false;
};

class CSatFinderMarks {
public:
    static constexpr int kFirstEdit = 1093;  // 1093, 1094, 1095
    static constexpr int kShown = 3;
    static constexpr int kSixMarks = kSatFinderSlots;

    CSatFinderMarks(CCustomPlanRecord& plan, const SatFinderRule& rule) : m_plan(plan), m_rule(rule) {}
    CSatFinderMarks(const CSatFinderMarks&) = delete;
    CSatFinderMarks& operator=(const CSatFinderMarks&) = delete;

    // The plan's properties form from now on; null: none.
    void AttachForm(CWnd* form);
    // The form while it exists, else null.
    CWnd* Form() const;

    // The 1-based numbers from the marks (kinds counted); marks past the limit are cleared.
    // With no mark the first three are 1; entries nothing wrote keep their values.
    void GetPrograms(int (&programs)[kSatFinderSlots]);
    // Entries from the form's edits (clamped to the programmes, marks set to match), or without
    // a form from the marks; 0-based.
    void Sync();
    // With a form: entries from the marks (kinds not counted), then written into the edits.
    void Show();
    // Sync, move the entries that name a programme of the moved kind, Show.
    void Update();
    // The 0-based index of the first programme of one of firstKinds; 0 when there is none.
    int FindFirst();

    int Entry(int index) const { return m_entries[index]; }

private:
    bool SixMarks() const;
    bool Marked(BYTE kind) const;
    bool Synced(WORD index);
    // Walks the programmes: each marked one gives the next number while fewer than the limit
    // (three; five under the six-mark model) are taken, and later ones lose the mark; under the
    // six-mark model the first bit-1 mark gives the sixth number and later ones lose both bits.
    // Answers how many were taken.
    int Collect(int* numbers, bool countKinds, bool markIsBit, bool& sixthFound);
    // Sets the marks of every programme from entries 0 to 2 (and 3 to 5 under the six-mark model).
    void MarkFromEntries();
    int ReadEdit(CWnd& form, int id) const;

    CCustomPlanRecord& m_plan;
    const SatFinderRule& m_rule;
    HWND m_hForm = 0;
    int m_entries[kSatFinderSlots] = {};
};
