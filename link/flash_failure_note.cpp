/*
 * Keeps one process-wide atomic flag, false at start, behind three free functions.
 */
#include "link/flash_failure_note.h"

#include <atomic>

namespace {
std::atomic<bool> g_shown{false};
}

void ClearFlashFailureNote() { g_shown = false; }
void NoteFlashFailureShown() { g_shown = true; }
bool FlashFailureShown() { return g_shown; }
