// CPalette: a logical palette, the colour table that a picture of up to 256 colours was made
// with. Pictures here are kept in true colour, so the palette only records the entries.
#pragma once

#include <vector>

#include "platform/base/types.h"

struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};

struct LOGPALETTE {
    WORD palVersion = 0x300;
    std::vector<PALETTEENTRY> palPalEntry;  // palNumEntries is its size
};

class CPalette {
public:
    // FALSE (nothing kept) for a palette of no entries or more than 256, or one made already.
    BOOL CreatePalette(const LOGPALETTE* logPalette);
    BOOL DeleteObject();
    BOOL IsCreated() const { return m_bCreated; }
    UINT GetEntryCount() const { return static_cast<UINT>(m_entries.size()); }
    const std::vector<PALETTEENTRY>& Entries() const { return m_entries; }
    WORD GetVersion() const { return m_wVersion; }

private:
    BOOL m_bCreated = FALSE;
    WORD m_wVersion = 0;
    std::vector<PALETTEENTRY> m_entries;
};
