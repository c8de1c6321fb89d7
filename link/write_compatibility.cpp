/*
 * Decides from two model codes whether a plan may be written into a connected meter, one function
 * for each kind of write. Both accept equal codes first and then search constant tables held here.
 * The memory write also accepts two codes with the same name and looks at a list of extra pairs,
 * while the file write works with groups alone and takes the plan type to refuse one direction of
 * one pair. Nothing is stored between calls.
 */
#include "link/write_compatibility.h"

#include <algorithm>
#include <initializer_list>
#include <span>

#include "link/model_table.h"

namespace {

// A group: every two different codes in it are compatible.
struct CodeGroup {
    const char* label;
    std::initializer_list<int> codes;
};

// Further pairs of the memory write: the code and its partners (the relation is symmetric).
struct CodePartners {
    int code;
    std::initializer_list<int> partners;
};

// ---- Write Mem ----

const CodeGroup kWriteMemGroups[] = {
    {.label = "A", .codes = {5, 7}},
    {.label = "B", .codes = {8, 9}},
    {.label = "C", .codes = {11, 12}},
    {.label = "D", .codes = {18, 27}},
    {.label = "E", .codes = {19, 23}},
    {.label = "F", .codes = {20, 45}},
    {.label = "G", .codes = {21, 24}},
    {.label = "H", .codes = {22, 36, 56}},
    {.label = "I", .codes = {31, 52, 54}},
    {.label = "J", .codes = {32, 35, 40, 41}},
    {.label = "K", .codes = {39, 46, 48}},
    {.label = "L", .codes = {57, 61}},
    {.label = "M", .codes = {64, 105}},
    {.label = "N", .codes = {65, 67, 71, 84, 86, 90, 94}},
    {.label = "O", .codes = {68, 69, 70, 75, 78, 87, 91, 95}},
    {.label = "P", .codes = {74, 76, 77}},
    {.label = "Q", .codes = {79, 80, 81, 85, 88, 92, 96}},
    {.label = "R", .codes = {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 89, 93, 1001}},
};

// These pairs stand apart from the groups because they do not chain: 47 goes with 50 and with 60,
// yet 50 does not go with 60, so one group of the three would accept too much.
const CodePartners kWriteMemPairs[] = {
    {.code = 73, .partners = {28, 33, 34, 44, 51, 53, 60}},
    {.code = 103, .partners = {104, 55, 58, 59, 62, 63, 72, 83, 89, 93}},
    {.code = 104, .partners = {103, 55, 58, 59, 62, 63, 72, 83, 89, 93}},
    {.code = 47, .partners = {50, 60}},
};

// ---- Write File ----

const CodeGroup kWriteFileGroups[] = {
    {.label = "A", .codes = {5, 7}},
    {.label = "B", .codes = {8, 9}},
    {.label = "C", .codes = {11, 12}},
    {.label = "D", .codes = {18, 27}},
    {.label = "E", .codes = {19, 23}},
    {.label = "F", .codes = {20, 45}},
    {.label = "G", .codes = {21, 24}},
    {.label = "H", .codes = {22, 36, 56, 82}},
    {.label = "I", .codes = {31, 52, 54}},
    {.label = "J", .codes = {32, 35, 40, 41}},
    {.label = "K", .codes = {39, 46, 48}},
    {.label = "L", .codes = {57, 61}},
    {.label = "M", .codes = {64, 105}},
    {.label = "N", .codes = {65, 67, 71, 84, 86, 90, 94}},
    {.label = "O", .codes = {68, 69, 70, 75, 78, 87, 91, 95}},
    {.label = "P", .codes = {74, 76, 77}},
    {.label = "Q", .codes = {80, 81, 85, 88, 92, 96}},
    {.label = "Q2", .codes = {79, 80, 81}},
    {.label = "R", .codes = {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 55, 58, 59, 60, 62, 63, 72, 83, 89, 93, 1001}},
    {.label = "S", .codes = {28, 33, 34, 37, 42, 43, 44, 49, 51, 53, 60, 73, 1001}},
    {.label = "T", .codes = {55, 58, 59, 62, 63, 72, 83, 89, 93, 103, 104}},
    {.label = "U", .codes = {47, 50}},
    {.label = "V", .codes = {47, 60}},
};

// The one-way exception: this plan model of this plan type is refused by this meter.
struct WriteFileException {
    int planModel;
    int connectedModel;
    BYTE planType;
};
constexpr WriteFileException kWriteFileException{.planModel = 9, .connectedModel = 8, .planType = 18};

bool Holds(std::initializer_list<int> codes, int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

// Both codes must be in the same group. In the file table a code may sit in several groups: 28
// shares R with 55 and S with 73, but 55 and 73 share none and are refused.
bool InOneGroup(std::span<const CodeGroup> groups, int a, int b) {
    return std::any_of(groups.begin(), groups.end(),
                       [a, b](const CodeGroup& group) { return Holds(group.codes, a) && Holds(group.codes, b); });
}

bool ListedPair(std::span<const CodePartners> rows, int a, int b) {
    return std::any_of(rows.begin(), rows.end(), [a, b](const CodePartners& row) {
        // Trying the row from both ends makes one entry serve both directions: 28 into 73 is found
        // through the row of 73, though 28 has no row.
        return (row.code == a && Holds(row.partners, b)) || (row.code == b && Holds(row.partners, a));
    });
}

}  // namespace

CString WriteCheckModelName(int modelCode) {
    if (modelCode == kNoModel) return ModelTag(kNoModel);
    return ModelDisplayName(modelCode);
}

BOOL IsWriteMemCompatible(int planModelCode, int connectedModelCode) {
    if (planModelCode == connectedModelCode) return TRUE;
    const CString planName = WriteCheckModelName(planModelCode);
    // Codes without a name all yield the empty string, so without the emptiness test 200 and 201
    // would count as the same model.
    if (!planName.IsEmpty() && planName == WriteCheckModelName(connectedModelCode)) return TRUE;
    return InOneGroup(kWriteMemGroups, planModelCode, connectedModelCode) ||
           ListedPair(kWriteMemPairs, planModelCode, connectedModelCode);
}

BOOL IsWriteFileCompatible(int planModelCode, int connectedModelCode, BYTE planType) {
    if (planModelCode == connectedModelCode) return TRUE;
    // This has to come before the group search, since group B holds both 8 and 9 and would accept
    // the pair. The opposite direction, 8 into 9, passes on to the group and is accepted.
    if (planModelCode == kWriteFileException.planModel && connectedModelCode == kWriteFileException.connectedModel &&
        planType == kWriteFileException.planType)
        return FALSE;
    return InOneGroup(kWriteFileGroups, planModelCode, connectedModelCode);
}
