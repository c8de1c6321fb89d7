/*
 * Stores and loads a plan record through an archive, and builds record copying on that same path.
 * The copy helpers run the record's virtual Serialize against memory files, so a field that
 * Serialize leaves out is not copied. The property record has a single owner, and the flag beside
 * it is set together with the pointer.
 */
#include "plan/program.h"

#include <memory>
#include <utility>
#include <vector>

#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"

// The runtime record names CObject as its base, as every record class's does.
IMPLEMENT_SERIAL(CProgram, CObject, 4)

namespace {
constexpr UINT kIdCannotExecute = 21733;
}

CProgram::CProgram() { m_nKind = kindLeaf; }

CProgram::~CProgram() {
    delete m_pPropriety;
}

void CProgram::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        // Taken from the pointer again, so the stored flag tells the loader whether property bytes
        // follow.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_fTerrMaxFreq << m_fTerrMinFreq << m_nPlanNumber << m_bHasPropriety;
        ar << m_strStoredPath << m_bHasStoredPath;
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        return;
    }
    int hasPropriety = 0;
    ar >> m_fTerrMaxFreq >> m_fTerrMinFreq >> m_nPlanNumber >> hasPropriety;
    ar >> m_strStoredPath >> m_bHasStoredPath;
    delete m_pPropriety;
    // Cleared at once, so a throw further down cannot lead the destructor to delete it twice.
    m_pPropriety = nullptr;
    // Only 1 counts as present: a stored 2 loads as 0 and no property bytes are read.
    m_bHasPropriety = hasPropriety == 1 ? 1 : 0;
    if (m_bHasPropriety) {
        m_pPropriety = new CPropriety;
        m_pPropriety->Serialize(ar);
    }
}

int CProgram::GetInfoLineCount() {
    int calls = 0;
    CString line;
    int more = 0;
    // Answers of 1, 1, 0 give 3; an override that never answers 0 would keep this loop running.
    do {
        line.Empty();
        more = GetInfoLine(line);
        ++calls;
    } while (more);
    return calls;
}

int CProgram::ImportFromTextFile(CString path) {
    AfxMessageBox(kIdCannotExecute, MB_OK);
    return 0;
}

void CProgram::SetPropriety(CPropriety* propriety) {
    // Attaching the record already held must not delete it.
    if (propriety != m_pPropriety) delete m_pPropriety;
    m_pPropriety = propriety;
    m_bHasPropriety = propriety ? 1 : 0;
}

CPropriety* CProgram::DetachPropriety() {
    m_bHasPropriety = 0;
    return std::exchange(m_pPropriety, nullptr);
}

namespace {
std::vector<BYTE> StoreRecord(CProgram& record) {
    CMemFile stored;
    {
        CArchive ar(&stored, CArchive::store);
        record.Serialize(ar);
        // Flushes buffered bytes into the memory file before Detach takes them.
        ar.Close();
    }
    return stored.Detach();
}
}  // namespace

std::vector<BYTE> StoredForm(CProgram& record) {
    try {
        return StoreRecord(record);
    } catch (const CArchiveException&) {
        return {};
    } catch (const CFileException&) {
        return {};
    }
}

int CopyRecordThroughArchive(CProgram* destination, CProgram* source) {
    if (!destination || !source) return 0;
    const auto load = [](CProgram& record, const std::vector<BYTE>& bytes) {
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        record.Serialize(ar);
        ar.Close();
    };
    try {
        const std::vector<BYTE> bytes = StoreRecord(*source);
        std::unique_ptr<CObject> trial(destination->GetRuntimeClass()->CreateObject());
        // If the class yields no CProgram, the trial is skipped and the destination is loaded
        // directly.
        if (auto* trialRecord = dynamic_cast<CProgram*>(trial.get())) load(*trialRecord, bytes);
        load(*destination, bytes);
    } catch (const CArchiveException&) {
        return 0;
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}
