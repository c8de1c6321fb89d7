/*
 * Imports antenna plans from a database file into instruments and maps model codes to database
 * kinds. An import opens the database, counts its plans and hands over to a registered dialog
 * callback, which returns a selection string. That string is parsed into plan lists and per-plan
 * tables, which the instruments then read. The database kind, held in a member, decides whether
 * one instrument or the whole model list is served, so it must be set before the callback returns.
 * The kind table drives both lookup by code and lookup by display name.
 */
#include "exchange/plan_generation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "link/factory.h"
#include "link/instrument.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"

namespace {

constexpr char kAllInstruments[] = "ALL INSTRUMENT";
constexpr int kAllModelsAnswer = 3;
constexpr char kCompanionFilter[] = "Excel Database (*.xlsx;*.xls)|*.xlsx;*.xls||";
constexpr int kOwnNameModel = 56;
constexpr UINT kIdOwnName = 22249;

// The function-local static is built on first use, so a registration made during another file's
// static initialisation still finds a constructed runner.
DatabaseImportRunner& Runner() {
    static DatabaseImportRunner runner;
    return runner;
}

struct KindRow {
    int dbKind;
    int answer;
    std::initializer_list<int> models;
};

// The models the tool serves, by database kind; the answer tells the dialog which lists apply.
constexpr KindRow kKinds[] = {
    {0, 0, {28, 33, 34, 37, 42, 43, 44, 47, 49, 50, 51, 53, 55, 58, 59, 60, 62, 63, 72, 73, 83, 89, 93, 103, 104, 1001}},
    {0, 2, {99}},
    {1, 0, {32, 35, 40, 41, 68, 69, 70, 75, 78, 87, 91, 95}},
    {2, 0, {20, 21, 24, 45}},
    {3, 1, {22, 36, 56, 66, 74, 76, 77, 82, 97}},
    {4, 1, {19, 23}},
    {5, 2, {18, 26, 27, 57, 61, 64, 100, 102, 105}},
    {6, 1, {39, 46, 48}},
    {7, 0, {31, 52, 54, 65, 67, 71, 84, 86, 90, 94, 101}},
    {9, 0, {79, 80, 81, 85, 88, 92, 96}},
    {10, 1, {98}},
};

}  // namespace

// Codes 25, 29, 30 and 38 are left out, and 76, 75, 74 run backwards, so the order cannot be
// replaced by one ascending loop. Each code listed here also has a row in kKinds; 1001 has a row
// but is not listed.
std::vector<int> GenerationModelOrder() {
    std::vector<int> order;
    const auto add = [&order](int first, int last) {
        for (int code = first; code <= last; ++code) order.push_back(code);
    };
    add(18, 24);
    add(26, 28);
    add(31, 37);
    add(39, 73);
    order.insert(order.end(), {76, 75, 74});
    add(77, 105);
    return order;
}

CString GenerationModelName(int modelCode) {
    return modelCode == kOwnNameModel ? CString::FromId(kIdOwnName) : ModelDisplayName(modelCode);
}

