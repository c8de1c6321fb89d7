/*
 * Pins the archive encoding down by storing values into a memory file, comparing the result with
 * hand-written hex and loading those bytes again. Malformed input comes from a table that pairs a
 * byte string with the exception cause it must raise. Loaded objects are on the heap and belong to
 * the test, which frees them with DeleteAll or a unique_ptr, while many of the stored ones live on
 * the stack and must not be deleted. The last part builds seed archives as operation bytes
 * followed by data, the form LoadArchiveOps reads.
 */
#include "platform/base/archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/base/archive_samples.h"
#include "platform/base/file.h"
#include "platform/base/test_support.h"
#include "testing/fuzz_seeds.h"

using basetest::Concat;
using basetest::Hex;

namespace {

// Runs the callback on a storing archive and answers the bytes it produced. Close has to come
// before GetData, because written bytes may still sit in the archive's buffer until it flushes.
std::vector<BYTE> Store(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
    return file.GetData();
}

std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// ---- scalars and strings ----

TEST(ArchiveScalars, AreLittleEndianOfTheirOwnWidth) {
    auto bytes = Store([](CArchive& ar) {
        ar << static_cast<BYTE>(0x12) << static_cast<WORD>(0x3456) << static_cast<DWORD>(0x789ABCDE)
           << -2 << static_cast<short>(-3) << 1.0f << 1.0;
    });
    // One group for each value, low byte first: 0x3456 becomes 56 34, the int -2 takes four bytes
    // and the short -3 two. The floating-point values are their IEEE bit patterns, so 1.0f, which
    // is 0x3F800000, ends in 80 3F.
    EXPECT_EQ(bytes, Hex("12 5634 DEBC9A78 FEFFFFFF FDFF 0000803F 000000000000F03F"));

    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    BYTE b; WORD w; DWORD d; int i; short s; float f; double x;
    ar >> b >> w >> d >> i >> s >> f >> x;
    EXPECT_EQ(b, 0x12);
    EXPECT_EQ(w, 0x3456);
    EXPECT_EQ(d, 0x789ABCDEu);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(s, -3);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(ar.GetRemaining(), 0u);
    // The typed operators throw at the end of the data, where the raw Read would answer a short
    // count.
    EXPECT_THROW(ar >> b, CArchiveException);
}

// A text length and the hex of the length prefix expected in front of the characters.
struct StringCase {
    const char* name;
    size_t length;
    const char* prefix;
};

// GoogleTest finds this overload by the argument's namespace and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class ArchiveStringLength : public ::testing::TestWithParam<StringCase> {};

TEST_P(ArchiveStringLength, WritesThePrefixOfItsLengthAndReadsItBack) {
    const StringCase& c = GetParam();
    std::string text(c.length, 'x');
    // Cycling through the alphabet makes a shifted or dropped character visible, which a run of
    // one letter would hide.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    auto bytes = Store([&](CArchive& ar) { ar << CString(text); });
    EXPECT_EQ(bytes, Concat(Hex(c.prefix), Bytes(text)));

    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    CString back;
    ar >> back;
    EXPECT_EQ(back.str(), text);
}

// The lengths sit on both sides of each change of prefix. 254 still fits one byte; 255 is itself
// the escape FF, so it needs FF and a word. The word form ends at 0xFFFD, because FF FEFF
// introduces the wide form, so 0xFFFE already takes FF FFFF and a double word. The names become
// part of the test names and must be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ArchiveStringLength,
    ::testing::Values(StringCase{"Empty", 0, "00"}, StringCase{"Len254", 254, "FE"},
                      StringCase{"Len255", 255, "FF FF00"}, StringCase{"Len0xFFFD", 0xFFFD, "FF FDFF"},
                      StringCase{"Len0xFFFE", 0xFFFE, "FF FFFF FEFF0000"},
                      StringCase{"Len0x10000", 0x10000, "FF FFFF 00000100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveString, KeepsWindows1252BytesAsTheyAre) {
    CString text = W1252("Señal 5°C €");
    auto bytes = Store([&](CArchive& ar) { ar << text; });
    // 0B is the length of 11 characters, one byte each: ñ is F1, ° is B0 and € is 80.
    EXPECT_EQ(bytes, Hex("0B 53 65 F1 61 6C 20 35 B0 43 20 80"));
}

// After the marker FF FEFF the length starts afresh with its own one-, three- or seven-byte form
// and counts 16-bit units, not bytes. In the first row 03 is followed by six bytes, and the unit
// AC20, which is 0x20AC, narrows to 80. A unit without a Windows-1252 character becomes a question
// mark.
TEST(ArchiveString, ReadsTheWideFormNarrowedToWindows1252) {
    struct {
        const char* bytes;
        std::string expected;
    } rows[] = {
        {"FF FEFF 03 4100 E900 AC20", "A\xE9\x80"},                   // A é €
        {"FF FEFF 02 3A04 3DD8", "??"},                               // Cyrillic, half a pair
        {"FF FEFF 00", ""},
        {"FF FEFF FF 0300 4100 4200 4300", "ABC"},                    // word length after the marker
        {"FF FEFF FF FFFF 02000000 4100 4200", "AB"},                 // double-word length
    };
    for (const auto& row : rows) {
        auto bytes = Hex(row.bytes);
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        CString s;
        ar >> s;
        EXPECT_EQ(s.str(), row.expected) << row.bytes;
        // Nothing may be left over: a length taken as bytes would stop halfway through the units.
        EXPECT_EQ(ar.GetRemaining(), 0u) << row.bytes;
    }
}

// ---- counts ----

TEST(ArchiveCount, UsesAWordBelow0xFFFFAndAnEscapeAbove) {
    // 0xFFFE is the largest count that fits the plain word. 0xFFFF is the escape itself, so that
    // count has to be written as the escape and a double word.
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0xFFFE); }), Hex("FEFF"));
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0xFFFF); }), Hex("FFFF FFFF0000"));
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0x12345); }), Hex("FFFF 45230100"));
    // The second count, 3, shows that the escaped one takes exactly six bytes.
    auto bytes = Hex("FFFF 45230100 0300");
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(ar.ReadCount(), 0x12345u);
    EXPECT_EQ(ar.ReadCount(), 3u);
}

