/*
 * Checks the tag verdicts, the owner lookup, the choice of name for a refusal and the
 * file-to-instrument match. The verdicts run as a table of cases through one parameterized test,
 * which builds the flag array from the case's single flag. Expected results rest on the real
 * firmware tag table as well as on the tags the check adds, so a change to either can fail here.
 */
#include "firmware/firmware_tag_check.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct CheckCase {
    int model;
    int variantFlag;  // the instrument's own flag, where it has one
    const char* tag;
    TagVerdict verdict;
};

// gtest prints a failing case through this operator, which has to stay in the namespace of
// CheckCase to be found.
std::ostream& operator<<(std::ostream& os, const CheckCase& c) {
    return os << "model " << c.model << " flag " << c.variantFlag << " tag \"" << c.tag << '"';
}

class FirmwareTagCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(FirmwareTagCheck, GivesTheVerdict) {
    const CheckCase& c = GetParam();
    // All flags start at 0 and only the slot of the case's model is set; for a model without
    // variants the flag is ignored.
    int32_t variant[kHardwareVariantCount] = {};
    for (int slot = 0; slot < kHardwareVariantCount; ++slot) {
        if (kHardwareVariantModels[slot] == c.model) variant[slot] = c.variantFlag;
    }
    EXPECT_EQ(CheckTagForModel(c.model, variant, c.tag), c.verdict);
}

using V = TagVerdict;
// The order of the checks shows in the foreign tags: 29 is in the older group like the owner of
// "KELVO4", 13, and asks, while "UNKNOWN" has no owner and is refused even for model 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareTagCheck,
    testing::Values(
        // Own tags, any case and blanks, match silently.
        CheckCase{51, 0, "BJVREU", V::Accept}, CheckCase{8, 0, "zk7/8j", V::Accept},
        CheckCase{9, 0, " ZK7/8J ", V::Accept}, CheckCase{12, 0, "KELVO2/3", V::Accept},
        CheckCase{13, 0, "KELVO4", V::Accept}, CheckCase{1000, 0, "ZEL4", V::Accept},
        CheckCase{1001, 0, "JVR2", V::Accept}, CheckCase{37, 0, "ZV38_HW2", V::Accept},
        // Variants: only the tags the flag selects.
        CheckCase{18, 0, "ZX52", V::Accept}, CheckCase{18, 1, "ZX2_L", V::Accept},
        CheckCase{18, 1, "ZX52", V::VariantMismatch}, CheckCase{18, 0, "ZX2_L", V::VariantMismatch},
        CheckCase{21, 7, "XW9-2", V::Accept}, CheckCase{34, 0, "JVR+", V::VariantMismatch},
        CheckCase{44, 0, "USVA_HW2", V::Accept}, CheckCase{44, 1, "UXELSVA+", V::Accept},
        CheckCase{44, 1, "UXELSVRA", V::VariantMismatch},
        // Foreign tags.
        CheckCase{51, 0, "BJVRUS", V::Refuse}, CheckCase{5, 0, "ZK3", V::AskUser},
        CheckCase{25, 0, "GZE5", V::AskUser}, CheckCase{29, 0, "KELVO4", V::AskUser},
        CheckCase{5, 0, "ZV35J", V::AskUser}, CheckCase{5, 0, "ZV31J", V::AskUser},
        CheckCase{5, 0, "KELVO7", V::Refuse}, CheckCase{30, 0, "ZK9", V::Refuse},
        CheckCase{5, 0, "UNKNOWN", V::Refuse}, CheckCase{18, 0, "K7", V::Refuse}));

TEST(FirmwareTagOwner, KnowsTheTagsOnlyTheCheckAccepts) {
    EXPECT_EQ(TagOwnerModel("KELVO4"), 13);
    EXPECT_EQ(TagOwnerModel("zel4"), 1000);
    EXPECT_EQ(TagOwnerModel("JVR2"), 1001);
    EXPECT_EQ(TagOwnerModel("ZK7/8J"), 8);
    EXPECT_EQ(TagOwnerModel("nothing"), 0);
}

TEST(FirmwareTagOwner, OlderModelsAreNamedByTheirTag) {
    for (int model : {1, 2, 8, 9, 10, 14, 15, 16, 17, 29}) EXPECT_FALSE(NamesFileByModel(model)) << model;
    // Membership of the older group does not decide the naming: 3, 5, 7 and 13 belong to it and
    // are still named by model.
    for (int model : {3, 5, 7, 13, 18, 51, 105}) EXPECT_TRUE(NamesFileByModel(model)) << model;
    EXPECT_FALSE(NamesFileByModel(0));
}

TEST(FirmwareFitsInstrument, TheSecondModelOfASharedTagTakesTheFirstsFileOnly) {
    const struct {
        // Besides both directions of the two shared pairs, 6 into 8 and 2 into 1 show that other
        // models need an exact match.
        int fileModel, instrumentModel;
        bool fits;
    } rows[] = {{6, 6, true},   {8, 9, true},   {9, 8, false},  {11, 12, true}, {12, 11, false},
                {8, 8, true},   {6, 8, false},  {2, 1, false},  {37, 37, true}, {9, 9, true}};
    for (const auto& row : rows)
        EXPECT_EQ(FirmwareFitsInstrument(row.fileModel, row.instrumentModel), row.fits)
            << "file " << row.fileModel << " instrument " << row.instrumentModel;
}

}  // namespace
