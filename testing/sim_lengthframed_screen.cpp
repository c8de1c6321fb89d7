/*
 * Produces deterministic bitmaps for the display of a simulated instrument. The model code selects
 * a layout row or a whole-screen size from tables, and a screen object combines the row with the
 * colour mode and a size field. Header, palette and line parts can be fetched one at a time or
 * joined into a picture; both routes use the same generators, so they agree byte for byte. The
 * whole-screen bitmap reuses the header writer and the line generator without a layout.
 */
#include "testing/sim_lengthframed_screen.h"

#include <algorithm>
#include <vector>

#include "testing/sim_lengthframed.h"

namespace {

struct LayoutRow {
    bool (*applies)(WORD modelCode);
    CSimLfScreenLayout layout;
};

// The first row that applies wins, so the catch-all must stay last. The size fields count
// different things: 408598 is 54 + 1024 + 566 × 720, 392454 is 54 + 545 × 720 without the palette,
// and 384000 is the pixels alone.
const LayoutRow kLayouts[] = {
    {.applies = [](WORD code) { return code == 44; },
     .layout = {.lines = 566, .trueColourParts = 3, .paletteSize = 408598, .trueColourSize = 1222614,
                .palettePart = 720, .trueColourPart = 720}},
    {.applies = SimLfIsVyLine,
     .layout = {.lines = 480, .trueColourParts = 1, .paletteSize = 384000, .trueColourSize = 1152000,
                .palettePart = 800, .trueColourPart = 2400}},
    {.applies = [](WORD) { return true; },
     .layout = {.lines = 545, .trueColourParts = 3, .paletteSize = 392454, .trueColourSize = 1177254,
                .palettePart = 720, .trueColourPart = 720}},
};

struct WholeScreenRow {
    std::vector<WORD> codes;
    uint32_t size;
};

const WholeScreenRow kWholeScreens[] = {
    {.codes = {55, 58, 59, 62, 63, 64, 68, 69, 70, 72, 73, 75, 78, 79, 80, 81, 83, 85,
               87, 88, 89, 91, 92, 93, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105},
     .size = 1244214},
    {.codes = {65, 67, 71, 84, 86, 90, 94}, .size = 1036854},
};

constexpr uint32_t kPaletteColours = 256;
constexpr BYTE kPartStep = 7;

void PutLittleEndian(SimBytes& bytes, uint32_t value, size_t count) {
    for (size_t i = 0; i < count; ++i, value >>= 8) bytes.push_back(static_cast<BYTE>(value & 0xFF));
}

// The file header and the information header of a bottom-up bitmap without compression.
SimBytes BitmapHeader(uint32_t sizeField, size_t width, size_t height, int bitsPerPixel) {
    const bool palette = bitsPerPixel == 8;
    SimBytes header{'B', 'M'};
    PutLittleEndian(header, sizeField, 4);
    PutLittleEndian(header, 0, 4);
    PutLittleEndian(header, static_cast<uint32_t>(kLfBitmapHeaderSize + (palette ? kLfPaletteSize : 0)), 4);
    PutLittleEndian(header, 40, 4);
    PutLittleEndian(header, static_cast<uint32_t>(width), 4);
    PutLittleEndian(header, static_cast<uint32_t>(height), 4);
    PutLittleEndian(header, 1, 2);
    PutLittleEndian(header, static_cast<uint32_t>(bitsPerPixel), 2);
    PutLittleEndian(header, 0, 4);
    // Lines are written without padding, which the format allows because the line lengths in use,
    // such as 720 and 2592 bytes, are multiples of four.
    PutLittleEndian(header, static_cast<uint32_t>(width * height * static_cast<size_t>(bitsPerPixel / 8)), 4);
    PutLittleEndian(header, 2835, 4);  // 72 dots an inch
    PutLittleEndian(header, 2835, 4);
    PutLittleEndian(header, palette ? kPaletteColours : 0, 4);
    PutLittleEndian(header, 0, 4);
    return header;
}

}  // namespace

const CSimLfScreenLayout& SimLfScreenLayout(WORD modelCode) {
    for (const LayoutRow& row : kLayouts)
        if (row.applies(modelCode)) return row.layout;
    return std::end(kLayouts)[-1].layout;
}

uint32_t SimLfWholeScreenSize(WORD modelCode) {
    for (const WholeScreenRow& row : kWholeScreens)
        if (std::find(row.codes.begin(), row.codes.end(), modelCode) != row.codes.end()) return row.size;
    return 0;
}

SimBytes SimLfLinePart(size_t line, size_t part, size_t length) {
    SimBytes bytes(length);
    const BYTE head[] = {static_cast<BYTE>(line >> 8), static_cast<BYTE>(line & 0xFF), static_cast<BYTE>(part)};
    for (size_t i = 0; i < length; ++i)
        bytes[i] = i < std::size(head) ? head[i] : static_cast<BYTE>((line + kPartStep * part + i) & 0xFF);
    return bytes;
}

// The layout must be set before the size field that reads it; initialisation follows the order of
// the members in the class. The reference stays valid because the rows are static.
CSimLfScreen::CSimLfScreen(WORD modelCode, bool trueColour, uint32_t sizeField)
    : m_layout(SimLfScreenLayout(modelCode)),
      m_bTrueColour(trueColour),
      m_sizeField(sizeField ? sizeField : trueColour ? m_layout.trueColourSize : m_layout.paletteSize) {}

SimBytes CSimLfScreen::Header() const {
    const size_t lineBytes = PartsPerLine() * PartLength();
    const int bits = m_bTrueColour ? 24 : 8;
    return BitmapHeader(m_sizeField, lineBytes / static_cast<size_t>(bits / 8), Lines(), bits);
}

SimBytes CSimLfScreen::Palette() const {
    SimBytes palette;
    for (uint32_t i = 0; i < kPaletteColours; ++i)
        palette.insert(palette.end(), {static_cast<BYTE>(i), static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i), 0});
    return palette;
}

std::optional<SimBytes> CSimLfScreen::LinePart(size_t line, size_t part) const {
    if (line >= Lines() || part >= PartsPerLine()) return std::nullopt;
    return SimLfLinePart(line, part, PartLength());
}

SimBytes CSimLfScreen::Picture() const {
    SimBytes picture = Header();
    if (!m_bTrueColour) {
        const SimBytes palette = Palette();
        picture.insert(picture.end(), palette.begin(), palette.end());
    }
    for (size_t line = 0; line < Lines(); ++line) {
        for (size_t part = 0; part < PartsPerLine(); ++part) {
            const SimBytes bytes = SimLfLinePart(line, part, PartLength());
            picture.insert(picture.end(), bytes.begin(), bytes.end());
        }
    }
    return picture;
}

SimBytes SimLfWholeScreen(uint32_t size) {
    // A size of 1036854 gives 1036800 / 480 = 2160 bytes a line, or 720 pixels. The size must be
    // at least 54, or the unsigned subtraction wraps.
    const size_t lineBytes = (size - kLfBitmapHeaderSize) / kLfWholeScreenLines;
    SimBytes bitmap = BitmapHeader(size, lineBytes / 3, kLfWholeScreenLines, 24);
    bitmap.reserve(size);
    for (size_t line = 0; line < kLfWholeScreenLines; ++line) {
        const SimBytes bytes = SimLfLinePart(line, 0, lineBytes);
        bitmap.insert(bitmap.end(), bytes.begin(), bytes.end());
    }
    // Fills up with zeros what the division by 480 left over; for the two sizes in the table that
    // is nothing.
    bitmap.resize(size, 0);
    return bitmap;
}
