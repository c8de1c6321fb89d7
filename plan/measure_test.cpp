/*
 * Checks the page list by its stored bytes as well as its state in memory. Lists are filled
 * through SetSize, MakeText and MakePicture, stored into a memory file, and compared with byte
 * sequences written out by hand or loaded into a second list. Altered files show which damage
 * makes loading throw and which costs a single entry. The expected offsets follow the order count,
 * kinds, entries, so a change of the format has to be carried through them.
 */
#include "plan/measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/ui/dib.h"
#include "testing/gui_test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

// Runs the list through Store and answers the file's bytes. The inner scope ends the archive
// before Detach takes the buffer.
Bytes Stored(CMeasure& list, int* storedEmpty = nullptr) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        const int empty = list.Store(ar);
        if (storedEmpty) *storedEmpty = empty;
        ar.Close();
    }
    return file.Detach();
}

void Load(CMeasure& list, const Bytes& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    list.Serialize(ar);
    ar.Close();
}

// A monochrome 256 x 256 capture with a black top-left pixel, as the link view makes it.
void MakeCapture(CBitmap* picture) {
    // One bit per pixel makes 256 / 8 = 32 bytes a row. 0xFF is eight white pixels; 0x7F clears
    // only the highest bit, the leftmost pixel.
    Bytes rows(32 * 256, 0xFF);
    rows[0] = 0x7F;
    ASSERT_TRUE(dynamic_cast<CDibBitmap*>(picture)->CreateBitmap(256, 256, 1, 1, rows.data()));
}

class MeasureTest : public GuiTest {};

TEST_F(MeasureTest, FiveThousandEmptyEntriesStoreAsTheirCountAndZeroKinds) {
    CMeasure list;
    list.SetSize(5000);
    // 5000 is 0x1388, written low byte first.
    Bytes expected = {0x88, 0x13};
    expected.resize(2 + 5000, 0);
    EXPECT_EQ(Stored(list), expected);
}

