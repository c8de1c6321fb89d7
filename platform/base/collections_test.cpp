/*
 * Exercises the arrays through their public methods and through archives held in memory. Two
 * helpers turn an array into bytes and bytes into an array, so the archive tests can compare exact
 * images or feed in hand-made ones. A further helper builds files of text lists, with which the
 * last test probes the memory allowance on both sides of its limit.
 */
#include "platform/base/collections.h"

#include <gtest/gtest.h>

#include "platform/base/archive.h"
#include "platform/base/archive_texts.h"
#include "platform/base/file.h"
#include "platform/base/test_support.h"

using basetest::Hex;

namespace {

// Returns the archive form of the array alone. The archive is closed before the bytes are taken,
// so that what it still buffers reaches the file.
template <class T>
std::vector<BYTE> StoreArray(T& a) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    a.Serialize(ar);
    ar.Close();
    return file.GetData();
}

// Exceptions from Serialize pass through to the test, which can then look at what the array still
// holds.
template <class T>
void LoadArray(const std::vector<BYTE>& bytes, T& a) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    a.Serialize(ar);
}

TEST(CollectionsIndex, OutsideTheListIsInvalidArgument) {
    CWordArray w;
    w.Add(1);
    w.Add(2);
    EXPECT_EQ(w[1], 2);
    EXPECT_THROW(w.GetAt(2), CInvalidArgException);
    EXPECT_THROW(w.GetAt(-1), CInvalidArgException);
    EXPECT_THROW(w.SetAt(5, 1), CInvalidArgException);
    EXPECT_THROW(w.ElementAt(2), CInvalidArgException);
    // Index 1 is valid by itself, but only one element is left from there, not two.
    EXPECT_THROW(w.RemoveAt(1, 2), CInvalidArgException);
    // With two elements, 2 would still be a valid place to insert; 3 is the first beyond it.
    EXPECT_THROW(w.InsertAt(3, 9), CInvalidArgException);
    EXPECT_THROW(w.SetSize(-1), CInvalidArgException);
    EXPECT_THROW(w.SetAtGrow(-1, 0), CInvalidArgException);

    CStringArray s;
    s.Add("x");
    EXPECT_EQ(s[0], "x");
    EXPECT_THROW(s.GetAt(1), CInvalidArgException);
    EXPECT_THROW(s.ElementAt(-1), CInvalidArgException);
    EXPECT_THROW(s.RemoveAt(0, 2), CInvalidArgException);
    // The const reference selects the const operator[], which has its own check apart from
    // ElementAt.
    const CStringArray& cs = s;
    EXPECT_THROW(cs[1], CInvalidArgException);

    CObArray o;
    EXPECT_THROW(o.GetAt(0), CInvalidArgException);
}

TEST(CollectionsEdit, InsertRemoveGrowAndAppend) {
    CDWordArray a;
    a.SetAtGrow(2, 7);
    EXPECT_EQ(a.vec(), (std::vector<DWORD>{0, 0, 7}));
    a.InsertAt(3, 9);            // at the end
    // Takes {0, 0, 7, 9} to six elements by putting two copies of 5 in front; the removal below
    // then drops the second 5 and both zeros.
    a.InsertAt(0, 5, 2);
    EXPECT_EQ(a.vec(), (std::vector<DWORD>{5, 5, 0, 0, 7, 9}));
    a.RemoveAt(1, 3);
    EXPECT_EQ(a.vec(), (std::vector<DWORD>{5, 7, 9}));
    EXPECT_EQ(a.Append(a), 3);
    EXPECT_EQ(a.vec(), (std::vector<DWORD>{5, 7, 9, 5, 7, 9}));
    a.SetSize(2);
    EXPECT_EQ(a.GetUpperBound(), 1);

    CStringArray s;
    // Leaves an empty string at 0 and "b" at 1. After both insertions the list is "a", "", "b",
    // "c", so appending it to itself starts at 4.
    s.SetAtGrow(1, "b");
    s.InsertAt(0, "a");
    s.InsertAt(3, "c");
    EXPECT_EQ(s.GetAt(0), "a");
    EXPECT_EQ(s.GetAt(1), "");
    EXPECT_EQ(s.GetAt(3), "c");
    EXPECT_EQ(s.Append(s), 4);
    EXPECT_EQ(s.GetSize(), 8);
}

