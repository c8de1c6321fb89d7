/*
 * Checks the folder operations of CInstrument against a small in-memory tree, using a fake
 * instrument that supplies the model code. A table gives the expected path, classes and texts of
 * the folders, and one loop runs the operations through it. Further tests cover names that depend
 * on the model code, folders sharing a parent, the logger's handling of the path, and failure. The
 * operations replace m_pNode with the new folder, so a test that adds several folders with one
 * record sets it back to the root in between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "link/instrument.h"
#include "plan/directory.h"
#include "plan/directory_special.h"
#include "plan/propriety_directory.h"
#include "platform/base/time.h"
#include "testing/fake_instrument.h"

namespace {

using AddOperation = BOOL (CInstrument::*)(CDirectoryNodeInfo*);

// Two values are enough here: a folder whose text is not set at all is expected to read back as
// empty, just like one set to an empty string.
enum class Text { fromInfo, empty };

struct FolderCase {
    const char* name;
    AddOperation add;
    // The same string is expected in two places, as the folder's position in the tree and as the
    // name of its property record.
    const char* path;
    const char* directoryClass;
    const char* proprietyClass;
    const char* proprietyText;
    Text secondText;
    // False expects the record's path to be still "kept", the value that Info() puts there.
    bool fillsPath;
};

// The paths hold for model code 37, which takes the third name of a name table, hence "Mem. Plan",
// "Autoscan" and "Ch.Plan". AddLoggerDirectory2 has no row, because its second parameter does not
// fit AddOperation; it has a test of its own.
const FolderCase kFolders[] = {
    {"Rpl", &CInstrument::AddRplDirectory, "Instrument Files\\Rpl", "CDirectory", "CPropriety_Directory",
     "Custom Info", Text::empty, true},
    {"UserData", &CInstrument::AddUserDataDirectory, "Instrument Files\\UserData", "CDirectory",
     "CPropriety_Directory", "Custom Info", Text::empty, true},
    {"Spectrum", &CInstrument::AddSpectrumDirectory, "Instrument Files\\Spectrum", "CDirectory",
     "CPropriety_Directory", "Custom Info", Text::fromInfo, true},
    {"Logger", &CInstrument::AddLoggerDirectory, "Instrument Files\\Logger", "CDirectory_Bin",
     "CPropriety_Directory", "Custom Info", Text::fromInfo, false},
    {"MemPlanStdTer", &CInstrument::AddMemPlanStdTerDirectory, "Instrument Files\\Terrestre\\Standard",
     "CDirectory", "CPropriety_Directory", "Memory Plan Standard", Text::empty, true},
    {"Ter2", &CInstrument::AddTerDirectory2, "Instrument Files\\Terrestre\\Analog", "CDirectory_TVAnalog",
     "CPropriety_Directory_TVAnalog", "Custom Info", Text::fromInfo, true},
    {"Ter3", &CInstrument::AddTerDirectory3, "Instrument Files\\Terrestre\\Digital", "CDirectory_TVDigital",
     "CPropriety_Directory_TVDigital", "Custom Info", Text::fromInfo, true},
    {"Sat1", &CInstrument::AddSatDirectory1, "Instrument Files\\Satellite\\Digital", "CDirectory_SATDigital",
     "CPropriety_Directory_SATDigital", "Custom Info", Text::fromInfo, true},
    {"Sat2", &CInstrument::AddSatDirectory2, "Instrument Files\\Satellite\\Analog", "CDirectory_SATAnalog",
     "CPropriety_Directory_SATAnalog", "Custom Info", Text::fromInfo, true},
    {"Autoscan1", &CInstrument::AddAutoscanDirectory1, "Instrument Files\\AutoScan Analog",
     "CDirectory_AutoscanTVAnalog", "CPropriety_Directory_TVAnalog", "Custom Info", Text::fromInfo, true},
    {"Autoscan2", &CInstrument::AddAutoscanDirectory2, "Instrument Files\\AutoScan Digital",
     "CDirectory_AutoscanTVDigital", "CPropriety_Directory_TVDigital", "Custom Info", Text::fromInfo, true},
    {"DataLogger1", &CInstrument::AddDataLoggerDirectory1, "Instrument Files\\Data Logger\\Analog",
     "CDirectory_DataloggerAnalog", "CPropriety_Directory_TVAnalog", "Custom Info", Text::fromInfo, true},
    {"DataLogger2", &CInstrument::AddDataLoggerDirectory2, "Instrument Files\\Data Logger\\Digital",
     "CDirectory_DataloggerDigital", "CPropriety_Directory_TVDigital", "Custom Info", Text::fromInfo, true},
    {"DataLogger3", &CInstrument::AddDataLoggerDirectory3, "Instrument Files\\Data Logger\\QAM",
     "CDirectory_DataloggerDigital", "CPropriety_Directory_TVDigital", "Custom Info", Text::fromInfo, true},
    {"DataLogger4", &CInstrument::AddDataLoggerDirectory4, "Instrument Files\\Data Logger\\OFDM",
     "CDirectory_DataloggerDigital", "CPropriety_Directory_TVDigital", "Custom Info", Text::fromInfo, true},
    {"CustomInfo", &CInstrument::AddCustomInfoDirectory, "Instrument Files\\Mem. Plan", "CDirectory_Custom",
     "CPropriety_Directory", "Custom Info", Text::fromInfo, true},
    {"Oem", &CInstrument::AddOemDirectory, "Instrument Files\\OEM File", "CDirectory_Oem", "CPropriety_Directory",
     "Custom Info", Text::fromInfo, true},
    {"Threshold", &CInstrument::AddThresholdDirectory, "Instrument Files\\Threshold", "CDirectory_Thres",
     "CPropriety_Directory", "Custom Info", Text::fromInfo, true},
    {"AutoscanList", &CInstrument::AddAutoscanListDirectory, "Instrument Files\\Autoscan", "CDirectory_Custom",
     "CPropriety_Directory", "Custom Info", Text::fromInfo, true},
    {"KojLogger", &CInstrument::AddKojLoggerDirectory, "Instrument Files\\KOJ Logger", "CDirectory_Bin",
     "CPropriety_Directory", "Custom Info", Text::fromInfo, false},
    {"MemPlanStd", &CInstrument::AddMemPlanStdDirectory, "Instrument Files\\Ch.Plan", "CDirectory_Master",
     "CPropriety_Directory", "Memory Plan Standard", Text::empty, true},
    {"Spectrum2", &CInstrument::AddSpectrumDirectory2, "Instrument Files\\Spectrum", "CDirectory_Bin",
     "CPropriety_Directory", "Custom Info", Text::fromInfo, true},
    {"Ingress", &CInstrument::AddIngressDirectory, "Instrument Files\\Ingress", "CDirectory_Bin",
     "CPropriety_Directory", "Custom Info", Text::fromInfo, true},
};

class DocumentTreeTest : public ::testing::Test {
protected:
    // The root bears the first part of the paths, since the operations and Find both pass paths
    // that start with "Instrument Files".
    DocumentTreeTest() { m_root.MakeDirectory("Instrument Files"); }

    // The node record as the readers fill it before each folder.
    CDirectoryNodeInfo Info() {
        CDirectoryNodeInfo info;
        // The record points into the fixture and does not own the root, so it must not outlive the
        // test.
        info.m_pNode = &m_root;
        // This value matches no folder path, so a path left alone can be told from one that was
        // written.
        info.m_strPath = "kept";
        info.m_strText = "second";
        // The default value, capacity and positions differ from one another, so a mix-up between
        // the three setters would show in the checks.
        info.m_nDefaultValue = -1;
        info.m_nCapacity = 19800;
        info.m_byPositions = 99;
        return info;
    }

    // Gives null for a path that is not found, which lets a test check the absence of a folder as
    // well as its identity.
    CPlan_Memory* Find(const char* path) {
        CPlan_Memory* node = nullptr;
        return m_root.FindChild(path, node) ? node : nullptr;
    }

    // GoogleTest constructs a new fixture for each TEST_F, so no folder passes from one test to
    // another.
    CPlan_Memory m_root;
};

TEST_F(DocumentTreeTest, EachOperationBuildsItsFolderWithItsClassesAndTexts) {
    for (const FolderCase& c : kFolders) {
        SCOPED_TRACE(c.name);
        // The root is made anew for each row because rows may share a path: Spectrum and Spectrum2
        // both use "Instrument Files\Spectrum".
        m_root.MakeDirectory("Instrument Files");
        CFakeInstrument instrument(37);
        CDirectoryNodeInfo info = Info();
        // The property record takes the current time inside the call, so the test can just bound
        // it: the two readings around the call enclose the expected date.
        const COleDateTime before = COleDateTime::GetCurrentTime();
        // The parentheses around instrument.*c.add are needed, as a call binds more tightly than
        // the .* operator.
        EXPECT_EQ((instrument.*c.add)(&info), TRUE);
        const COleDateTime after = COleDateTime::GetCurrentTime();

        auto* directory = dynamic_cast<CDirectory*>(info.m_pNode);
        // A failed ASSERT leaves the whole test and skips the remaining rows, which is needed here
        // because the lines below dereference the pointer.
        ASSERT_NE(directory, nullptr);
        // The cast above accepts any class derived from CDirectory, so the exact class is compared
        // by its runtime name.
        EXPECT_STREQ(directory->GetRuntimeClass()->m_lpszClassName, c.directoryClass);
        EXPECT_TRUE(directory->IsDirectory());
        // Compares pointers, so the folder handed back in the record must be the very node that
        // the tree holds at this path.
        EXPECT_EQ(Find(c.path), directory);
        EXPECT_EQ(info.m_strPath, c.fillsPath ? CString(c.path) : CString("kept"));
        EXPECT_EQ(directory->GetText(), c.secondText == Text::fromInfo ? CString("second") : CString());

        CPropriety_Directory* properties = directory->GetProperties();
        ASSERT_NE(properties, nullptr);
        EXPECT_STREQ(properties->GetRuntimeClass()->m_lpszClassName, c.proprietyClass);
        EXPECT_EQ(properties->GetName(), c.path);
        EXPECT_EQ(properties->GetText(), c.proprietyText);
        EXPECT_EQ(properties->GetDefaultValue(), -1);
        EXPECT_EQ(properties->GetCapacity(), 19800);
        EXPECT_EQ(properties->GetPositions(), 99);
        EXPECT_GE(properties->GetDate().m_dt, before.m_dt);
        EXPECT_LE(properties->GetDate().m_dt, after.m_dt);
        // The count is read from the folder and not from its record, which shows that the 99
        // positions of Info() reach the directory too.
        EXPECT_EQ(directory->GetPositionCount(), 99);
        // Adding a folder must leave no call recorded on the fake instrument.
        EXPECT_TRUE(instrument.Calls().empty());
    }
}

struct ModelNameCase {
    int model;
    const char* masterPath;
    const char* customPath;
    const char* autoscanPath;
};

// Codes 10, 11, 12 and 25 cover the named branches; 18 and 1001 stand for codes that fall through
// to the third name.
TEST_F(DocumentTreeTest, ThreeFolderNamesFollowTheModelCode) {
    const ModelNameCase cases[] = {
        {10, "Instrument Files\\Standard", "Instrument Files\\Memory", "Instrument Files\\Memory"},
        {11, "Instrument Files\\Country", "Instrument Files\\Plans", "Instrument Files\\Plans"},
        {12, "Instrument Files\\Country", "Instrument Files\\Plans", "Instrument Files\\Plans"},
        {25, "Instrument Files\\Country", "Instrument Files\\Plans", "Instrument Files\\Plans"},
        {18, "Instrument Files\\Ch.Plan", "Instrument Files\\Mem. Plan", "Instrument Files\\Autoscan"},
        {1001, "Instrument Files\\Ch.Plan", "Instrument Files\\Mem. Plan", "Instrument Files\\Autoscan"},
    };
    for (const ModelNameCase& c : cases) {
        SCOPED_TRACE(c.model);
        CFakeInstrument instrument(c.model);
        // The list is built inside the loop because the expected paths change with the model code.
        const std::pair<AddOperation, const char*> operations[] = {
            {&CInstrument::AddMemPlanStdDirectory, c.masterPath},
            {&CInstrument::AddCustomInfoDirectory, c.customPath},
            {&CInstrument::AddAutoscanListDirectory, c.autoscanPath},
        };
        for (const auto& [add, path] : operations) {
            // A fresh root is needed per operation, since the custom and autoscan folders have the
            // same path for codes 10, 11, 12 and 25.
            m_root.MakeDirectory("Instrument Files");
            CDirectoryNodeInfo info = Info();
            EXPECT_TRUE((instrument.*add)(&info));
            EXPECT_EQ(info.m_strPath, path);
            EXPECT_EQ(Find(path), info.m_pNode);
        }
    }
}

TEST_F(DocumentTreeTest, TheOemFolderIsTheSameForEveryModel) {
    // The codes include those that change the name of other folders, such as 10 and 11, so a name
    // table used by mistake for this row would show.
    for (int model : {0, 10, 11, 25, 37}) {
        m_root.MakeDirectory("Instrument Files");
        CFakeInstrument instrument(model);
        CDirectoryNodeInfo info = Info();
        EXPECT_TRUE(instrument.AddOemDirectory(&info));
        EXPECT_EQ(info.m_strPath, "Instrument Files\\OEM File") << model;
    }
}

TEST_F(DocumentTreeTest, FoldersOfOneBandShareTheirMiddleFolder) {
    CFakeInstrument instrument(37);
    CDirectoryNodeInfo info = Info();
    EXPECT_TRUE(instrument.AddTerDirectory2(&info));
    // The call above left m_pNode at the new Analog folder; without this line the next folder
    // would be linked from there and not from the root.
    info.m_pNode = &m_root;
    EXPECT_TRUE(instrument.AddTerDirectory3(&info));
    info.m_pNode = &m_root;
    EXPECT_TRUE(instrument.AddAutoscanDirectory1(&info));
    // Three calls leave two children: both terrestrial folders lie under one "Terrestre", and the
    // autoscan folder stands beside it. The ASSERT also guards the GetAt calls that follow.
    ASSERT_EQ(m_root.GetCount(), 2);
    CPlan_Memory* terrestre = m_root.GetAt(0);
    EXPECT_EQ(terrestre->GetName(), "Terrestre");
    ASSERT_EQ(terrestre->GetCount(), 2);
    EXPECT_EQ(terrestre->GetAt(0)->GetName(), "Analog");
    EXPECT_EQ(terrestre->GetAt(1)->GetName(), "Digital");
    EXPECT_EQ(m_root.GetAt(1)->GetName(), "AutoScan Analog");
    // No children here shows that "AutoScan Analog" is one folder name and not a folder with
    // "Analog" inside.
    EXPECT_EQ(m_root.GetAt(1)->GetCount(), 0);
}

TEST_F(DocumentTreeTest, LoggerFoldersKeepThePathOfTheFolderBefore) {
    CFakeInstrument instrument(37);
    CDirectoryNodeInfo info = Info();
    EXPECT_TRUE(instrument.AddCustomInfoDirectory(&info));
    info.m_pNode = &m_root;
    EXPECT_TRUE(instrument.AddLoggerDirectory(&info));
    // The path is still the one AddCustomInfoDirectory wrote, although the node below is already
    // the logger folder; path and node thus refer to different folders after this call.
    EXPECT_EQ(info.m_strPath, "Instrument Files\\Mem. Plan");
    EXPECT_EQ(info.m_pNode, Find("Instrument Files\\Logger"));
    EXPECT_STREQ(info.m_pNode->GetRuntimeClass()->m_lpszClassName, "CDirectory_Bin");
}

TEST_F(DocumentTreeTest, TheSecondLoggerFolderIsLinkedAtTheGivenPath) {
    CFakeInstrument instrument(37);
    CDirectoryNodeInfo info = Info();
    // The given path differs from the row's own, so the checks below can tell which of the two was
    // used for what.
    EXPECT_TRUE(instrument.AddLoggerDirectory2(&info, "Instrument Files\\Meter Logs"));
    auto* directory = dynamic_cast<CDirectory*>(info.m_pNode);
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(Find("Instrument Files\\Meter Logs"), directory);
    EXPECT_EQ(Find("Instrument Files\\Logger"), nullptr);
    // The property name follows the row and not the link path, so the two differ for this folder.
    EXPECT_EQ(directory->GetProperties()->GetName(), "Instrument Files\\Logger");
    EXPECT_EQ(info.m_strPath, "kept");
}

TEST_F(DocumentTreeTest, AFolderWithoutAParentIsNotKept) {
    CFakeInstrument instrument(37);
    CDirectoryNodeInfo info = Info();
    info.m_pNode = nullptr;
    // AddTerDirectory2 gets past the null check on the record and fails on the missing parent,
    // after the folder object has been created.
    EXPECT_FALSE(instrument.AddTerDirectory2(&info));
    EXPECT_EQ(info.m_pNode, nullptr);
    // A null record takes the earliest return, so the call must answer FALSE without reading
    // through the pointer.
    EXPECT_FALSE(instrument.AddRplDirectory(nullptr));
}

}  // namespace
