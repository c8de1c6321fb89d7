// CMeasure: the page list of the link document, an ordered list of entries, each empty, a line
// of text from the instrument's print output or a picture (a captured screen). It owns the
// texts and pictures and stores them in the link document's archive: the kind bytes as a byte
// array, then each text as a string and each picture as a picture block (a 14-byte bitmap
// file header, the size D of the packed bitmap, the packed bitmap of D bytes).
#pragma once

#include <vector>

#include "platform/base/archive.h"
#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/object.h"

class CBitmap;
class CDibBitmap;

class CMeasure : public CObject {
    DECLARE_SERIAL(CMeasure)
public:
    enum Kind : BYTE { kindEmpty = 0, kindText = 1, kindPicture = 2 };

    CMeasure() = default;
    // Deletes every text and picture.
    ~CMeasure() override;
    CMeasure(const CMeasure&) = delete;
    CMeasure& operator=(const CMeasure&) = delete;

    // Makes the list count empty entries (what it held before is deleted).
    void SetSize(WORD count);
    // Storing: as Store. Loading replaces the list; a picture block that does not begin with
    // "BM" is a CArchiveException (the format cannot skip it), one whose packed bitmap is not
    // usable shows no picture but keeps its bytes, which the next save writes back.
    void Serialize(CArchive& ar) override;
    // Stores the list. A picture that cannot be packed is written as an empty entry (kind 0, no
    // block), so the file stays readable; answers how many pictures were written that way.
    int Store(CArchive& ar);

    // One picture block; FALSE, with nothing written, when the picture cannot be packed.
    static BOOL WriteDib(CArchive& ar, const CBitmap& bitmap);
    // The packed bitmap of a picture; empty when it cannot be made.
    static std::vector<BYTE> BitmapToDib(const CBitmap& bitmap);
    // Reads one picture block; the picture keeps the stored bytes.
    static void ReadDib(CArchive& ar, CDibBitmap& bitmap);

    // ---- Entries (an index outside the list raises CInvalidArgException) -----------------------
    INT_PTR GetSize() const { return m_kinds.GetSize(); }
    BYTE GetKind(INT_PTR index) const { return m_kinds.GetAt(index); }
    // The entry's text or picture; null when it holds the other kind or nothing.
    CString* GetText(INT_PTR index) const;
    CBitmap* GetPicture(INT_PTR index) const;
    // Puts a new empty text or a new empty picture at the index (deleting what it held) and
    // answers it.
    CString* MakeText(INT_PTR index);
    CBitmap* MakePicture(INT_PTR index);
    // Deletes what the entry holds; the entry becomes empty.
    void Clear(INT_PTR index);
    // Removes the entry (deleting what it held); later entries move down by one.
    void RemoveAt(INT_PTR index);
    void RemoveAll();

private:
    void Free(INT_PTR index);

    CByteArray m_kinds;   // one kind per entry
    CPtrArray m_entries;  // null, a CString or a CBitmap by kind; owned
};
