/*
 * Records a colour table of 1 to 256 entries; a further create is refused until DeleteObject
 * empties the palette, and a refused call changes nothing.
 */
#include "platform/ui/palette.h"

namespace {
constexpr size_t kMaxPaletteEntries = 256;
}

BOOL CPalette::CreatePalette(const LOGPALETTE* logPalette) {
    if (m_bCreated || !logPalette || logPalette->palPalEntry.empty() ||
        logPalette->palPalEntry.size() > kMaxPaletteEntries)
        return FALSE;
    m_wVersion = logPalette->palVersion;
    m_entries = logPalette->palPalEntry;
    m_bCreated = TRUE;
    return TRUE;
}

BOOL CPalette::DeleteObject() {
    if (!m_bCreated) return FALSE;
    m_bCreated = FALSE;
    m_wVersion = 0;
    m_entries.clear();
    return TRUE;
}
