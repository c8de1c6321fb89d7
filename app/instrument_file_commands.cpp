/*
 * Keeps the one process-wide object through which the instrument file form reaches the main frame,
 * and words the question asked before an erase. Callers get a reference that falls back on a
 * built-in default while no implementation is installed, so they need no null check. The question
 * depends on the model and on where the leaf hangs in the tree.
 */
#include "app/instrument_file_commands.h"

#include "app/instrument_file_manager_dlg.h"
#include "plan/app_state.h"
#include "plan/instrument_file_tree.h"
#include "plan/plan_memory.h"
#include "plan/program.h"
#include "plan/propriety.h"

namespace {

enum : UINT {
    IDS_LOGGER = 21259,
    IDS_DELETE_QUESTION = 21793,
    IDS_ON_YOUR = 21794,
    IDS_DELETE_ALL_BRANCHES = 21936,
};

// Logger records named after their group's text.
constexpr BYTE kGroupTextTypes[] = {33, 40};
constexpr char kBranchSuffix[] = " - Branch";

CInstrumentFileCommands g_defaultCommands;
CInstrumentFileCommands* g_commands = nullptr;

}  // namespace

void CInstrumentFileCommands::DropInstrumentFileTree() {
    CAppState* app = GetAppState();
    if (app == nullptr) return;
    ::DropInstrumentFileTree(*app);
}

// Ownership is not taken: the installed object must stay alive until another replaces it. The
// first call answers null, and handing that back restores the default.
CInstrumentFileCommands* SetInstrumentFileCommands(CInstrumentFileCommands* commands) {
    CInstrumentFileCommands* before = g_commands;
    g_commands = commands;
    return before;
}

CInstrumentFileCommands& InstrumentFileCommands() { return g_commands != nullptr ? *g_commands : g_defaultCommands; }

CString DeleteFileQuestion(CProgram* leaf) {
    CAppState* app = GetAppState();
    const CString model = app != nullptr ? app->m_strModelName : CString();
    CPlan_Memory* parent = nullptr;
    CPlan_Memory* grandparent = nullptr;
    // The grandparent stays null for a leaf without a parent, which then gets the single-file
    // question.
    if (leaf->GetParent(parent) != nullptr) parent->GetParent(grandparent);
    const BOOL group = app != nullptr && IsLengthFramedModelCode(app->m_nModelCode) && grandparent != nullptr &&
                       grandparent->GetName() == CString::FromId(IDS_LOGGER);
    if (!group) return CString::FromId(IDS_DELETE_QUESTION) + leaf->GetName() + CString::FromId(IDS_ON_YOUR) + model + " ? ";
    CString name = leaf->GetName();
    const BYTE type = leaf->GetTypeCode();
    if ((type == kGroupTextTypes[0] || type == kGroupTextTypes[1]) && leaf->GetPropriety() != nullptr)
        name = leaf->GetPropriety()->GetText();
    // Everything from the suffix on is cut, so "A - Branch 2" is asked about as "A".
    const int suffix = name.Find(kBranchSuffix);
    if (suffix >= 0) name = name.Left(suffix);
    return CString::FromId(IDS_DELETE_ALL_BRANCHES) + name + CString::FromId(IDS_ON_YOUR) + model + " ? ";
}
