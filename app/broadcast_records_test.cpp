// The program finds the broadcast records by their type codes: linking the application brings
// the record library, which registers its classes and texts when it loads.
#include <gtest/gtest.h>

#include <memory>

#include "plan/channel_types.h"
#include "plan/program.h"

namespace {

TEST(BroadcastRecords, TheProgramCreatesTheStandardPlansByTypeCode) {
    struct Row {
        int code;
        const char* className;
        WORD entrySize;
    };
    for (const Row& row : {Row{11, "CChannel_ter_std", 16}, Row{29, "CChannel_ter_std_new", 20}}) {
        std::unique_ptr<CProgram> record(CreateChannelRecord(row.code));
        ASSERT_NE(record, nullptr) << row.code;
        EXPECT_STREQ(record->GetRuntimeClass()->m_lpszClassName, row.className);
        EXPECT_EQ(record->GetTypeCode(), row.code);
        EXPECT_EQ(record->GetRecordSize(), row.entrySize);
        EXPECT_EQ(record->GetPropertiesDialogId(), 204);
    }
    EXPECT_EQ(CString::FromId(21822), "Modify Channel");
}

}  // namespace
