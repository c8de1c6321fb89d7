// Posted messages: a worker thread posts (message, wParam, lParam) to a window, and the main
// thread delivers it later, never from the worker. Windows are message sinks known by a handle,
// so a message for a window that has gone is dropped, not delivered to freed memory.
#pragma once

#include <functional>

#include "platform/base/cstring.h"

using HWND = UINT_PTR;  // 0: no window

class CMessageSink {
public:
    CMessageSink();           // registers and gets a handle
    virtual ~CMessageSink();  // unregisters; queued messages for it are dropped
    CMessageSink(const CMessageSink&) = delete;
    CMessageSink& operator=(const CMessageSink&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // Called on the main thread for each posted message.
    virtual void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    HWND m_hWnd;
};

// The sink registered under the handle, or null when it has gone (main thread: the answer is
// only valid until a sink is next destroyed). Records keep windows they do not own by handle
// and look them up before each use.
CMessageSink* FindMessageSink(HWND window);

// The same name gives the same number (0xC000 and up) for the life of the process.
UINT RegisterWindowMessage(const char* name);

// Thread-safe; FALSE when the window is unknown.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers every message queued so far (main thread). Answers how many were delivered.
int PumpPostedMessages();

// The user interface installs a waker that makes its main loop call PumpPostedMessages soon;
// it may be called from any thread.
void SetPostedMessageWaker(std::function<void()> waker);
