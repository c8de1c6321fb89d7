/*
 * Checks both write relations against partner lists written out by hand, independently of the
 * group tables. The lists are turned into sets of ordered pairs (plan, meter), the functions under
 * test are run over a whole square of model codes to give sets of the same form, and the two are
 * compared for equality, so a pair too many fails just as a pair too few does. Smaller
 * parameterised cases then pin down single decisions, including codes outside that square, and a
 * last test covers the names.
 */
#include "link/write_compatibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace {

// Who accepts whom, written out code by code (each plan model and the meters that take its
// plans, besides its own model). Both lists are symmetric.
struct Partners {
    // As a plan model this code is the first half of the ordered pairs built from the row; its
    // partners are the meters.
    int code;
    std::vector<int> partners;
};

// A pair appears in two rows, one for each direction, so a change to the relation means editing
// both: 47 lists 50 and 60, and the rows of 50 and 60 each list 47. A code that goes with no other
// model, such as 10 or 1000, has no row; here that is also true of 82.
const Partners kWriteMemPartners[] = {
    {5, {7}},
    {7, {5}},
    {8, {9}},
    {9, {8}},
    {11, {12}},
    {12, {11}},
    {18, {27}},
    {19, {23}},
    {20, {45}},
    {21, {24}},
    {22, {36, 56}},
    {23, {19}},
    {24, {21}},
    {27, {18}},
    {28, {33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {31, {52, 54}},
    {32, {35, 40, 41}},
    {33, {28, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {34, {28, 33, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {35, {32, 40, 41}},
    {36, {22, 56}},
    {37, {28, 33, 34, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 89, 93, 1001}},
    {39, {46, 48}},
    {40, {32, 35, 41}},
    {41, {32, 35, 40}},
    {42, {28, 33, 34, 37, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 89, 93, 1001}},
    {43, {28, 33, 34, 37, 42, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 89, 93, 1001}},
    {44, {28, 33, 34, 37, 42, 43, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {45, {20}},
    {46, {39, 48}},
    {47, {50, 60}},
    {48, {39, 46}},
    {49, {28, 33, 34, 37, 42, 43, 44, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 89, 93, 1001}},
    {50, {47}},
    {51, {28, 33, 34, 37, 42, 43, 44, 49, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {52, {31, 54}},
    {53, {28, 33, 34, 37, 42, 43, 44, 49, 51, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {54, {31, 52}},
    {55, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 58, 59, 60, 62, 63, 72, 83, 89, 93, 103, 104, 1001}},
    {56, {22, 36}},
    {57, {61}},
    {58, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 59, 60, 62, 63, 72, 83, 89, 93, 103, 104, 1001}},
    {59, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 60, 62, 63, 72, 83, 89, 93, 103, 104, 1001}},
    {60, {28, 33, 34, 37, 42, 43, 44, 47, 49, 51, 53, 55, 58, 59, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {61, {57}},
    {62, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 63, 72, 83, 89, 93, 103, 104, 1001}},
    {63, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 72, 83, 89, 93, 103, 104, 1001}},
    {64, {105}},
    {65, {67, 71, 84, 86, 90, 94}},
    {67, {65, 71, 84, 86, 90, 94}},
    {68, {69, 70, 75, 78, 87, 91, 95}},
    {69, {68, 70, 75, 78, 87, 91, 95}},
    {70, {68, 69, 75, 78, 87, 91, 95}},
    {71, {65, 67, 84, 86, 90, 94}},
    {72, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 83, 89, 93, 103, 104, 1001}},
    {73, {28, 33, 34, 44, 51, 53, 60}},
    {74, {76, 77}},
    {75, {68, 69, 70, 78, 87, 91, 95}},
    {76, {74, 77}},
    {77, {74, 76}},
    {78, {68, 69, 70, 75, 87, 91, 95}},
    {79, {80, 81, 85, 88, 92, 96}},
    {80, {79, 81, 85, 88, 92, 96}},
    {81, {79, 80, 85, 88, 92, 96}},
    {83, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 89, 93, 103, 104, 1001}},
    {84, {65, 67, 71, 86, 90, 94}},
    {85, {79, 80, 81, 88, 92, 96}},
    {86, {65, 67, 71, 84, 90, 94}},
    {87, {68, 69, 70, 75, 78, 91, 95}},
    {88, {79, 80, 81, 85, 92, 96}},
    {89, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 93, 103, 104, 1001}},
    {90, {65, 67, 71, 84, 86, 94}},
    {91, {68, 69, 70, 75, 78, 87, 95}},
    {92, {79, 80, 81, 85, 88, 96}},
    {93, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 89, 103, 104, 1001}},
    {94, {65, 67, 71, 84, 86, 90}},
    {95, {68, 69, 70, 75, 78, 87, 91}},
    {96, {79, 80, 81, 85, 88, 92}},
    {103, {55, 58, 59, 62, 63, 72, 83, 89, 93, 104}},
    {104, {55, 58, 59, 62, 63, 72, 83, 89, 93, 103}},
    {105, {64}},
    {1001, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 89, 93}},
};

// Repeats the memory list except around three codes. Code 82 gets a row and joins 22, 36 and 56;
// 79 keeps just 80 and 81; 73 also takes 37, 42, 43, 49 and 1001. The pair of 9 into 8 is listed,
// because the list describes plan types without the exception.
const Partners kWriteFilePartners[] = {
    {5, {7}},
    {7, {5}},
    {8, {9}},
    {9, {8}},
    {11, {12}},
    {12, {11}},
    {18, {27}},
    {19, {23}},
    {20, {45}},
    {21, {24}},
    {22, {36, 56, 82}},
    {23, {19}},
    {24, {21}},
    {27, {18}},
    {28, {33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {31, {52, 54}},
    {32, {35, 40, 41}},
    {33, {28, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {34, {28, 33, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {35, {32, 40, 41}},
    {36, {22, 56, 82}},
    {37, {28, 33, 34, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {39, {46, 48}},
    {40, {32, 35, 41}},
    {41, {32, 35, 40}},
    {42, {28, 33, 34, 37, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {43, {28, 33, 34, 37, 42, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {44, {28, 33, 34, 37, 42, 43, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {45, {20}},
    {46, {39, 48}},
    {47, {50, 60}},
    {48, {39, 46}},
    {49, {28, 33, 34, 37, 42, 43, 44, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {50, {47}},
    {51, {28, 33, 34, 37, 42, 43, 44, 49, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {52, {31, 54}},
    {53, {28, 33, 34, 37, 42, 43, 44, 49, 51, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {54, {31, 52}},
    {55, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 58, 59, 60, 62, 63, 72, 83, 89, 93, 103, 104, 1001}},
    {56, {22, 36, 82}},
    {57, {61}},
    {58, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 59, 60, 62, 63, 72, 83, 89, 93, 103, 104, 1001}},
    {59, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 60, 62, 63, 72, 83, 89, 93, 103, 104, 1001}},
    {60, {28, 33, 34, 37, 42, 43, 44, 47, 49, 51, 53, 55, 58, 59, 62, 63, 72, 73, 83, 89, 93, 1001}},
    {61, {57}},
    {62, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 63, 72, 83, 89, 93, 103, 104, 1001}},
    {63, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 72, 83, 89, 93, 103, 104, 1001}},
    {64, {105}},
    {65, {67, 71, 84, 86, 90, 94}},
    {67, {65, 71, 84, 86, 90, 94}},
    {68, {69, 70, 75, 78, 87, 91, 95}},
    {69, {68, 70, 75, 78, 87, 91, 95}},
    {70, {68, 69, 75, 78, 87, 91, 95}},
    {71, {65, 67, 84, 86, 90, 94}},
    {72, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 83, 89, 93, 103, 104, 1001}},
    {73, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 60, 1001}},
    {74, {76, 77}},
    {75, {68, 69, 70, 78, 87, 91, 95}},
    {76, {74, 77}},
    {77, {74, 76}},
    {78, {68, 69, 70, 75, 87, 91, 95}},
    {79, {80, 81}},
    {80, {79, 81, 85, 88, 92, 96}},
    {81, {79, 80, 85, 88, 92, 96}},
    {82, {22, 36, 56}},
    {83, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 89, 93, 103, 104, 1001}},
    {84, {65, 67, 71, 86, 90, 94}},
    {85, {80, 81, 88, 92, 96}},
    {86, {65, 67, 71, 84, 90, 94}},
    {87, {68, 69, 70, 75, 78, 91, 95}},
    {88, {80, 81, 85, 92, 96}},
    {89, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 93, 103, 104, 1001}},
    {90, {65, 67, 71, 84, 86, 94}},
    {91, {68, 69, 70, 75, 78, 87, 95}},
    {92, {80, 81, 85, 88, 96}},
    {93, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 89, 103, 104, 1001}},
    {94, {65, 67, 71, 84, 86, 90}},
    {95, {68, 69, 70, 75, 78, 87, 91}},
    {96, {80, 81, 85, 88, 92}},
    {103, {55, 58, 59, 62, 63, 72, 83, 89, 93, 104}},
    {104, {55, 58, 59, 62, 63, 72, 83, 89, 93, 103}},
    {105, {64}},
    {1001, {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93}},
};

using Pair = std::pair<int, int>;

// Keeps the direction: the row of 5 with partner 7 gives (5, 7), and (7, 5) has to come from the
// row of 7. A partner repeated within a row would count once in the set.
std::set<Pair> PairsOf(const Partners* rows, size_t count) {
    std::set<Pair> pairs;
    for (size_t i = 0; i < count; ++i)
        for (int partner : rows[i].partners) pairs.insert({rows[i].code, partner});
    return pairs;
}

// Taking the array by reference lets the compiler supply the row count, so a row added to a list
// needs no count changed here.
template <size_t N>
std::set<Pair> PairsOf(const Partners (&rows)[N]) { return PairsOf(rows, N); }

// Model codes 0 to 105, 1000 and 1001.
std::vector<int> AllCodes() {
    // These 108 codes bound what the matrix tests can see. A code left out would never be tried,
    // and if it stood in a partner list the comparison with that list would fail.
    std::vector<int> codes;
    for (int code = 0; code <= 105; ++code) codes.push_back(code);
    codes.push_back(1000);
    codes.push_back(1001);
    return codes;
}

// Tries each ordered combination of two different codes, 108 times 107 or 11556 calls, and keeps
// the accepted ones. Equal codes are skipped because the partner lists leave them out; the tests
// check that diagonal separately. Order matters, since one exception of the file write holds in
// one direction.
template <class Relation>
std::set<Pair> MatrixOf(Relation relation) {
    std::set<Pair> pairs;
    for (int plan : AllCodes())
        for (int meter : AllCodes())
            if (plan != meter && relation(plan, meter)) pairs.insert({plan, meter});
    return pairs;
}

// Folds both directions into one pair with the smaller code first, so (85, 79) and (79, 85) become
// (79, 85). A pair accepted one way only would look the same afterwards, so this suits differences
// between symmetric relations.
std::set<Pair> Unordered(const std::set<Pair>& pairs) {
    std::set<Pair> result;
    for (const auto& [a, b] : pairs) result.insert({std::min(a, b), std::max(a, b)});
    return result;
}

// The order of the arguments matters: the result is what the first set has and the second lacks.
// The algorithm needs both ranges sorted alike, which iterating over sets guarantees.
std::set<Pair> Without(const std::set<Pair>& from, const std::set<Pair>& taken) {
    std::set<Pair> result;
    std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(), std::inserter(result, result.end()));
    return result;
}

TEST(WriteCompatibilityTest, WriteMemRelationIsExactlyThePairList) {
    const std::set<Pair> expected = PairsOf(kWriteMemPartners);
    // The size guards the expected list itself, so an accidental edit stops the test here before
    // any comparison. It counts ordered pairs, that is 335 pairs in both directions.
    ASSERT_EQ(expected.size(), 670u);
    EXPECT_EQ(MatrixOf([](int plan, int meter) { return IsWriteMemCompatible(plan, meter) != 0; }), expected);
    // Covers the diagonal that the matrix skips, including codes that stand in no group, which are
    // accepted only because equality is tested first.
    for (int code : AllCodes()) EXPECT_TRUE(IsWriteMemCompatible(code, code)) << code;
}

TEST(WriteCompatibilityTest, WriteFileRelationIsExactlyThePairListForEveryOtherPlanType) {
    const std::set<Pair> expected = PairsOf(kWriteFilePartners);
    ASSERT_EQ(expected.size(), 678u);
    // 17 and 19 are the neighbours of the excepted type 18, so a range test in place of the exact
    // comparison would show up here.
    for (BYTE type : {BYTE{0}, BYTE{1}, BYTE{17}, BYTE{19}, BYTE{30}, BYTE{32}})
        EXPECT_EQ(MatrixOf([type](int plan, int meter) { return IsWriteFileCompatible(plan, meter, type) != 0; }),
                  expected)
            << "plan type " << int(type);
    // Uses type 18 on purpose: even under it a plan of 9 goes into a meter of 9, as the exception
    // needs the connected model to be 8.
    for (int code : AllCodes()) EXPECT_TRUE(IsWriteFileCompatible(code, code, 18)) << code;
}

TEST(WriteCompatibilityTest, WriteFileUnderPlanType18RefusesOnlyAPlanOfNineIntoAnEight) {
    std::set<Pair> expected = PairsOf(kWriteFilePartners);
    // Removes one direction only. The pair (8, 9) stays, leaving 677 of the 678 pairs.
    expected.erase({9, 8});
    EXPECT_EQ(MatrixOf([](int plan, int meter) { return IsWriteFileCompatible(plan, meter, 18) != 0; }), expected);
    // Each of these two lines changes one condition of the exception, first the direction and then
    // the plan type, and the write is accepted again.
    EXPECT_TRUE(IsWriteFileCompatible(8, 9, 18));
    EXPECT_TRUE(IsWriteFileCompatible(9, 8, 17));
}

TEST(WriteCompatibilityTest, TheTwoRelationsDifferInThePairsOf73_79And82) {
    const auto mem = MatrixOf([](int plan, int meter) { return IsWriteMemCompatible(plan, meter) != 0; });
    // Plan type 0 keeps the exception out of the comparison; under type 18 the pair of 8 and 9
    // would show up as a further difference.
    const auto file = MatrixOf([](int plan, int meter) { return IsWriteFileCompatible(plan, meter, 0) != 0; });
    // These four pairs count twice in the ordered sets and the eight below do too, which ties the
    // two sizes together: 670 less 8 plus 16 is 678.
    EXPECT_EQ(Unordered(Without(mem, file)), (std::set<Pair>{{79, 85}, {79, 88}, {79, 92}, {79, 96}}));
    // The pairs are compared after folding, so each must be written with the smaller code first,
    // as in 73 and 1001.
    EXPECT_EQ(Unordered(Without(file, mem)),
              (std::set<Pair>{{22, 82}, {36, 82}, {56, 82}, {37, 73}, {42, 73}, {43, 73}, {49, 73}, {73, 1001}}));
}

struct WriteCase {
    int plan;
    int meter;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. The text gives the expected outcome, not the one the function returned: a case of 59, 73
// and false prints "59 into 73 refused".
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.plan << " into " << c.meter << (c.accepted ? " accepted" : " refused");
}

class WriteMemCaseTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteMemCaseTest, Decides) {
    EXPECT_EQ(IsWriteMemCompatible(GetParam().plan, GetParam().meter) != 0, GetParam().accepted);
}

// The cases pick out the separate paths. 59 into 103 is found through the row of 103, read
// backwards. 50 into 60 is refused although both go with 47. 0 and 200 compare "NONE" with an
// empty name, and 200 and 201 compare two empty names, which must not count as equal.
INSTANTIATE_TEST_SUITE_P(Cases, WriteMemCaseTest,
                         testing::Values(WriteCase{59, 103, true}, WriteCase{59, 73, false}, WriteCase{73, 28, true},
                                         WriteCase{73, 55, false}, WriteCase{50, 47, true}, WriteCase{50, 60, false},
                                         WriteCase{47, 60, true}, WriteCase{36, 56, true}, WriteCase{56, 36, true},
                                         WriteCase{10, 10, true}, WriteCase{10, 5, false}, WriteCase{10, 7, false},
                                         WriteCase{1001, 28, true}, WriteCase{1000, 18, false},
                                         WriteCase{0, 200, false}, WriteCase{200, 201, false}));

class WriteFileCaseTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteFileCaseTest, Decides) {
    // Plan type 30 lies outside the exception, so these cases depend on equality and the groups
    // alone.
    EXPECT_EQ(IsWriteFileCompatible(GetParam().plan, GetParam().meter, 30) != 0, GetParam().accepted);
}

// Several cases show that sharing a partner is not enough. 73 and 55 both go with 28 but are
// refused together, and 79 is refused with 85 though both go with 80. 30 stands in no group, so it
// accepts nothing but itself.
INSTANTIATE_TEST_SUITE_P(Cases, WriteFileCaseTest,
                         testing::Values(WriteCase{37, 73, true}, WriteCase{37, 55, true}, WriteCase{73, 55, false},
                                         WriteCase{103, 104, true}, WriteCase{103, 28, false}, WriteCase{47, 60, true},
                                         WriteCase{50, 60, false}, WriteCase{30, 30, true}, WriteCase{30, 31, false},
                                         WriteCase{28, 30, false}, WriteCase{79, 80, true}, WriteCase{79, 85, false},
                                         WriteCase{1000, 1000, true}, WriteCase{1000, 18, false}));

TEST(WriteCompatibilityTest, ModelNamesOfTheRefusals) {
    EXPECT_EQ(WriteCheckModelName(0), CString("NONE"));
    EXPECT_EQ(WriteCheckModelName(59), CString("VY MIV"));
    EXPECT_EQ(WriteCheckModelName(73), CString("VY NEK6"));
    // Two different codes share one name here, so the memory write already accepts 36 into 56 by
    // name, before it reaches the group that also holds them.
    EXPECT_EQ(WriteCheckModelName(36), WriteCheckModelName(56));
    EXPECT_EQ(WriteCheckModelName(1000), CString("ZEL-TAV"));
    EXPECT_EQ(WriteCheckModelName(1001), CString("JVR-2"));
    // An unknown code gives an empty name rather than "NONE", and the memory check relies on that
    // to tell it from a real name.
    EXPECT_EQ(WriteCheckModelName(200), CString());
}

}  // namespace
