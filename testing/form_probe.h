// A records' properties form without its dialog: an offscreen form built from a template of
// control ids (kinds only, laid out without positions) that a test hands to a record's
// FillPropertiesForm / ReadPropertiesForm and then reads back by control id.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/ui/dialog.h"

class CFormProbe {
public:
    struct Control {
        int id;
        CtlKind kind;
    };

    // Builds and shows the form (offscreen in tests); creates the Qt application when needed.
    CFormProbe(UINT formId, std::initializer_list<Control> controls);
    ~CFormProbe();
    CFormProbe(const CFormProbe&) = delete;
    CFormProbe& operator=(const CFormProbe&) = delete;

    CWnd* Form() { return &m_form; }

    CString Text(int id) const;
    // The items of a combo or list box, in their order; empty for other controls.
    std::vector<CString> Items(int id) const;
    // The selected item of a combo or list box; CB_ERR when none or not a list.
    int Selection(int id) const;
    BOOL IsVisible(int id) const;
    // How many characters an edit takes (0: no limit).
    UINT TextLimit(int id) const;

private:
    CDialog m_form;
    std::vector<DialogControl> m_controls;
};
