/*
 * Converts between packed device-independent bitmaps, that is a header, a colour table or masks
 * and then the rows, and CBitmap pictures. CheckPackedDib validates the bytes and works out where
 * each part lies; CreateFromPackedDib relies on that layout to build a plain bitmap file in memory
 * and loads the picture from it. It also keeps the original bytes with a key of the picture's
 * content. PackBitmap returns those bytes while the picture still matches them, and otherwise
 * encodes the pixels anew through PackPixels, which GetDIBits uses as well.
 */
#include "platform/ui/dib.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

// Far beyond any instrument screen; keeps a crafted header from asking for gigabytes.
constexpr int64_t kMaxSide = 16384;
// Needed besides the side limit, since 16384 by 16384 would be 268435456 pixels. With this bound a
// 32-bit picture needs at most 64 MB, so the byte counts fit into 32 bits.
constexpr int64_t kMaxPixels = 16 * 1024 * 1024;
constexpr uint32_t kMaxColourTable = 256;

uint16_t Get16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Assembled byte by byte, so neither the alignment of the pointer nor the byte order of the
// machine matters. The casts come before the shifts because a high byte of 0x80 or more shifted by
// 24 would overflow an int.
uint32_t Get32(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(BYTE* p, uint16_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

bool IsSupportedBitCount(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Offsets in the file header count from the start of the file, so the size of this header is added
// to both values. A two-colour bitmap has its pixels 40 + 8 = 48 bytes into the packed form and 62
// bytes into the file. The reserved bytes 6 to 9 stay zero.
std::array<BYTE, kBitmapFileHeaderSize> FileHeader(uint32_t packedSize, uint32_t bitsOffsetInDib) {
    std::array<BYTE, kBitmapFileHeaderSize> h{};
    h[0] = 0x42;
    h[1] = 0x4D;
    Put32(&h[2], packedSize + kBitmapFileHeaderSize);
    Put32(&h[10], kBitmapFileHeaderSize + bitsOffsetInDib);
    return h;
}

// Table entries are stored as blue, green, red and an unused byte, hence the reversed order. The
// index must lie within the table.
COLORREF QuadColour(const std::vector<BYTE>& table, size_t index) {
    const BYTE* q = &table[index * kRgbQuadSize];
    return RGB(q[2], q[1], q[0]);
}

// The squared distance is enough for comparing, so no root is taken. Its largest value, 3 * 255 *
// 255 = 195075, fits easily into an int.
int Distance(COLORREF a, COLORREF b) {
    const int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b), db = GetBValue(a) - GetBValue(b);
    return dr * dr + dg * dg + db * db;
}

// The colour-table index of each colour: the first entry of that colour, else the nearest
// (a picture drawn on after it was made may hold colours the table lacks).
class PaletteIndex {
public:
    explicit PaletteIndex(const std::vector<BYTE>& table) : m_table(table) {
        // Runs from the last entry to the first, so that with duplicate colours the lowest index
        // is written last and wins. Testing before decrementing also copes with an empty table, as
        // size_t cannot go below zero.
        for (size_t i = table.size() / kRgbQuadSize; i-- > 0;) m_known[QuadColour(table, i)] = static_cast<BYTE>(i);
    }
    BYTE operator()(COLORREF colour) {
        auto it = m_known.find(colour);
        if (it != m_known.end()) return it->second;
        BYTE best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (size_t i = 0; i < m_table.size() / kRgbQuadSize; ++i) {
            const int d = Distance(colour, QuadColour(m_table, i));
            // The strict comparison keeps the lower index when two entries are equally near. The
            // answer is then stored in the map, so a colour repeated over many pixels is searched
            // for once.
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<BYTE>(i);
            }
        }
        m_known[colour] = best;
        return best;
    }

private:
    // Held by reference: the table must outlive this object and stay unchanged while it is in use.
    const std::vector<BYTE>& m_table;
    std::map<COLORREF, BYTE> m_known;
};

}  // namespace

