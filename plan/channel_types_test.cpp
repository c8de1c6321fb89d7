/*
 * Checks the type table row by row, the standard plan codes, and the rules by which the registry
 * accepts or refuses a class. The registry tests use a record class of their own at a code outside
 * the table. The registry lasts for the whole test program and offers no removal, so codes of the
 * table are compared with what they held before, not expected to be empty.
 */
#include "plan/channel_types.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plan/program.h"

// Above the table's 40 codes, so no row restricts the class, yet still within one byte.
constexpr int kTypeTestCode = 210;

class CTypeTestRecord : public CProgram {
    DECLARE_SERIAL(CTypeTestRecord)
public:
    CTypeTestRecord() { m_byTypeCode = kTypeTestCode; }
};
IMPLEMENT_SERIAL(CTypeTestRecord, CObject, 4)

namespace {

// Makes the wrong-schema class below creatable, so that it is refused for its schema or a taken
// code and not for lacking a create function.
CObject* CreateTypeTestRecord() { return new CTypeTestRecord; }
// The terrestrial standard plan's class name with a schema that is not its own; never
// registered by name, only offered to the channel registry.
const CRuntimeClass kStdPlanWrongSchema = {"CChannel_ter_std", 3, CreateTypeTestRecord, RUNTIME_CLASS(CObject)};

TEST(ChannelTypes, TheTableListsCodesOneToFortyOnceEach) {
    std::set<std::string> names;
    for (int i = 0; i < kChannelTypeCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kChannelTypes[i].code, i + 1);
        // The insertion reports false for a name already seen, so two codes that share a class
        // name fail here.
        EXPECT_TRUE(names.insert(kChannelTypes[i].className).second) << kChannelTypes[i].className;
        EXPECT_GE(kChannelTypes[i].schema, 2u);
        EXPECT_LE(kChannelTypes[i].schema, 4u);
        EXPECT_EQ(FindChannelType(i + 1), &kChannelTypes[i]);
    }
    // The nearest codes on either side of the table, where an index of code - 1 would fall outside
    // it.
    EXPECT_EQ(FindChannelType(0), nullptr);
    EXPECT_EQ(FindChannelType(41), nullptr);
}

TEST(ChannelTypes, RowsNameTheirClassAndSchema) {
    const ChannelTypeRow expected[] = {
        {1, "CChannel_Autoscan_analog", 3}, {6, "CChannel_Logger_QAM", 3},  {8, "CChannel_sat_xzv7", 3},
        {11, "CChannel_ter_std", 4},        {12, "CChannel_sat_analog", 3}, {15, "CChannel_UserData", 2},
        {20, "CChannel_Spettro_Kelvo", 2},  {25, "CChannel_Custom_ZXW", 4}, {29, "CChannel_ter_std_new", 4},
        {34, "CChannel_Bin_KELVO5", 4},     {36, "CChannel_Oem_ZV38", 4},   {39, "CChannel_Spettro_ZV32Y", 2},
        {40, "CChannel_Bin_KOJ_ZV38", 4},
    };
    for (const ChannelTypeRow& row : expected) {
        const ChannelTypeRow* found = FindChannelType(row.code);
        // An assertion, not an expectation: the next checks dereference the row.
        ASSERT_NE(found, nullptr) << int(row.code);
        EXPECT_STREQ(found->className, row.className) << int(row.code);
        EXPECT_EQ(found->schema, row.schema) << int(row.code);
    }
}

TEST(ChannelTypes, OnlyCodesElevenAndTwentyNineAreStandardPlans) {
    // The range runs one code past the table at each end.
    for (int code = 0; code <= 41; ++code)
        EXPECT_EQ(IsStandardPlanType(code), code == 11 || code == 29) << code;
    EXPECT_STREQ(FindChannelType(11)->className, "CChannel_ter_std");
    EXPECT_STREQ(FindChannelType(29)->className, "CChannel_ter_std_new");
}

struct RegistrationCase {
    const char* name;
    int code;
    const CRuntimeClass* runtimeClass;
    BOOL accepted;
};

TEST(ChannelTypes, TheRegistryAcceptsOnlyClassesThatFitTheirCode) {
    // A refused class leaves the registry as it was; other tests of the program may have put the
    // fake instrument's classes at table codes before this one runs.
    const CRuntimeClass* table9 = GetChannelClass(9);
    const CRuntimeClass* table11 = GetChannelClass(11);
    // The order matters: the last case needs code 210 already taken by the accepted ones before
    // it. The wrong-schema class fails at code 11 because its schema is 3 and the row says 4; at
    // 210 no row is consulted, so only the taken code refuses it.
    const RegistrationCase cases[] = {
        {"NoRecordForCodeZero", 0, RUNTIME_CLASS(CTypeTestRecord), FALSE},
        {"CodesAreOneByte", 256, RUNTIME_CLASS(CTypeTestRecord), FALSE},
        {"NotCreatable", 210, RUNTIME_CLASS(CObject), FALSE},
        {"NoClass", 210, nullptr, FALSE},
        {"ATableCodeNeedsItsOwnClass", 9, RUNTIME_CLASS(CTypeTestRecord), FALSE},
        {"ATableCodeNeedsItsOwnSchema", 11, &kStdPlanWrongSchema, FALSE},
        {"ACodeOutsideTheTable", kTypeTestCode, RUNTIME_CLASS(CTypeTestRecord), TRUE},
        {"TheSameClassAgain", kTypeTestCode, RUNTIME_CLASS(CTypeTestRecord), TRUE},
        {"ATakenCodeKeepsItsClass", kTypeTestCode, &kStdPlanWrongSchema, FALSE},
    };
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RegisterChannelClass(c.code, c.runtimeClass), c.accepted);
    }
    EXPECT_EQ(GetChannelClass(kTypeTestCode), RUNTIME_CLASS(CTypeTestRecord));
    // Both sides may be null when nothing was registered at the code.
    EXPECT_EQ(GetChannelClass(9), table9);
    EXPECT_EQ(GetChannelClass(11), table11);
}

}  // namespace
