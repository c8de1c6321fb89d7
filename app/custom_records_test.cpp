// The program finds the custom plans by their type code: linking the application brings the
// record library, which registers its class and texts when it loads.
#include <gtest/gtest.h>

#include <memory>

#include "plan/channel_types.h"
#include "plan/program.h"

namespace {

TEST(CustomRecords, TheProgramCreatesTheGenericCustomPlanByTypeCode) {
    std::unique_ptr<CProgram> record(CreateChannelRecord(13));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetRuntimeClass()->m_lpszClassName, "CChannel_Custom");
    EXPECT_EQ(record->GetTypeCode(), 13);
    EXPECT_EQ(record->GetRecordSize(), 28);
    EXPECT_EQ(record->GetPropertiesDialogId(), 227);
    EXPECT_EQ(CString::FromId(21821), "Modify Program");
}

}  // namespace