TEST_F(MeasureTest, TextsAndPicturesAreWrittenInEntryOrder) {
    CMeasure list;
    list.SetSize(4);
    list.MakeText(0);  // an empty text: the length byte 0 alone
    MakeCapture(list.MakePicture(1));
    *list.MakeText(3) = "AB";

    const Bytes bytes = Stored(list);
    const Bytes head = {0x04, 0x00, 0x01, 0x02, 0x00, 0x01,  // count, kinds
                        0x00,                                // text 0
                        0x42, 0x4D, 0x3E, 0x20, 0x00, 0x00,  // "BM", D + 14 = 8254
                        0x00, 0x00, 0x00, 0x00,              // reserved
                        0x3E, 0x00, 0x00, 0x00,              // bits at 62
                        0x30, 0x20, 0x00, 0x00,              // D = 40 + 8 + 8192
                        0x28, 0x00, 0x00, 0x00,              // biSize
                        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,  // 256 x 256
                        0x01, 0x00, 0x01, 0x00};             // one plane, one bit
    // 7 bytes are the count, four kinds and the empty text; 18 are the file header and D; 8240 is
    // the packed bitmap; 3 are the last text with its length. The bitmap thus starts at 7 + 18 =
    // 25.
    ASSERT_EQ(bytes.size(), 7u + 18u + 8240u + 3u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // The colour table, black then white, then the rows bottom-up: the top row comes last.
    EXPECT_EQ(Bytes(bytes.begin() + 25 + 40, bytes.begin() + 25 + 48), (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(bytes[25 + 48 + 255 * 32], 0x7F);
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{0x02, 'A', 'B'}));
}

TEST_F(MeasureTest, StoringAndLoadingGivesTheSameListAndTheSameBytes) {
    CMeasure list;
    list.SetSize(6);
    *list.MakeText(0) = "Level 45.2 dBuV";
    MakeCapture(list.MakePicture(1));
    *list.MakeText(2) = CString(std::string(300, 'x').c_str());
    MakeCapture(list.MakePicture(4));
    const Bytes first = Stored(list);

    // The target already holds three entries, so the checks also show that loading replaces the
    // old list rather than adding to it.
    CMeasure loaded;
    loaded.SetSize(3);
    *loaded.MakeText(0) = "replaced";
    Load(loaded, first);
    ASSERT_EQ(loaded.GetSize(), 6);
    const BYTE kinds[] = {1, 2, 1, 0, 2, 0};
    for (INT_PTR i = 0; i < 6; ++i) EXPECT_EQ(loaded.GetKind(i), kinds[i]) << i;
    EXPECT_EQ(*loaded.GetText(0), "Level 45.2 dBuV");
    // 300 does not fit in one length byte, so this text covers the longer form of the length.
    EXPECT_EQ(loaded.GetText(2)->GetLength(), 300);
    auto* picture = dynamic_cast<CDibBitmap*>(loaded.GetPicture(4));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetBitsPerPixel(), 1u);
    EXPECT_EQ(picture->GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(picture->GetPixel(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(Stored(loaded), first);
}

TEST_F(MeasureTest, APictureThatCannotBePackedIsStoredAsAnEmptyEntry) {
    CMeasure list;
    list.SetSize(3);
    list.MakePicture(0);  // never filled
    *list.MakeText(1) = "after";
    MakeCapture(list.MakePicture(2));
    int storedEmpty = -1;
    const Bytes bytes = Stored(list, &storedEmpty);
    EXPECT_EQ(storedEmpty, 1);
    // Count 3, then kinds 0, 1, 2: Store changed the first kind from 2 to 0 in its own copy, and
    // no block follows for it.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0x03, 0x00, 0x00, 0x01, 0x02}));
    // In memory the entry is still the picture waiting for its bitmap.
    EXPECT_EQ(list.GetKind(0), CMeasure::kindPicture);

    CMeasure loaded;
    Load(loaded, bytes);
    EXPECT_EQ(loaded.GetKind(0), CMeasure::kindEmpty);
    EXPECT_EQ(*loaded.GetText(1), "after");
    EXPECT_NE(loaded.GetPicture(2), nullptr);
}

TEST_F(MeasureTest, AHostileFileIsRefusedOrCostsOnlyItsBadPicture) {
    CMeasure good;
    good.SetSize(2);
    MakeCapture(good.MakePicture(0));
    *good.MakeText(1) = "next";
    const Bytes valid = Stored(good);
    const size_t block = 4;  // after the count and the two kinds

    struct Case {
        const char* name;
        Bytes bytes;
        bool refused;
    };
    Bytes notBm = valid;
    notBm[block] = 'P';
    Bytes sizeBeyondEnd = valid;
    // D sits 14 bytes into the block, low byte first. Its third byte turns 0x2030 into 0x102030,
    // that is 8240 into 1056816, far more than the file holds.
    sizeBeyondEnd[block + 14 + 2] = 0x10;  // D of about a megabyte
    Bytes badHeader = valid;
    // The packed bitmap starts after 14 + 4 bytes. D is unchanged, so the text behind the block is
    // still found in its place.
    badHeader[block + 18] = 12;  // biSize 12: the picture is unusable, the block is still whole
    // Kinds 7 and 1, then one text with its length byte. Kind 7 takes no bytes from the file, so
    // the text is read next.
    Bytes oddKind = {0x02, 0x00, 0x07, 0x01, 0x01, 'z'};
    // The word 0xFFFF announces a 32-bit count, here 0x7FFFFFFF, and a single kind byte follows.
    Bytes countBeyondEnd = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01};
    const Case cases[] = {
        {"BlockWithoutTheLetters", notBm, true},
        {"BlockLongerThanTheFile", sizeBeyondEnd, true},
        {"KindsLongerThanTheFile", countBeyondEnd, true},
        {"UnusableBitmapInAWholeBlock", badHeader, false},
        {"UnknownKindHoldsNothing", oddKind, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMeasure list;
        list.SetSize(1);
        *list.MakeText(0) = "kept";
        if (c.refused) {
            // Serialize fills a list of its own and swaps at the end, so a throw on the way must
            // leave the old entry untouched.
            EXPECT_THROW(Load(list, c.bytes), CArchiveException);
            ASSERT_EQ(list.GetSize(), 1);
            EXPECT_EQ(*list.GetText(0), "kept");
            continue;
        }
        Load(list, c.bytes);
        ASSERT_EQ(list.GetSize(), 2);
        EXPECT_EQ(list.GetKind(0), c.bytes == oddKind ? CMeasure::kindEmpty : CMeasure::kindPicture);
        if (CBitmap* picture = list.GetPicture(0)) {
            EXPECT_FALSE(picture->IsCreated());
        }
        EXPECT_EQ(*list.GetText(1), c.bytes == oddKind ? "z" : "next");
    }
}

// Bytes of a packed bitmap: header fields, then whatever follows (table, masks, rows).
Bytes PackedDib(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colours, const Bytes& rest) {
    Bytes dib(40, 0);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) dib[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put(0, 40, 4);
    put(4, static_cast<uint32_t>(width), 4);
    put(8, static_cast<uint32_t>(height), 4);
    put(12, 1, 2);
    put(14, bits, 2);
    put(16, compression, 4);
    put(32, colours, 4);
    dib.insert(dib.end(), rest.begin(), rest.end());
    return dib;
}

// Pictures change nothing between loading and saving: a one-bit picture with a one-entry
// colour table, 16-bit pixels with their top bits set, and a block the program cannot show.
TEST_F(MeasureTest, PicturesOfEveryFormComeBackByteForByte) {
    // Rows are padded to four bytes and the bottom one comes first: 0x0F is four pixels of entry
    // 0, then four of entry 1, which the table does not have.
    const Bytes oneColour = PackedDib(8, 2, 1, 0, 1, {0xFF, 0xFF, 0xFF, 0x00,  // white alone
                                                      0x0F, 0, 0, 0, 0xF0, 0, 0, 0});
    // The pixels 0xFFFF and 0x8001 fill one four-byte row. A save that rebuilt them from 5-bit
    // colours would lose the top bit.
    const Bytes sixteen = PackedDib(2, 1, 16, 0, 0, {0xFF, 0xFF, 0x01, 0x80});
    Bytes unusable = PackedDib(2, 1, 16, 0, 0, {1, 2, 3, 4});
    unusable[0] = 12;
    CMeasure list;
    list.SetSize(3);
    for (int i = 0; i < 3; ++i) {
        const Bytes& dib = i == 0 ? oneColour : i == 1 ? sixteen : unusable;
        dynamic_cast<CDibBitmap*>(list.MakePicture(i))->CreateFromPackedDib(dib.data(), dib.size());
    }
    const Bytes stored = Stored(list);

    Bytes expected = {0x03, 0x00, 0x02, 0x02, 0x02};
    // Appends the block expected for one bitmap. One byte per size is enough because the values
    // stay below 256: the largest bitmap has 40 + 4 + 8 = 52 bytes, so D + 14 is 66.
    const auto block = [&](const Bytes& dib, uint32_t bitsOffset) {
        const uint32_t d = static_cast<uint32_t>(dib.size());
        const Bytes header = {0x42, 0x4D, static_cast<BYTE>(d + 14), 0, 0, 0, 0, 0, 0, 0,
                              static_cast<BYTE>(bitsOffset), 0, 0, 0,
                              static_cast<BYTE>(d), 0, 0, 0};
        expected.insert(expected.end(), header.begin(), header.end());
        expected.insert(expected.end(), dib.begin(), dib.end());
    };
    block(oneColour, 14 + 40 + 4);
    block(sixteen, 14 + 40);
    block(unusable, 14 + 40);
    EXPECT_EQ(stored, expected);

    CMeasure loaded;
    Load(loaded, stored);
    EXPECT_EQ(loaded.GetPicture(0)->GetPixel(0, 1), RGB(255, 255, 255));  // bottom row, entry 0
    EXPECT_EQ(loaded.GetPicture(0)->GetPixel(7, 1), RGB(0, 0, 0));        // no colour: black
    EXPECT_EQ(Stored(loaded), stored);
}

TEST_F(MeasureTest, EntriesAreReplacedAndRemovedWithWhatTheyHold) {
    CMeasure list;
    list.SetSize(3);
    *list.MakeText(0) = "a";
    MakeCapture(list.MakePicture(0));  // the text goes
    EXPECT_EQ(list.GetText(0), nullptr);
    *list.MakeText(1) = "b";
    *list.MakeText(2) = "c";
    list.RemoveAt(1);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_NE(list.GetPicture(0), nullptr);
    EXPECT_EQ(*list.GetText(1), "c");
    // Clear keeps the slot, unlike RemoveAt: the size stays 2, and index 2 is the first one
    // outside.
    list.Clear(0);
    EXPECT_EQ(list.GetKind(0), CMeasure::kindEmpty);
    EXPECT_EQ(list.GetPicture(0), nullptr);
    EXPECT_THROW(list.GetKind(2), CInvalidArgException);
}

}  // namespace