// ---- object references ----

TEST(ArchiveObjects, ThreeObjectsOfTwoClassesWriteTheThirdAsAClassReference) {
    CObArray list;
    CSampleA a1(0x11), a2(0x22);
    CSampleB b1(0x3344);
    list.Add(&a1);
    list.Add(&b1);
    list.Add(&a2);
    list.Add(nullptr);
    // The list is serialised in place, so the bytes begin with its count of 4 and not with a class
    // record. FFFF announces a new class, followed by schema, name length and name. The third
    // object needs just 0180, which is 0x8001: the high bit marks a class reference and the rest
    // is index 1. The null element is the word 0.
    auto bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
    // Indices: class CSampleA 1, a1 2, class CSampleB 3, b1 4, a2 5.
    EXPECT_EQ(bytes, Concat(Concat(Hex("0400 FFFF 0100 0800"), Bytes("CSampleA")),
                            Concat(Concat(Hex("11 FFFF 0200 0800"), Bytes("CSampleB")),
                                   Hex("4433 0180 22 0000"))));

    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    CObArray back;
    back.Serialize(ar);
    ASSERT_EQ(back.GetSize(), 4);
    auto* r1 = dynamic_cast<CSampleA*>(back[0]);
    auto* r2 = dynamic_cast<CSampleB*>(back[1]);
    auto* r3 = dynamic_cast<CSampleA*>(back[2]);
    ASSERT_TRUE(r1 && r2 && r3);
    EXPECT_EQ(r1->m_value, 0x11);
    EXPECT_EQ(r2->m_value, 0x3344);
    EXPECT_EQ(r3->m_value, 0x22);
    EXPECT_EQ(back[3], nullptr);
    // Frees the loaded copies. The list stored above points to objects on the stack and must not
    // go through DeleteAll.
    DeleteAll(back);
}

TEST(ArchiveObjects, StoringTheSameObjectAgainWritesItsIndex) {
    CSampleA a(1);
    // The class takes index 1 and the object 2, so the second mention is the word 0200 with no
    // data after it. These bytes are compared but not loaded, as loading refuses a reference to an
    // object already read.
    auto bytes = Store([&](CArchive& ar) { ar << &a << &a; });
    EXPECT_EQ(bytes, Concat(Concat(Hex("FFFF 0100 0800"), Bytes("CSampleA")), Hex("01 0200")));
}

