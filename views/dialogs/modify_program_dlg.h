// The "Modify Program" dialogs of the custom programme lists: the reference form (IDD 183),
// the satellite form with FEC (IDD 226), the terrestrial form (IDD 232) and the forms with a
// tilt channel (IDD 235, and with the satellite modes IDD 256), the form with a service
// identifier (IDD 238) and the terrestrial-satellite form (IDD 233). Each binds the family's
// form model to its template by control id.
#pragma once

#include "platform/ui/dialog.h"
#include "views/dialogs/modify_program_form.h"

class CModifyProgramDlg : public CDialog, public modify_program::CProgramFormSurface {
    DECLARE_DYNAMIC(CModifyProgramDlg)
public:
    enum { IDD = 183 };
    explicit CModifyProgramDlg(CWnd* parent = nullptr);

    modify_program::CModifyProgramForm form;

    void SetModelCode(int modelCode) { form.context.modelCode = modelCode; }
    void SetLnbOscillator(double localOscMHz) { form.SetLnbOscillator(localOscMHz); }
    void SetCBandLnb(int flag) { form.cBand = flag; }
    int IsCBandLnb() const { return form.cBand; }

    // ---- CProgramFormSurface ----
    bool Exchange(bool read) override;
    void Show(int id, bool shown) override;
    void Enable(int id, bool enabled) override;
    void ResetList(int id) override;
    void AddEntry(int id, const CString& text, int value) override;
    int EntryCount(int id) const override;
    void SelectEntry(int id, int position) override;
    int SelectedValue(int id) const override;
    void SetTitle(const CString& title) override;
    void ReportError(const CString& text) override;
    void Close() override;

protected:
    CModifyProgramDlg(UINT templateId, const modify_program::ProgramMember& member, CWnd* parent);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Enter only re-reads the form; the OK button (1004) closes it.
    void OnOK() override;

    void OnModeChange() { form.OnModeChange(); }
    void OnTypeChange() { form.OnTypeChange(); }
    void OnOkButton() { form.OnOkButton(); }
    void OnFrequencyKillFocus() { form.OnFrequencyKillFocus(); }
    void OnChannelChange() { form.OnChannelChange(); }
    void OnProgramNumberKillFocus() { form.OnProgramNumberKillFocus(); }
    void OnCountryChange() { form.OnCountryChange(); }
    void OnLocalOscKillFocus() { form.OnLocalOscKillFocus(); }
    void OnLocalOscChange();
    void OnParameterKillFocus() { form.OnParameterKillFocus(); }
    void OnPolarisationChange() { form.OnPolarisationChange(); }
    void OnTiltChange() { form.OnTiltChange(); }
    void OnReread() { form.Reread(); }

private:
    CComboBox* Combo(int id) const;
    // Control notifications that the form's own writing causes are not the user's.
    bool m_writing = true;
    DECLARE_MESSAGE_MAP()
};

class CModifyProgramFecDlg : public CModifyProgramDlg {
    DECLARE_DYNAMIC(CModifyProgramFecDlg)
public:
    enum { IDD = 226 };
    explicit CModifyProgramFecDlg(CWnd* parent = nullptr);
};

class CModifyProgramTerDlg : public CModifyProgramDlg {
    DECLARE_DYNAMIC(CModifyProgramTerDlg)
public:
    enum { IDD = 232 };
    explicit CModifyProgramTerDlg(CWnd* parent = nullptr);
};

class CModifyProgramTiltDlg : public CModifyProgramDlg {
    DECLARE_DYNAMIC(CModifyProgramTiltDlg)
public:
    enum { IDD = 235 };
    explicit CModifyProgramTiltDlg(CWnd* parent = nullptr);
};

class CModifyProgramTiltSatDlg : public CModifyProgramDlg {
    DECLARE_DYNAMIC(CModifyProgramTiltSatDlg)
public:
    enum { IDD = 256 };
    explicit CModifyProgramTiltSatDlg(CWnd* parent = nullptr);
};

class CModifyProgramIsiDlg : public CModifyProgramDlg {
    DECLARE_DYNAMIC(CModifyProgramIsiDlg)
public:
    enum { IDD = 238 };
    explicit CModifyProgramIsiDlg(CWnd* parent = nullptr);
};

class CModifyProgramTerSatDlg : public CModifyProgramDlg {
    DECLARE_DYNAMIC(CModifyProgramTerSatDlg)
public:
    enum { IDD = 233 };
    explicit CModifyProgramTerSatDlg(CWnd* parent = nullptr);
};