// Checks nothing but that enough bytes are there; judging the values is left to CheckPackedDib. On
// failure h is not touched.
BOOL ReadBitmapInfoHeader(const BYTE* data, size_t size, BitmapInfoHeader& h) {
    if (!data || size < kBitmapInfoHeaderSize) return FALSE;
    h.biSize = Get32(data);
    h.biWidth = static_cast<int32_t>(Get32(data + 4));
    h.biHeight = static_cast<int32_t>(Get32(data + 8));
    h.biPlanes = Get16(data + 12);
    h.biBitCount = Get16(data + 14);
    h.biCompression = Get32(data + 16);
    h.biSizeImage = Get32(data + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(Get32(data + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(Get32(data + 28));
    h.biClrUsed = Get32(data + 32);
    h.biClrImportant = Get32(data + 36);
    return TRUE;
}

void WriteBitmapInfoHeader(const BitmapInfoHeader& h, BYTE out[kBitmapInfoHeaderSize]) {
    Put32(out, h.biSize);
    Put32(out + 4, static_cast<uint32_t>(h.biWidth));
    Put32(out + 8, static_cast<uint32_t>(h.biHeight));
    Put16(out + 12, h.biPlanes);
    Put16(out + 14, h.biBitCount);
    Put32(out + 16, h.biCompression);
    Put32(out + 20, h.biSizeImage);
    Put32(out + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    Put32(out + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    Put32(out + 32, h.biClrUsed);
    Put32(out + 36, h.biClrImportant);
}

// Rows are padded to whole 32-bit words. Ten pixels of 24 bits are 240 bits, rounded up to 256,
// which makes 32 bytes. The product is formed in 64 bits so that a large width cannot overflow it.
uint32_t DibRowBytes(uint32_t bitCount, uint32_t width) {
    return static_cast<uint32_t>(((static_cast<uint64_t>(bitCount) * width + 31) & ~uint64_t{31}) / 8);
}

// Fills layout only after every check has passed, so a caller must not read it when the result is
// FALSE.
BOOL CheckPackedDib(const BYTE* dib, size_t size, PackedDibLayout& layout) {
    BitmapInfoHeader h;
    if (!ReadBitmapInfoHeader(dib, size, h)) return FALSE;
    if (h.biSize != kBitmapInfoHeaderSize || h.biPlanes != 1 || !IsSupportedBitCount(h.biBitCount)) return FALSE;
    const bool bitfields = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !(bitfields && (h.biBitCount == 16 || h.biBitCount == 32))) return FALSE;

    const int64_t width = h.biWidth;
    // A negative height marks rows stored from the top down. It is widened before the sign is
    // changed because the smallest 32-bit value has no positive counterpart in 32 bits.
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        return FALSE;

    uint64_t colours = 0;
    uint64_t bitsOffset = kBitmapInfoHeaderSize;
    if (h.biBitCount <= 8) {
        const uint64_t most = uint64_t{1} << h.biBitCount;
        if (h.biClrUsed > most) return FALSE;
        // A count of zero stands for the full table: a 4-bit picture then has 16 entries, and its
        // pixels start at 40 + 16 * 4 = 104.
        colours = h.biClrUsed != 0 ? h.biClrUsed : most;
        bitsOffset += colours * kRgbQuadSize;
    } else {
        if (h.biClrUsed > kMaxColourTable) return FALSE;
        bitsOffset += uint64_t{h.biClrUsed} * kRgbQuadSize + (bitfields ? kBitfieldMasksSize : 0);
    }
    const uint64_t rowBytes = DibRowBytes(h.biBitCount, static_cast<uint32_t>(width));
    // Compared in 64 bits against the real buffer size; biSizeImage from the header is not
    // consulted. Extra bytes after the last row are accepted.
    if (bitsOffset + rowBytes * static_cast<uint64_t>(height) > size) return FALSE;

    layout.header = h;
    layout.colours = static_cast<uint32_t>(colours);
    layout.bitsOffset = static_cast<uint32_t>(bitsOffset);
    layout.rowBytes = static_cast<uint32_t>(rowBytes);
    layout.rows = static_cast<uint32_t>(height);
    return TRUE;
}

std::array<BYTE, kBitmapFileHeaderSize> MakeBitmapFileHeader(uint32_t packedSize, uint32_t colourEntries) {
    return FileHeader(packedSize, kBitmapInfoHeaderSize + kRgbQuadSize * colourEntries);
}

std::array<BYTE, kBitmapFileHeaderSize> BitmapFileHeaderOf(const BYTE* dib, size_t size) {
    PackedDibLayout layout;
    // Bytes that do not pass the check still get a file header, with the pixel offset placed
    // directly behind the info header.
    const uint32_t bitsOffset = CheckPackedDib(dib, size, layout) ? layout.bitsOffset : kBitmapInfoHeaderSize;
    return FileHeader(static_cast<uint32_t>(size), bitsOffset);
}

BOOL CDibBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    DeleteObject();
    m_nBitsPerPixel = 0;
    m_colourTable.clear();
    if (!bits || planes * bitsPerPixel != 1 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return FALSE;

    // Rows of 16-bit words, top row first, become a packed bitmap: rows of 32 bits, bottom first.
    const uint32_t sourceRow = static_cast<uint32_t>((width + 15) / 16 * 2);
    const uint32_t dibRow = DibRowBytes(1, static_cast<uint32_t>(width));
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 1;
    h.biSizeImage = dibRow * static_cast<uint32_t>(height);
    std::vector<BYTE> dib(kBitmapInfoHeaderSize + 2 * kRgbQuadSize + h.biSizeImage, 0);
    WriteBitmapInfoHeader(h, dib.data());
    // The table's first entry stays zero, which is black, and the second becomes white. A 0 bit
    // therefore shows black and a 1 bit white.
    BYTE* white = &dib[kBitmapInfoHeaderSize + kRgbQuadSize];
    white[0] = white[1] = white[2] = 0xFF;
    const BYTE* source = static_cast<const BYTE*>(bits);
    BYTE* rows = &dib[kBitmapInfoHeaderSize + 2 * kRgbQuadSize];
    for (int y = 0; y < height; ++y) {
        const BYTE* from = source + static_cast<size_t>(y) * sourceRow;
        BYTE* to = rows + static_cast<size_t>(height - 1 - y) * dibRow;
        for (uint32_t i = 0; i < sourceRow && i < dibRow; ++i) to[i] = from[i];
    }
    return CreateFromPackedDib(dib.data(), dib.size());
}

BOOL CDibBitmap::CreateFromPackedDib(const BYTE* dib, size_t size) {
    DeleteObject();
    m_nBitsPerPixel = 0;
    m_colourTable.clear();
    // The bytes are copied before they are checked, so m_packed holds them even when the call
    // returns FALSE. A null pointer gives an empty copy. The data must not point into this
    // object's own m_packed, which is replaced here.
    m_packed.assign(dib, dib + (dib ? size : 0));
    m_packedKey = 0;
    PackedDibLayout layout;
    if (!CheckPackedDib(dib, size, layout)) return FALSE;
    const BitmapInfoHeader& stored = layout.header;

    // What the picture shows is read from a bitmap file of one plain form: a full colour table
    // (a short one filled up with black), the bit-field masks where there are some, and the
    // rows bottom-up. The stored bytes stay as they are in m_packed.
    const uint32_t fullColours = stored.biBitCount <= 8 ? (1u << stored.biBitCount) : 0;
    std::vector<BYTE> table(static_cast<size_t>(fullColours) * kRgbQuadSize, 0);
    std::copy(dib + kBitmapInfoHeaderSize, dib + kBitmapInfoHeaderSize + layout.colours * kRgbQuadSize,
              table.begin());
    const bool bitfields = stored.biCompression == BI_BITFIELDS;
    const uint32_t masksOffset = layout.bitsOffset - (bitfields ? kBitfieldMasksSize : 0);

    BitmapInfoHeader plain = stored;
    plain.biHeight = static_cast<int32_t>(layout.rows);
    plain.biSizeImage = layout.rowBytes * layout.rows;
    plain.biClrUsed = fullColours;
    plain.biClrImportant = 0;
    const uint32_t plainBitsOffset =
        kBitmapInfoHeaderSize + static_cast<uint32_t>(table.size()) + (bitfields ? kBitfieldMasksSize : 0);
    std::vector<BYTE> file(kBitmapFileHeaderSize + plainBitsOffset + plain.biSizeImage);
    const auto fileHeader = FileHeader(plainBitsOffset + plain.biSizeImage, plainBitsOffset);
    std::copy(fileHeader.begin(), fileHeader.end(), file.begin());
    // From here on, offsets count from the info header and not from the start of the file, in step
    // with plainBitsOffset.
    BYTE* out = &file[kBitmapFileHeaderSize];
    WriteBitmapInfoHeader(plain, out);
    std::copy(table.begin(), table.end(), out + kBitmapInfoHeaderSize);
    if (bitfields)
        std::copy(dib + masksOffset, dib + masksOffset + kBitfieldMasksSize,
                  out + kBitmapInfoHeaderSize + table.size());
    const bool topDown = stored.biHeight < 0;
    for (uint32_t row = 0; row < layout.rows; ++row) {
        // Turns rows stored from the top down into the bottom-up order that the positive height
        // announces: with three rows, the sources are 2, 1 and 0.
        const uint32_t from = topDown ? layout.rows - 1 - row : row;
        std::copy(dib + layout.bitsOffset + static_cast<size_t>(from) * layout.rowBytes,
                  dib + layout.bitsOffset + static_cast<size_t>(from + 1) * layout.rowBytes,
                  out + plainBitsOffset + static_cast<size_t>(row) * layout.rowBytes);
    }

    if (!LoadFromMemory(file.data(), file.size())) return FALSE;
    const CSize made = GetBitmapDimension();
    if (made.cx != stored.biWidth || made.cy != static_cast<LONG>(layout.rows)) {
        DeleteObject();
        return FALSE;
    }
    m_nBitsPerPixel = stored.biBitCount;
    m_colourTable = std::move(table);
    // The key is taken after loading, so it describes the picture exactly as the stored bytes show
    // it. PackBitmap compares later keys with this one.
    m_packedKey = GetContentKey();
    return TRUE;
}

std::vector<BYTE> PackBitmap(const CBitmap& bitmap) {
    const auto* dibBitmap = dynamic_cast<const CDibBitmap*>(&bitmap);
    if (dibBitmap && !dibBitmap->m_packed.empty()) {
        if (bitmap.GetContentKey() == dibBitmap->m_packedKey) return dibBitmap->m_packed;
        // Selected into a device context (to draw it, or to draw on it): the stored bytes
        // still hold when every pixel is as they show it.
        CDibBitmap stored;
        if (bitmap.IsCreated() && stored.CreateFromPackedDib(dibBitmap->m_packed.data(), dibBitmap->m_packed.size()) &&
            stored.HasSamePixels(bitmap)) {
            // Remembers the new key after the costly pixel comparison, so the next call returns
            // the stored bytes at once unless the content key changes again.
            dibBitmap->m_packedKey = bitmap.GetContentKey();
            return dibBitmap->m_packed;
        }
    }
    if (!bitmap.IsCreated()) return {};
    // A bitmap without a recorded depth of its own is written with 32 bits, which needs no colour
    // table and loses no colour.
    const UINT bits = dibBitmap && dibBitmap->GetBitsPerPixel() ? dibBitmap->GetBitsPerPixel() : 32;
    const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    std::vector<BYTE> table(colours * kRgbQuadSize, 0);
    if (dibBitmap && colours) {
        const std::vector<BYTE>& own = dibBitmap->GetColourTable();
        std::copy(own.begin(), own.begin() + static_cast<ptrdiff_t>(std::min(own.size(), table.size())), table.begin());
    }
    return PackPixels(bitmap, bits, table);
}

namespace {

// The 16 colours that a 4-bit picture of the screen's default palette gets, as RGBQUADs.
const BYTE kDefaultPalette16[16 * kRgbQuadSize] = {
    0x00, 0x00, 0x00, 0, 0x00, 0x00, 0x80, 0, 0x00, 0x80, 0x00, 0, 0x00, 0x80, 0x80, 0,
    0x80, 0x00, 0x00, 0, 0x80, 0x00, 0x80, 0, 0x80, 0x80, 0x00, 0, 0x80, 0x80, 0x80, 0,
    0xC0, 0xC0, 0xC0, 0, 0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0x00, 0xFF, 0xFF, 0,
    0xFF, 0x00, 0x00, 0, 0xFF, 0x00, 0xFF, 0, 0xFF, 0xFF, 0x00, 0, 0xFF, 0xFF, 0xFF, 0,
};

}  // namespace

// Supports depths 1 and 4; other depths give an empty vector. A picture that already has 1 bit
// keeps its own table, whereas 4 bits use the default palette whatever table the picture has.
std::vector<BYTE> GetDIBits(const CBitmap& bitmap, UINT bitCount) {
    const auto* dibBitmap = dynamic_cast<const CDibBitmap*>(&bitmap);
    const UINT own = dibBitmap ? dibBitmap->GetBitsPerPixel() : 0;
    if (bitCount == 1) {
        if (own == 1) return PackBitmap(bitmap);
        // Other colours go to the nearer of the two: a grey of 127 turns black, and one of 128
        // turns white, because 3 * 127 * 127 is less than 3 * 128 * 128.
        const BYTE blackAndWhite[2 * kRgbQuadSize] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
        return PackPixels(bitmap, 1, std::vector<BYTE>(std::begin(blackAndWhite), std::end(blackAndWhite)));
    }
    if (bitCount == 4)
        return PackPixels(bitmap, 4, std::vector<BYTE>(std::begin(kDefaultPalette16), std::end(kDefaultPalette16)));
    return {};
}

// For 1, 4 and 8 bits the table should hold the full number of entries, 2, 16 or 256, since the
// header written here records no count of its own. More entries would yield an index too large for
// its pixel and spoil the neighbouring one.
std::vector<BYTE> PackPixels(const CBitmap& bitmap, UINT bits, const std::vector<BYTE>& table) {
    if (!bitmap.IsCreated()) return {};
    const CSize size = bitmap.GetBitmapDimension();
    if (size.cx <= 0 || size.cy <= 0) return {};

    BitmapInfoHeader h;
    h.biWidth = size.cx;
    h.biHeight = size.cy;
    h.biBitCount = static_cast<uint16_t>(bits);
    const uint32_t rowBytes = DibRowBytes(bits, static_cast<uint32_t>(size.cx));
    h.biSizeImage = rowBytes * static_cast<uint32_t>(size.cy);
    std::vector<BYTE> dib(kBitmapInfoHeaderSize + table.size() + h.biSizeImage, 0);
    WriteBitmapInfoHeader(h, dib.data());
    std::copy(table.begin(), table.end(), dib.begin() + kBitmapInfoHeaderSize);

    PaletteIndex index(table);
    BYTE* rows = &dib[kBitmapInfoHeaderSize + table.size()];
    for (LONG y = 0; y < size.cy; ++y) {
        BYTE* row = rows + static_cast<size_t>(size.cy - 1 - y) * rowBytes;
        for (LONG x = 0; x < size.cx; ++x) {
            const COLORREF c = bitmap.GetPixel(x, y);
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const uint32_t bit = static_cast<uint32_t>(x) * bits;
                // Leftmost pixels take the highest bits. With 4 bits, pixel 3 starts at bit 12,
                // which is byte 1 with shift 8 - 4 - 4 = 0, the low half. The value is merged with
                // |=, which relies on the buffer starting as zeros.
                const int shift = 8 - static_cast<int>(bits) - static_cast<int>(bit % 8);
                row[bit / 8] |= static_cast<BYTE>(index(c) << shift);
                break;
            }
            case 16:
                // Five bits for each colour, red highest, and the top bit stays clear; white
                // becomes 0x7FFF.
                Put16(row + 2 * x, static_cast<uint16_t>(((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) |
                                                         (GetBValue(c) >> 3)));
                break;
            case 24:
                row[3 * x] = GetBValue(c);
                row[3 * x + 1] = GetGValue(c);
                row[3 * x + 2] = GetRValue(c);
                break;
            default:
                // Writes four bytes a pixel, so a depth that reaches this branch must be 32. The
                // fourth byte keeps the zero from the buffer.
                row[4 * x] = GetBValue(c);
                row[4 * x + 1] = GetGValue(c);
                row[4 * x + 2] = GetRValue(c);
                break;
            }
        }
    }
    return dib;
}
