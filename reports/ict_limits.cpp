/*
 * Judges one measured entry by its signal kind, its level and, for digital entries on a branch,
 * its bit error rate. The four overloads each choose a limit table and share LevelPasses. The
 * digital ones also rewrite the entry's BER text and then read the number back from that rewritten
 * text, so the stored text and the verdict agree.
 */
#include "reports/ict_limits.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The comparison is a strict less-than, so a rate of exactly 9.0E-5 fails.
constexpr double kBerLimit = 0.00009;
// From the "x" of "x10-" or the "<" of "<1E-" to the exponent's first digit.
constexpr int kExponentDistance = 4;

struct LevelWindow {
    double low, high;  // both exclusive
};

// The limits of one table. An empty kind list takes every kind.
struct IctLimit {
    std::initializer_list<BYTE> headendKinds;
    LevelWindow headend;
    std::initializer_list<BYTE> branchKinds;
    LevelWindow branch;
};

const IctLimit kTvAnalogLimit{.headendKinds = {kKindAnalogTv, kKindSecam},
                              .headend = {57, 120},
                              .branchKinds = {kKindAnalogTv, kKindSecam},
                              .branch = {57, 80}};
const IctLimit kTvDigitalLimit{
    .headendKinds = {kKindQam, kKindCofdm}, .headend = {45, 120}, .branchKinds = {kKindQam, kKindCofdm}, .branch = {45, 70}};
// The kind is restricted at the headend only: a kind missing from that list fails there, yet can
// pass on a branch with a level between 47 and 77.
const IctLimit kSatLimit{.headendKinds = {kKindAnalogSat, kKindQpskS1, kKindQpskS2, kKindQpsk},
                         .headend = {47, 110},
                         .branchKinds = {},
                         .branch = {47, 77}};

bool KindAllowed(std::initializer_list<BYTE> kinds, BYTE kind) {
    return kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool LevelPasses(const IctLimit& limit, BYTE kind, const CString& level, bool headend) {
    if (!KindAllowed(headend ? limit.headendKinds : limit.branchKinds, kind)) return false;
    const LevelWindow& window = headend ? limit.headend : limit.branch;
    // A text without a number reads 0, which lies below every window, so an empty level fails.
    const double value = ReadLevelValue(level);
    return value > window.low && value < window.high;
}

// Every branch check rewrites the text, whatever the level gives.
template <size_t N>
bool BerPasses(IctField<N>& ber) {
    ber.Set(RewriteBerText(ber.Text()));
    return ReadBerValue(ber.Text()) < kBerLimit;
}

}  // namespace

CString RewriteBerText(const CString& text) {
    // The mark counts wherever it stands: "1.0E-4 ----" also becomes ">E-3" and its number is
    // dropped.
    if (text.Find("----") >= 0) return ">E-3";
    CString mantissa;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        if (c == ' ') continue;
        if (c == '<' || c == 'x') {
            // In "2.1x10-5" the "x" has index 3, so the exponent starts at index 7, the "5".
            const int exponent = i + kExponentDistance;
            if (exponent >= text.GetLength()) return text;
            // "<" with nothing before it stands for a mantissa of 1.
            if (c == '<' && mantissa.IsEmpty()) mantissa = "1";
            CString digits = text.Mid(exponent);
            digits.Remove(' ');
            return mantissa + "E-" + digits;
        }
        mantissa += c;
    }
    return mantissa;
}

double ReadBerValue(const CString& rewritten) {
    CString text = rewritten;
    text.Replace('<', '1');
    text.Replace('>', '1');
    return ReadDecimal(text);
}

double ReadLevelValue(const CString& level) {
    const bool marked = !level.IsEmpty() && (level[0] == '<' || level[0] == '>');
    return ReadDecimal(marked ? level.GetString() + 1 : level.GetString());
}

bool IctEntryPasses(IctTvAnalogEntry& entry, bool headend) {
    return LevelPasses(kTvAnalogLimit, entry.signalKind, entry.level.Text(), headend);
}

bool IctEntryPasses(IctTvDigitalEntry& entry, bool headend) {
    // Computed before the level is judged: behind the && a failing level would skip the rewriting
    // of the text.
    const bool berPasses = headend || BerPasses(entry.ber);
    return LevelPasses(kTvDigitalLimit, entry.signalKind, entry.level.Text(), headend) && berPasses;
}

bool IctEntryPasses(IctSatAnalogEntry& entry, bool headend) {
    return LevelPasses(kSatLimit, entry.signalKind, entry.level.Text(), headend);
}

bool IctEntryPasses(IctSatDigitalEntry& entry, bool headend) {
    // Same order as for the terrestrial entry, so the text is rewritten even when the level fails.
    const bool berPasses = headend || BerPasses(entry.ber);
    return LevelPasses(kSatLimit, entry.signalKind, entry.level.Text(), headend) && berPasses;
}
