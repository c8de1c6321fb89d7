// Stands in for the user at message boxes: records every box shown and answers from a queue.
// While one exists it is the program's message-box handler; the previous one comes back after.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/base/messagebox.h"

class CScriptedMessageBox {
public:
    struct Shown {
        CString text;
        CString caption;
        UINT type;
    };

    CScriptedMessageBox();
    ~CScriptedMessageBox();
    CScriptedMessageBox(const CScriptedMessageBox&) = delete;
    CScriptedMessageBox& operator=(const CScriptedMessageBox&) = delete;

    // Answers for the next boxes, in order. With the queue empty a box gets its default
    // button's answer (IDOK, IDYES, IDABORT or IDRETRY; MB_DEFBUTTON2/3 pick the others).
    void Answer(int result) { m_answers.push_back(result); }
    // What else happens while the next box is up (a real box takes the focus, so the field
    // that just got it hears that it lost it); runs once, before the box answers.
    void WhileShown(std::function<void()> meanwhile) { m_meanwhile = std::move(meanwhile); }
    const std::vector<Shown>& Boxes() const { return m_shown; }
    std::vector<CString> Texts() const;
    void Clear() { m_shown.clear(); }

private:
    int OnBox(const CString& text, const CString& caption, UINT type);

    std::deque<int> m_answers;
    std::function<void()> m_meanwhile;
    std::vector<Shown> m_shown;
    MessageBoxHandler m_previous;
};

// The answer of a box's default button.
int DefaultMessageBoxAnswer(UINT type);
