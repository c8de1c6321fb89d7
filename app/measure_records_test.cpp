// The program finds the measurement tables by their type code: linking the application brings
// the record library, which registers its classes and texts when it loads.
#include <gtest/gtest.h>

#include <memory>

#include "plan/channel_types.h"
#include "plan/program.h"

namespace {

TEST(MeasureRecords, TheProgramCreatesTheMeasurementTablesByTypeCode) {
    const struct {
        int code;
        const char* className;
        int form;
    } tables[] = {{14, "CChannel_Bin", 203},
                  {22, "CChannel_Bin_ZX", 228},
                  {24, "CChannel_Bin_ZW", 228},
                  {26, "CChannel_Bin_ZXW", 228},
                  {28, "CChannel_Bin_K7", 228}};
    for (const auto& table : tables) {
        std::unique_ptr<CProgram> record(CreateChannelRecord(table.code));
        ASSERT_NE(record, nullptr) << table.code;
        EXPECT_STREQ(record->GetRuntimeClass()->m_lpszClassName, table.className);
        EXPECT_EQ(record->GetTypeCode(), table.code);
        EXPECT_EQ(record->GetRecordSize(), 300);
        EXPECT_EQ(record->GetPropertiesDialogId(), table.form);
    }
    EXPECT_EQ(CString::FromId(22381), "WK-HUV-MIV");
}

}  // namespace