TEST(CollectionsArchive, CountIsAWordOrTheEscapeThenTheElementsLittleEndian) {
    CByteArray b;
    b.Add(1);
    b.Add(0xFF);
    EXPECT_EQ(StoreArray(b), Hex("0200 01FF"));
    CWordArray w;
    w.Add(0x1234);
    EXPECT_EQ(StoreArray(w), Hex("0100 3412"));
    CDWordArray d;
    d.Add(0x12345678);
    EXPECT_EQ(StoreArray(d), Hex("0100 78563412"));
    CStringArray s;
    s.Add("ab");
    s.Add("");
    EXPECT_EQ(StoreArray(s), Hex("0200 02 6162 00"));

    CByteArray big;
    // 0x10000 does not fit in 16 bits, so the count takes the escape word and 4 more bytes, 6 in
    // all before the elements. The last element is marked to show that loading reaches the end.
    big.SetSize(0x10000);
    big[0xFFFF] = 0xAB;
    auto bytes = StoreArray(big);
    ASSERT_EQ(bytes.size(), 6u + 0x10000u);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 6), Hex("FFFF 00000100"));
    CByteArray back;
    LoadArray(bytes, back);
    EXPECT_EQ(back.GetSize(), 0x10000);
    EXPECT_EQ(back[0xFFFF], 0xAB);
}

TEST(CollectionsArchive, LoadingReplacesTheContents) {
    CStringArray s;
    s.Add("old");
    LoadArray(Hex("0200 0161 0162"), s);
    ASSERT_EQ(s.GetSize(), 2);
    EXPECT_EQ(s[1], "b");
    CWordArray w;
    w.Add(1);
    // A stored count of zero must empty the list too, not leave the old element standing.
    LoadArray(Hex("0000"), w);
    EXPECT_TRUE(w.IsEmpty());
}

TEST(CollectionsArchive, ACountLargerThanTheDataIsEndOfFileAndKeepsTheList) {
    CDWordArray d;
    d.Add(3);
    try {
        // The count claims 3 elements, or 12 bytes, but only 8 follow. The 3 added before must
        // survive, since loading swaps its result in only on success.
        LoadArray(Hex("0300 01000000 02000000"), d);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    EXPECT_EQ(d.vec(), (std::vector<DWORD>{3}));
}

// Text lists stored one after another in one file: each its count (16-bit, or the escape and 32
// bits) and its texts, all of textLength bytes ("x"s), and trailing bytes that pad the file.
std::vector<BYTE> TextLists(const std::vector<DWORD>& counts, BYTE textLength, size_t padding = 0) {
    std::vector<BYTE> bytes;
    const auto put = [&](DWORD value, int size) {
        // Low byte first, size bytes in all: 0x0102 in two bytes becomes 02 01.
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
    };
    for (DWORD count : counts) {
        // 0xFFFF itself also needs the long form, because as a plain word it would read as the
        // escape.
        if (count < 0xFFFF) {
            put(count, 2);
        } else {
            put(0xFFFF, 2);
            put(count, 4);
        }
        for (DWORD i = 0; i < count; ++i) {
            bytes.push_back(textLength);
            bytes.insert(bytes.end(), textLength, 'x');
        }
    }
    bytes.insert(bytes.end(), padding, 0);
    return bytes;
}

// Each row is a whole file, the number of lists to load from it, and whether they fit. The third
// row's lists hold 32768 and 32769 texts: each fits alone, but together they make 65537, one over
// the fixed allowance. In the fourth, a length byte and sizeof(CString) - 1 characters make each
// text as large in the file as its CString in memory.
TEST(CollectionsArchive, TextListsTogetherTakeNoMoreMemoryThanTheFilesBytes) {
    // An empty text is one byte in the file but a whole CString in memory.
    const DWORD always = static_cast<DWORD>(kListTextsAlways);
    struct Row {
        const char* name;
        std::vector<BYTE> file;
        size_t lists;
        bool taken;
    };
    const Row rows[] = {
        {"the texts any file may hold", TextLists({always}, 0), 1, true},
        {"one more", TextLists({always + 1}, 0), 1, false},
        {"counted over all lists", TextLists({always / 2, always / 2 + 1}, 0), 2, false},
        {"long texts pay for themselves", TextLists({2 * always}, sizeof(CString) - 1), 1, true},
        {"a large file pays for empty ones", TextLists({2 * always}, 0, 2 * always * sizeof(CString)), 1, true},
        {"but not one byte short", TextLists({2 * always}, 0, 2 * always * (sizeof(CString) - 1) - 7), 1, false},
    };
    for (const Row& row : rows) {
        CMemFile file(row.file.data(), row.file.size());
        // One archive serves all lists of the row, because the allowance is counted per archive.
        CArchive ar(&file, CArchive::load);
        CStringArray lists[2];
        try {
            // In the refused rows the last list is the one that must throw, which is why the
            // handler looks at lists[row.lists - 1].
            for (size_t i = 0; i < row.lists; ++i) lists[i].Serialize(ar);
            EXPECT_TRUE(row.taken) << row.name;
        } catch (const CArchiveException& e) {
            EXPECT_FALSE(row.taken) << row.name;
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << row.name;
            EXPECT_TRUE(lists[row.lists - 1].IsEmpty()) << row.name;  // nothing of the refused list is kept
        }
    }
}

}  // namespace
