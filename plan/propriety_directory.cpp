/*
 * Adds a text list to the base property record, exchanged by copy through value type 0, and
 * registers the runtime classes of the band variants.
 */
#include "plan/propriety_directory.h"

#include "platform/base/archive.h"

// Every runtime record of this file names CObject as its base.
IMPLEMENT_SERIAL(CPropriety_Directory, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Directory_TVAnalog, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Directory_TVDigital, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Directory_SATDigital, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_Directory_SATAnalog, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_TVAnalog, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_TVDigital, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_SATDigital, CObject, 2)
IMPLEMENT_SERIAL(CPropriety_SATAnalog, CObject, 2)

namespace {
constexpr BYTE kValueTextList = 0;
}

void CPropriety_Directory::Serialize(CArchive& ar) {
    // The base part goes first in both directions, since the list is read from where the base
    // fields end.
    CPropriety::Serialize(ar);
    m_texts.Serialize(ar);
}

int CPropriety_Directory::SetValue(BYTE type, void* value) {
    if (type != kValueTextList || !value) return 0;
    // Copy replaces the old list, so an empty array clears it and still answers 1.
    m_texts.Copy(*static_cast<const CStringArray*>(value));
    return 1;
}

int CPropriety_Directory::GetValue(BYTE type, void* value) {
    if (type != kValueTextList || !value) return 0;
    static_cast<CStringArray*>(value)->Copy(m_texts);
    return 1;
}
