/*
 * Keeps the live sinks, the posted messages and the registered names in one process-wide state
 * behind one mutex. Constructing a sink enters it under a new handle. A post checks that handle
 * and queues a record, and the pump later resolves the handle again and calls the sink on the
 * pumping thread. The mutex is released before a waker or a sink's handler runs, so either may
 * post or register names.
 */
#include "platform/base/messages.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Posted {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct State {
    std::mutex mutex;
    std::map<HWND, CMessageSink*> sinks;
    HWND nextHandle = 1;  // handles are never reused, so a stale one never finds a new sink
    std::deque<Posted> queue;
    std::function<void()> waker;
    std::map<std::string, UINT> registered;
    UINT nextMessage = 0xC000;
};

// Built on the first call, so a sink constructed during static initialisation finds it ready.
State& GetState() {
    static State state;
    return state;
}

// Registered names are compared without regard to case, as the system's atom table does.
std::string Fold(const char* name) {
    CString s(name);
    s.MakeLower();
    return s.str();
}

}  // namespace

CMessageSink::CMessageSink() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    m_hWnd = s.nextHandle++;
    s.sinks[m_hWnd] = this;
}

CMessageSink::~CMessageSink() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sinks.erase(m_hWnd);
}

CMessageSink* FindMessageSink(HWND window) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.sinks.find(window);
    return it == s.sinks.end() ? nullptr : it->second;
}

UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name) return 0;
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string key = Fold(name);
    auto it = s.registered.find(key);
    if (it != s.registered.end()) return it->second;
    // Names already registered are answered above, so they keep working once 0xC000 to 0xFFFF
    // (16384 numbers) is spent.
    if (s.nextMessage > 0xFFFF) return 0;  // the range is used up
    UINT id = s.nextMessage++;
    s.registered.emplace(key, id);
    return id;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State& s = GetState();
    std::function<void()> waker;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.sinks.count(window)) return FALSE;
        s.queue.push_back(Posted{window, message, wParam, lParam});
        // Copied here and called after the block: a waker that posts would otherwise lock the
        // mutex its own thread holds.
        waker = s.waker;
    }
    if (waker) waker();
    return TRUE;
}

int PumpPostedMessages() {
    State& s = GetState();
    std::deque<Posted> batch;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Takes the whole queue at once, so a handler that posts again cannot keep this loop
        // running.
        batch.swap(s.queue);
    }
    int delivered = 0;
    for (const Posted& p : batch) {
        CMessageSink* sink = nullptr;
        {
            // Looked up for each message: an earlier handler may have destroyed the sink.
            std::lock_guard<std::mutex> lock(s.mutex);
            auto it = s.sinks.find(p.window);
            if (it != s.sinks.end()) sink = it->second;
        }
        if (!sink) continue;
        sink->OnPostedMessage(p.message, p.wParam, p.lParam);
        ++delivered;
    }
    return delivered;
}

// An empty function turns waking off. A post that has already copied the old waker may still call
// it after this returns.
void SetPostedMessageWaker(std::function<void()> waker) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.waker = std::move(waker);
}
