// The display of a simulated length-framed instrument as the bitmaps it sends: per model a
// picture cut into line parts for the 0x86 requests (a palette picture, 8 bits a pixel, or a
// true-colour one, 24 bits), and the whole-screen bitmap of the 0xD3 transfer.
//
// Every line part begins with its line (16-bit big-endian) and its part number and goes on with
// a ramp that depends on both, so that a part out of place shows in the assembled file. The
// header's file-size field is the instrument's own figure, which does not always count the
// palette; the rest of the header describes the bitmap exactly, so that image readers open it.
#pragma once

#include <cstdint>
#include <optional>

#include "testing/sim_faces.h"

constexpr size_t kLfBitmapHeaderSize = 54;
constexpr size_t kLfPaletteSize = 1024;
constexpr size_t kLfWholeScreenLines = 480;

struct CSimLfScreenLayout {
    size_t lines;
    size_t trueColourParts;   // parts of a true-colour line; a palette line is one part
    uint32_t paletteSize;     // the header's size field of a palette picture
    uint32_t trueColourSize;  // and of a true-colour one
    size_t palettePart;       // bytes of a line part
    size_t trueColourPart;
};

const CSimLfScreenLayout& SimLfScreenLayout(WORD modelCode);
// The size of the model's whole-screen bitmap; 0 when the model has no whole-screen transfer.
uint32_t SimLfWholeScreenSize(WORD modelCode);

// The bytes of a line part: line high, line low, part, then (line + 7 × part + i) & 0xFF at i.
SimBytes SimLfLinePart(size_t line, size_t part, size_t length);

class CSimLfScreen {
public:
    // sizeField: the file size the header states; 0 for the layout's size of the colours.
    CSimLfScreen(WORD modelCode, bool trueColour, uint32_t sizeField = 0);

    SimBytes Header() const;
    // Four bytes (blue, green, red, 0) a colour: blue i, green 3i, red 255 - i (a grey ramp
    // would be read as a grey picture, not a palette one).
    SimBytes Palette() const;
    // None outside the picture.
    std::optional<SimBytes> LinePart(size_t line, size_t part) const;
    size_t Lines() const { return m_layout.lines; }
    size_t PartsPerLine() const { return m_bTrueColour ? m_layout.trueColourParts : 1; }
    size_t PartLength() const { return m_bTrueColour ? m_layout.trueColourPart : m_layout.palettePart; }
    // What a capture that asks for the header, the palette (palette pictures) and every part in
    // order puts together.
    SimBytes Picture() const;

private:
    const CSimLfScreenLayout& m_layout;
    bool m_bTrueColour;
    uint32_t m_sizeField;
};

// The whole-screen bitmap: the header, then 480 lines of 24-bit pixels, `size` bytes in all.
SimBytes SimLfWholeScreen(uint32_t size);
