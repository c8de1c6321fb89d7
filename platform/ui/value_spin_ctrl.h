// CValueSpinCtrl: an up-down control that steps a floating-point value. It keeps a minimum, a
// maximum and a step, writes the value as text into its buddy edit, and maps the value onto
// the up-down control's integer position (0 .. integer range) so that the arrows and the
// thumb stay in step with the text. The text has a decimal point whatever the locale.
#pragma once

#include "platform/ui/controls.h"

class CValueSpinCtrl : public CSpinButtonCtrl {
public:
    CValueSpinCtrl();
    ~CValueSpinCtrl() override;

    // Creates the control and sets it up with the stored range and step.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int OnCreate(LPCREATESTRUCT cs) override;
    // Sets up a control that an existing window was bound to.
    virtual void PreSubclassWindow();

    // A step of 0 only stores the values.
    void SetRangeAndDelta(double minimum, double maximum, double delta);
    // Writes the value (not clamped to the range) and moves the integer position.
    void SetPos(double value);
    // The buddy's text as a number; 0.0 without a buddy.
    double GetPos() const;
    // -1: automatic ("%g"); otherwise the number of decimals.
    void SetDecimals(int decimals);
    // Cuts trailing zeros and a trailing decimal point; only with a fixed number of decimals.
    void SetTrimTrailingZeros(BOOL trim) { m_bTrimTrailingZeros = trim; }
    // A printf format for the value, used instead of the decimals; null or empty clears it.
    // A format that would read anything but one double (a second conversion, "%s", "%d",
    // "*") is refused and clears it too.
    void SetFormatString(const char* format);
    CString FormatValue(double value) const;
    void SetValueText(double value);
    void SetIntPos(double value);
    void InitSpinCtrl();

    double GetMinimum() const { return m_dMin; }
    double GetMaximum() const { return m_dMax; }
    double GetDelta() const { return m_dDelta; }
    int GetIntRange() const { return m_nIntRange; }

    // Largest integer position of the up-down control.
    static constexpr int kMaxIntRange = 32767;

protected:
    void OnDeltaPos(NMHDR* notify, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    double m_dMin = 0.0;
    double m_dMax = 100.0;
    double m_dDelta = 1.0;
    int m_nIntRange = 100;
    int m_nDecimals = -1;
    CString m_strFormat;
    BOOL m_bTrimTrailingZeros = TRUE;
};

// The numeric spin control of the settings dialogs is this class.
using CNumSpinCtrl = CValueSpinCtrl;
