// A combo box whose items carry an indent, a picture and a picture for the selected item,
// drawn from an image list the program attaches (the box does not own it). Items keep their
// item data like those of a plain combo box; the plain operations (count, selection, item
// data, emptying) work on it as on CComboBox.
#pragma once

#include "platform/ui/controls.h"

class CImageList;

enum : UINT {
    CBEIF_TEXT = 0x0001,
    CBEIF_IMAGE = 0x0002,
    CBEIF_SELECTEDIMAGE = 0x0004,
    CBEIF_OVERLAY = 0x0008,
    CBEIF_INDENT = 0x0010,
    CBEIF_LPARAM = 0x0020,
};

struct COMBOBOXEXITEM {
    UINT mask = 0;
    INT_PTR iItem = 0;  // -1 appends
    CString pszText;
    int iImage = -1;
    int iSelectedImage = -1;
    int iOverlay = 0;
    int iIndent = 0;  // 10 pixels per step
    LPARAM lParam = 0;
};

class CComboBoxEx : public CComboBox {
    DECLARE_DYNAMIC(CComboBoxEx)
public:
    static constexpr int kIndentPixels = 10;

    // Answers the new item's index, -1 on failure.
    int InsertItem(const COMBOBOXEXITEM* item);
    // Fills the fields the mask asks for; FALSE for a bad index.
    BOOL GetItem(COMBOBOXEXITEM* item) const;
    BOOL SetItem(const COMBOBOXEXITEM* item);
    // Answers the count left, CB_ERR for a bad index.
    int DeleteItem(int index);
    // Answers the list attached before.
    CImageList* SetImageList(CImageList* list);
    CImageList* GetImageList() const;
};
