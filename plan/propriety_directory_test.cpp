/*
 * Checks the directory and band property records by the runtime class they report, the bytes they
 * store and the text list they exchange. A table of factories drives the checks shared by the
 * group, while the list tests use the plain directory class. Records are stored in two ways: as
 * bare bytes, which another class can load, and as objects, which come back as the class that was
 * written.
 */
#include "testing/archive_bytes.h"
#include "plan/propriety_directory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plan/plan_memory.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"

namespace {

CStringArray Texts(std::initializer_list<const char*> texts) {
    CStringArray list;
    for (const char* text : texts) list.Add(text);
    return list;
}

// Turns the list into a standard vector, so one comparison covers both size and order.
std::vector<std::string> Strings(const CStringArray& list) {
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) out.push_back(list[i].GetString());
    return out;
}

struct ClassRow {
    const char* name;
    // A factory rather than an instance, so each test gets a fresh record, which its unique_ptr
    // then owns.
    std::function<CPropriety*()> create;
    bool isDirectory;
};

const ClassRow kClasses[] = {
    {"CPropriety_Directory", [] { return new CPropriety_Directory; }, true},
    {"CPropriety_Directory_TVAnalog", [] { return new CPropriety_Directory_TVAnalog; }, true},
    {"CPropriety_Directory_TVDigital", [] { return new CPropriety_Directory_TVDigital; }, true},
    {"CPropriety_Directory_SATDigital", [] { return new CPropriety_Directory_SATDigital; }, true},
    {"CPropriety_Directory_SATAnalog", [] { return new CPropriety_Directory_SATAnalog; }, true},
    {"CPropriety_TVAnalog", [] { return new CPropriety_TVAnalog; }, false},
    {"CPropriety_TVDigital", [] { return new CPropriety_TVDigital; }, false},
    {"CPropriety_SATDigital", [] { return new CPropriety_SATDigital; }, false},
    {"CPropriety_SATAnalog", [] { return new CPropriety_SATAnalog; }, false},
};

TEST(DirectoryPropertyRecords, EachClassHasItsOwnRuntimeRecordAndNoDialogOrHeader) {
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<CPropriety> record(row.create());
        const CRuntimeClass* rc = record->GetRuntimeClass();
        EXPECT_STREQ(rc->m_lpszClassName, row.name);
        EXPECT_EQ(rc->m_wSchema, 2u);
        EXPECT_EQ(rc->m_pBaseClass, RUNTIME_CLASS(CObject));
        EXPECT_EQ(CRuntimeClass::FromName(row.name), rc);
        // IsKindOf follows the named base classes, and these lead from the record's class straight
        // to CObject, so CPropriety is not met on the way.
        EXPECT_FALSE(record->IsKindOf(RUNTIME_CLASS(CPropriety)));
        EXPECT_EQ(record->Edit(), 0);
        EXPECT_EQ(record->ReadFromInstrument(), 0);
        EXPECT_EQ(record->WriteHeader(), 0);
        EXPECT_EQ(dynamic_cast<CPropriety_Directory*>(record.get()) != nullptr, row.isDirectory);
    }
}

TEST(DirectoryPropertyRecords, BandRecordsStoreOnlyTheBasePart) {
    CPropriety plain;
    plain.SetName("Memory 1");
    plain.SetCapacity(100);
    const std::vector<BYTE> expected = Store(plain);
    for (const ClassRow& row : kClasses) {
        if (row.isDirectory) continue;
        SCOPED_TRACE(row.name);
        std::unique_ptr<CPropriety> record(row.create());
        record->SetName("Memory 1");
        record->SetCapacity(100);
        // The class names differ, so equal bytes also show that Store writes no class name.
        EXPECT_EQ(Store(*record), expected);
    }
}

TEST(DirectoryPropertyRecords, TheTextListFollowsTheBasePart) {
    CPropriety_Directory record;
    CStringArray texts = Texts({"A", "B"});
    record.SetValue(0, &texts);
    // The base part takes 22 bytes: two empty strings, 12 bytes of date, capacity, count, file
    // number, default value -1 as ffff, and positions. Then comes the text count 2, low byte
    // first, and each text as a length byte and its character, so 0141 is "A".
    EXPECT_EQ(ToHex(Store(record)),
              "00" "00" "00000000" "0000000000000000" "0000" "0000" "00" "ffff" "00"
              "0200" "0141" "0142");
}

