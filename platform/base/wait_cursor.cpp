#include "platform/base/wait_cursor.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_mutex;
WaitCursorHandler g_handler;

void Notify(bool busy) {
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

void AfxBeginWaitCursor() { Notify(true); }
void AfxEndWaitCursor() { Notify(false); }
