// Device-independent bitmaps. A packed bitmap is a BITMAPINFOHEADER (40 bytes), a colour table
// of RGBQUADs and the pixel rows (bottom row first, each row padded to 32 bits), all numbers
// little-endian; a bitmap file is the 14-byte file header ("BM", file size, two reserved words,
// offset of the pixels) followed by a packed bitmap. Pictures live in CBitmap; CDibBitmap also
// remembers the pixel format it was made in, so that its packed form comes back in that format
// (a monochrome capture stays one bit per pixel).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/dc.h"

inline constexpr uint32_t kBitmapFileHeaderSize = 14;
inline constexpr uint32_t kBitmapInfoHeaderSize = 40;
inline constexpr uint32_t kRgbQuadSize = 4;
inline constexpr uint32_t kBitfieldMasksSize = 12;  // the three masks after the header with BI_BITFIELDS
inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_BITFIELDS = 3;

// The fields of a BITMAPINFOHEADER, read from and written to bytes explicitly.
struct BitmapInfoHeader {
    uint32_t biSize = kBitmapInfoHeaderSize;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // positive: rows bottom-up; negative: top-down
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// Reads the header from the first 40 bytes; FALSE when fewer are given.
BOOL ReadBitmapInfoHeader(const BYTE* data, size_t size, BitmapInfoHeader& header);
void WriteBitmapInfoHeader(const BitmapInfoHeader& header, BYTE out[kBitmapInfoHeaderSize]);

// Bytes of one pixel row, padded to 32 bits.
uint32_t DibRowBytes(uint32_t bitCount, uint32_t width);

// What a packed bitmap holds, after its sizes, offsets, bit count and colour table were
// checked against the block.
struct PackedDibLayout {
    BitmapInfoHeader header;
    uint32_t colours = 0;     // entries of the colour table that the pixels index (bit counts up to 8)
    uint32_t bitsOffset = 0;  // where the pixel rows start, from the start of the block
    uint32_t rowBytes = 0;
    uint32_t rows = 0;        // the number of pixel rows, whichever way they run
};

// Checks a packed bitmap: a 40-byte header, one plane of 1, 4, 8, 16, 24 or 32 bits per
// pixel, uncompressed (or BI_BITFIELDS for 16 and 32 bits), a sensible size, a colour table
// no larger than the bit count allows, and every byte of the table and the rows inside the
// block. FALSE for anything else.
BOOL CheckPackedDib(const BYTE* dib, size_t size, PackedDibLayout& layout);

// The 14-byte file header in front of a packed bitmap: "BM", the size of the packed bitmap
// plus 14, two zero words, and 14 + 40 + 4 x the colour-table entries.
std::array<BYTE, kBitmapFileHeaderSize> MakeBitmapFileHeader(uint32_t packedSize, uint32_t colourEntries);
// The file header of a given packed bitmap: its pixels start where its own colour table (and
// bit-field masks) end; after the 40-byte header when the block is not a usable bitmap.
std::array<BYTE, kBitmapFileHeaderSize> BitmapFileHeaderOf(const BYTE* dib, size_t size);

// A picture that keeps the packed bitmap it was made from, byte for byte, and with it the
// pixel format: packing it again gives back those bytes (a monochrome capture stays one bit
// per pixel, a short colour table stays short, 16-bit pixels keep their bits) as long as the
// picture shows what they hold.
class CDibBitmap : public CBitmap {
public:
    using CBitmap::CreateBitmap;

    // A picture from rows in the class library's bitmap layout: top row first, each row padded
    // to 16 bits. Only one plane of one bit per pixel is made (a 0 bit black, a 1 bit white);
    // FALSE (and no picture) for other formats or missing bits.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    // A picture from a packed bitmap. The bytes are kept whatever they hold; FALSE (and nothing
    // to show) when CheckPackedDib refuses them. Pixel indices beyond a short colour table
    // show black.
    BOOL CreateFromPackedDib(const BYTE* dib, size_t size);

    // Bits per pixel of the packed form; 0 before a picture was made.
    UINT GetBitsPerPixel() const { return m_nBitsPerPixel; }
    // The colour table that the pixels index, as RGBQUADs (blue, green, red, 0), 2 to the power
    // of the bit count entries (a short table filled up with black); empty above 8 bits.
    const std::vector<BYTE>& GetColourTable() const { return m_colourTable; }
    // The packed bitmap the picture was made from; empty for a picture made otherwise.
    const std::vector<BYTE>& GetPackedDib() const { return m_packed; }

private:
    friend std::vector<BYTE> PackBitmap(const CBitmap& bitmap);

    UINT m_nBitsPerPixel = 0;
    std::vector<BYTE> m_colourTable;
    std::vector<BYTE> m_packed;
    // The picture's content key when m_packed was known to match it.
    mutable ULONGLONG m_packedKey = 0;
};

// The packed bitmap of a picture. A CDibBitmap whose pixels are still those of its packed
// bitmap answers that, unchanged. Otherwise: the header (one plane, BI_RGB, positive height,
// image size filled in, the rest 0), a colour table of 2 to the power of the bit count entries
// up to 8 bits per pixel, and the rows; a CDibBitmap keeps its bit count, any other picture is
// 32 bits per pixel, as a picture compatible with the screen. Empty when there is no picture.
std::vector<BYTE> PackBitmap(const CBitmap& bitmap);

// The picture's pixels packed at `bits` per pixel (1, 4, 8, 16, 24 or 32) with the colour table
// given (2 to the power of the bit count entries up to 8 bits; each pixel takes the nearest
// entry): header, table and rows bottom-up.
std::vector<BYTE> PackPixels(const CBitmap& bitmap, UINT bits, const std::vector<BYTE>& table);

// The picture as the system's GetDIBits gives it for the screen's default palette, as a packed
// bitmap: 1 bit per pixel keeps a one-bit picture's own two colours (other pictures: black and
// white); 4 bits map every pixel to the nearest of the palette's 16 colours. Empty for other
// bit counts or without a picture.
std::vector<BYTE> GetDIBits(const CBitmap& bitmap, UINT bitCount);
