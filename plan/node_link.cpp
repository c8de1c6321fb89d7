/*
 * Keeps one process-wide table from plan nodes to the links watching them, guarded by a mutex.
 * Watch moves a link's entry from its old node to the new one, and AnnounceDeletion empties a
 * node's entries before it calls the handlers.
 */
#include "plan/node_link.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "plan/plan_memory.h"

namespace {

struct Links {
    std::mutex mutex;
    std::unordered_multimap<const CPlan_Memory*, CNodeLinkBase*> byNode;
};

Links& AllLinks() {
    static Links links;
    return links;
}

// A node may have several links, so erasing by key would drop the others too. The caller holds the
// mutex.
void Forget(Links& links, const CPlan_Memory* node, const CNodeLinkBase* link) {
    auto [first, last] = links.byNode.equal_range(node);
    for (auto it = first; it != last; ++it) {
        if (it->second == link) {
            links.byNode.erase(it);
            return;
        }
    }
}

}  // namespace

CNodeLinkBase::~CNodeLinkBase() { Watch(nullptr); }

void CNodeLinkBase::Watch(CPlan_Memory* node) {
    Links& links = AllLinks();
    std::lock_guard<std::mutex> guard(links.mutex);
    if (m_pNode) Forget(links, m_pNode, this);
    m_pNode = node;
    if (m_pNode) links.byNode.emplace(m_pNode, this);
}

void CNodeLinkBase::AnnounceDeletion(const CPlan_Memory* node) {
    Links& links = AllLinks();
    // Handlers are copied here and run after the mutex is released, since one that sets a link
    // would lock it again.
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> guard(links.mutex);
        auto [first, last] = links.byNode.equal_range(node);
        for (auto it = first; it != last; ++it) {
            it->second->m_pNode = nullptr;
            if (it->second->m_onDeleted) handlers.push_back(it->second->m_onDeleted);
        }
        links.byNode.erase(first, last);
    }
    for (const auto& handler : handlers) handler();
}

int CNodeLinkBase::CountLinks(const CPlan_Memory* node) {
    Links& links = AllLinks();
    std::lock_guard<std::mutex> guard(links.mutex);
    return static_cast<int>(links.byNode.count(node));
}
