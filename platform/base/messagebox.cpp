#include "platform/base/messagebox.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/link_loss.h"
#include "platform/base/profile.h"

namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;
CString g_caption;

// The open CLinkLossScopes (main thread only): their nested-loop depths, innermost last.
std::vector<int> g_scopeDepths;
std::thread::id g_scopeThread;
CLinkLossScope::Mode g_outerMode = CLinkLossScope::kTellAtOnce;
bool g_lossTold = false;  // the link's loss was told (or is held) inside them
CString g_heldLoss;       // the port's message, held for the command's closing one
bool g_holdSteps = false;         // the outer scope is a meter command's: its OK messages wait
std::vector<CString> g_heldSteps;  // what the command's steps said, each text once
std::atomic<unsigned long> g_losses{0};
thread_local int t_loopDepth = 0;

// The answers of each button set, in button order.
const int kButtons[][3] = {
    {IDOK, IDOK, IDOK},             // MB_OK
    {IDOK, IDCANCEL, IDOK},         // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},   // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},        // MB_YESNOCANCEL
    {IDYES, IDNO, IDYES},           // MB_YESNO
    {IDRETRY, IDCANCEL, IDRETRY},   // MB_RETRYCANCEL
};

int DefaultAnswer(UINT type) {
    UINT set = type & MB_TYPEMASK;
    if (set >= sizeof kButtons / sizeof kButtons[0]) set = 0;
    UINT button = (type & MB_DEFMASK) >> 8;
    if (button > 2) button = 0;
    return kButtons[set][button];
}

int ShowBox(const char* text, UINT type) {
    MessageBoxHandler handler;
    CString caption;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
        caption = g_caption;
    }
    CString message(text);
    if (handler) {
        const CNestedLoopScope box;
        return handler(message, caption, type);
    }
    std::fprintf(stderr, "%s%s%s\n", caption.GetString(), caption.IsEmpty() ? "" : ": ", message.ToUtf8().c_str());
    return DefaultAnswer(type);
}

// Whether the caller is the open command itself: its thread, not inside a nested loop.
bool IsOwningCommand() {
    return !g_scopeDepths.empty() && std::this_thread::get_id() == g_scopeThread &&
           t_loopDepth == g_scopeDepths.back();
}

// The held loss and steps, then `text`, as one box's text; empties what was held. The closing
// text ends the box also when a step said it already (once, at the end): what the other steps
// said is the cause it follows.
CString TakeHeld(const char* text) {
    CString joined = g_heldLoss;
    const CString closing = text != nullptr ? CString(text) : CString();
    for (const CString& step : g_heldSteps)
        if (step != closing) joined += (joined.IsEmpty() ? "" : "\n\n") + step;
    if (!closing.IsEmpty()) joined += (joined.IsEmpty() ? "" : "\n\n") + closing;
    g_heldLoss.Empty();
    g_heldSteps.clear();
    return joined;
}

void ShowHeldLoss() {
    if (g_heldLoss.IsEmpty() && g_heldSteps.empty()) return;
    ShowBox(TakeHeld(nullptr), MB_OK | MB_ICONEXCLAMATION);
}

CString TextOf(UINT id) { return id != 0 ? CString::FromId(id) : CString(); }

// One row per meter command: the string ids of its success, its failure and what the meter may
// hold after a failure that sent something.
const MeterCommandTexts kClosingTexts[] = {
    {.command = EMeterCommand::kReadMem, .name = "Read Mem", .success = 0, .failure = 61151, .mayHold = 0},
    {.command = EMeterCommand::kWriteMem, .name = "Write Mem", .success = 21784, .failure = 21783, .mayHold = 61150},
    {.command = EMeterCommand::kDownLoad, .name = "DownLoad", .success = 21700, .failure = 21816, .mayHold = 61152},
    {.command = EMeterCommand::kDownLoadFolder, .name = "DownLoad (folder)", .success = 0, .failure = 21816,
     .mayHold = 61153},
    // A record written says so with the warning icon, as its failure does.
    {.command = EMeterCommand::kWriteFile, .name = "Write File", .success = 21283, .failure = 21265, .mayHold = 61152,
     .successIcon = MB_ICONWARNING},
    {.command = EMeterCommand::kWriteOemFile, .name = "Write OEM file", .success = 21283, .failure = 21265,
     .mayHold = 61154, .successIcon = MB_ICONWARNING},
    {.command = EMeterCommand::kGetScreen, .name = "Get Screen", .success = 0, .failure = 21717, .mayHold = 0},
    {.command = EMeterCommand::kFileManager, .name = "file manager", .success = 0, .failure = 21705, .mayHold = 0},
    {.command = EMeterCommand::kUpLoad, .name = "UpLoad", .success = 0, .failure = 21724, .mayHold = 0},
    {.command = EMeterCommand::kConnect, .name = "Connect", .success = 0, .failure = 21705, .mayHold = 0},
};

}  // namespace

const MeterCommandTexts& MeterCommandClosing(EMeterCommand command) {
    for (const MeterCommandTexts& row : kClosingTexts)
        if (row.command == command) return row;
    return kClosingTexts[0];
}

