#include "plan/instrument_file_tree.h"

#include "plan/app_state.h"
#include "plan/plan_memory.h"

namespace {

InstrumentFileTreeHook& Hook() {
    static InstrumentFileTreeHook hook;
    return hook;
}

}  // namespace

InstrumentFileTreeHook SetInstrumentFileTreeHook(InstrumentFileTreeHook hook) {
    InstrumentFileTreeHook before = std::move(Hook());
    Hook() = std::move(hook);
    return before;
}

void ReplaceInstrumentFileTree(CAppState& app, CPlan_Memory* root) {
    CPlan_Memory* old = app.m_pInstrumentFileTree;
    if (old == root) return;
    if (old != nullptr && Hook()) Hook()();
    // The pointer changes before the nodes go: nothing reached from a deletion handler finds
    // the half-deleted tree.
    app.m_pInstrumentFileTree = root;
    delete old;
}
