// The application object of tests that save a document: its file-name prompt answers from a
// script (Cancel once it is used up, and for every open prompt) and records what it proposed.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/win_app.h"

class CPromptingApp : public CWinApp {
public:
    BOOL DoPromptFileName(CString& fileName, const char*, DWORD, BOOL openFileDialog, CDocTemplate*) override {
        m_proposed.push_back(fileName.GetString());
        if (openFileDialog || m_answers.empty()) return FALSE;
        fileName = m_answers.front().c_str();
        m_answers.pop_front();
        return TRUE;
    }

    std::deque<std::string> m_answers;
    std::vector<std::string> m_proposed;
};