CLinkLossScope::CLinkLossScope(Mode mode)
    : m_lossesAtOpen(g_losses.load()), m_outermost(g_scopeDepths.empty()) {
    if (m_outermost) {
        g_scopeThread = std::this_thread::get_id();
        g_outerMode = mode;
    }
    g_scopeDepths.push_back(t_loopDepth);
}

CLinkLossScope::CLinkLossScope(EMeterCommand command) : CLinkLossScope(kHoldLoss) {
    m_pCommand = &MeterCommandClosing(command);
    if (m_outermost) g_holdSteps = true;
}

CLinkLossScope::~CLinkLossScope() {
    if (!m_outermost) {
        g_scopeDepths.pop_back();
        return;
    }
    // A command that ends without its closing text ends as its failure once anything was held.
    if (m_pCommand != nullptr && !m_bClosed && Holding()) Failed(FALSE);
    ShowHeldLoss();
    g_scopeDepths.clear();
    g_lossTold = false;
    g_holdSteps = false;
}

BOOL CLinkLossScope::Holding() const {
    return m_outermost && (!g_heldLoss.IsEmpty() || !g_heldSteps.empty()) ? TRUE : FALSE;
}

int CLinkLossScope::Succeeded(BOOL sent) {
    if (LinkLost() || m_pCommand == nullptr) return Failed(sent);
    m_bClosed = TRUE;
    const CString text = TextOf(m_pCommand->success);
    const UINT type = MB_OK | m_pCommand->successIcon;
    if (!m_outermost) return text.IsEmpty() ? IDOK : AfxMessageBox(text, type);
    const CString joined = TakeHeld(text);
    return joined.IsEmpty() ? IDOK : ShowBox(joined, type);
}

int CLinkLossScope::Failed(BOOL sent, const char* lead) {
    m_bClosed = TRUE;
    CString text;
    if (m_pCommand != nullptr) {
        text = CString(lead) + TextOf(m_pCommand->failure);
        const CString mayHold = sent ? TextOf(m_pCommand->mayHold) : CString();
        if (!mayHold.IsEmpty()) text += " " + mayHold;
    }
    if (!m_outermost) return text.IsEmpty() ? IDOK : AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    const CString joined = TakeHeld(text);
    return joined.IsEmpty() ? IDOK : ShowBox(joined, MB_OK | MB_ICONWARNING);
}

BOOL CLinkLossScope::LinkLost() const { return g_losses.load() != m_lossesAtOpen ? TRUE : FALSE; }

int CLinkLossScope::Close(const char* text, UINT type, BOOL addsToLoss) {
    m_bClosed = TRUE;
    if (!LinkLost()) {
        if (m_outermost && !g_heldSteps.empty()) return ShowBox(TakeHeld(text), type);
        return text != nullptr && *text != '\0' ? AfxMessageBox(text, type) : IDOK;
    }
    if (!addsToLoss) return IDOK;
    if (!m_outermost) return AfxMessageBox(text, type);  // the outer command closes
    return ShowBox(TakeHeld(text), type);
}

void AfxTellLinkLoss(const char* message) {
    if (IsOwningCommand() && g_outerMode == CLinkLossScope::kHoldLoss) {
        ++g_losses;
        if (!g_lossTold) g_heldLoss = message;
        g_lossTold = true;
        return;
    }
    // A second loss within one command adds nothing.
    if (!(IsOwningCommand() && g_lossTold)) ShowBox(message, MB_OK | MB_ICONEXCLAMATION);
    AfxNoteLinkLossTold();
}

void AfxNoteLinkLossTold() {
    ++g_losses;
    if (!g_scopeDepths.empty() && std::this_thread::get_id() == g_scopeThread) g_lossTold = true;
}

BOOL AfxLinkCommandOpen() {
    return !g_scopeDepths.empty() && std::this_thread::get_id() == g_scopeThread ? TRUE : FALSE;
}

BOOL AfxLinkLostInCommand() { return AfxLinkCommandOpen() && g_lossTold ? TRUE : FALSE; }

CNestedLoopScope::CNestedLoopScope() { ++t_loopDepth; }
CNestedLoopScope::~CNestedLoopScope() { --t_loopDepth; }

int AfxMessageBox(const char* text, UINT type, UINT) {
    if (IsOwningCommand() && (g_lossTold || g_holdSteps)) {
        if ((type & MB_TYPEMASK) == MB_OK) {
            if (g_lossTold) {
                AfxOutputDebugString((CString("Not shown, the lost link was told: ") + text + "\n\r").GetString());
                return IDOK;
            }
            // The command's closing box tells it, each text once.
            const CString step(text);
            if (std::find(g_heldSteps.begin(), g_heldSteps.end(), step) == g_heldSteps.end())
                g_heldSteps.push_back(step);
            return IDOK;
        }
        // A question comes after what happened to the link and what the steps said.
        ShowHeldLoss();
    }
    return ShowBox(text, type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
    return AfxMessageBox(CString::FromId(stringId).GetString(), type, helpId ? helpId : stringId);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

void SetMessageBoxCaption(const CString& caption) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_caption = caption;
}

CString GetMessageBoxCaption() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_caption;
}
