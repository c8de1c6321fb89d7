/*
 * Maps model codes to constructors in a process-wide registry and swaps the application's current
 * instrument through it. One mutex guards the registry; a constructor is copied out under it and
 * called after its release, so it may itself register or look up classes. The caller's CAppState
 * is not covered by that mutex.
 */
#include "link/factory.h"

#include <map>
#include <mutex>
#include <new>

#include "link/instrument.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "platform/base/profile.h"

namespace {

std::mutex g_lock;

std::map<int, InstrumentConstructor>& Registry() {
    static std::map<int, InstrumentConstructor> registry;
    // Made on first use, so a registration during static initialisation finds it ready.
    return registry;
}

InstrumentConstructor FindConstructor(int modelCode) {
    // A code can be registered without being in the model table; this check keeps it from being
    // created.
    if (!FindModel(modelCode)) return {};
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Registry().find(modelCode);
    return it == Registry().end() ? InstrumentConstructor() : it->second;
}

}  // namespace

InstrumentConstructor RegisterInstrumentClass(int modelCode, InstrumentConstructor constructor) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& registry = Registry();
    InstrumentConstructor previous;
    if (auto it = registry.find(modelCode); it != registry.end()) {
        previous = std::move(it->second);
        registry.erase(it);
    }
    if (constructor) registry.emplace(modelCode, std::move(constructor));
    return previous;
}

std::unique_ptr<CInstrument> MakeModelInstrument(int modelCode) {
    InstrumentConstructor construct = FindConstructor(modelCode);
    if (!construct) return nullptr;
    try {
        return std::unique_ptr<CInstrument>(construct(nullptr));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BOOL CreateInstrument(CAppState& app, int modelCode) {
    if (modelCode == app.m_nModelCode) return TRUE;

    delete app.m_pInstrument;
    app.m_pInstrument = nullptr;
    // Cleared with the object: asking again for a code that failed must try again, not match the
    // current code above.
    app.m_nModelCode = kNoModel;

    if (InstrumentConstructor construct = FindConstructor(modelCode)) {
        CInstrument* created = nullptr;
        try {
            created = construct(app.m_pSerialPort);
        } catch (const std::bad_alloc&) {
            created = nullptr;
        }
        // A model that could not be made leaves no object and no code behind.
        if (created) {
            app.m_pInstrument = created;
            app.m_strModelName = ModelDisplayName(modelCode);
            app.m_nModelCode = modelCode;
        }
    }

    CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", modelCode);
    return app.m_pInstrument ? TRUE : FALSE;
}