namespace {

// The first free entry of a selection takes the plan; a full selection takes nothing.
void Append(std::array<int, CPlanDatabase::kPlanSlots>& selection, int plan) {
    const auto free = std::find(selection.begin(), selection.end(), -1);
    if (free != selection.end()) *free = plan;
}

// A whole decimal number, or -1 (for one past what an int holds too).
int PlanNumber(const CString& text) {
    if (text.IsEmpty()) return -1;
    // Checking each character first rejects signs and spaces. The cast matters because isdigit is
    // undefined for negative char values.
    for (int i = 0; i < text.GetLength(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    int number = -1;
    const char* end = text.GetString() + text.GetLength();
    const auto [last, error] = std::from_chars(text.GetString(), end, number);
    return error == std::errc{} && last == end ? number : -1;
}

CString WithoutChar(CString text, char c) {
    text.Remove(c);
    return text;
}

}  // namespace

// Returns the runner that was replaced, so a caller can put it back later. Registering an empty
// one makes imports skip the dialog and the export.
DatabaseImportRunner RegisterDatabaseImportDialog(DatabaseImportRunner runner) {
    return std::exchange(Runner(), std::move(runner));
}

// On an unknown code both outputs keep their earlier values, so callers must check the result or
// preset them.
bool DatabaseKindOfModel(int modelCode, int& dbKind, int& answer) {
    for (const KindRow& row : kKinds) {
        if (std::find(row.models.begin(), row.models.end(), modelCode) == row.models.end()) continue;
        dbKind = row.dbKind;
        answer = row.answer;
        return true;
    }
    return false;
}

BOOL CPlanDatabase::ImportFromDatabase(const CString& path) {
    m_strWorkbookPath = path;
    if (path.GetLength() >= 3 && path.Right(3).CompareNoCase("txt") == 0) {
        // A text satellite list goes with the workbook of its TV and manual plans.
        CFileDialog dialog(TRUE, "xls", "Database", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                           kCompanionFilter);
        if (dialog.DoModal() == IDOK) {
            m_strWorkbookPath = dialog.GetPathName();
            m_strTextDatabasePath = path;
        }
    }
    OpenDatabase(TRUE);

    // The selections and the per-plan tables hold 200 plans: a larger database cannot be taken (a
    // text database stops counting at the first plan too many).
    bool fits = true;
    if (m_bOpen) {
        int tv = 0, manual = 0, satellites = 0;
        ScanDatabase(tv, manual, satellites);
        // The three counts share one limit: 120 TV, 60 manual and 30 satellite plans make 210 and
        // are refused, though each count alone would fit.
        const int plans = tv + manual + satellites;
        if (plans > kPlanSlots) {
            CString text;
            text.Format("The database holds more than %d plans; at most %d plans can be imported.", kPlanSlots,
                        kPlanSlots);
            AfxMessageBox(text, MB_OK | MB_ICONWARNING);
            fits = false;
        }
    }

    CString selection;
    if (fits && Runner() && Runner()(*this, selection) == IDOK) {
        TakeSelection(selection);
        // The kind is read only after the callback, since SelectModel may change it while the
        // dialog runs.
        if (m_nDbKind == kAllModelsKind) {
            ExportForAllModels(m_tvPlanSelection.data(), m_listedPlanSelection.data());
        } else if (CAppState* app = GetAppState(); app && app->m_pInstrument) {
            app->m_pInstrument->ReadStandardPlans(m_tvPlanSelection.data(), m_listedPlanSelection.data());
        }
    }
    // Reached on refusal and cancel as well, so an opened database does not outlive the call.
    CloseDatabase(FALSE);
    return TRUE;
}

// Tokens are split at semicolons; empty or unrecognised ones are skipped without stopping the
// rest. "T5;S12,3" adds plan 5 to the TV list, then plan 12 to the other list with choice 3 and a
// satellite mark.
void CPlanDatabase::TakeSelection(const CString& selection) {
    int start = 0;
    while (start < selection.GetLength()) {
        int end = selection.Find(';', start);
        if (end < 0) end = selection.GetLength();
        const CString token = selection.Mid(start, end - start);
        start = end + 1;
        if (token.Find('T') >= 0) {
            const int plan = PlanNumber(WithoutChar(token, 'T'));
            if (InTable(plan)) Append(m_tvPlanSelection, plan);
            continue;
        }
        // M takes precedence when a token holds both letters, and T has already been ruled out
        // above.
        const bool satellite = token.Find('M') < 0 && token.Find('S') >= 0;
        if (token.Find('M') < 0 && !satellite) continue;
        const CString rest = WithoutChar(token, satellite ? 'S' : 'M');
        if (rest.GetLength() < 2) continue;
        const int choice = PlanNumber(rest.Right(1));
        // The last character is the choice and the one before it a separator of any kind, so
        // "12,3" gives plan 12. The choice is thus a single digit, 0 to 9.
        const int plan = PlanNumber(rest.Left(rest.GetLength() - 2));
        // The plan number indexes the per-plan tables below, so it must pass the range check
        // first.
        if (choice < 0 || !InTable(plan)) continue;
        Append(m_listedPlanSelection, plan);
        m_diseqcChoices[plan] = static_cast<BYTE>(choice);
        if (satellite) m_satelliteMarks[plan] = 1;
    }
}

// Names are compared through GenerationModelName, so a caller must offer the same text. An unknown
// name returns -1 and leaves the kind and the instrument untouched.
int CPlanDatabase::SelectModel(const CString& displayName) {
    if (displayName == kAllInstruments) {
        m_nDbKind = kAllModelsKind;
        return kAllModelsAnswer;
    }
    CAppState* app = GetAppState();
    for (const KindRow& row : kKinds) {
        for (const int code : row.models) {
            if (GenerationModelName(code) != displayName) continue;
            m_nDbKind = row.dbKind;
            if (app) CreateInstrument(*app, code);
            return row.answer;
        }
    }
    return -1;
}

void CPlanDatabase::ExportForAllModels(const int* tvSelection, const int* listedSelection) {
    CAppState* app = GetAppState();
    if (!app) return;
    for (const int code : GenerationModelOrder()) {
        int answer = 0;
        // Writes the kind straight into the member, replacing the all-models value, so that it
        // matches the model before its instrument reads the plans.
        DatabaseKindOfModel(code, m_nDbKind, answer);
        CreateInstrument(*app, code);
        // Plans go out only when the current instrument really belongs to this code; otherwise the
        // model is passed over and the loop goes on.
        if (app->m_pInstrument && app->m_nModelCode == code)
            app->m_pInstrument->ReadStandardPlans(tvSelection, listedSelection);
    }
}
