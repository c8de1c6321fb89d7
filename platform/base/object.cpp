#include "platform/base/object.h"

#include <map>
#include <mutex>
#include <string_view>

#include "platform/base/cstring.h"

namespace {

struct Registry {
    std::mutex mutex;
    // Keyed by the class's own name: it lives as long as the class that the registry points at.
    std::map<std::string_view, const CRuntimeClass*, std::less<>> byName;
};

// Built on first use: registrars run during static initialisation, in any order.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFF, nullptr, nullptr};

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return TRUE;
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className) {
    if (!className) return nullptr;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byName.find(className);
    return it == r.byName.end() ? nullptr : it->second;
}

void CRuntimeClass::Register(const CRuntimeClass* runtimeClass) {
    if (!runtimeClass || !runtimeClass->m_lpszClassName) return;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The first class of a name keeps it: archives must not change meaning with link order.
    r.byName.emplace(runtimeClass->m_lpszClassName, runtimeClass);
}

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
