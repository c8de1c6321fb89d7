#include "instruments/lengthframed/capture_file.h"

#include <atomic>
#include <cerrno>
#include <random>

#include "platform/base/file.h"

namespace {

constexpr int kNameAttempts = 100;

// A name that no other capture of this run takes; another process's file of the same name
// makes the exclusive creation fail and the next name is tried.
std::string WorkName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return folder + "/." + CLfCaptureFile::kFileName + "." + std::to_string(seed) + "." +
           std::to_string(counter.fetch_add(1)) + ".part";
}

}  // namespace

std::unique_ptr<CLfCaptureFile> CLfCaptureFile::Create(const CString& folder) {
    const std::string base = AfxOsPath(folder);
    if (base.empty()) return nullptr;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string work = WorkName(base);
        // "x": made here and now, never an existing file or link.
        if (std::FILE* file = std::fopen(work.c_str(), "wbx"))
            return std::unique_ptr<CLfCaptureFile>(new CLfCaptureFile(file, std::move(work), base + "/" + kFileName));
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

CLfCaptureFile::CLfCaptureFile(std::FILE* file, std::string workPath, std::string targetPath)
    : m_pFile(file), m_workPath(std::move(workPath)), m_targetPath(std::move(targetPath)) {}

CLfCaptureFile::~CLfCaptureFile() {
    if (m_pFile) std::fclose(m_pFile);
    if (!m_workPath.empty()) std::remove(m_workPath.c_str());
}

BOOL CLfCaptureFile::Write(std::span<const BYTE> bytes) {
    if (!m_pFile) return FALSE;
    return std::fwrite(bytes.data(), 1, bytes.size(), m_pFile) == bytes.size();
}

BOOL CLfCaptureFile::Commit() {
    if (!m_pFile) return FALSE;
    const bool written = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    if (!written || std::rename(m_workPath.c_str(), m_targetPath.c_str()) != 0) return FALSE;
    m_workPath.clear();
    return TRUE;
}
