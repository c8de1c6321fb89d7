#include "instruments/lengthframed/capture_file.h"

#include <atomic>
#include <cerrno>
#include <random>

#include "platform/base/file_checks.h"

namespace {

constexpr int kNameAttempts = 100;

// A name that no other capture of this run takes; another process's file of the same name
// makes the exclusive creation fail and the next name is tried.
CString WorkName(const CString& folder) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return folder + "/." + CLfCaptureFile::kFileName + "." + std::to_string(seed).c_str() + "." +
           std::to_string(counter.fetch_add(1)).c_str() + ".part";
}

}  // namespace

std::unique_ptr<CLfCaptureFile> CLfCaptureFile::Create(const CString& folder) {
    if (folder.IsEmpty()) return nullptr;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        CString work = WorkName(folder);
        // Made here and now, never an existing file or link.
        if (std::FILE* file = AfxCreateNewFile(work))
            return std::unique_ptr<CLfCaptureFile>(new CLfCaptureFile(file, std::move(work), folder + "/" + kFileName));
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

CLfCaptureFile::CLfCaptureFile(std::FILE* file, CString workPath, CString targetPath)
    : m_pFile(file), m_workPath(std::move(workPath)), m_targetPath(std::move(targetPath)) {}

CLfCaptureFile::~CLfCaptureFile() {
    if (m_pFile) std::fclose(m_pFile);
    if (!m_workPath.IsEmpty()) AfxDiscardFile(m_workPath);
}

BOOL CLfCaptureFile::Write(std::span<const BYTE> bytes) {
    if (!m_pFile) return FALSE;
    return std::fwrite(bytes.data(), 1, bytes.size(), m_pFile) == bytes.size();
}

BOOL CLfCaptureFile::Commit() {
    if (!m_pFile) return FALSE;
    const bool written = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    if (!written || !AfxMoveOver(m_workPath, m_targetPath)) return FALSE;
    m_workPath.Empty();
    return TRUE;
}
