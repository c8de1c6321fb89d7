// The property dialogs of plan nodes: "Propriety Logger" (IDD 184), "Propriety Broadcast"
// (IDD 160) and "Propriety Custom" (IDD 182). They show the node's name, information text,
// programme count, capacity and date, and edit name, text, plan number and the sound and system
// defaults. Only "Modify" closes 160 and 182; Enter closes 184 as "Modify" does.
#pragma once

#include <vector>

#include "plan/propriety_plans.h"
#include "platform/ui/dialog.h"

class CProprietyDlg : public CDialog {
    DECLARE_DYNAMIC(CProprietyDlg)
public:
    COleDateTime createDate = COleDateTime::GetCurrentTime();
    CString info;
    UINT maxPrograms = 0;
    CString name;
    UINT numPrograms = 0;

protected:
    CProprietyDlg(UINT templateId, int nameChars, CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnModify();
    DECLARE_MESSAGE_MAP()

private:
    int m_nameChars;
};

class CProprietyLoggerDlg : public CProprietyDlg {
    DECLARE_DYNAMIC(CProprietyLoggerDlg)
public:
    enum { IDD = 184 };
    explicit CProprietyLoggerDlg(CWnd* parent = nullptr);

    BYTE planNumber = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

// The sound and system lists of 160 and 182.
class CProprietySoundsDlg : public CProprietyDlg {
    DECLARE_DYNAMIC(CProprietySoundsDlg)
public:
    int tvSystem = -1;
    int soundMonoIndex = -1;
    int soundStereoIndex = -1;

protected:
    CProprietySoundsDlg(UINT templateId, int nameChars, CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Enter does nothing: only "Modify" closes.
    void OnOK() override {}
};

class CProprietyBroadcastDlg : public CProprietySoundsDlg {
    DECLARE_DYNAMIC(CProprietyBroadcastDlg)
public:
    enum { IDD = 160 };
    explicit CProprietyBroadcastDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};

class CProprietyCustomDlg : public CProprietySoundsDlg {
    DECLARE_DYNAMIC(CProprietyCustomDlg)
public:
    enum { IDD = 182 };
    explicit CProprietyCustomDlg(CWnd* parent = nullptr);

    BYTE planNumber = 0;
    int country = -1;
    // The standard plans of the memory: their names and their defaults, in list order.
    std::vector<CString> countryNames;
    std::vector<CProprietyEditData::PlanDefaults> countryDefaults;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // The chosen plan's defaults replace the sounds and the system.
    void OnStandardChange();
    DECLARE_MESSAGE_MAP()
};

// Registers the three dialogs for the property records that open them.
void RegisterProprietyDialogs();
