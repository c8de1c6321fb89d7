// The instrument file tree (CAppState::m_pInstrumentFileTree) is replaced or dropped in one
// place. The file manager's list and "Find in" combo name nodes of the tree, so the
// application's hook empties them before the old tree goes; documents opened from its records
// forget them through their node links as the nodes are deleted. Main thread only.
#pragma once

#include <functional>

class CAppState;
class CPlan_Memory;

// Called before a tree is freed (the form lets go of every node it names). Answers the hook
// it replaces; an empty hook removes it.
using InstrumentFileTreeHook = std::function<void()>;
InstrumentFileTreeHook SetInstrumentFileTreeHook(InstrumentFileTreeHook hook);

// Makes root (which may be null) the application's tree, taking ownership, and frees the tree
// before it. Replacing a tree by itself changes nothing.
void ReplaceInstrumentFileTree(CAppState& app, CPlan_Memory* root);
inline void DropInstrumentFileTree(CAppState& app) { ReplaceInstrumentFileTree(app, nullptr); }