// Indices from 0x7FFF on go as the word 0x7FFF and a double word, with the high bit for a class.
TEST(ArchiveObjects, LargeIndicesUseThe0x7FFFEscape) {
    const int count = 0x7FFD;  // CSampleA is 1, its objects 2..0x7FFE
    // Owns the objects, while the list merely points to them. They have to stay alive until the
    // store is done, since the archive recognises a repeated object by its address.
    std::vector<std::unique_ptr<CSampleA>> as;
    CObArray list;
    for (int i = 0; i < count; ++i) {
        as.push_back(std::make_unique<CSampleA>(static_cast<BYTE>(i)));
        list.Add(as.back().get());
    }
    CSampleB b1(1), b2(2);
    list.Add(&b1);  // class CSampleB 0x7FFF, b1 0x8000
    list.Add(&b2);  // a class reference to 0x7FFF
    auto bytes = Store([&](CArchive& ar) {
        list.Serialize(ar);
        ar << &b1 << as[0].get() << as.back().get();
    });
    // Reads in order as the CSampleB record, b1's value 1, the escaped class reference 0x7FFF with
    // the top bit of the double word set, and b2's value 2. Then come the three repeated objects:
    // b1 as the escaped index 0x8000, the first CSampleA as the word 2 and the last as 0x7FFE, the
    // highest index that needs no escape.
    const auto tail = Concat(Concat(Hex("FFFF 0200 0800"), Bytes("CSampleB")),
                             Hex("0100  FF7F FF7F0080 0200  FF7F 00800000  0200  FE7F"));
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), bytes.end()), tail);
    // The last CSampleA before the escape is a plain class reference 0x8001 and its byte.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 2 + 14 + 1, bytes.begin() + 2 + 14 + 4), Hex("0180 01"));

    // Cuts off the three repeated references, six bytes for the escaped one and two for each of
    // the others. Loading would refuse them, so what remains is the list by itself.
    std::vector<BYTE> listOnly(bytes.begin(), bytes.end() - 10);
    CMemFile file(listOnly.data(), listOnly.size());
    CArchive ar(&file, CArchive::load);
    CObArray back;
    back.Serialize(ar);
    ASSERT_EQ(back.GetSize(), count + 2);
    // The value was cut to a byte when stored: the last index is 0x7FFC, so 0xFC is expected.
    EXPECT_EQ(static_cast<CSampleA*>(back[count - 1])->m_value, static_cast<BYTE>(count - 1));
    ASSERT_NE(dynamic_cast<CSampleB*>(back[count + 1]), nullptr);
    EXPECT_EQ(static_cast<CSampleB*>(back[count + 1])->m_value, 2);
    DeleteAll(back);
}

TEST(ArchiveObjects, AnObjectGraphRoundTripsToTheSameBytes) {
    // The root can live on the stack, but whatever is passed to AddChild must come from new,
    // because the node's destructor deletes its children.
    CSampleNode root;
    root.m_name = W1252("Räume");
    root.m_date = COleDateTime(2024, 2, 29, 13, 45, 30);
    root.m_values.Add(7);
    root.m_values.Add(0xFFFFFFFF);
    root.m_notes.Add("first");
    // 300 characters take the string past the one-byte length prefix inside a larger object.
    root.m_notes.Add(CString(std::string(300, 'n')));
    auto* child = new CSampleNode;
    child->m_name = "child";
    child->AddChild(new CSampleA(9));
    child->AddChild(nullptr);
    child->AddChild(new CSampleB(0xBEEF));
    root.AddChild(child);
    root.AddChild(new CSampleA(10));
    // A node without children, so that a null list reference is stored and loaded too.
    root.AddChild(new CSampleNode);

    auto bytes = Store([&](CArchive& ar) { ar << &root; });
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CSampleNode> back(ar.ReadObjectAs<CSampleNode>());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ar.GetRemaining(), 0u);
    EXPECT_EQ(back->m_name, root.m_name);
    EXPECT_EQ(back->m_date, root.m_date);
    EXPECT_EQ(back->m_values.vec(), root.m_values.vec());
    EXPECT_EQ(back->m_notes.GetAt(1), root.m_notes.GetAt(1));
    ASSERT_NE(back->m_children, nullptr);
    ASSERT_EQ(back->m_children->GetSize(), 3);
    auto* backChild = dynamic_cast<CSampleNode*>(back->m_children->GetAt(0));
    ASSERT_NE(backChild, nullptr);
    ASSERT_EQ(backChild->m_children->GetSize(), 3);
    EXPECT_EQ(backChild->m_children->GetAt(1), nullptr);
    EXPECT_EQ(static_cast<CSampleB*>(backChild->m_children->GetAt(2))->m_value, 0xBEEF);
    EXPECT_EQ(dynamic_cast<CSampleNode*>(back->m_children->GetAt(2))->m_children, nullptr);

    // Storing the loaded tree again also covers the fields not compared above: a value lost or
    // changed on the way would alter the bytes.
    EXPECT_EQ(Store([&](CArchive& out) { out << back.get(); }), bytes);
}

