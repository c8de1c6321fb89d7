/*
 * Checks the base channel record and the factory that builds records from type codes. A small
 * subclass is registered during static initialisation, so the factory knows it before the tests
 * run. Persistence is tested by storing one record to bytes and loading them into another. The
 * last test walks codes 1 to 255 and so meets the subclass too.
 */
#include "testing/archive_bytes.h"
#include "plan/program.h"

#include <gtest/gtest.h>

#include <vector>

#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "testing/scripted_messagebox.h"

// Registered under a code outside the table, as the record subsystems register theirs.
constexpr int kTestTypeCode = 201;

class CRecordTestPlan : public CProgram {
    DECLARE_SERIAL(CRecordTestPlan)
public:
    // Must equal the code given to the registrar below, because the last test compares the two.
    CRecordTestPlan() { m_byTypeCode = kTestTypeCode; }
    // Three information lines: the third call answers 0 and still delivers the last line.
    int GetInfoLine(CString& text) override {
        text.Format("line %d", m_line);
        ++m_line;
        if (m_line < 3) return 1;
        m_line = 0;
        return 0;
    }

private:
    int m_line = 0;
};
// CObject is the named base, so IsKindOf cannot link this class to CProgram; the factory test uses
// dynamic_cast instead.
IMPLEMENT_SERIAL(CRecordTestPlan, CObject, 4)
static const CChannelClassRegistrar kRegisterTestPlan(kTestTypeCode, RUNTIME_CLASS(CRecordTestPlan));

namespace {

TEST(ChannelRecord, ABareRecordAnswersTheNeutralDefaults) {
    CProgram record;
    EXPECT_EQ(record.GetKind(), CPlan_Memory::kindLeaf);
    EXPECT_TRUE(CPlan_Memory::IsProgram(&record));
    EXPECT_EQ(record.GetTypeCode(), 0);
    EXPECT_EQ(record.GetFileNumber(), -1);
    EXPECT_EQ(record.GetInfoLineCount(), 1);
    EXPECT_EQ(record.RefreshFileNumber(), 0);
    EXPECT_EQ(record.IsDirectoryObject(), 0);
    EXPECT_EQ(record.GetPropriety(), nullptr);
    CStringArray none;
    EXPECT_EQ(record.SetCaption(0, "m", none, "c", "n", "t"), 1);
    // Starts non-empty, so the check below proves that the call clears the text even when it
    // answers 0.
    CString text = "left over";
    EXPECT_EQ(record.GetInfoLine(text), 0);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(ChannelRecord, InfoLineCountIsTheLinesPlusOne) {
    CRecordTestPlan record;
    // Two answers of 1 plus the closing 0 make 3; the bare record, which answers 0 at once, counts
    // 1.
    EXPECT_EQ(record.GetInfoLineCount(), 3);
    EXPECT_EQ(record.GetInfoLineCount(), 3);  // the iteration started again
}

TEST(ChannelRecord, ImportingTextIntoARecordThatCannotSaysSo) {
    CScriptedMessageBox boxes;
    CProgram record;
    EXPECT_EQ(record.ImportFromTextFile("/nonexistent/plan.dat"), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Can't execute command");
    EXPECT_EQ(boxes.Boxes()[0].type & MB_TYPEMASK, UINT(MB_OK));
}

TEST(ChannelRecord, TheEraseMarkIsSetClearedAndNotStored) {
    CProgram record;
    EXPECT_EQ(record.MarkForErase(), 1);
    EXPECT_EQ(record.IsMarkedForErase(), 1);
    // Taken while marked, to be compared with the bytes stored after clearing.
    std::vector<BYTE> marked = Store(record);
    EXPECT_EQ(record.ClearEraseMark(), 1);
    EXPECT_EQ(record.IsMarkedForErase(), 0);
    EXPECT_EQ(Store(record), marked);

    record.MarkForErase();
    CProgram loaded;
    Load(loaded, marked);
    EXPECT_EQ(loaded.IsMarkedForErase(), 0);
}

TEST(ChannelRecord, LoadingReplacesTheAttachedPropertyRecord) {
    CProgram withProperties;
    auto* properties = new CPropriety;
    properties->SetName("Plan 1");
    properties->SetFileNumber(3);
    withProperties.SetPropriety(properties);
    CProgram without;

    CProgram target;
    // The target owns a record before loading, so both loads have something to replace: first with
    // the stored record, then with null.
    target.SetPropriety(new CPropriety);
    Load(target, Store(withProperties));
    ASSERT_NE(target.GetPropriety(), nullptr);
    EXPECT_EQ(target.GetPropriety()->GetName(), "Plan 1");
    EXPECT_EQ(target.GetPropriety()->GetFileNumber(), 3);

    Load(target, Store(without));
    EXPECT_EQ(target.GetPropriety(), nullptr);
}

TEST(ChannelRecord, AttachingAPropertyRecordReleasesThePreviousOne) {
    CProgram record;
    record.SetPropriety(new CPropriety);
    auto* second = new CPropriety;
    record.SetPropriety(second);
    EXPECT_EQ(record.GetPropriety(), second);
    // Releasing the old pointer without comparing it first would leave the record holding deleted
    // memory here.
    record.SetPropriety(second);  // the same again keeps it
    EXPECT_EQ(record.GetPropriety(), second);
    record.SetPropriety(nullptr);
    EXPECT_EQ(record.GetPropriety(), nullptr);
    // Without a property record the stored flag is 0 and nothing follows the path fields.
    std::vector<BYTE> bytes = Store(record);
    ASSERT_GE(bytes.size(), 9u);
    // The four bytes checked sit just before the last five; at the minimum size of 9 the range
    // starts at the first byte.
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - 9, bytes.end() - 5), (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST(ChannelRecord, RecordsAreCreatedByTheirTypeCode) {
    std::unique_ptr<CProgram> record(CreateChannelRecord(kTestTypeCode));
    ASSERT_NE(record, nullptr);
    EXPECT_NE(dynamic_cast<CRecordTestPlan*>(record.get()), nullptr);
    EXPECT_EQ(record->GetTypeCode(), kTestTypeCode);
    EXPECT_EQ(CreateChannelRecord(0), nullptr);
    EXPECT_EQ(CreateChannelRecord(202), nullptr);
}

TEST(ChannelRecord, EveryRegisteredRecordReportsItsOwnTypeCode) {
    for (int code = 1; code <= 0xFF; ++code) {
        std::unique_ptr<CProgram> record(CreateChannelRecord(code));
        if (!record) continue;
        SCOPED_TRACE(code);
        EXPECT_EQ(record->GetTypeCode(), code);
    }
}

}  // namespace
