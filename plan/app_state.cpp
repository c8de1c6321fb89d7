/*
 * Publishes the latest constructed state; destroying an older one leaves it.
 */
#include "plan/app_state.h"

namespace {
CAppState* g_current = nullptr;
}

CAppState::CAppState() { g_current = this; }

CAppState::~CAppState() {
    if (g_current == this) g_current = nullptr;
}

CAppState* GetAppState() { return g_current; }
