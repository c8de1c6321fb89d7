// CPlan_Memory: a node of the plan tree. A memory plan is one root whose directories hold
// channel records (CProgram). Nodes have a name, a parent and a kind; a directory owns its
// child list. Paths are names joined by one backslash and compared exactly. The node also
// stores and loads whole trees and runs the recursive transfers to and from the instrument.
#pragma once

#include <memory>

#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/object.h"

class CProgram;

class CPlan_Memory : public CObject {
    DECLARE_SERIAL(CPlan_Memory)
public:
    enum Kind : int { kindEmpty = 0, kindDirectory = 1, kindLeaf = 2 };

    CPlan_Memory() = default;
    ~CPlan_Memory() override;
    CPlan_Memory(const CPlan_Memory&) = delete;
    CPlan_Memory& operator=(const CPlan_Memory&) = delete;

    // Kind, name and, for a directory, the child list. Storing first offers the directory's
    // erase-marked records for deletion. Loading refuses (CArchiveException) a child that is
    // not a node and a leaf child that is not a record.
    void Serialize(CArchive& ar) override;

    virtual CString GetName() { return m_strName; }
    virtual void SetName(CString name) { m_strName = name; }
    virtual void SetParent(CPlan_Memory* parent) { m_pParent = parent; }
    // Sets parent to the node's parent and answers it too.
    virtual CPlan_Memory* GetParent(CPlan_Memory*& parent) { return parent = m_pParent; }
    virtual int RefreshFileNumber();
    virtual int MakeDirectory(CString name);
    virtual int ClearDirectory();
    virtual int ClearLink();
    virtual int AddNewChild(CString path);
    // Adds node as a directory under the path; a node that is not yet a directory becomes one.
    virtual int AddChild(CString path, CPlan_Memory* node);
    // Adds node as a leaf under the path, named after the path's last part.
    virtual int InsertChild(CString path, CPlan_Memory* node);
    virtual int RemoveDirectory(CString path);
    virtual int RemoveLink(CString path);
    // Finds a directory or empty node; node is in-out (the deepest directory matched so far).
    virtual int FindChild(CString path, CPlan_Memory*& node);
    [[nodiscard]] virtual int UploadAll();
    [[nodiscard]] virtual int DownloadAll();
    // Writes a whole memory plan to the current instrument under a progress window.
    [[nodiscard]] virtual int DownloadDirectory(int mode);
    virtual int IsDirectoryObject() { return 0; }
    virtual int ExportToDatabase();
    virtual int ExportToMemFile();
    // Kind, name, parent and, for a directory, the child list, which the two nodes then share.
    virtual void CopyNodeHeader(CPlan_Memory* destination, CPlan_Memory* source);
    // Directories with a position table rebuild it here; a plain node has none.
    virtual int RebuildPositions() { return 0; }

    BOOL IsDirectory() const { return m_nKind == kindDirectory; }
    int GetKind() const { return m_nKind; }
    static BOOL IsProgram(const CPlan_Memory* node) { return node && node->m_nKind == kindLeaf; }
    // Finds a leaf (a record) by its full path.
    BOOL FindByPath(CString path, CPlan_Memory*& node);
    // The children; a link answers for the node it holds. GetAt raises CInvalidArgException
    // for an index outside the child list.
    INT_PTR GetCount() const;
    CPlan_Memory* GetAt(INT_PTR index) const;

protected:
    // The child list of a directory; null for other nodes.
    CObArray* GetChildList() const { return m_pChildren.get(); }
    // Makes this node an empty directory (kind 1, a new child list), keeping its name.
    void BecomeDirectory();
    // Releases the child list (deleting the children when no other node shares it) and the
    // held object.
    void FreeContents();

    std::shared_ptr<CObArray> m_pChildren;  // kind 1: the children, owned through the list
    CObject* m_pObject = nullptr;           // a plain leaf's own object (a link's node), owned
    CPlan_Memory* m_pParent = nullptr;      // not owned
    CString m_strName;
    int m_nKind = kindEmpty;

private:
    void OfferMarkedRecordsForDeletion();
    void StoreChildren(CArchive& ar);
    void LoadChildren(CArchive& ar);
    void AppendChild(CPlan_Memory* node);
};
