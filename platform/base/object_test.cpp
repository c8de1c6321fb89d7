/*
 * Checks the runtime class records and what object loading makes of them. The first tests look
 * classes up by name and create objects from the records found; the later ones use a class whose
 * record skips its C++ base, first in kind-of tests, then in a store and load through a memory
 * file.
 */
#include "platform/base/object.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/archive.h"
#include "platform/base/archive_samples.h"
#include "platform/base/file.h"

namespace {

// A C++ subclass of CSampleA whose runtime class record names CObject as its base, as some
// stored classes do: kind-of tests follow the record, C++ casts follow the C++ type.
class CSampleRecordBase : public CSampleA {
    DECLARE_SERIAL(CSampleRecordBase)
};

}  // namespace

IMPLEMENT_SERIAL(CSampleRecordBase, CObject, 4)

namespace {

TEST(RuntimeClass, IsRegisteredByNameAndCreatesObjects) {
    EXPECT_EQ(CRuntimeClass::FromName("CSampleA"), RUNTIME_CLASS(CSampleA));
    EXPECT_EQ(CRuntimeClass::FromName("CObArray"), RUNTIME_CLASS(CObArray));
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
    std::unique_ptr<CObject> o(RUNTIME_CLASS(CSampleB)->CreateObject());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetRuntimeClass(), RUNTIME_CLASS(CSampleB));
    // CPtrArray has a record but cannot be created from it, so the answer is null rather than an
    // object.
    EXPECT_EQ(RUNTIME_CLASS(CPtrArray)->CreateObject(), nullptr);
}

TEST(RuntimeClass, TheFirstClassOfANameKeepsIt) {
    // Same name but another address, so comparing pointers shows which record the lookup gives.
    static const CRuntimeClass impostor = {"CSampleA", 9, nullptr, RUNTIME_CLASS(CObject)};
    CRuntimeClass::Register(&impostor);
    EXPECT_EQ(CRuntimeClass::FromName("CSampleA"), RUNTIME_CLASS(CSampleA));
}

TEST(RuntimeClass, KindOfFollowsTheRecordNotTheCppBase) {
    CSampleRecordBase o;
    EXPECT_TRUE(o.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_TRUE(o.IsKindOf(RUNTIME_CLASS(CSampleRecordBase)));
    EXPECT_FALSE(o.IsKindOf(RUNTIME_CLASS(CSampleA)));
    EXPECT_TRUE(o.IsSerializable());
    CPtrArray p;
    EXPECT_FALSE(p.IsSerializable());
    EXPECT_TRUE(p.IsKindOf(RUNTIME_CLASS(CObject)));
}

TEST(RuntimeClass, LoadingChecksTheRecordBaseOrTheCppTypeAsAsked) {
    CSampleRecordBase o;
    o.m_value = 42;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // The second store of the same object adds only a 2-byte reference to the first, which is
        // cut off below.
        ar << &o << &o;
        ar.Close();
    }
    std::vector<BYTE> bytes = file.GetData();
    bytes.resize(bytes.size() - 2);  // without the second reference
    {
        CMemFile in(bytes.data(), bytes.size());
        CArchive ar(&in, CArchive::load);
        // The record chain goes from CSampleRecordBase straight to CObject, so asking by record
        // for CSampleA throws.
        EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(CSampleA)), CArchiveException);
    }
    // A new file over the same bytes, since the refused load has already consumed part of the
    // first one.
    CMemFile in(bytes.data(), bytes.size());
    CArchive ar(&in, CArchive::load);
    std::unique_ptr<CSampleA> back(ar.ReadObjectAs<CSampleA>());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_value, 42);
}

}  // namespace
