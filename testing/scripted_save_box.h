// Stands in for the user at save boxes: answers them in turn with a name in a folder and a
// file-type choice (Cancel once the answers are used up or for an empty name), and records what
// each box was given. Header only: the file dialog lives in platform/ui, which GUI tests link.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"

struct SaveBoxAnswer {
    std::string name;  // in the folder given to Answer; empty: Cancel
    DWORD filter = 1;  // the file type chosen, from 1
};

class CScriptedSaveBox {
public:
    CScriptedSaveBox() = default;
    CScriptedSaveBox(const CScriptedSaveBox&) = delete;
    CScriptedSaveBox& operator=(const CScriptedSaveBox&) = delete;
    ~CScriptedSaveBox() {
        if (m_installed) AfxSetFileDialogHook(m_previous);
    }

    void Answer(const std::filesystem::path& folder, std::deque<SaveBoxAnswer> answers) {
        m_folder = folder;
        m_answers = std::move(answers);
        FileDialogHook hook = [this](CFileDialog& box) {
            m_filters.push_back(box.m_strFilter);
            m_flags = box.m_ofn.Flags;
            m_initialNames.push_back(box.m_strFileName);
            if (m_answers.empty() || m_answers.front().name.empty()) return static_cast<int>(IDCANCEL);
            box.m_chosen = {CString((m_folder / m_answers.front().name).string().c_str())};
            box.m_ofn.nFilterIndex = m_answers.front().filter;
            m_answers.pop_front();
            return static_cast<int>(IDOK);
        };
        FileDialogHook previous = AfxSetFileDialogHook(std::move(hook));
        if (!m_installed) m_previous = std::move(previous);
        m_installed = true;
    }

    std::vector<CString> m_filters;       // each box's filter string
    std::vector<CString> m_initialNames;  // each box's proposed name
    DWORD m_flags = 0;                    // the last box's flags

private:
    std::filesystem::path m_folder;
    std::deque<SaveBoxAnswer> m_answers;
    FileDialogHook m_previous;
    bool m_installed = false;
};
