#include "platform/base/messagebox.h"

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

void ShowHeldLoss() {
    if (g_heldLoss.IsEmpty()) return;
    const CString held = g_heldLoss;
    g_heldLoss.Empty();
    ShowBox(held, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

CLinkLossScope::CLinkLossScope(Mode mode)
    : m_lossesAtOpen(g_losses.load()), m_outermost(g_scopeDepths.empty()) {
    if (m_outermost) {
        g_scopeThread = std::this_thread::get_id();
        g_outerMode = mode;
    }
    g_scopeDepths.push_back(t_loopDepth);
}

CLinkLossScope::~CLinkLossScope() {
    if (!m_outermost) {
        g_scopeDepths.pop_back();
        return;
    }
    ShowHeldLoss();
    g_scopeDepths.clear();
    g_lossTold = false;
}

BOOL CLinkLossScope::LinkLost() const { return g_losses.load() != m_lossesAtOpen ? TRUE : FALSE; }

int CLinkLossScope::Close(const char* text, UINT type, BOOL addsToLoss) {
    if (!LinkLost()) return AfxMessageBox(text, type);
    if (!addsToLoss) return IDOK;
    if (!m_outermost) return AfxMessageBox(text, type);  // the outer command closes
    if (g_heldLoss.IsEmpty()) return ShowBox(text, type);
    const CString joined = g_heldLoss + "\n\n" + text;
    g_heldLoss.Empty();
    return ShowBox(joined, type);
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

CNestedLoopScope::CNestedLoopScope() { ++t_loopDepth; }
CNestedLoopScope::~CNestedLoopScope() { --t_loopDepth; }

int AfxMessageBox(const char* text, UINT type, UINT) {
    if (g_lossTold && IsOwningCommand()) {
        if ((type & MB_TYPEMASK) == MB_OK) {
            AfxOutputDebugString((CString("Not shown, the lost link was told: ") + text + "\n\r").GetString());
            return IDOK;
        }
        // A question comes after what happened to the link.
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
