#include "platform/base/messagebox.h"

#include <cstdio>
#include <mutex>

#include "platform/base/link_loss.h"
#include "platform/base/profile.h"

namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;
CString g_caption;
int g_lossScopes = 0;     // open CLinkLossScopes
bool g_lossTold = false;  // the link's loss was told inside them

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

}  // namespace

CLinkLossScope::CLinkLossScope() { ++g_lossScopes; }

CLinkLossScope::~CLinkLossScope() {
    if (--g_lossScopes == 0) g_lossTold = false;
}

void AfxNoteLinkLossTold() {
    if (g_lossScopes > 0) g_lossTold = true;
}

int AfxMessageBox(const char* text, UINT type, UINT) {
    if (g_lossTold && (type & MB_TYPEMASK) == MB_OK) {
        AfxOutputDebugString((CString("Not shown, the lost link was told: ") + text + "\n\r").GetString());
        return IDOK;
    }
    MessageBoxHandler handler;
    CString caption;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
        caption = g_caption;
    }
    CString message(text);
    if (handler) return handler(message, caption, type);
    std::fprintf(stderr, "%s%s%s\n", caption.GetString(), caption.IsEmpty() ? "" : ": ", message.ToUtf8().c_str());
    return DefaultAnswer(type);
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
