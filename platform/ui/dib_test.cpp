/*
 * Checks that a packed bitmap survives the trip through a picture, and that blocks whose header
 * and contents disagree are refused. CanonicalDib builds a valid block, and small helpers edit it
 * at fixed header offsets or move its rows. The results go through CreateFromPackedDib and back
 * out of PackBitmap, which either returns the kept bytes or builds a new block from the pixels;
 * the tests cover both routes. KeptForms supplies the parameterised round-trip test as well as the
 * fuzz seeds, so a change there affects both. Helpers that shift the rows have to run before
 * AllBitsSet, which is told where the rows start.
 */
#include "platform/ui/dib.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <vector>

#include "testing/fuzz_seeds.h"
#include "testing/gui_test_support.h"

namespace {

class DibTest : public GuiTest {};

// Overwrites four bytes in place, lowest byte first. Nothing checks the range, so at + 4 must not
// pass the end of the block.
void Set32(std::vector<BYTE>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// The top byte is widened to unsigned before its shift, because a BYTE promotes to int and a value
// of 0x80 or more shifted by 24 would reach the sign bit.
uint32_t Le32(const std::vector<BYTE>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A packed bitmap in the writer's own form: positive height, BI_RGB, image size set, a full
// colour table up to 8 bits per pixel (a grey ramp), rows filled by a pattern that uses only
// values the format holds exactly.
std::vector<BYTE> CanonicalDib(uint16_t bits, int width, int height) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = bits;
    // The padded row size drives everything after it: 13 pixels at 24 bits are 39 bytes and become
    // 40, while 13 pixels at 1 bit become 4 bytes.
    const uint32_t rowBytes = DibRowBytes(bits, static_cast<uint32_t>(width));
    h.biSizeImage = rowBytes * static_cast<uint32_t>(height);
    const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    std::vector<BYTE> dib(kBitmapInfoHeaderSize + 4 * colours + h.biSizeImage, 0);
    WriteBitmapInfoHeader(h, dib.data());
    for (uint32_t i = 0; i < colours; ++i) {
        // Level runs from 0 to 255 over the table, in steps of 17 at 4 bits. Blue rises with it
        // while green falls, so no two entries are equal; the fourth byte keeps the 0 from the
        // vector's fill.
        const BYTE level = static_cast<BYTE>(colours == 1 ? 0 : i * 255 / (colours - 1));
        dib[kBitmapInfoHeaderSize + 4 * i] = level;
        dib[kBitmapInfoHeaderSize + 4 * i + 1] = static_cast<BYTE>(255 - level);
        dib[kBitmapInfoHeaderSize + 4 * i + 2] = static_cast<BYTE>(level / 2);
    }
    // Taking this address needs at least one row byte, so width and height must both be positive.
    BYTE* rows = &dib[kBitmapInfoHeaderSize + 4 * colours];
    const uint32_t usedBits = bits * static_cast<uint32_t>(width);
    for (int y = 0; y < height; ++y)
        for (uint32_t i = 0; i < rowBytes; ++i) {
            // The cast wraps the sum modulo 256. The factor 31 makes neighbouring rows differ, so
            // rows in the wrong order show up in a comparison.
            BYTE value = static_cast<BYTE>(y * 31 + i * 7);
            if (bits == 16 && i % 2 == 1) value &= 0x7F;  // the top bit of a 5-5-5 pixel is unused
            if (bits == 32 && i % 4 == 3) value = 0;       // the fourth byte of a pixel is not kept
            // Clears whatever lies past the last pixel. With 13 one-bit pixels, byte 0 is kept
            // whole, byte 1 is masked with 0xFF << 3, cut to 0xF8, which keeps its top five bits,
            // and bytes 2 and 3 become 0.
            if (i * 8 >= usedBits) value = 0;              // padding
            else if ((i + 1) * 8 > usedBits) value &= static_cast<BYTE>(0xFF << ((i + 1) * 8 - usedBits));
            rows[static_cast<size_t>(y) * rowBytes + i] = value;
        }
    return dib;
}

TEST_F(DibTest, AMonochromePictureKeepsOneBitPerPixelWithABlackAndWhiteTable) {
    // 20 pixels: rows of two 16-bit words in, one 32-bit word out.
    const int width = 20, height = 3;
    // Pixel 19 sits in byte 2 at bit 3 from the left, hence 0x80 >> 3 = 0x10. At 20 pixels both
    // the 16-bit and the 32-bit padding give four bytes a row, so the same row bytes reappear
    // below in reverse row order.
    const BYTE rows[] = {
        0x80, 0x00, 0x10, 0x00,  // top row: pixel 0 and pixel 19 white
        0xFF, 0xFF, 0xF0, 0x00,  // all white
        0x00, 0x00, 0x00, 0x00,  // all black
    };
    CDibBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(width, height, 1, 1, rows));
    EXPECT_EQ(picture.GetBitsPerPixel(), 1u);
    EXPECT_EQ(picture.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(picture.GetPixel(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(picture.GetPixel(19, 0), RGB(255, 255, 255));
    EXPECT_EQ(picture.GetPixel(5, 2), RGB(0, 0, 0));

    // This picture was made from rows and has no packed block to give back, so the header, table
    // and rows are all built here: 40 + 2 x 4 + 3 x 4 bytes.
    const std::vector<BYTE> dib = PackBitmap(picture);
    ASSERT_EQ(dib.size(), 40u + 8u + 12u);
    const std::vector<BYTE> expected = {
        40, 0, 0, 0, 20, 0, 0, 0, 3, 0, 0, 0, 1, 0, 1, 0,  // size, width, height, planes, bits
        0, 0, 0, 0, 12, 0, 0, 0,                              // BI_RGB, image size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // the rest 0
        0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0,                      // black, white
        0x00, 0x00, 0x00, 0x00,                               // bottom row first
        0xFF, 0xFF, 0xF0, 0x00,                               //
        0x80, 0x00, 0x10, 0x00,                               // top row last
    };
    EXPECT_EQ(dib, expected);
}

TEST_F(DibTest, PackedBitmapsOfEveryBitCountComeBackByteForByte) {
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        // A width of 13 leaves padding in the rows at each of these bit counts except 32, and
        // part-filled bytes at 1 and 4 bits.
        const std::vector<BYTE> dib = CanonicalDib(bits, 13, 5);
        CDibBitmap picture;
        ASSERT_TRUE(picture.CreateFromPackedDib(dib.data(), dib.size()));
        EXPECT_EQ(picture.GetBitsPerPixel(), bits);
        EXPECT_EQ(PackBitmap(picture), dib);
    }
}

TEST_F(DibTest, ATopDownBitmapShowsItsRowsInPlaceAndStaysTopDown) {
    std::vector<BYTE> bottomUp = CanonicalDib(24, 4, 2);
    std::vector<BYTE> topDown = bottomUp;
    // Four pixels of 24 bits fill 12 bytes exactly, so the rows have no padding and can be swapped
    // as plain blocks.
    const size_t rows = kBitmapInfoHeaderSize, rowBytes = 12;
    std::copy(bottomUp.begin() + rows, bottomUp.begin() + rows + rowBytes, topDown.begin() + rows + rowBytes);
    std::copy(bottomUp.begin() + rows + rowBytes, bottomUp.begin() + rows + 2 * rowBytes, topDown.begin() + rows);
    const int32_t negative = -2;
    // Offset 8 is the height. Converted to unsigned, -2 is 0xFFFFFFFE and is stored as FE FF FF
    // FF. Swapped rows and negative height cancel out, so both blocks describe one picture.
    for (int i = 0; i < 4; ++i) topDown[8 + i] = static_cast<BYTE>(static_cast<uint32_t>(negative) >> (8 * i));
    CDibBitmap picture, same;
    ASSERT_TRUE(picture.CreateFromPackedDib(topDown.data(), topDown.size()));
    ASSERT_TRUE(same.CreateFromPackedDib(bottomUp.data(), bottomUp.size()));
    EXPECT_TRUE(picture.HasSamePixels(same));
    // A block built afresh would have a positive height, so equality here shows that the kept
    // bytes were returned.
    EXPECT_EQ(PackBitmap(picture), topDown);
}

// Every form of packed bitmap that the stored pictures may hold comes back byte for byte.
struct KeptForm {
    // Serves as the test's name suffix and as the seed's name, so it has to be unique and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::vector<BYTE> dib;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of a dump of the object's bytes.
void PrintTo(const KeptForm& form, std::ostream* os) { *os << form.name; }

// Keeps the first entries of a full table and records their number at offset 32. Entries must not
// exceed the full count, or the erase range would run backwards. For 4 bits and 3 entries, bytes
// 52 to 103 go and the rows start at 52.
std::vector<BYTE> WithColourTable(std::vector<BYTE> dib, uint32_t entries) {
    BitmapInfoHeader h;
    ReadBitmapInfoHeader(dib.data(), dib.size(), h);
    const uint32_t full = h.biBitCount <= 8 ? (1u << h.biBitCount) : 0;
    dib.erase(dib.begin() + 40 + 4 * entries, dib.begin() + 40 + 4 * full);
    for (int i = 0; i < 4; ++i) dib[32 + i] = static_cast<BYTE>(entries >> (8 * i));
    return dib;
}

// Meant for blocks without a colour table: the masks go in at offset 40, directly after the
// header, so three of them push the rows from 40 to 52.
std::vector<BYTE> WithMasks(std::vector<BYTE> dib, std::vector<uint32_t> masks) {
    for (int i = 0; i < 4; ++i) dib[16 + i] = static_cast<BYTE>(BI_BITFIELDS >> (8 * i));
    std::vector<BYTE> bytes;
    for (uint32_t m : masks)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(m >> (8 * i)));
    dib.insert(dib.begin() + 40, bytes.begin(), bytes.end());
    return dib;
}

// Works on its own copy and returns it, so calls can be nested to change several header fields in
// one expression.
std::vector<BYTE> Patched(std::vector<BYTE> dib, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<BYTE>(value >> (8 * i));
    return dib;
}

// Despite the name, this writes a pattern that varies with the offset. It reaches the bits that
// CanonicalDib leaves 0, such as the top bit of a 5-5-5 pixel, the fourth byte of a 32-bit pixel
// and the row padding, which a block rebuilt from pixels could lose.
std::vector<BYTE> AllBitsSet(std::vector<BYTE> dib, size_t rowsAt) {
    for (size_t i = rowsAt; i < dib.size(); ++i) dib[i] = static_cast<BYTE>(0xA5 ^ i);
    return dib;
}

std::vector<KeptForm> KeptForms() {
    std::vector<BYTE> oneEntry = WithColourTable(CanonicalDib(1, 9, 3), 1);
    oneEntry = AllBitsSet(oneEntry, 44);  // pixels of both indices, also the one without a colour
    std::vector<BYTE> withTail = CanonicalDib(8, 3, 2);
    withTail.insert(withTail.end(), {1, 2, 3, 4, 5});  // allocation rounding after the rows
    // The offsets patched below are 20 for the image size, 24 and 28 for the resolution, 32 for
    // the number of colours and 36 for the important colours. Each rowsAt must match the edits
    // inside it: 40 for a bare header, 52 once three masks are in.
    return {
        {"OneBitOneColour", oneEntry},
        {"FourBitsThreeColours", WithColourTable(CanonicalDib(4, 5, 2), 3)},
        {"EightBitsTwoColours", WithColourTable(CanonicalDib(8, 5, 2), 2)},
        {"SixteenBitsEveryBitUsed", AllBitsSet(CanonicalDib(16, 5, 3), 40)},
        {"SixteenBitsFiveSixFive", AllBitsSet(WithMasks(CanonicalDib(16, 5, 3), {0xF800, 0x07E0, 0x001F}), 52)},
        {"ThirtyTwoBitsWithAlphaByte", AllBitsSet(CanonicalDib(32, 3, 2), 40)},
        {"ThirtyTwoBitsMasked", WithMasks(CanonicalDib(32, 3, 2), {0xFF0000, 0xFF00, 0xFF})},
        {"TwentyFourBitsWithAPalette", [] {
             // The pixels do not index these two entries, but the count at offset 32 must agree
             // with the 8 bytes inserted, since the rows now start at 48.
             std::vector<BYTE> dib = Patched(CanonicalDib(24, 3, 2), 32, 2);
             dib.insert(dib.begin() + 40, {1, 2, 3, 0, 4, 5, 6, 0});
             return dib;
         }()},
        {"NoImageSize", Patched(CanonicalDib(8, 3, 2), 20, 0)},
        {"ResolutionAndImportantColours",
         Patched(Patched(Patched(CanonicalDib(4, 3, 2), 24, 2835), 28, 2835), 36, 5)},
        {"RoundingAfterTheRows", withTail},
    };
}

class DibKeptForm : public GuiTest, public ::testing::WithParamInterface<KeptForm> {};

TEST_P(DibKeptForm, PacksBackByteForByte) {
    const std::vector<BYTE>& dib = GetParam().dib;
    CDibBitmap picture;
    ASSERT_TRUE(picture.CreateFromPackedDib(dib.data(), dib.size()));
    EXPECT_EQ(PackBitmap(picture), dib);
    // Shown in a window (selected into a context to draw it from), it is still the same picture.
    {
        // Nothing is drawn between the two selections, so the picture must still count as matching
        // its kept block. If selecting alone caused a rebuild, forms with masks or a short table
        // would come back changed.
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        dc.SelectObject(&picture);
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
    }
    EXPECT_EQ(PackBitmap(picture), dib);
}

// KeptForms runs while tests are being registered, before any fixture is set up, so it may build
// byte blocks but should not create pictures.
INSTANTIATE_TEST_SUITE_P(Forms, DibKeptForm, ::testing::ValuesIn(KeptForms()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DibTest, PixelsWithoutAColourShowBlack) {
    // One entry (white) in a one-bit table: the 1 bits have no colour of their own.
    std::vector<BYTE> dib = WithColourTable(CanonicalDib(1, 8, 1), 1);
    // CanonicalDib gives entry 0 blue 0, green 255 and red 0. White replaces it here so that the
    // two halves of the row are easy to tell apart.
    dib[40] = dib[41] = dib[42] = 0xFF;
    dib[44] = 0x0F;  // four pixels of entry 0, four without a colour
    CDibBitmap picture;
    ASSERT_TRUE(picture.CreateFromPackedDib(dib.data(), dib.size()));
    EXPECT_EQ(picture.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(picture.GetPixel(7, 0), RGB(0, 0, 0));
    // The block stores one entry of 4 bytes, but the picture's table is filled up to the two
    // entries that one bit can index.
    EXPECT_EQ(picture.GetColourTable().size(), 8u);
}

TEST_F(DibTest, APictureDrawnOnIsPackedFromWhatItShows) {
    const std::vector<BYTE> dib = CanonicalDib(24, 3, 2);
    CDibBitmap picture;
    ASSERT_TRUE(picture.CreateFromPackedDib(dib.data(), dib.size()));
    {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        dc.SelectObject(&picture);
        dc.SetPixel(0, 0, RGB(1, 2, 3));
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
    }
    // The drawn pixel no longer matches the kept block, so this one is built from the pixels. It
    // keeps 24 bits per pixel and therefore the same size: 40 + 2 rows x 12 bytes.
    const std::vector<BYTE> packed = PackBitmap(picture);
    ASSERT_EQ(packed.size(), dib.size());
    EXPECT_NE(packed, dib);
    const size_t topLeft = 40 + 12;  // the top row is stored last
    // Bytes are stored blue, green, red, so RGB(1, 2, 3) begins with 3 and ends with 1.
    EXPECT_EQ(packed[topLeft], 3);
    EXPECT_EQ(packed[topLeft + 2], 1);
}

TEST_F(DibTest, ABlockThatShowsNoPictureIsKeptAsItWas) {
    std::vector<BYTE> dib = CanonicalDib(8, 6, 4);
    Set32(dib, 16, 1);  // run-length encoded: not shown here
    CDibBitmap picture;
    EXPECT_FALSE(picture.CreateFromPackedDib(dib.data(), dib.size()));
    EXPECT_FALSE(picture.IsCreated());
    // A refusal still keeps the bytes, so a caller can store the block again without loss even
    // though there is no picture to show.
    EXPECT_EQ(PackBitmap(picture), dib);
    const auto header = BitmapFileHeaderOf(dib.data(), dib.size());
    // Offset 10 of the file header holds the start of the pixels. For a refused block the table is
    // not counted; a usable 8-bit block with its full table would give 14 + 40 + 1024 = 1078.
    EXPECT_EQ(Le32(std::vector<BYTE>(header.begin(), header.end()), 10), 14u + 40u);
}

TEST_F(DibTest, APictureWithoutItsOwnFormatPacksAtThirtyTwoBits) {
    CBitmap plain;
    EXPECT_TRUE(PackBitmap(plain).empty());
    CDibBitmap notMade;
    EXPECT_TRUE(PackBitmap(notMade).empty());

    ASSERT_TRUE(plain.CreateBitmap(3, 2));
    const std::vector<BYTE> dib = PackBitmap(plain);
    // Three pixels of 4 bytes make 12-byte rows that need no padding, and two rows make 24.
    ASSERT_EQ(dib.size(), 40u + 24u);
    EXPECT_EQ(dib[14], 32);
    EXPECT_EQ(Le32(dib, 20), 24u);
    EXPECT_EQ(dib[40], 0xFF);  // white, blue first
    EXPECT_EQ(dib[43], 0x00);
}

TEST_F(DibTest, ColoursDrawnAfterwardsGoToTheNearestTableEntry) {
    const BYTE black[4 * 2] = {};
    CDibBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(2, 2, 1, 1, black));
    {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        dc.SelectObject(&picture);
        dc.SetPixel(0, 0, RGB(200, 210, 190));  // light grey: white
        dc.SetPixel(1, 0, RGB(60, 40, 50));     // dark grey: black
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
    }
    const std::vector<BYTE> dib = PackBitmap(picture);
    ASSERT_EQ(dib.size(), 40u + 8u + 8u);
    // The rows start at 40 + 8 = 48 and take 4 bytes each after padding, so the top row is at 52.
    // Its leftmost pixel is the highest bit, 0x80.
    EXPECT_EQ(dib[48 + 4], 0x80);  // top row, stored last: only pixel 0 white
    EXPECT_EQ(dib[48], 0x00);
}

TEST_F(DibTest, TheFileHeaderInFrontMakesABitmapFileThatQtOpens) {
    CDibBitmap picture;
    // 256 pixels are exactly 32 bytes, a multiple of both 16 and 32 bits, so no padding is needed
    // on the way in or out.
    std::vector<BYTE> rows(32 * 256, 0xFF);
    rows[0] = 0x7F;  // top-left pixel black
    ASSERT_TRUE(picture.CreateBitmap(256, 256, 1, 1, rows.data()));
    const std::vector<BYTE> dib = PackBitmap(picture);
    ASSERT_EQ(dib.size(), 8240u);
    const auto header = MakeBitmapFileHeader(static_cast<uint32_t>(dib.size()), 2);
    // The file size is 8240 + 14 = 8254, or 0x203E, stored as 3E 20. The pixels start at 14 + 40 +
    // 2 x 4 = 62.
    const std::vector<BYTE> expectedHeader = {0x42, 0x4D, 0x3E, 0x20, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(header.begin(), header.end()), expectedHeader);

    std::vector<BYTE> file(header.begin(), header.end());
    file.insert(file.end(), dib.begin(), dib.end());
    QImage image;
    ASSERT_TRUE(image.loadFromData(file.data(), static_cast<int>(file.size()), "BMP"));
    EXPECT_EQ(image.width(), 256);
    EXPECT_EQ(image.height(), 256);
    // Qt reports one bit per pixel, which shows that the format survived as well as the colours.
    EXPECT_EQ(image.depth(), 1);
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(1, 0)), QColor(Qt::white));
}

struct HostileCase {
    const char* name;
    // Edits a valid block in place, so that a refusal can be traced to this one change.
    std::function<void(std::vector<BYTE>&)> spoil;
};

TEST_F(DibTest, APackedBitmapThatDoesNotHoldWhatItsHeaderSaysIsRefused) {
    // The block to be spoilt has 40 + 1024 + 4 x 8 = 1096 bytes. Its colour count of 0 stands for
    // the full 256 entries, ending at 1064, so cutting it to 1060 bytes breaks the table. In
    // HugeWidth a row takes 0x80000000 bytes, and four of them wrap to 0 in 32 bits, so a size
    // computed that way would seem to fit.
    const HostileCase cases[] = {
        {"ShorterThanTheHeader", [](auto& b) { b.resize(39); }},
        {"AnotherHeaderSize", [](auto& b) { Set32(b, 0, 108); }},
        {"TwoPlanes", [](auto& b) { b[12] = 2; }},
        {"TwoBitsPerPixel", [](auto& b) { b[14] = 2; }},
        {"RunLengthEncoded", [](auto& b) { Set32(b, 16, 1); }},
        {"BitfieldsAtEightBits", [](auto& b) { Set32(b, 16, BI_BITFIELDS); }},
        {"NoWidth", [](auto& b) { Set32(b, 4, 0); }},
        {"NegativeWidth", [](auto& b) { Set32(b, 4, static_cast<uint32_t>(-8)); }},
        {"NoRows", [](auto& b) { Set32(b, 8, 0); }},
        {"HugeWidth", [](auto& b) { Set32(b, 4, 0x7FFFFFFF); }},
        {"MoreColoursThanTheBitCountAllows", [](auto& b) { Set32(b, 32, 257); }},
        {"ColourTableRunsOutOfTheBlock", [](auto& b) { b.resize(40 + 4 * 255); }},
        {"LastRowCutShort", [](auto& b) { b.pop_back(); }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one case's damage does not carry over into the next.
        std::vector<BYTE> dib = CanonicalDib(8, 6, 4);
        c.spoil(dib);
        PackedDibLayout layout;
        EXPECT_FALSE(CheckPackedDib(dib.data(), dib.size(), layout));
        CDibBitmap picture;
        EXPECT_FALSE(picture.CreateFromPackedDib(dib.data(), dib.size()));
        EXPECT_FALSE(picture.IsCreated());
        EXPECT_EQ(picture.GetBitsPerPixel(), 0u);
    }
}

TEST_F(DibTest, ASmallerColourTableAndBitfieldMasksMoveThePixels) {
    // 8 bits with a four-entry table: the rows follow the four entries.
    std::vector<BYTE> dib = CanonicalDib(8, 4, 1);
    Set32(dib, 32, 4);
    // Removes entries 4 to 255, which leaves a 16-byte table and puts the rows at 40 + 16 = 56.
    // The count set above has to match what is left.
    dib.erase(dib.begin() + 40 + 16, dib.begin() + 40 + 1024);
    PackedDibLayout layout;
    ASSERT_TRUE(CheckPackedDib(dib.data(), dib.size(), layout));
    EXPECT_EQ(layout.colours, 4u);
    EXPECT_EQ(layout.bitsOffset, 56u);

    // 32 bits with BI_BITFIELDS: the three masks come before the rows.
    std::vector<BYTE> masked = CanonicalDib(32, 2, 1);
    Set32(masked, 16, BI_BITFIELDS);
    // Little-endian masks for red 0xFF0000, green 0xFF00 and blue 0xFF.
    const BYTE masks[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    masked.insert(masked.begin() + 40, masks, masks + 12);
    ASSERT_TRUE(CheckPackedDib(masked.data(), masked.size(), layout));
    EXPECT_EQ(layout.bitsOffset, 52u);
    // The block now has 59 bytes where 52 + 8 = 60 are needed. A check that left out the masks
    // would expect 48 and wrongly accept it.
    masked.pop_back();
    EXPECT_FALSE(CheckPackedDib(masked.data(), masked.size(), layout));
}

// The seeds of the fuzz target: every kept form and a capture as the link view makes it.
TEST_F(DibTest, TheFuzzSeedsAreTheKeptFormsAndACapture) {
    FuzzSeeds seeds;
    // Names and bytes both come from KeptForms, so adding, renaming or altering a form there also
    // changes the seed set compared below.
    for (const KeptForm& form : KeptForms()) seeds.emplace_back(form.name, form.dib);
    std::vector<BYTE> rows(32 * 256, 0xFF);
    rows[0] = 0x7F;
    CDibBitmap capture;
    ASSERT_TRUE(capture.CreateBitmap(256, 256, 1, 1, rows.data()));
    seeds.emplace_back("MonochromeCapture", PackBitmap(capture));
    ExpectFuzzSeedsInTree(std::string(KAVLO_UI_TESTDATA) + "/dib_fuzz_seeds", seeds);
}

}  // namespace
