/*
 * Counts nested busy-cursor calls and passes each show or restore to one installed handler.
 */
#include "platform/base/wait_cursor.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::mutex g_mutex;
WaitCursorHandler g_handler;
std::atomic<int> g_depth{0};

void Notify(bool busy) {
    // The handler is copied under the lock but called outside it, so it may call
    // SetWaitCursorHandler without a deadlock.
    WaitCursorHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
    }
    if (handler) handler(busy);
}

}  // namespace

WaitCursorHandler SetWaitCursorHandler(WaitCursorHandler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return std::exchange(g_handler, std::move(handler));
}

void AfxBeginWaitCursor() {
    ++g_depth;
    Notify(true);
}

void AfxEndWaitCursor() {
    // A surplus restore leaves the depth at 0 but still reaches the handler.
    if (g_depth > 0) --g_depth;
    Notify(false);
}

int WaitCursorDepth() { return g_depth.load(); }
