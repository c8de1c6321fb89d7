#include "plan/measure.h"

#include <array>
#include <utility>

#include "platform/base/file.h"
#include "platform/ui/dib.h"

IMPLEMENT_SERIAL(CMeasure, CObject, 2)

namespace {

[[noreturn]] void ThrowArchive(CArchive& ar, int cause) {
    CFile* file = ar.GetFile();
    throw CArchiveException(cause, file ? file->GetFilePath() : CString());
}

}  // namespace

CMeasure::~CMeasure() { RemoveAll(); }

void CMeasure::Free(INT_PTR index) {
    void* entry = m_entries.GetAt(index);
    switch (m_kinds.GetAt(index)) {
    case kindText: delete static_cast<CString*>(entry); break;
    case kindPicture: delete static_cast<CBitmap*>(entry); break;
    default: break;
    }
    m_entries.SetAt(index, nullptr);
    m_kinds.SetAt(index, kindEmpty);
}

void CMeasure::RemoveAll() {
    for (INT_PTR i = 0; i < GetSize(); ++i) Free(i);
    m_kinds.RemoveAll();
    m_entries.RemoveAll();
}

void CMeasure::SetSize(WORD count) {
    RemoveAll();
    m_kinds.SetSize(count);
    m_entries.SetSize(count);
}

CString* CMeasure::GetText(INT_PTR index) const {
    return m_kinds.GetAt(index) == kindText ? static_cast<CString*>(m_entries.GetAt(index)) : nullptr;
}

CBitmap* CMeasure::GetPicture(INT_PTR index) const {
    return m_kinds.GetAt(index) == kindPicture ? static_cast<CBitmap*>(m_entries.GetAt(index)) : nullptr;
}

CString* CMeasure::MakeText(INT_PTR index) {
    Free(index);
    auto* text = new CString;
    m_entries.SetAt(index, text);
    m_kinds.SetAt(index, kindText);
    return text;
}

CBitmap* CMeasure::MakePicture(INT_PTR index) {
    Free(index);
    CBitmap* picture = new CDibBitmap;
    m_entries.SetAt(index, picture);
    m_kinds.SetAt(index, kindPicture);
    return picture;
}

void CMeasure::Clear(INT_PTR index) { Free(index); }

void CMeasure::RemoveAt(INT_PTR index) {
    Free(index);
    m_kinds.RemoveAt(index);
    m_entries.RemoveAt(index);
}

// ---- Archive -------------------------------------------------------------------------------

std::vector<BYTE> CMeasure::BitmapToDib(const CBitmap& bitmap) { return PackBitmap(bitmap); }

BOOL CMeasure::WriteDib(CArchive& ar, const CBitmap& bitmap) {
    const std::vector<BYTE> dib = BitmapToDib(bitmap);
    if (dib.empty()) return FALSE;
    const auto fileHeader = BitmapFileHeaderOf(dib.data(), dib.size());
    ar.Write(fileHeader.data(), static_cast<UINT>(fileHeader.size()));
    ar << static_cast<DWORD>(dib.size());
    ar.Write(dib.data(), static_cast<UINT>(dib.size()));
    return TRUE;
}

void CMeasure::ReadDib(CArchive& ar, CDibBitmap& bitmap) {
    std::array<BYTE, kBitmapFileHeaderSize> fileHeader{};
    ar.ReadExact(fileHeader.data(), static_cast<UINT>(fileHeader.size()));
    // Without the letters the block's size is unknown and everything after it would be read
    // out of step: the file is refused instead.
    if (fileHeader[0] != 0x42 || fileHeader[1] != 0x4D) ThrowArchive(ar, CArchiveException::genericException);
    DWORD size = 0;
    ar >> size;
    ar.EnsureAvailable(size);
    std::vector<BYTE> dib(size);
    if (size) ar.ReadExact(dib.data(), size);
    // The whole block was read, so an unusable bitmap costs only this picture.
    bitmap.CreateFromPackedDib(dib.data(), dib.size());
}

int CMeasure::Store(CArchive& ar) {
    // A picture without a block must not be announced by its kind: which pictures pack is known
    // before the kinds are written. The blocks are made again while writing rather than all
    // kept at once, which would double the memory of a document of many pictures.
    CByteArray kinds;
    kinds.Copy(m_kinds);
    int storedEmpty = 0;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        if (m_kinds.GetAt(i) != kindPicture) continue;
        const CBitmap* picture = GetPicture(i);
        if (picture && !BitmapToDib(*picture).empty()) continue;
        kinds.SetAt(i, kindEmpty);
        ++storedEmpty;
    }

    kinds.Serialize(ar);
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        switch (kinds.GetAt(i)) {
        case kindText: ar << *GetText(i); break;
        case kindPicture: WriteDib(ar, *GetPicture(i)); break;
        default: break;
        }
    }
    return storedEmpty;
}

void CMeasure::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        Store(ar);
        return;
    }
    // Read into a list of its own, so that a file that breaks off leaves this one as it was.
    CMeasure loaded;
    loaded.m_kinds.Serialize(ar);
    loaded.m_entries.SetSize(loaded.m_kinds.GetSize());
    for (INT_PTR i = 0; i < loaded.GetSize(); ++i) {
        switch (loaded.m_kinds.GetAt(i)) {
        case kindText: {
            CString* text = new CString;
            loaded.m_entries.SetAt(i, text);
            ar >> *text;
            break;
        }
        case kindPicture: {
            auto* picture = new CDibBitmap;
            loaded.m_entries.SetAt(i, static_cast<CBitmap*>(picture));
            ReadDib(ar, *picture);
            break;
        }
        default:
            // A kind the program never writes holds nothing; it counts as empty.
            loaded.m_kinds.SetAt(i, kindEmpty);
            break;
        }
    }
    std::swap(m_kinds.vec(), loaded.m_kinds.vec());
    std::swap(m_entries.vec(), loaded.m_entries.vec());
}
