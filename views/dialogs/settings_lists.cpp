/*
 * Turns numbers into the texts of list entries and back, and checks numbers typed into the
 * settings dialogs. RateText, NumberText and AddNumbers produce entry texts, FindExact and
 * SelectExact find them again, and SelectedNumber reads the chosen one as a double. Typed numbers
 * go through CheckedNumber, which parses with ReadDigits and, on failure, shows the range and
 * restores the field through Refuse. ConfirmInstrumentDownload comes before a download and
 * ReportDownload after it.
 */
#include "views/dialogs/settings_lists.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/ui/controls.h"
#include "views/dialogs/dialog_controls.h"

namespace settings_lists {

namespace {

constexpr UINT kIdsRange = 21801;
constexpr UINT kIdsNotConnected = 21890;
constexpr UINT kIdsNoInstrument = 21708;
constexpr UINT kIdsConfirmDownload = 21706;
constexpr UINT kIdsDownloaded = 21283;
constexpr UINT kIdsAborted = 21265;

// strtod in the C locale, so "2e-6" and "0.5" read the same under any desktop language.
bool ParseNumber(const char* text, double& value) {
    // Created on the first call and kept for the life of the program.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    value = strtod_l(text, &end, cLocale);
    // Refuses a text without a number ("Off"), one with something after it ("5 dB") and one out of
    // a double's range. value has been written even then.
    return end != text && *end == '\0' && errno != ERANGE;
}

}  // namespace

// 2e-6 prints as "2e-06", splits into "2", "-" and "06", and comes back as "2e-6". Further digits
// are rounded away: 1.6e-6 also gives "2e-6".
CString RateText(double rate) {
    CString text;
    text.Format("%1.0e", rate);
    const int e = text.Find('e');
    // Infinity and NaN print without an exponent and are returned as printed.
    if (e < 0) return text;
    CString mantissa = text.Left(e);
    CString exponent = text.Mid(e + 1);
    CString sign;
    if (!exponent.IsEmpty() && (exponent[0] == '-' || exponent[0] == '+')) {
        if (exponent[0] == '-') sign = "-";
        exponent = exponent.Mid(1);
    }
    exponent.TrimLeft('0');
    // 1.0 prints as "1e+00"; trimming leaves no digits, so a zero is put back to give "1e0".
    if (exponent.IsEmpty()) exponent = "0";
    return mantissa + "e" + sign + exponent;
}

CString NumberText(int value) {
    CString text;
    text.Format("%d", value);
    return text;
}

// step must be positive. last appears only when the steps reach it: 0 to 100 by 30 ends at 90.
void AddNumbers(CComboBox& list, int first, int last, int step, const char* suffix) {
    for (int value = first; value <= last; value += step) list.AddString(NumberText(value) + suffix);
}

int FindExact(const CComboBox& list, const CString& text) {
    for (int i = 0; i < list.GetCount(); ++i) {
        CString entry;
        list.GetLBText(i, entry);
        if (entry == text) return i;
    }
    return -1;
}

int SelectExact(CComboBox& list, const CString& text) {
    const int index = FindExact(list, text);
    // An index of -1 clears the selection, so an unknown text does not leave the former entry
    // chosen.
    list.SetCurSel(index);
    return index;
}

bool SelectedNumber(const CComboBox& list, double& value) {
    const int selected = list.GetCurSel();
    if (selected < 0) return false;
    CString text;
    list.GetLBText(selected, text);
    // "50%" reads as 50.
    text.TrimRight('%');
    return ParseNumber(text.GetString(), value);
}

CString RangeMessage(long lower, long upper) {
    // Whole numbers of this size pass through a double exactly.
    return RangeText(kIdsRange, " %.0f %s %.0f", static_cast<double>(lower), static_cast<double>(upper));
}

bool ReadDigits(const CString& text, unsigned long& value) {
    // Nine digits give at most 999999999, which fits a 32-bit long, so the casts in CheckedNumber
    // keep the value. Leading zeros count towards the nine.
    if (text.IsEmpty() || text.GetLength() > 9) return false;
    value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    return true;
}

CInstrument* ConfirmInstrumentDownload() {
    const CAppState* app = GetAppState();
    // Receiving print text gives the same message as having no connection.
    if (!app || !app->m_bConnected || app->m_bPrintingReception) {
        AfxMessageBox(kIdsNotConnected, MB_OK);
        return nullptr;
    }
    if (!app->m_pInstrument) {
        AfxMessageBox(kIdsNoInstrument, MB_OK);
        return nullptr;
    }
    return AfxMessageBox(kIdsConfirmDownload, MB_OKCANCEL) == IDOK ? app->m_pInstrument : nullptr;
}

void Refuse(CWnd& dialog, int id, const CString& shown) {
    dialog.SetDlgItemText(id, shown);
    if (CWnd* field = dialog.GetDlgItem(id)) field->SetFocus();
}

// value changes only on success. With limits 10 to 100 and shown 30, typing 5 brings the message,
// then 30 back into the field. A minus sign is no digit, so negative input is refused whatever the
// limits.
bool CheckedNumber(CWnd& dialog, int id, long shown, long lower, long upper, long& value) {
    CString text;
    dialog.GetDlgItemText(id, text);
    unsigned long read = 0;
    if (ReadDigits(text, read) && static_cast<long>(read) >= lower && static_cast<long>(read) <= upper) {
        value = static_cast<long>(read);
        return true;
    }
    AfxMessageBox(RangeMessage(lower, upper), MB_ICONERROR);
    Refuse(dialog, id, NumberText(static_cast<int>(shown)));
    return false;
}

void ReportDownload(int result) { AfxMessageBox(result ? kIdsDownloaded : kIdsAborted, MB_ICONWARNING); }

}  // namespace settings_lists
