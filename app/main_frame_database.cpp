// The main frame's database commands: "Import from Database" makes memory plans from a plan
// database without a meter (a workbook, or a satellite transponder list with its workbook);
// "Export to Database" is offered by the memory views only and stays greyed here.
#include <memory>

#include "app/main_frame.h"
#include "exchange/excel_plan_io.h"
#include "exchange/text_plan_database.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"

namespace {

constexpr char kDatabaseFilter[] =
    "Excel Database (*.xlsx;*.xls)|*.xlsx;*.xls|CSV Database (*.txt)|*.txt||";
constexpr DWORD kDatabaseFlags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;

bool EndsWith(const CString& path, const char* extension) {
    const int length = static_cast<int>(std::char_traits<char>::length(extension));
    return path.GetLength() >= length && path.Right(length).CompareNoCase(extension) == 0;
}

// The database object for the file's ending; none for another ending.
std::unique_ptr<CPlanDatabase> DatabaseFor(const CString& path) {
    if (EndsWith(path, "xls") || EndsWith(path, "xlsx")) return std::make_unique<CExcelPlanIO>();
    if (EndsWith(path, "txt")) return std::make_unique<CTextPlanDatabase>();
    return nullptr;
}

}  // namespace

void CMainFrame::OnImportFromDatabase() {
    CFileDialog dialog(TRUE, "xls", "Database", kDatabaseFlags, kDatabaseFilter, this);
    if (dialog.DoModal() != IDOK) return;
    CAppState* app = GetAppState();
    if (!app) return;
    app->m_byMemoryVersion = 0;
    const CString path = dialog.GetPathName();
    std::unique_ptr<CPlanDatabase> database = DatabaseFor(path);
    if (!database) {
        // Nothing is made of another kind of file, and the user is told so.
        CString text;
        text.Format("\"%s\" is not a database that Import from Database reads: it reads Excel workbooks "
                    "(.xlsx, .xls) and transponder lists (.txt; a list saved as .csv is read once renamed to "
                    ".txt). Nothing was made.",
                    path.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    app->m_pPlanDatabase = database.get();
    database->ImportFromDatabase(path);
    app->m_pPlanDatabase = nullptr;
}

void CMainFrame::OnUpdateImportFromDatabase(CCmdUI* cmdUI) {
    const CAppState* app = GetAppState();
    cmdUI->Enable(app && app->m_bConnected == 0);
}

void CMainFrame::OnUpdateExportToDatabase(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }
