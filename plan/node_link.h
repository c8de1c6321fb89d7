// CNodeLink: how something that does not own a plan node keeps it. A document opened from a
// record of the memory plan, the memory clipboard, the plan views and the instrument file tree
// all hold nodes that the tree may delete under them (saving a memory plan deletes the records
// marked for erasing; closing or re-reading a plan deletes whole trees). A node announces its
// deletion as it is destroyed; every link to it then reads null and, when its holder gave one,
// calls the holder's handler, after the link has already let go.
//
//     CNodeLink<CProgram> m_record{[this] { OnRecordDeleted(); }};
//     m_record = record;          // watches the record
//     if (m_record) ...;          // null once the record was deleted
//
// A handler only takes note (forgets what it derived from the node, disables a command); it
// must not touch the deleted node, which is being destroyed, nor delete other holders. Plan
// trees belong to the main thread, and so do links.
#pragma once

#include <cstddef>
#include <functional>

class CPlan_Memory;

class CNodeLinkBase {
public:
    CNodeLinkBase(const CNodeLinkBase&) = delete;
    CNodeLinkBase& operator=(const CNodeLinkBase&) = delete;

    // Called by every node's destructor: the links to it let go, then their handlers run.
    static void AnnounceDeletion(const CPlan_Memory* node);
    // How many links watch the node (for tests).
    static int CountLinks(const CPlan_Memory* node);

protected:
    explicit CNodeLinkBase(std::function<void()> onDeleted) : m_onDeleted(std::move(onDeleted)) {}
    ~CNodeLinkBase();

    void Watch(CPlan_Memory* node);
    CPlan_Memory* Node() const { return m_pNode; }

private:
    CPlan_Memory* m_pNode = nullptr;
    std::function<void()> m_onDeleted;
};

template <class T>
class CNodeLink : public CNodeLinkBase {
public:
    explicit CNodeLink(std::function<void()> onDeleted = {}) : CNodeLinkBase(std::move(onDeleted)) {}
    CNodeLink& operator=(T* node) {
        Watch(node);
        m_pTyped = node;
        return *this;
    }
    CNodeLink& operator=(std::nullptr_t) {
        Watch(nullptr);
        m_pTyped = nullptr;
        return *this;
    }

    // Null once the node was deleted. Reading needs only T's declaration.
    T* get() const { return Node() ? m_pTyped : nullptr; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

private:
    T* m_pTyped = nullptr;
};
