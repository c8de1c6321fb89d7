/*
 * Collects what a child process prints so that a caller can take it in counted pieces, waiting on
 * the clock in use. Output is called by the process's reader thread, and one mutex covers the
 * buffer, the ended flag and the hold flag it shares with the callers. A write may take a busy
 * hold; the next output, the end of output or destruction gives it back, once.
 */
#include "testing/sim_module_peer.h"

#include <fstream>
#include <iterator>

#include "platform/io/clock.h"
#include "testing/process_idle.h"

CSimModulePeer::CSimModulePeer(const std::vector<std::string>& argv, const std::string& folder,
                               std::string receivedFile)
    : m_receivedFile(std::move(receivedFile)), m_process(argv, folder) {
    m_process.SetOutputHandler([this](const CPeerProcess::Bytes& bytes) { Output(bytes); });
}

CSimModulePeer::~CSimModulePeer() {
    std::lock_guard<std::mutex> guard(m_mutex);
    ReleaseLocked();
}

void CSimModulePeer::Output(const Bytes& bytes) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // An empty chunk marks the end of the output.
    if (bytes.empty())
        m_bEnded = true;
    else
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    ReleaseLocked();
    m_changed.notify_all();
}

void CSimModulePeer::ReleaseLocked() {
    if (!m_bHolding) return;
    m_bHolding = false;
    ReleaseBusy();
}

void CSimModulePeer::Write(const Bytes& bytes, bool holdForAnswer) {
    {
        // The hold is taken before the bytes go out; otherwise a quick answer could find nothing
        // to release, and the hold would outlast it.
        std::lock_guard<std::mutex> guard(m_mutex);
        // One hold at a time, and none for a program that can no longer answer.
        if (holdForAnswer && !m_bHolding && !m_bEnded) {
            m_bHolding = true;
            HoldBusy();
        }
    }
    m_process.Write(bytes.data(), bytes.size());
}

std::optional<CSimModulePeer::Bytes> CSimModulePeer::Take(size_t count, DWORD clockMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    GetClock().WaitFor(m_changed, lock, clockMs, [&] { return m_buffer.size() >= count || m_bEnded; });
    // The size decides, not how the wait ended: with 3 of 4 bytes present nothing is taken.
    if (m_buffer.size() < count) return std::nullopt;
    Bytes taken(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(count));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

CSimModulePeer::Bytes CSimModulePeer::TakeRest() {
    std::lock_guard<std::mutex> guard(m_mutex);
    Bytes taken;
    taken.swap(m_buffer);
    return taken;
}

bool CSimModulePeer::Ended() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_bEnded;
}

CSimModulePeer::Bytes CSimModulePeer::Received() const {
    std::ifstream in(m_receivedFile, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