TEST(ArchiveObjects, SchemaOfTheClassRecordIsKnownWhileTheObjectLoads) {
    CSampleB b(5);
    auto bytes = Store([&](CArchive& ar) { ar << &b; });
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> o(ar.ReadObject(RUNTIME_CLASS(CSampleB)));
    // The 2 is the schema given to CSampleB in its IMPLEMENT_SERIAL, and it can still be asked for
    // after ReadObject returns.
    EXPECT_EQ(ar.GetObjectSchema(), 2u);
}

TEST(ArchiveObjects, StoringAnObjectOfANonSerialisableClassIsBadClass) {
    CPtrArray notStored;
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    try {
        ar << &notStored;
        // FAIL returns from the test and does not throw, so the handler below sees nothing but the
        // archive's own exception.
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
}

TEST(ArchiveFile, ClosingALoadGivesUnreadBytesBackToTheFile) {
    auto bytes = Store([](CArchive& ar) { ar << static_cast<DWORD>(1) << static_cast<DWORD>(2); });
    CMemFile file(bytes.data(), bytes.size());
    {
        CArchive ar(&file, CArchive::load);
        DWORD v;
        ar >> v;
        ar.Close();
    }
    // One of the two double words was used. The archive may have read both ahead, so Close has to
    // move the file back to 4 for whoever reads on from there.
    EXPECT_EQ(file.GetPosition(), 4u);
}

TEST(ArchiveFile, StoresThroughARealFile) {
    basetest::TempFolder folder;
    const std::string path = folder.File("a.bin");
    {
        // The block ends the writer's life before the same path is opened for reading. Inside it
        // the archive closes first, because its flush still needs an open file.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << CString("abc") << static_cast<WORD>(7);
        ar.Close();
        file.Close();
    }
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    // One prefix byte, three characters and a two-byte word.
    EXPECT_EQ(ar.GetRemaining(), 6u);
    CString s;
    WORD w;
    ar >> s >> w;
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(w, 7);
}

// ---- hostile input ----

struct BadCase {
    const char* name;
    std::vector<BYTE> bytes;
    // The m_cause expected in the exception.
    int cause;
    // The class handed to ReadObject; null accepts any.
    const CRuntimeClass* required = nullptr;
};

// Builds the start of a new class record: the tag FFFF, the schema and the name. The schema is
// given as hex in file order, so "0100" is 1. The length is printed as one byte and a zero, 8
// giving 0800, which holds for names shorter than 256 characters.
std::vector<BYTE> ClassRecord(const char* schema, const char* name) {
    std::string n(name);
    char len[8];
    std::snprintf(len, sizeof len, "%02X00", static_cast<unsigned>(n.size()));
    return Concat(Hex(std::string("FFFF ") + schema + " " + len), Bytes(n));
}

std::vector<BadCase> BadCases() {
    const auto a = Concat(ClassRecord("0100", "CSampleA"), Hex("05"));  // class 1, object 2 alone
    const auto list = ClassRecord("0000", "CObArray");                    // class 1, list 2; then a 3, 4
    // Cases built on list depend on the shared numbering. With the list as object 2, the CSampleA
    // after it is class 3 and object 4, so 0480 names an object where a class belongs, and 0400
    // names an object already read. In the nested case 0180 opens a second list as object 3. The
    // node cases spell out an empty name, 12 zero bytes of date and two zero counts before the
    // children. The wide name claims 0x80000000 units, whose size in bytes no longer fits 32 bits.
    return {
        {"EmptyFile", {}, CArchiveException::endOfFile},
        {"HalfATag", Hex("FF"), CArchiveException::endOfFile},
        {"TruncatedClassRecord", Hex("FFFF 01"), CArchiveException::endOfFile},
        {"ClassNameLongerThanTheFile", Concat(Hex("FFFF 0100 FF00"), Bytes("CSampleA")),
         CArchiveException::endOfFile},
        {"UnknownClassName", ClassRecord("0100", "CNoSuchClass"), CArchiveException::badClass},
        {"ClassNameWithANul", Concat(Hex("FFFF 0100 0900"), Concat(Bytes("CSampleA"), Hex("00"))),
         CArchiveException::badClass},
        {"NonSerialisableClass", ClassRecord("FFFF", "CPtrArray"), CArchiveException::badClass},
        {"WrongSchema", Concat(ClassRecord("0200", "CSampleA"), Hex("05")), CArchiveException::badSchema},
        {"TruncatedObjectData", ClassRecord("0200", "CSampleB"), CArchiveException::endOfFile},
        {"ClassIndexZero", Hex("0080"), CArchiveException::badIndex},
        {"ClassIndexPointsNowhere", Hex("0580"), CArchiveException::badIndex},
        {"BigClassIndexPointsNowhere", Hex("FF7F 05000080"), CArchiveException::badIndex},
        {"ObjectIndexPointsNowhere", Hex("0500"), CArchiveException::badIndex},
        {"BigObjectIndexPointsNowhere", Hex("FF7F 10000000"), CArchiveException::badIndex},
        {"ClassReferenceToAnObject", Concat(Concat(list, Hex("0200")), Concat(a, Hex("0480"))),
         CArchiveException::badIndex},
        {"SecondReferenceToAnObject", Concat(Concat(list, Hex("0200")), Concat(a, Hex("0400"))),
         CArchiveException::badIndex},
        {"ListReferencesItself", Concat(list, Hex("0100 0200")), CArchiveException::badIndex},
        {"ListCountLargerThanTheFile", Concat(list, Hex("FFFF FFFFFF7F 0000")), CArchiveException::endOfFile},
        {"ListCountLargerThanTheFileBy1", Concat(list, Hex("0200 0000")), CArchiveException::endOfFile},
        {"BadElementAfterGoodOnes", Concat(Concat(list, Hex("0300")), Concat(a, Hex("0380 06 0900"))),
         CArchiveException::badIndex},
        {"BadElementAfterANestedList",
         Concat(Concat(list, Hex("0200 0180 0100")), Concat(a, Hex("0900"))), CArchiveException::badIndex},
        {"WrongClassWhereAnotherIsExpected", a, CArchiveException::badClass, RUNTIME_CLASS(CSampleB)},
        {"ByteArrayCountLargerThanTheFile",
         Concat(ClassRecord("0000", "CByteArray"), Hex("FFFF 00000010 0102")), CArchiveException::endOfFile},
        {"StringArrayCountLargerThanTheFile",
         Concat(ClassRecord("0000", "CStringArray"), Hex("FFFF 00000001 00")), CArchiveException::endOfFile},
        {"NodeNameLongerThanTheFile",
         Concat(ClassRecord("0300", "CSampleNode"), Hex("FF FFFF FFFFFF7F 41")), CArchiveException::endOfFile},
        {"WideNameLongerThanTheFile",
         Concat(ClassRecord("0300", "CSampleNode"), Hex("FF FEFF FF FFFF 00000080 4100")),
         CArchiveException::endOfFile},
        {"NodeChildrenOfTheWrongClass",
         Concat(ClassRecord("0300", "CSampleNode"),
                Concat(Hex("00 00000000 0000000000000000 0000 0000"), ClassRecord("0100", "CSampleA"))),
         CArchiveException::badClass},
        {"NodeReferencesItselfAsChildren",
         Concat(ClassRecord("0300", "CSampleNode"), Hex("00 00000000 0000000000000000 0000 0000 0200")),
         CArchiveException::badIndex},
    };
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class ArchiveBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(ArchiveBadInput, RaisesItsArchiveErrorAndLeaksNothing) {
    const BadCase& c = GetParam();
    CMemFile file(c.bytes.data(), c.bytes.size());
    CArchive ar(&file, CArchive::load);
    try {
        // The pointer takes over a result only once ReadObject returns. After a throw the test has
        // no way to reach a half-built object, so freeing it falls to the loading code.
        std::unique_ptr<CObject> o(ar.ReadObject(c.required));
        FAIL() << "loaded without an error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, c.cause) << e.GetErrorMessage().GetString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiveBadInput, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts its objects alive, so that a test sees what a refused load leaves behind.
class CCountedSample : public CObject {
    DECLARE_SERIAL(CCountedSample)
public:
    // Loading creates objects through this same constructor, so the counter covers those made by
    // an archive as well as those made by the test.
    CCountedSample() { ++s_alive; }
    ~CCountedSample() override { --s_alive; }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) ar << m_value; else ar >> m_value;
    }
    BYTE m_value = 0;
    static int s_alive;
};
int CCountedSample::s_alive = 0;
IMPLEMENT_SERIAL(CCountedSample, CObject, 1)

// A list of objects where another type belongs: refused before the list reads anything, so
// nothing it would hold (and never delete) is made.
TEST(ArchiveBadInput, ReadObjectAsRefusesAnotherTypeBeforeItReadsItsContents) {
    CObArray list;
    for (BYTE i = 0; i < 3; ++i) list.Add(new CCountedSample);
    auto bytes = Store([&](CArchive& ar) { ar << &list; });
    DeleteAll(list);
    // The count must be back at zero here, or the check after the refused load could not tell old
    // objects from new ones.
    ASSERT_EQ(CCountedSample::s_alive, 0);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    try {
        // The result is dropped because the call has to throw.
        ar.ReadObjectAs<CSampleB>();
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
    EXPECT_EQ(CCountedSample::s_alive, 0);
    // The 14 bytes are the tag, the schema and the name length at two bytes each, and eight
    // letters of name. The list's own count is still unread, which shows that the type was checked
    // before Serialize ran.
    EXPECT_EQ(ar.GetRemaining(), bytes.size() - 14);  // the tag and the class record "CObArray"
}

TEST(ArchiveBadInput, EnsureAvailableComparesWithoutOverflow) {
    auto bytes = Hex("00 01 02 03");
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    // Two items of two bytes fill the four available exactly and pass, while three would need six.
    // The ~0ULL rows make the product of count and size too large for 64 bits, once through each
    // argument.
    EXPECT_NO_THROW(ar.EnsureAvailable(2, 2));
    EXPECT_THROW(ar.EnsureAvailable(3, 2), CArchiveException);
    EXPECT_THROW(ar.EnsureAvailable(~0ULL, 2), CArchiveException);
    EXPECT_THROW(ar.EnsureAvailable(2, ~0ULL), CArchiveException);
}

TEST(ArchiveModes, WritingALoadAndReadingAStoreAreRefused) {
    CMemFile file;
    CArchive store(&file, CArchive::store);
    BYTE b;
    try {
        store >> b;
        FAIL();
    } catch (const CArchiveException& e) {
        // The cause describes the archive and not the attempt: one opened for storing is
        // writeOnly, one opened for loading readOnly.
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    CArchive load(&file, CArchive::load);
    try {
        load << b;
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}

}  // namespace

namespace {

// Builds nodes that each hold the next as their single child. The count includes the top node,
// hence the loop from 1. The caller owns the top, and deleting it frees the whole chain.
CSampleNode* Chain(int depth) {
    auto* top = new CSampleNode;
    CSampleNode* at = top;
    for (int i = 1; i < depth; ++i) {
        auto* next = new CSampleNode;
        at->AddChild(next);
        at = next;
    }
    return top;
}

std::vector<BYTE> StoreNode(CSampleNode* node) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar << node;
    ar.Close();
    return file.GetData();
}

TEST(ArchiveBadInput, NestingDeeperThanAnyStoredTreeIsRefused) {
    // Each node but the last adds a list between itself and the next, so 60 nodes nest 119 objects
    // deep and 150 nest 299. The first has to load and the second has to be refused.
    std::unique_ptr<CSampleNode> shallow(Chain(60)), deep(Chain(150));
    auto ok = StoreNode(shallow.get());
    CMemFile okFile(ok.data(), ok.size());
    CArchive okAr(&okFile, CArchive::load);
    std::unique_ptr<CObject> back(okAr.ReadObject(nullptr));
    EXPECT_NE(back, nullptr);

    auto bad = StoreNode(deep.get());  // node and list alternate: 300 levels
    CMemFile badFile(bad.data(), bad.size());
    CArchive badAr(&badFile, CArchive::load);
    try {
        std::unique_ptr<CObject> o(badAr.ReadObject(nullptr));
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::genericException);
    }
}

}  // namespace

namespace {

// The seed archives of the fuzz target, kept under testdata/archive_fuzz_seeds.
FuzzSeeds ArchiveSeeds() {
    std::vector<std::pair<std::string, std::vector<BYTE>>> seeds;
    // Every seed gets an archive of its own, so its class and object indices start from 1, as they
    // do when LoadArchiveOps opens it.
    auto add = [&](const char* name, const std::function<void(CArchive&)>& write) {
        seeds.emplace_back(name, Store(write));
    };
    add("graph", [](CArchive& ar) {
        CSampleNode root;
        root.m_name = "root";
        root.m_date = COleDateTime(2020, 5, 17, 8, 30, 0);
        root.m_values.Add(1);
        root.m_notes.Add("note");
        auto* child = new CSampleNode;
        child->AddChild(new CSampleA(1));
        child->AddChild(new CSampleB(2));
        child->AddChild(new CSampleA(3));
        root.AddChild(child);
        root.AddChild(nullptr);
        // The operation byte tells LoadArchiveOps how to read what follows; without it the first
        // byte of the object's tag would be taken as the operation.
        ar << static_cast<BYTE>(opObject) << &root;
    });
    add("strings", [](CArchive& ar) {
        ar << static_cast<BYTE>(opString) << CString();
        ar << static_cast<BYTE>(opString) << CString(std::string(255, 's'));
        ar << static_cast<BYTE>(opString);
        // Written as raw bytes because storing a CString never produces the wide form.
        auto wide = Hex("FF FEFF 02 4100 AC20");
        ar.Write(wide.data(), static_cast<UINT>(wide.size()));
    });
    add("dates_counts", [](CArchive& ar) {
        // A moment before the OLE zero date of 30 December 1899, so the stored number is negative:
        // -1.25.
        ar << static_cast<BYTE>(opDate) << COleDateTime(1899, 12, 29, 6, 0, 0);
        COleDateTime null;
        null.SetStatus(COleDateTime::null);
        ar << static_cast<BYTE>(opDate) << null;
        ar << static_cast<BYTE>(opCount);
        ar.WriteCount(3);
        ar << static_cast<BYTE>(opCount);
        // 0x10000 is past the word form, so the seeds hold both forms of a count.
        ar.WriteCount(0x10000);
    });
    add("list", [](CArchive& ar) {
        CSampleA a1(1), a2(2);
        CSampleB b(3);
        CObArray list;
        list.Add(&a1);
        list.Add(&b);
        list.Add(&a2);
        list.Add(nullptr);
        ar << static_cast<BYTE>(opList);
        // Written in place with no class record, to match opList, which calls Serialize directly
        // on its own list.
        list.Serialize(ar);
    });
    add("arrays", [](CArchive& ar) {
        CByteArray bytes;
        bytes.Add(7);
        CWordArray words;
        words.Add(0x1234);
        CDWordArray dwords;
        dwords.Add(0x12345678);
        CStringArray strings;
        strings.Add("x");
        // The four arrays share one archive on both sides, so the numbering runs on: the first
        // takes class 1 and object 2, the next 3 and 4.
        ar << static_cast<BYTE>(opObject) << &bytes << static_cast<BYTE>(opObject) << &words;
        ar << static_cast<BYTE>(opObject) << &dwords << static_cast<BYTE>(opObject) << &strings;
    });
    return seeds;
}

TEST(ArchiveFuzzSeeds, AreTheBuiltArchivesAndLoadWithoutError) {
    const FuzzSeeds seeds = ArchiveSeeds();
    // The answer is the number of items read, so above zero rules out both the -1 of an error and
    // a seed with nothing in it.
    for (const auto& [name, bytes] : seeds) EXPECT_GT(LoadArchiveOps(bytes.data(), bytes.size()), 0) << name;
    ExpectFuzzSeedsInTree(std::string(KAVLO_BASE_TESTDATA) + "/archive_fuzz_seeds", seeds);
}

}  // namespace
