// What the generation tests share: a stand-in for the import dialog and scripted file dialogs.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "exchange/plan_generation.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"

// Registers the dialog's stand-in for the test's life: it may choose a model, then answers.
class CDialogStandIn {
public:
    explicit CDialogStandIn(std::function<INT_PTR(CPlanDatabase&, CString&)> run)
        : m_previous(RegisterDatabaseImportDialog(std::move(run))) {}
    ~CDialogStandIn() { RegisterDatabaseImportDialog(m_previous); }

private:
    DatabaseImportRunner m_previous;
};

// Answers the file dialogs with the paths given, then Cancel; notes what each proposed.
class CFileAnswers {
public:
    explicit CFileAnswers(std::deque<std::string> paths)
        : m_paths(std::move(paths)), m_previous(AfxSetFileDialogHook([this](CFileDialog& dialog) {
              m_asked.push_back(std::string(dialog.m_strFileName.GetString()) + "|" + dialog.m_strDefExt.GetString() +
                                "|" + dialog.m_strFilter.GetString());
              if (m_paths.empty()) return static_cast<int>(IDCANCEL);
              dialog.m_chosen.push_back(m_paths.front().c_str());
              m_paths.pop_front();
              return static_cast<int>(IDOK);
          })) {}
    ~CFileAnswers() { AfxSetFileDialogHook(m_previous); }
    std::vector<std::string> m_asked;

private:
    std::deque<std::string> m_paths;
    FileDialogHook m_previous;
};
