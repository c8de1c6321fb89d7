/*
 * Answers the program's message boxes while a CScriptedMessageBox exists: each box is recorded,
 * then the pending callback runs, then the oldest queued answer goes back, or the default button's
 * when none is queued.
 */
#include "testing/scripted_messagebox.h"

#include <utility>

int DefaultMessageBoxAnswer(UINT type) {
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},               // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},       // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},     // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},          // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},              // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL},    // MB_RETRYCANCEL
    };
    UINT set = type & MB_TYPEMASK;
    if (set > MB_RETRYCANCEL) set = MB_OK;
    // MB_DEFBUTTON2 is 0x100 and becomes column 1, so MB_YESNO with it answers IDNO.
    UINT def = (type & MB_DEFMASK) >> 8;
    if (def > 2) def = 0;
    return kButtons[set][def];
}

CScriptedMessageBox::CScriptedMessageBox() {
    m_previous = SetMessageBoxHandler(
        [this](const CString& text, const CString& caption, UINT type) { return OnBox(text, caption, type); });
}

CScriptedMessageBox::~CScriptedMessageBox() { SetMessageBoxHandler(m_previous); }

std::vector<CString> CScriptedMessageBox::Texts() const {
    std::vector<CString> texts;
    for (const Shown& s : m_shown) texts.push_back(s.text);
    return texts;
}

int CScriptedMessageBox::OnBox(const CString& text, const CString& caption, UINT type) {
    m_shown.push_back({text, caption, type});
    // Emptied before the call, so a box that the callback itself raises does not run it again.
    if (auto meanwhile = std::exchange(m_meanwhile, nullptr)) meanwhile();
    if (m_answers.empty()) return DefaultMessageBoxAnswer(type);
    int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}
