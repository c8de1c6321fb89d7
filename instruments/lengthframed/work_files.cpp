#include "instruments/lengthframed/work_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "plan/app_state.h"

namespace lfwork {

std::string LanguageName(int index) { return "lingua" + std::to_string(index) + ".dat"; }

std::string Path(const std::string& name) {
    const CAppState* app = GetAppState();
    return std::string(app ? app->m_strDocumentsFolder.GetString() : "") + "/" + name;
}

std::optional<std::vector<BYTE>> Read(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

void Remove(const std::string& name) { std::remove(Path(name).c_str()); }

}  // namespace lfwork

CLfWorkFile::~CLfWorkFile() {
    if (m_fd >= 0) ::close(m_fd);
}

BOOL CLfWorkFile::Create() {
    m_fd = ::open(lfwork::Path(m_name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    m_failed = m_fd < 0;
    return m_failed ? FALSE : TRUE;
}

BOOL CLfWorkFile::Write(std::span<const BYTE> bytes) {
    if (m_fd < 0) m_failed = true;
    while (!m_failed && !bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            m_failed = true;
            break;
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return m_failed ? FALSE : TRUE;
}

BOOL CLfWorkFile::Close() {
    if (m_fd < 0) return FALSE;
    if (::close(m_fd) != 0) m_failed = true;
    m_fd = -1;
    return m_failed ? FALSE : TRUE;
}
