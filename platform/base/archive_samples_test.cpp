/*
 * Gives the sample classes their stored form and turns arbitrary bytes into a run of archive
 * reads. Each Serialize has to read its fields in the order it writes them, since nothing in the
 * data names a field. Ownership runs through CSampleNode: a node frees its children with
 * DeleteAll, because deleting a CObArray leaves its elements alive.
 */
#include "platform/base/archive_samples.h"

#include "platform/base/file.h"

IMPLEMENT_SERIAL(CSampleA, CObject, 1)
IMPLEMENT_SERIAL(CSampleB, CObject, 2)
IMPLEMENT_SERIAL(CSampleNode, CObject, 3)

void CSampleA::Serialize(CArchive& ar) {
    if (ar.IsStoring()) ar << m_value;
    else ar >> m_value;
}

void CSampleB::Serialize(CArchive& ar) {
    if (ar.IsStoring()) ar << m_value;
    else ar >> m_value;
}

CSampleNode::~CSampleNode() {
    if (m_children) {
        DeleteAll(*m_children);
        delete m_children;
    }
}

void CSampleNode::AddChild(CObject* child) {
    if (!m_children) m_children = new CObArray;
    m_children->Add(child);
}

void CSampleNode::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_name << m_date;
        m_values.Serialize(ar);
        m_notes.Serialize(ar);
        ar << m_children;
        return;
    }
    ar >> m_name >> m_date;
    m_values.Serialize(ar);
    m_notes.Serialize(ar);
    // Asking for CObArray is what makes the static_cast valid: another class raises badClass, and
    // a null reference leaves the node without a list.
    m_children = static_cast<CObArray*>(ar.ReadObject(RUNTIME_CLASS(CObArray)));
}

void DeleteAll(CObArray& list) {
    for (CObject* o : list.vec()) {
        if (auto* inner = dynamic_cast<CObArray*>(o)) DeleteAll(*inner);  // a file may nest lists
        delete o;
    }
    // Leaves no pointer to a deleted object behind in the list.
    list.RemoveAll();
}

int LoadArchiveOps(const BYTE* data, size_t size) {
    CMemFile file(data, size);
    CArchive ar(&file, CArchive::load);
    int items = 0;
    try {
        while (ar.GetRemaining() > 0) {
            BYTE op;
            ar >> op;
            // The remainder lets any byte choose an operation, so 7 reads a date-time just as 2
            // does.
            switch (op % 5) {
                case opObject: {
                    CObject* o = ar.ReadObject(nullptr);
                    // Storing what was loaded walks the whole graph again.
                    CMemFile copy;
                    CArchive out(&copy, CArchive::store);
                    out << o;
                    out.Close();
                    // The elements go before the list that points to them. For a null o the cast
                    // gives null and the delete does nothing.
                    if (auto* list = dynamic_cast<CObArray*>(o)) DeleteAll(*list);  // a list owns nothing
                    delete o;
                    break;
                }
                case opString: {
                    CString s;
                    ar >> s;
                    break;
                }
                case opDate: {
                    COleDateTime dt;
                    ar >> dt;
                    dt.Format("%Y-%m-%d %H:%M:%S");
                    break;
                }
                case opList: {
                    CObArray list;
                    list.Serialize(ar);
                    DeleteAll(list);
                    break;
                }
                case opCount:
                    ar.ReadCount();
                    break;
            }
            ++items;
        }
    } catch (const CArchiveException&) {
        return -1;
    } catch (const CFileException&) {
        return -1;
    }
    return items;
}
