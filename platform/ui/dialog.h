// Dialogs built from templates (resources.h): modal (DoModal until EndDialog) or modeless
// (Create / DestroyWindow); forms (templates with WS_CHILD) live inside their parent window.
// Data exchange runs on control ids: DoDataExchange lists the DDX_/DDV_ calls, UpdateData
// runs them; a value that cannot be parsed or breaks a limit is reported with the class
// library's prompt, the control gets the focus and the exchange stops at that field.
//
// Keys: Enter sends the command of the default push button (BS_DEFPUSHBUTTON), or IDOK when
// there is none; Escape and the caption's close box send IDCANCEL. IDOK and IDCANCEL end up
// in OnOK and OnCancel unless the dialog's own handler table takes them first.
#pragma once

#include <map>
#include <memory>

#include "platform/base/messagebox.h"
#include "platform/base/time.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

class CDataExchange;

// The class library's range prompt for integers ("%1" and "%2" the limits), in the string table
// under its own number, which is also the help context of the box that shows it.
enum : UINT { AFX_IDP_PARSE_INT_RANGE = 61714 };

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL DestroyWindow() override;
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    // TRUE: controls -> members (with validation); FALSE: members -> controls.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    void GotoDlgCtrl(CWnd* control);
    void NextDlgCtrl();
    void SetDefID(UINT id);
    // Dialog units of the template's font -> pixels (x * baseX / 4, y * baseY / 8).
    void MapDialogRect(LPRECT rect) const;

    UINT GetTemplateId() const { return m_nIDTemplate; }
    BOOL IsModal() const { return m_bModal; }
    int GetModalResult() const { return m_nModalResult; }

    BOOL OnCommand(UINT id, int code = CN_COMMAND) override;

    // The wrapper made for a template control (layer-private).
    CWnd* FindControl(int id) const;

protected:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    friend struct CDialogBuilder;
    BOOL Build(CWnd* parent, BOOL modal);

    BOOL m_bModal = FALSE;
    BOOL m_bEnded = FALSE;
    int m_nModalResult = -1;
    std::map<int, std::unique_ptr<CWnd>> m_controls;
};

// Pixels of dialog units for a font: the base units are the font's average character width
// and its height, as the Windows dialog manager computes them.
CSize AfxGetDialogBaseUnits(const char* fontName, int pointSize);
CRect AfxDialogUnitsToPixels(const RECT& units, CSize baseUnits);

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}

    // The control about to be exchanged (the one that gets the focus on failure).
    CWnd* PrepareCtrl(int id);
    CWnd* PrepareEditCtrl(int id);
    // Marks the exchange failed: the last prepared control gets the focus and later DDX_ and
    // DDV_ calls do nothing.
    void Fail();
    BOOL Failed() const { return m_bFailed; }
    int LastControlId() const { return m_idLastControl; }

    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;

private:
    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
    BOOL m_bFailed = FALSE;
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, BYTE& value);
void DDX_Text(CDataExchange* dx, int id, short& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
// Shows the date and time in the class library's default form; the field is read-only, so
// nothing is read back.
void DDX_Text(CDataExchange* dx, int id, COleDateTime& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// value: index of the checked radio in the group that starts at id (WS_GROUP), -1 none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
// Binds the member wrapper to the control (once); derived control classes then receive the
// control's drawing requests and reflected notifications.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal);
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal);
void DDV_MinMaxFloat(CDataExchange* dx, float value, float minVal, float maxVal);