TEST(DirectoryPropertyRecords, GetValueReplacesTheCallersListWithTheRecords) {
    CPropriety_Directory record;
    CStringArray texts = Texts({"A", "B"});
    EXPECT_EQ(record.SetValue(0, &texts), 1);
    // Three old entries against two new ones: a copy that only overwrote the front would leave
    // "old 3" behind.
    CStringArray out = Texts({"old 1", "old 2", "old 3"});
    EXPECT_EQ(record.GetValue(0, &out), 1);
    EXPECT_EQ(Strings(out), (std::vector<std::string>{"A", "B"}));

    texts.SetAt(0, "changed");  // the record keeps its own copy
    CStringArray again;
    record.GetValue(0, &again);
    EXPECT_EQ(Strings(again), (std::vector<std::string>{"A", "B"}));
}

TEST(DirectoryPropertyRecords, OnlyValueTypeZeroIsKnown) {
    CPropriety_Directory record;
    CStringArray texts = Texts({"A"});
    record.SetValue(0, &texts);
    CStringArray other = Texts({"X"});
    EXPECT_EQ(record.SetValue(1, &other), 0);
    EXPECT_EQ(record.GetValue(1, &other), 0);
    // The refused read must leave the caller's list as it was; the check after it shows that the
    // refused write left the record alone.
    EXPECT_EQ(Strings(other), (std::vector<std::string>{"X"}));
    CStringArray out;
    record.GetValue(0, &out);
    EXPECT_EQ(Strings(out), (std::vector<std::string>{"A"}));

    CStringArray empty;
    // An empty list is a valid value, so the answer is 1. Since out still holds "A", the last
    // check also proves that reading an empty list clears the caller's.
    EXPECT_EQ(record.SetValue(0, &empty), 1);
    record.GetValue(0, &out);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(DirectoryPropertyRecords, ABandDirectoryLoadsBackAsAPlainDirectoryRecord) {
    CPropriety_Directory_TVAnalog band;
    // The fields get different values, so two of them mixed up on loading would show.
    band.SetPositions(20);
    band.SetCapacity(99);
    band.SetCount(12);
    band.SetDefaultValue(0x0400);
    band.SetFileNumber(1);
    CStringArray texts = Texts({"Terrestre", "Analog"});
    band.SetValue(0, &texts);

    CPropriety_Directory loaded;
    Load(loaded, Store(band));
    EXPECT_EQ(loaded.GetPositions(), 20);
    EXPECT_EQ(loaded.GetCapacity(), 99);
    EXPECT_EQ(loaded.GetCount(), 12);
    EXPECT_EQ(loaded.GetDefaultValue(), 0x0400);
    EXPECT_EQ(loaded.GetFileNumber(), 1);
    CStringArray out;
    loaded.GetValue(0, &out);
    EXPECT_EQ(Strings(out), (std::vector<std::string>{"Terrestre", "Analog"}));
}

// Their runtime records name CObject as base, so a property record read as an object is
// checked by its C++ type; anything that is not one is refused.
TEST(DirectoryPropertyRecords, ReadAsObjectsTheyAreCheckedByTheirCppType) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        CPropriety_Directory_SATAnalog band;
        CPlan_Memory node;
        ar.WriteObject(&band);
        ar.WriteObject(&node);
        // Flushes the archive before the file's data is taken below.
        ar.Close();
    }
    std::vector<BYTE> bytes = file.GetData();
    CMemFile in(bytes.data(), bytes.size());
    CArchive ar(&in, CArchive::load);
    std::unique_ptr<CPropriety> band(ar.ReadObjectAs<CPropriety>());
    EXPECT_NE(dynamic_cast<CPropriety_Directory_SATAnalog*>(band.get()), nullptr);
    try {
        // Objects come back in the order written, so this read meets the plan node, and returning
        // normally would be the failure.
        std::unique_ptr<CPropriety> wrong(ar.ReadObjectAs<CPropriety>());
        ADD_FAILURE() << "a plan node was taken for a property record";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
}

}  // namespace
