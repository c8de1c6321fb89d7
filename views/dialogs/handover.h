// The runners of the edit dialogs hand the opener's values to a dialog's members before DoModal
// and, on IDOK only, back. One list of value/member pairs serves both ways, as a dialog's data
// exchange serves both: Both pairs go in and come back, In pairs are what the opener only lends
// (captions, limits), Out pairs what only the dialog reports (a choice was made).
#pragma once

#include "platform/ui/dialog.h"

class CHandover {
public:
    explicit CHandover(bool back) : m_back(back) {}

    // True on the way back, after IDOK.
    bool Back() const { return m_back; }

    template <typename Value, typename Member>
    void Both(Value& value, Member& member) const {
        if (m_back)
            value = static_cast<Value>(member);
        else
            member = static_cast<Member>(value);
    }
    template <typename Value, typename Member>
    void In(const Value& value, Member& member) const {
        if (!m_back) member = static_cast<Member>(value);
    }
    template <typename Value, typename Member>
    void Out(Value& value, const Member& member) const {
        if (m_back) value = static_cast<Value>(member);
    }

private:
    bool m_back;
};

// The values in, DoModal, the values back only on IDOK; DoModal's result. handOver(h, values,
// dialog) lists the pairs.
template <typename Dialog, typename Values, typename HandOver>
int RunHandover(Dialog& dialog, Values& values, HandOver handOver) {
    handOver(CHandover(false), values, dialog);
    const int result = static_cast<int>(dialog.DoModal());
    if (result == IDOK) handOver(CHandover(true), values, dialog);
    return result;
}
