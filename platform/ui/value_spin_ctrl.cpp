/*
 * Steps a floating-point value whose one true copy is the text in the buddy edit. GetPos parses
 * that text, OnDeltaPos adds the step and SetValueText writes the result back, so digits that the
 * format drops are gone for the next step. The up-down control's integer position is derived:
 * SetRangeAndDelta fixes how many steps there are and SetIntPos scales a value onto them. Decimals
 * or a format must therefore be fine enough to show one step.
 */
#include "platform/ui/value_spin_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A value that lands on a bound through rounding (0.1 added ten times) stays on the bound.
constexpr double kRelativeTolerance = 0.000000001;

// True when format takes nothing but the one double it is given: at most one conversion, of
// a floating-point kind, with flags, width, precision and an 'l' at most ('*' and every other
// conversion would read arguments that are not there).
bool IsDoubleFormat(const char* format) {
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        // "%%" prints a percent sign and reads no argument, so it does not count as a conversion.
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        if (*p == 'l') ++p;
        // The end of the string is tested first because strchr also finds the terminating zero.
        // "50%" is refused here, and so is "%Lf", which would read a long double.
        if (!*p || !std::strchr("fFeEgGaA", *p)) return false;
        ++conversions;
    }
    // Text without a conversion passes: printf ignores the surplus double.
    return conversions <= 1;
}

// Without the check for a point, "100" would shrink to "1". Zeros go before the point: "2.00"
// becomes "2." and then "2".
void TrimZeros(CString& text) {
    if (text.Find('.') < 0) return;
    text.TrimRight('0');
    text.TrimRight('.');
}

}  // namespace

BEGIN_MESSAGE_MAP(CValueSpinCtrl, CSpinButtonCtrl)
    ON_NOTIFY_REFLECT(UDN_DELTAPOS, &CValueSpinCtrl::OnDeltaPos)
END_MESSAGE_MAP()

CValueSpinCtrl::CValueSpinCtrl() = default;

CValueSpinCtrl::~CValueSpinCtrl() = default;

BOOL CValueSpinCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CSpinButtonCtrl::Create(style, rect, parent, id)) return FALSE;
    CREATESTRUCT cs;
    cs.pParent = parent;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = style;
    cs.id = id;
    return OnCreate(&cs) == -1 ? FALSE : TRUE;
}

int CValueSpinCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CSpinButtonCtrl::OnCreate(cs) == -1) return -1;
    InitSpinCtrl();
    return 0;
}

void CValueSpinCtrl::PreSubclassWindow() { InitSpinCtrl(); }

// Sends the stored members through SetRangeAndDelta, which also gives the control its integer
// range and position.
void CValueSpinCtrl::InitSpinCtrl() { SetRangeAndDelta(m_dMin, m_dMax, m_dDelta); }

void CValueSpinCtrl::SetRangeAndDelta(double minimum, double maximum, double delta) {
    m_dMin = minimum;
    m_dMax = maximum;
    m_dDelta = delta;
    // Leaves before the division; the integer range and the control keep what the last non-zero
    // step gave them.
    if (delta == 0.0) return;
    // Clamped before the conversion: a ratio beyond the int range (or not a number) has no
    // integer value.
    double range = std::fabs(maximum - minimum) / delta;
    if (std::isnan(range)) range = 0.0;
    range = std::clamp(range, -static_cast<double>(kMaxIntRange), static_cast<double>(kMaxIntRange));
    // The cast cuts off a partial step: 0 to 1 by 0.3 gives 3.33 and so 3 positions.
    m_nIntRange = static_cast<int>(range);
    SetRange32(0, m_nIntRange);
    // A new range changes the scale, so the thumb is placed again from the buddy's text.
    SetIntPos(GetPos());
}

void CValueSpinCtrl::SetPos(double value) {
    SetValueText(value);
    SetIntPos(value);
}

