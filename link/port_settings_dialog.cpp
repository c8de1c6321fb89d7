/*
 * Runs a modal dialog that turns list selections into serial line settings. OnInitDialog fills the
 * lists from the ports found and the constant row tables, then preselects them from the profile,
 * except for the speed, which follows the model code. OnOK translates the selections into the
 * public result members, writes them back to the profile and closes the dialog. Positions on
 * screen and rows in the tables are different numbers, because rows that are not offered are left
 * out; each list item carries its row as item data, and the helpers convert through that.
 */
#include "link/port_settings_dialog.h"

#include <iterator>
#include <span>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "platform/base/profile.h"
#include "platform/ui/resources.h"

namespace {

// ---- Dialog template 130 (dialog units) ----
const DialogControl kPortSettingsControls[] = {
    {CtlKind::kGroupBox, -1, "HOST PORT", 7, 7, 174, 150},
    {CtlKind::kStatic, -1, "Port", 14, 18, 160, 8, SS_CENTER},
    {CtlKind::kListBox, 1024, nullptr, 14, 28, 160, 40, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {CtlKind::kStatic, -1, "Speed", 14, 74, 50, 8, SS_CENTER},
    {CtlKind::kListBox, 1023, nullptr, 14, 84, 50, 30, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {CtlKind::kStatic, -1, "Data Bits", 69, 74, 50, 8, SS_CENTER},
    {CtlKind::kListBox, 1025, nullptr, 69, 84, 50, 30, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {CtlKind::kStatic, -1, "Parity", 124, 74, 50, 8, SS_CENTER},
    {CtlKind::kListBox, 1020, nullptr, 124, 84, 50, 30, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {CtlKind::kStatic, -1, "Stop Bit", 14, 118, 50, 8, SS_CENTER},
    {CtlKind::kListBox, 1026, nullptr, 14, 128, 50, 24, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {CtlKind::kStatic, -1, "Flow Control", 69, 118, 50, 8, SS_CENTER},
    {CtlKind::kListBox, 1022, nullptr, 69, 128, 50, 24, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {CtlKind::kButton, IDOK, "OK", 30, 162, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {CtlKind::kButton, IDCANCEL, "Cancel", 108, 162, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};

// Registered by RegisterTemplate under the id that the constructor passes to CDialog. The control
// ids in its table are plain numbers and must agree with the IDC_ constants below, or
// DoDataExchange binds the wrong control.
const DialogTemplate kPortSettingsTemplate{CDialog_PortSettings::IDD,
                                           "Port settings",
                                           8,
                                           "MS Sans Serif",
                                           188,
                                           182,
                                           DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                           kPortSettingsControls,
                                           std::size(kPortSettingsControls)};

// ---- The lists ----
enum : int {
    IDC_PORT = 1024,
    IDC_SPEED = 1023,
    IDC_DATA_BITS = 1025,
    IDC_PARITY = 1020,
    IDC_STOP_BIT = 1026,
    IDC_FLOW_CONTROL = 1022,
};

const char kSection[] = "Port Settings";
const char kPortKey[] = "Port";
// Counted from 0, so the second port in the list is preselected when the profile has no "Port"
// entry.
constexpr int kDefaultPortPosition = 1;

// A row of a settings list: its text, the value it gives and whether the port can take it.
// The rows keep their place in the list even when they are not offered, because the profile
// stores the place.
struct ListRow {
    const char* text;
    int value;
    bool offered;
};

// kSpeedPresets and kSpeed.defaultRow point into this table by index, so inserting or reordering
// rows changes the speed they select: row 2 is 38400 and row 4 is 115200.
const ListRow kSpeedRows[] = {
    {"9600", 9600, true},   {"19200", 19200, true},   {"38400", 38400, true},
    {"57600", 57600, true}, {"115200", 115200, true}, {"128000", 128000, true},
};
const ListRow kDataBitsRows[] = {{"6", 6, false}, {"7", 7, true}, {"8", 8, true}};
// Row and value differ here: "NONE" is row 2 with value 0, and "EVEN" is row 0 with value 2. The
// profile gets the row and the caller gets the value.
const ListRow kParityRows[] = {
    {"EVEN", 2, true}, {"ODD", 1, true}, {"NONE", 0, true}, {"MARK", 3, false}, {"SPACE", 4, false},
};
const ListRow kStopBitRows[] = {{"1", 0, true}, {"1.5", 1, false}, {"2", 2, true}};
const ListRow kFlowControlRows[] = {{"NO FLOW", 0, true}, {"XON/XOFF", 16, true}, {"RTS/CTS", 2, true}};

// Ties a list box to its profile key and its table. defaultRow is an index into rows and must name
// an offered row, because SelectRow looks it up among the items that Fill inserted.
struct SettingList {
    int id;
    const char* key;
    int defaultRow;
    std::span<const ListRow> rows;
};

// The speed is chosen by the model, not restored: "BaudRate" is only written.
const SettingList kSpeed{IDC_SPEED, "BaudRate", 2, kSpeedRows};
const SettingList kDataBits{IDC_DATA_BITS, "Data", 2, kDataBitsRows};
const SettingList kParity{IDC_PARITY, "Parity", 2, kParityRows};
const SettingList kStopBit{IDC_STOP_BIT, "StopBit", 0, kStopBitRows};
const SettingList kFlowControl{IDC_FLOW_CONTROL, "FlowControl", 0, kFlowControlRows};

// Speed row by model code; every other model gets the list's default row (38400).
struct SpeedPreset {
    int modelCode;
    int speedRow;
};
// Model 4 gets row 0 (9600) and model 25 gets row 4 (115200).
const SpeedPreset kSpeedPresets[] = {{4, 0}, {25, 4}};

// The models that find their port from their USB ids: for them the dialog confirms itself.
struct ModelRange {
    int first;
    int last;
};
// Both ends belong to the range, so {42, 44} covers 42, 43 and 44, while 45 lies in none.
const ModelRange kAutoConfirmModels[] = {
    {37, 37}, {39, 39}, {42, 44}, {46, 46}, {48, 49}, {51, 105}, {1001, 1001},
};

int SpeedRowForModel(int modelCode) {
    for (const SpeedPreset& preset : kSpeedPresets)
        if (preset.modelCode == modelCode) return preset.speedRow;
    return kSpeed.defaultRow;
}

bool ConfirmsItself(int modelCode) {
    for (const ModelRange& range : kAutoConfirmModels)
        if (modelCode >= range.first && modelCode <= range.last) return true;
    return false;
}

// Numbers the inserted items without gaps and keeps the table row as item data. For the data bits,
// row 0 ("6") is skipped, so "7" lands at position 0 with data 1 and "8" at position 1 with data
// 2.
void Fill(CListBox& list, const SettingList& setting) {
    int position = 0;
    for (size_t row = 0; row < setting.rows.size(); ++row) {
        if (!setting.rows[row].offered) continue;
        list.InsertString(position, setting.rows[row].text);
        list.SetItemData(position, row);
        ++position;
    }
}

// Finds the item by its row, not by its position. A negative row from the profile becomes a huge
// DWORD_PTR in the cast, matches no item and ends in LB_ERR like a hidden row.
int PositionOfRow(const CListBox& list, int row) {
    for (int position = 0; position < list.GetCount(); ++position)
        if (list.GetItemData(position) == static_cast<DWORD_PTR>(row)) return position;
    return LB_ERR;
}

// A row that is not offered (or not in the list at all) selects the default row.
void SelectRow(CListBox& list, const SettingList& setting, int row) {
    int position = PositionOfRow(list, row);
    // A stored "Parity" of 3 ("MARK") is not in the list, so row 2 ("NONE") is searched next and
    // found at position 2.
    if (position == LB_ERR) position = PositionOfRow(list, setting.defaultRow);
    list.SetCurSel(position);
}

// The selected row, -1 when nothing is selected.
int SelectedRow(const CListBox& list) {
    const int position = list.GetCurSel();
    return position == LB_ERR ? -1 : static_cast<int>(list.GetItemData(position));
}

// With nothing selected the default row's value, which the port would fall back to anyway.
int SelectedValue(const CListBox& list, const SettingList& setting) {
    const int row = SelectedRow(list);
    // The sign is tested before the cast, since -1 as a size_t would be a huge number; either way
    // an index outside the table ends at defaultRow.
    const bool inTable = row >= 0 && static_cast<size_t>(row) < setting.rows.size();
    return setting.rows[inTable ? row : setting.defaultRow].value;
}

int StoredInt(const char* key, int defaultValue) {
    return static_cast<int>(CProfile::Instance().GetProfileInt(kSection, key, defaultValue));
}

void RegisterTemplate() {
    // The initializer of a function static runs once, so further dialogs do not register the
    // template again.
    static const bool registered = [] {
        AfxRegisterDialog(kPortSettingsTemplate);
        return true;
    }();
    (void)registered;
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialog_PortSettings, CDialog)

CDialog_PortSettings::CDialog_PortSettings(CWnd* parent) : CDialog(IDD, parent) { RegisterTemplate(); }

// Binds the list members to their controls. No values are exchanged here, so the results are
// collected by hand in OnOK.
void CDialog_PortSettings::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PORT, m_listPort);
    DDX_Control(dx, IDC_SPEED, m_listSpeed);
    DDX_Control(dx, IDC_DATA_BITS, m_listDataBits);
    DDX_Control(dx, IDC_PARITY, m_listParity);
    DDX_Control(dx, IDC_STOP_BIT, m_listStopBit);
    DDX_Control(dx, IDC_FLOW_CONTROL, m_listFlowControl);
}

// The base call comes first because it binds the list members through DoDataExchange; before that
// they have no control to fill.
BOOL CDialog_PortSettings::OnInitDialog() {
    CDialog::OnInitDialog();
    EnumSerialPorts(m_ports, FALSE, m_strSysfsRoot, m_strDeviceRoot);

    // Each port by its device path, with the name the system gives it beside.
    for (INT_PTR i = 0; i < m_ports.GetSize(); ++i) {
        const int position = m_listPort.InsertString(static_cast<int>(i), PortListText(m_ports[i]));
        // Keeps the index into m_ports with the item, so that OnOK gets back to the port without
        // parsing the displayed text.
        m_listPort.SetItemData(position, static_cast<DWORD_PTR>(i));
    }
    // The port is restored by its place in the list.
    m_listPort.SetCurSel(StoredInt(kPortKey, kDefaultPortPosition));

    const CAppState* state = GetAppState();
    Fill(m_listSpeed, kSpeed);
    // Without an application state the model code counts as 0, which has no preset and gives
    // 38400.
    SelectRow(m_listSpeed, kSpeed, SpeedRowForModel(state ? state->m_nModelCode : 0));

    for (const auto& [list, setting] : {std::pair<CListBox*, const SettingList*>{&m_listDataBits, &kDataBits},
                                        {&m_listParity, &kParity},
                                        {&m_listStopBit, &kStopBit},
                                        {&m_listFlowControl, &kFlowControl}}) {
        Fill(*list, *setting);
        // The profile value is a table row, so it goes through SelectRow; passing it straight to
        // SetCurSel would select the wrong item wherever rows are hidden.
        SelectRow(*list, *setting, StoredInt(setting->key, setting->defaultRow));
    }

    UpdateData(FALSE);

    // Must stay last, because OnOK reads the selections made above. The code tested is that of the
    // current instrument, not the one in the state that chose the speed, so without an instrument
    // the dialog waits for the user.
    if (state && state->m_pInstrument && ConfirmsItself(state->m_pInstrument->m_nModelCode)) OnOK();
    return TRUE;
}

// Reached from the OK button and from OnInitDialog. It fills the results before EndDialog lets
// DoModal return to the caller.
void CDialog_PortSettings::OnOK() {
    const int portPosition = m_listPort.GetCurSel();
    m_strPortName.Empty();
    if (portPosition != LB_ERR) {
        const DWORD_PTR index = m_listPort.GetItemData(portPosition);
        // The item data is checked against the array before it is used as an index; if it does not
        // fit, the name stays empty.
        if (index < static_cast<DWORD_PTR>(m_ports.GetSize()))
            m_strPortName = m_ports[static_cast<INT_PTR>(index)].m_strDevPath;
    }
    // A list with nothing selected still yields its default value here, while SelectedRow below
    // stores -1 for it, which SelectRow turns into the default row next time.
    m_nBaudRate = SelectedValue(m_listSpeed, kSpeed);
    m_byParity = static_cast<BYTE>(SelectedValue(m_listParity, kParity));
    m_nDataBits = SelectedValue(m_listDataBits, kDataBits);
    m_byStopBits = static_cast<BYTE>(SelectedValue(m_listStopBit, kStopBit));
    m_nFlowControl = SelectedValue(m_listFlowControl, kFlowControl);

    UpdateData(TRUE);

    CProfile& profile = CProfile::Instance();
    // The port is stored as its position, or -1 when none is selected, whereas the settings below
    // are stored as table rows.
    profile.WriteProfileInt(kSection, kPortKey, portPosition);
    profile.WriteProfileInt(kSection, kSpeed.key, SelectedRow(m_listSpeed));
    profile.WriteProfileInt(kSection, kParity.key, SelectedRow(m_listParity));
    profile.WriteProfileInt(kSection, kDataBits.key, SelectedRow(m_listDataBits));
    profile.WriteProfileInt(kSection, kStopBit.key, SelectedRow(m_listStopBit));
    profile.WriteProfileInt(kSection, kFlowControl.key, SelectedRow(m_listFlowControl));

    EndDialog(IDOK);
}
