/*
 * Tests links against a small real tree of a folder and two records. The first test deletes the
 * folder through its root and checks that the links read null by the time a handler runs. The
 * second checks that reassigning, clearing or destroying a link takes it off its node. Both look
 * at the handler calls to tell a deletion from a plain release.
 */
#include "plan/node_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "plan/directory.h"
#include "plan/program.h"

namespace {

// A folder of two records under a root.
struct SmallPlan {
    SmallPlan() {
        root.MakeDirectory("Root");
        folder = new CDirectory("Plans");
        root.AddChild("Plans", folder);
        for (const char* name : {"A", "B"}) {
            auto* record = new CProgram;
            folder->InsertChild(name, record);
            records.push_back(record);
        }
    }
    CPlan_Memory root;
    CDirectory* folder = nullptr;
    std::vector<CProgram*> records;
};

TEST(NodeLink, DeletingAFolderLetsGoOfEveryLinkIntoItThenTellsTheirHolders) {
    SmallPlan plan;
    std::vector<const char*> told;
    std::vector<bool> heldWhenTold;
    CNodeLink<CDirectory> folder([&] { told.push_back("folder"); });
    // The handler captures the link being constructed, which works because it runs only on a
    // deletion, after construction.
    CNodeLink<CProgram> first([&] {
        told.push_back("first");
        heldWhenTold.push_back(first.get() != nullptr);
    });
    CNodeLink<CProgram> second;  // no handler: it only lets go
    folder = plan.folder;
    first = plan.records[0];
    second = plan.records[1];
    ASSERT_EQ(first.get(), plan.records[0]);

    ASSERT_EQ(plan.root.ClearDirectory(), 1);  // the folder and its records go

    EXPECT_EQ(folder.get(), nullptr);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(heldWhenTold, std::vector<bool>{false});
}

TEST(NodeLink, ALinkWatchesOnlyItsLatestNodeAndStopsWatchingWhenItGoes) {
    SmallPlan plan;
    int told = 0;
    {
        CNodeLink<CProgram> link([&] { ++told; });
        link = plan.records[0];
        link = plan.records[1];
        EXPECT_EQ(CNodeLinkBase::CountLinks(plan.records[0]), 0);
        EXPECT_EQ(CNodeLinkBase::CountLinks(plan.records[1]), 1);
        link = nullptr;
        EXPECT_EQ(CNodeLinkBase::CountLinks(plan.records[1]), 0);
        // Set again so that the destructor, not an assignment, has to take the link off the node.
        link = plan.records[0];
    }
    EXPECT_EQ(CNodeLinkBase::CountLinks(plan.records[0]), 0);
    ASSERT_TRUE(plan.folder->RemoveLink("Plans\\A"));
    // The record was removed, but no link watched it any more.
    EXPECT_EQ(told, 0);
}

}  // namespace