double CValueSpinCtrl::GetPos() const {
    CWnd* buddy = GetBuddy();
    if (!buddy) return 0.0;
    return std::atof(buddy->GetWindowText());
}

void CValueSpinCtrl::SetDecimals(int decimals) { m_nDecimals = decimals; }

void CValueSpinCtrl::SetFormatString(const char* format) {
    // Checked before it is stored because SetValueText hands m_strFormat to Format together with a
    // single double.
    if (format && *format && IsDoubleFormat(format)) m_strFormat = format;
    else m_strFormat.Empty();
}

CString CValueSpinCtrl::FormatValue(double value) const {
    CString text;
    if (m_nDecimals < 0) {
        text.Format("%g", value);
        return text;
    }
    CString probe;
    probe.Format("%g", value);
    // "%g" decides between plain and exponent notation, and the decimals are then applied to that
    // kind. 1234567 with 3 decimals probes as an exponent, so "%.3e" is built and gives
    // "1.235e+006".
    const bool exponent = probe.Find('e') >= 0;
    CString format;
    format.Format(exponent ? "%%.%de" : "%%.%df", m_nDecimals);
    text.Format(format, value);
    if (!m_bTrimTrailingZeros) return text;
    // Only the mantissa is trimmed; cutting the whole text would turn "1.00e+010" into "1.00e+01".
    if (exponent) {
        const int e = text.Find('e');
        if (e < 0) return text;
        CString mantissa = text.Left(e);
        TrimZeros(mantissa);
        return mantissa + text.Mid(e);
    }
    TrimZeros(text);
    return text;
}

void CValueSpinCtrl::SetValueText(double value) {
    CWnd* buddy = GetBuddy();
    if (!buddy) return;
    CString text;
    if (!m_strFormat.IsEmpty()) text.Format(m_strFormat, value);
    else text = FormatValue(value);
    buddy->SetWindowText(text);
}

void CValueSpinCtrl::SetIntPos(double value) {
    // Equal bounds would make the scaling below divide by zero.
    if (m_dMax == m_dMin) return;
    int position;
    if (value < m_dMin) {
        position = 0;
    } else if (value > m_dMax) {
        position = m_nIntRange;
    } else {
        // Adding 0.5 rounds to the nearest step: 24.6 on 0 to 100 with 100 steps gives 25.1, hence
        // 25. A NaN value fails both comparisons above, arrives here and ends at position 0.
        const double scaled = m_nIntRange * (value - m_dMin) / (m_dMax - m_dMin) + 0.5;
        position = std::isnan(scaled) ? 0 : static_cast<int>(std::clamp(scaled, -1.0 * kMaxIntRange, 1.0 * kMaxIntRange));
    }
    CSpinButtonCtrl::SetPos(position);
}

void CValueSpinCtrl::OnDeltaPos(NMHDR* notify, LRESULT* result) {
    const auto* updown = reinterpret_cast<const NMUPDOWN*>(notify);
    const bool down = updown->iDelta < 0;
    double value = GetPos() + updown->iDelta * m_dDelta;
    const double g = down ? std::max(m_dMin, value) : std::max(m_dMax, value);
    // Scales with the value but never falls below 1e-9, since a bound of 0 would otherwise leave
    // no tolerance.
    const double tolerance = std::max(std::fabs(g * kRelativeTolerance), kRelativeTolerance);
    const bool wrap = (GetStyle() & UDS_WRAP) != 0;
    // From 0.05 down by 0.1 the value is -0.05, which is past a minimum of 0 by more than the
    // tolerance: it becomes 0, or the maximum with UDS_WRAP.
    if (down && m_dMin - value > tolerance) value = wrap ? m_dMax : m_dMin;
    if (!down && value - m_dMax > tolerance) value = wrap ? m_dMin : m_dMax;
    SetValueText(value);
    // A result of 0 lets the up-down control carry out its own position change, so the thumb is
    // not moved here.
    if (result) *result = 0;
}
