/*
 * Table-driven tests that first check how BER and level texts become numbers, then the verdicts
 * for each kind of entry. Every case in the verdict tables builds a fresh entry and judges it at
 * the headend before the branch. That order matters, because the branch check changes the BER text
 * of a digital entry in place. The case's text or name goes into the failure message, since all
 * cases of a loop share the same assertions.
 */
#include "reports/ict_limits.h"

#include <gtest/gtest.h>

namespace {

TEST(BerText, RewritesTheInstrumentsFormsIntoNumbers) {
    struct Case {
        const char* text;
        const char* rewritten;
        double value;
    };
    // Only "<" supplies a missing mantissa of 1. "x10-12" therefore becomes "E-12", which has no
    // leading digit and reads 0.
    const Case cases[] = {
        {"----", ">E-3", 1e-3},
        {"1.0E-4 ----", ">E-3", 1e-3},
        {"2.1x10-5", "2.1E-5", 2.1e-5},
        {"1.5x10-12", "1.5E-12", 1.5e-12},  // the exponent keeps both digits
        {"x10-12", "E-12", 0.0},
        {"<1E-8", "1E-8", 1e-8},
        {"<1E-12", "1E-12", 1e-12},
        {" 1E-5", "1E-5", 1e-5},  // a leading blank is no digit
        {"3.4 E-7", "3.4E-7", 3.4e-7},
        {"2.0E-6", "2.0E-6", 2e-6},
        {"<1", "<1", 11.0},      // too short for an exponent: kept as it stands
        {"2.1x10", "2.1x10", 2.1},
        {"", "", 0.0},
    };
    for (const Case& c : cases) {
        const CString rewritten = RewriteBerText(c.text);
        EXPECT_EQ(rewritten, c.rewritten) << "'" << c.text << "'";
        // Reads the text that was just produced, not the expected one, so the two functions are
        // tested as a chain.
        EXPECT_DOUBLE_EQ(ReadBerValue(rewritten), c.value) << "'" << c.text << "'";
    }
}

TEST(LevelValue, MarksAreReadFromTheSecondCharacter) {
    struct Case {
        const char* text;
        double value;
    };
    // A mark alone leaves an empty text behind it, which reads 0 like a text without digits.
    const Case cases[] = {{"<25.0", 25.0}, {">125.0", 125.0}, {"50.3", 50.3}, {"<", 0.0}, {"abc", 0.0}, {"", 0.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadLevelValue(c.text), c.value) << c.text;
}

// An entry of the kind with its level (and BER, for the digital entries).
template <class Entry>
Entry MakeEntry(BYTE kind, const char* level, const char* ber = "") {
    Entry e;
    e.signalKind = kind;
    e.level.Set(level);
    // The analog entries have no ber member, so this statement is compiled only for entry types
    // that do.
    if constexpr (requires { e.ber; }) e.ber.Set(ber);
    return e;
}

// The expected results of one entry at both places, with a name for the failure message.
struct Verdict {
    const char* name;
    bool headend;
    bool branch;
};

TEST(IctLimits, TvAnalogLevels) {
    struct Case {
        Verdict v;
        BYTE kind;
        const char* level;
    };
    // Kinds 0 and 10 are accepted and 2 is refused. A level of 80 lies inside the headend window
    // of 57 to 120 but on the excluded upper edge of the branch window.
    const Case cases[] = {
        {{"Level85PassesOnlyAtTheHeadend", true, false}, 0, "85.0"},
        {{"Secam", true, true}, 10, "70.0"},
        {{"LowEdgeIsExclusive", false, false}, 0, "57.0"},
        {{"JustAboveTheLowEdge", true, true}, 0, "57.1"},
        {{"BranchHighEdge", true, false}, 0, "80"},
        {{"HeadendHighEdge", false, false}, 0, "120"},
        {{"TooLow", false, false}, 0, "<25.0"},
        {{"TooHigh", false, false}, 0, ">125.0"},
        {{"OtherKind", false, false}, 2, "70.0"},
    };
    for (const Case& c : cases) {
        IctTvAnalogEntry e = MakeEntry<IctTvAnalogEntry>(c.kind, c.level);
        EXPECT_EQ(IctEntryPasses(e, true), c.v.headend) << c.v.name;
        EXPECT_EQ(IctEntryPasses(e, false), c.v.branch) << c.v.name;
    }
}

TEST(IctLimits, TvDigitalLevelsAndBranchBer) {
    struct Case {
        Verdict v;
        BYTE kind;
        const char* level;
        const char* ber;
    };
    // The cases about the error rate use levels of 50.3 and 60, inside both windows, so that the
    // rate alone decides the branch verdict. 9.0E-5 equals the limit and fails, while 2.1E-5
    // passes.
    const Case cases[] = {
        {{"Cofdm50", true, true}, 2, "50.3", "1.0E-8"},
        {{"NoLockFailsOnABranch", true, false}, 2, "50.3", "----"},
        {{"BerAtTheLimit", true, false}, 1, "60", "9.0E-5"},
        {{"BerBelowTheLimit", true, true}, 1, "60", "2.1x10-5"},
        {{"BranchHighEdge", true, false}, 1, "70", "1E-9"},
        {{"HeadendWindow", true, false}, 2, "119.9", "1E-9"},
        {{"LowEdge", false, false}, 2, "45", "1E-9"},
        {{"TooLow", false, false}, 1, "<25.0", "1E-9"},
        {{"AnalogKind", false, false}, 0, "60", "1E-9"},
    };
    for (const Case& c : cases) {
        IctTvDigitalEntry e = MakeEntry<IctTvDigitalEntry>(c.kind, c.level, c.ber);
        // Must come before the branch check, which would turn "----" into ">E-3" and break the
        // text comparison below.
        EXPECT_EQ(IctEntryPasses(e, true), c.v.headend) << c.v.name;
        EXPECT_EQ(e.ber.Text(), c.ber) << c.v.name;  // the headend check reads no BER
        EXPECT_EQ(IctEntryPasses(e, false), c.v.branch) << c.v.name;
    }
}

TEST(IctLimits, SatelliteLevelsAndBranchBer) {
    struct Case {
        Verdict v;
        bool digital;
        BYTE kind;
        const char* level;
        const char* ber;
    };
    // Both entry types are held to the same satellite limits. Kind 11 is refused at the headend
    // but passes on a branch, where the kind is not restricted.
    const Case cases[] = {
        {{"AnalogInBoth", true, true}, false, 3, "76.9", ""},
        {{"AnalogBranchHighEdge", true, false}, false, 3, "77", ""},
        {{"AnalogHeadendHighEdge", false, false}, false, 3, "110", ""},
        {{"AnalogLowEdge", false, false}, false, 3, "47", ""},
        {{"Qpsk", true, true}, true, 9, "60", "1E-6"},
        {{"QpskS1", true, true}, true, 4, "60", "1E-6"},
        {{"QpskS2", true, true}, true, 8, "60", "1E-6"},
        {{"8PskS2FailsAtTheHeadendOnly", false, true}, true, 11, "60", "1E-6"},
        {{"NoLockOnABranch", true, false}, true, 9, "60", "----"},
        {{"HeadendAbove77", true, false}, true, 9, "100", "1E-6"},
        {{"TooHigh", false, false}, true, 9, ">125.0", "1E-6"},
    };
    for (const Case& c : cases) {
        // The flag selects the entry type, and with it the overload under test.
        if (c.digital) {
            IctSatDigitalEntry e = MakeEntry<IctSatDigitalEntry>(c.kind, c.level, c.ber);
            EXPECT_EQ(IctEntryPasses(e, true), c.v.headend) << c.v.name;
            EXPECT_EQ(IctEntryPasses(e, false), c.v.branch) << c.v.name;
        } else {
            IctSatAnalogEntry e = MakeEntry<IctSatAnalogEntry>(c.kind, c.level);
            EXPECT_EQ(IctEntryPasses(e, true), c.v.headend) << c.v.name;
            EXPECT_EQ(IctEntryPasses(e, false), c.v.branch) << c.v.name;
        }
    }
}

TEST(IctLimits, ABranchCheckRewritesTheBerTextWhateverTheLevel) {
    // The level of 25 already fails, so a check that stopped there would leave "----" in place.
    IctTvDigitalEntry tv = MakeEntry<IctTvDigitalEntry>(2, "<25.0", "----");
    EXPECT_FALSE(IctEntryPasses(tv, false));
    EXPECT_EQ(tv.ber.Text(), ">E-3");
    IctSatDigitalEntry sat = MakeEntry<IctSatDigitalEntry>(9, "60", "2.1x10-5");
    EXPECT_TRUE(IctEntryPasses(sat, false));
    EXPECT_EQ(sat.ber.Text(), "2.1E-5");
}

}  // namespace
