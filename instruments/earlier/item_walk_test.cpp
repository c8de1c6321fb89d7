// The older families' walk over a folder's records (CInstrument_ZK4J::ForEachItem).
#include "plan/item_walk.h"

#include <gtest/gtest.h>

#include <vector>

#include "instruments/earlier/zk4j_instrument.h"
#include "plan/directory.h"
#include "plan/program.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"

namespace {

// A record that notes each request to find its file number again and answers as told.
class CWalkedRecord : public CProgram {
public:
    // The list is a reference shared by the fixture's records, so one vector shows the order of
    // requests across the whole folder.
    CWalkedRecord(std::vector<CString>& calls, int answer) : m_calls(calls), m_answer(answer) {}
    int RefreshFileNumber() override {
        m_calls.push_back(GetName());
        return m_answer;
    }

private:
    std::vector<CString>& m_calls;
    int m_answer;
};

class ItemWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root.MakeDirectory("Instrument Files");
        m_folder = new CDirectory("Logger");
        ASSERT_TRUE(m_root.AddChild("Logger", m_folder));
        auto* properties = new CPropriety_Directory;
        // Three positions, whatever number of records a test adds.
        // PositionsPastTheLastRecordEndTheWalk relies on this by adding only two.
        properties->SetPositions(3);
        m_folder->SetProperties(properties);
        m_info.m_pNode = &m_root;
        m_info.m_strPath = "Instrument Files\\Logger";
    }

    // The file number gives the record its place in the walk. An answer of 1 lets the walk go on,
    // 0 ends it.
    void Add(const char* name, BYTE fileNumber, int answer = 1) {
        auto* record = new CWalkedRecord(m_calls, answer);
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(fileNumber);
        record->SetPropriety(propriety);
        ASSERT_TRUE(m_folder->InsertChild(name, record));
    }

    CPlan_Memory m_root;
    CDirectory* m_folder = nullptr;
    CDirectoryNodeInfo m_info;
    std::vector<CString> m_calls;
};

TEST_F(ItemWalkTest, EachRecordInPositionOrder) {
    // Inserted as C, A, B with file numbers 2, 0, 1, so neither insertion order nor its reverse
    // gives the expected A, B, C.
    Add("C", 2);
    Add("A", 0);
    Add("B", 1);
    CInstrument_ZK4J().ForEachItem(&m_info);
    EXPECT_EQ(m_calls, (std::vector<CString>{"A", "B", "C"}));
}

TEST_F(ItemWalkTest, StopsAtTheFirstRecordThatFails) {
    Add("A", 0);
    // B is still in the list because a record notes the request before it answers 0. C, at
    // position 2, is not asked.
    Add("B", 1, 0);
    Add("C", 2);
    RefreshFolderFileNumbers(&m_info);
    EXPECT_EQ(m_calls, (std::vector<CString>{"A", "B"}));
}

TEST_F(ItemWalkTest, PositionsPastTheLastRecordEndTheWalk) {
    Add("A", 0);
    Add("B", 1);
    RefreshFolderFileNumbers(&m_info);
    EXPECT_EQ(m_calls, (std::vector<CString>{"A", "B"}));
}

TEST_F(ItemWalkTest, NothingHappensWithoutTheFolder) {
    Add("A", 0);
    // Three ways to have no folder, in turn: a path that names no existing folder, a null root
    // node, and a null info.
    m_info.m_strPath = "Instrument Files\\Spectrum";
    RefreshFolderFileNumbers(&m_info);
    m_info.m_pNode = nullptr;
    RefreshFolderFileNumbers(&m_info);
    RefreshFolderFileNumbers(nullptr);
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(ItemWalkTest, FolderWithoutPropertyRecordIsNotWalked) {
    Add("A", 0);
    // Record A stays in the folder; only the folder's properties, which hold the number of
    // positions, are gone.
    m_folder->SetProperties(nullptr);
    RefreshFolderFileNumbers(&m_info);
    EXPECT_TRUE(m_calls.empty());
}

}  // namespace
