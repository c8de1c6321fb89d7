/*
 * Plays a serial device in memory: the test queues read events, and the receive thread takes them
 * through Read. An eventfd tells a waiting thread that a read or the loss of the device is
 * pending, and a pipe reports the loss alone. One mutex guards the script and the records, while
 * handlers and hooks run outside it so that they may call back in. Asking for either descriptor
 * marks the reader as back, which is what WaitUntilReadsDealtWith relies on.
 */
#include "testing/fake_serial_backend.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/io/clock.h"

CFakeSerialBackend::CFakeSerialBackend() {
    // Non-blocking, because UpdateReadyLocked reads it even when its counter is already zero; a
    // blocking read would hang there with the mutex held.
    m_readyFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (::pipe2(m_lossFds, O_CLOEXEC) != 0) m_lossFds[0] = m_lossFds[1] = -1;
}

CFakeSerialBackend::~CFakeSerialBackend() {
    if (m_readyFd >= 0) ::close(m_readyFd);
    // After Hangup the writing end is -1, so it is not closed a second time.
    for (int fd : m_lossFds) {
        if (fd >= 0) ::close(fd);
    }
}

BOOL CFakeSerialBackend::Open(const CString& device, SerialOpenError& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A device that is already open answers EBUSY, whatever error the test has set.
    if (m_bOpen || m_nRefuseOpenErrno) {
        const int number = m_bOpen ? EBUSY : m_nRefuseOpenErrno;
        error = {.number = number, .text = std::strerror(number)};
        return FALSE;
    }
    m_bOpen = true;
    m_strDevice = device;
    ++m_nOpenCount;
    return TRUE;
}

BOOL CFakeSerialBackend::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bOpen;
}

void CFakeSerialBackend::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Queued reads, the records and a hang-up all outlive a close, so they are still there after
    // the next Open.
    m_bOpen = false;
}

BOOL CFakeSerialBackend::ApplyLineSettings(const DCB& dcb, CString& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the refusal, so AppliedSettings also lists settings that were turned down.
    m_applied.push_back(dcb);
    if (m_bRefuseSettings) {
        error = "settings refused";
        return FALSE;
    }
    return TRUE;
}

BOOL CFakeSerialBackend::SetRts(BOOL on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bOpen) return FALSE;
    // Any non-zero value becomes TRUE, so that LineChange comparisons hold. The time goes into a
    // parallel vector under the same lock, which keeps the indexes matched for TimedLineChanges.
    m_lineChanges.push_back({Line::Rts, on ? TRUE : FALSE});
    m_lineChangeTimes.push_back(GetClock().NowMs());
    return TRUE;
}

BOOL CFakeSerialBackend::SetDtr(BOOL on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bOpen) return FALSE;
    m_lineChanges.push_back({Line::Dtr, on ? TRUE : FALSE});
    m_lineChangeTimes.push_back(GetClock().NowMs());
    return TRUE;
}

void CFakeSerialBackend::Purge() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nPurgeCount;
    // Also drops the unread rest of a chunk that was partly taken.
    m_reads.clear();
    UpdateReadyLocked();
}

SerialWriteResult CFakeSerialBackend::Write(const BYTE* data, size_t size, std::chrono::milliseconds timeout) {
    WriteHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Timeouts are kept for failed writes too, so there may be more of them than writes in
        // Written.
        m_writeTimeouts.push_back(timeout);
        if (m_bLost) return SerialWriteResult::Lost;
        if (m_writeResult != SerialWriteResult::Done) return m_writeResult;
        m_written.insert(m_written.end(), data, data + size);
        // Copied under the lock and called after it is released: a handler that queues a chunk
        // takes this same mutex and would deadlock otherwise.
        handler = m_writeHandler;
    }
    if (handler) handler(std::vector<BYTE>(data, data + size));
    // A device that went while it took the bytes fails the write, as a terminal's does.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bLost ? SerialWriteResult::Lost : SerialWriteResult::Done;
}

void CFakeSerialBackend::MarkReaderBack() const {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReaderBackSinceRead = true;
    }
    m_readerChanged.notify_all();
}

int CFakeSerialBackend::GetWaitFd() const {
    MarkReaderBack();
    return m_readyFd;
}

int CFakeSerialBackend::GetLossFd() const {
    // A receive thread held by the port watches only this: it is back from its last read too,
    // and will read nothing more until it is resumed.
    MarkReaderBack();
    return m_lossFds[0];
}

SerialReadResult CFakeSerialBackend::Read(BYTE* buffer, size_t capacity) {
    std::function<void()> hook;
    SerialReadResult result = ReadLocked(buffer, capacity, hook);
    // Runs with the mutex released, so the hook may queue, purge or hang up.
    if (hook) hook();
    return result;
}

void CFakeSerialBackend::OnNextChunkRead(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chunkReadHook = std::move(hook);
}

SerialReadResult CFakeSerialBackend::ReadLocked(BYTE* buffer, size_t capacity, std::function<void()>& hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SerialReadResult result;
    if (m_reads.empty()) {
        // The loss is reported once the queue is empty, so chunks queued before a hang-up are
        // still delivered first.
        result.kind = m_bLost ? SerialReadResult::Lost : SerialReadResult::Nothing;
        UpdateReadyLocked();
        return result;
    }
    // The reader now has data in hand, and counts as back only when it next asks for a descriptor.
    m_bReaderBackSinceRead = false;
    ReadEvent& next = m_reads.front();
    result.lineErrors = next.lineErrors;
    next.lineErrors = 0;  // reported with the first read of a chunk only
    switch (next.kind) {
    case ReadEvent::Chunk: {
        // A chunk of 10 bytes read with a capacity of 4 comes as 4, 4 and 2; the offset keeps the
        // place and the event leaves the queue with its last byte.
        size_t count = std::min(capacity, next.bytes.size() - next.offset);
        std::memcpy(buffer, next.bytes.data() + next.offset, count);
        next.offset += count;
        result.kind = SerialReadResult::Data;
        result.count = count;
        if (next.offset == next.bytes.size()) m_reads.pop_front();
        // Taking the hook out disarms it, so it runs for one chunk read; Read calls it once the
        // lock is gone.
        hook = std::exchange(m_chunkReadHook, nullptr);
        break;
    }
    case ReadEvent::LineError:
        result.kind = SerialReadResult::Nothing;
        m_reads.pop_front();
        break;
    case ReadEvent::Empty:
        result.kind = SerialReadResult::Data;
        result.count = 0;
        m_reads.pop_front();
        break;
    }
    UpdateReadyLocked();
    return result;
}

void CFakeSerialBackend::ResetLineErrors() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // This is where a held receive thread stops. The wait gives up the mutex, so the test can go
    // on queuing and can release it.
    m_holdChanged.wait(lock, [this] { return !m_bHold; });
}

void CFakeSerialBackend::RefuseOpen(BOOL refuse) { RefuseOpenWith(refuse ? ENOENT : 0); }

void CFakeSerialBackend::RefuseOpenWith(int systemError) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nRefuseOpenErrno = systemError;
}

void CFakeSerialBackend::RefuseLineSettings(BOOL refuse) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRefuseSettings = refuse != 0;
}

void CFakeSerialBackend::SetWriteResult(SerialWriteResult result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeResult = result;
}

void CFakeSerialBackend::QueueChunk(std::vector<BYTE> bytes, DWORD lineErrors) {
    Queue({ReadEvent::Chunk, std::move(bytes), 0, lineErrors});
}

void CFakeSerialBackend::QueueChunks(std::vector<std::vector<BYTE>> chunks) {
    // Returning early leaves the reader's mark alone; clearing it with nothing queued would make a
    // waiting test wait for a needless return.
    if (chunks.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::vector<BYTE>& bytes : chunks) m_reads.push_back({ReadEvent::Chunk, std::move(bytes), 0, 0});
    m_bReaderBackSinceRead = false;
    UpdateReadyLocked();
}

void CFakeSerialBackend::QueueLineError(DWORD lineErrors) { Queue({ReadEvent::LineError, {}, 0, lineErrors}); }

void CFakeSerialBackend::QueueEmptyRead() { Queue({ReadEvent::Empty, {}, 0, 0}); }

void CFakeSerialBackend::Queue(ReadEvent event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reads.push_back(std::move(event));
    // An earlier return of the reader says nothing about this new event, so the mark is cleared
    // together with the push.
    m_bReaderBackSinceRead = false;
    UpdateReadyLocked();
}

void CFakeSerialBackend::Hangup() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bLost = true;
    // The reading end now reports a hang-up, as a terminal whose device went does.
    if (m_lossFds[1] >= 0) ::close(m_lossFds[1]);
    m_lossFds[1] = -1;
    UpdateReadyLocked();
}

void CFakeSerialBackend::HoldReceiveThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHold = true;
}

void CFakeSerialBackend::ReleaseReceiveThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bHold = false;
    }
    m_holdChanged.notify_all();
}

// Call with m_mutex held, after each change to the queue or the loss. Writes add up in the
// eventfd's counter, but a single read sets it back to zero, so repeated calls are harmless.
void CFakeSerialBackend::UpdateReadyLocked() {
    uint64_t value = 0;
    if (m_reads.empty() && !m_bLost) {
        ssize_t r = ::read(m_readyFd, &value, sizeof value);  // back to unreadable
        (void)r;
    } else {
        value = 1;
        ssize_t w = ::write(m_readyFd, &value, sizeof value);
        (void)w;
    }
}

CString CFakeSerialBackend::Device() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strDevice;
}

int CFakeSerialBackend::OpenCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nOpenCount;
}

int CFakeSerialBackend::PurgeCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPurgeCount;
}

std::vector<DCB> CFakeSerialBackend::AppliedSettings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_applied;
}

std::vector<CFakeSerialBackend::LineChange> CFakeSerialBackend::LineChanges() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lineChanges;
}

std::vector<CFakeSerialBackend::TimedLineChange> CFakeSerialBackend::TimedLineChanges() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<TimedLineChange> changes;
    for (size_t i = 0; i < m_lineChanges.size(); ++i) changes.push_back({m_lineChanges[i], m_lineChangeTimes[i]});
    return changes;
}

std::vector<BYTE> CFakeSerialBackend::Written() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

std::vector<std::chrono::milliseconds> CFakeSerialBackend::WriteTimeouts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writeTimeouts;
}

BOOL CFakeSerialBackend::AllReadsTaken() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads.empty();
}

void CFakeSerialBackend::SetWriteHandler(WriteHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeHandler = std::move(handler);
}

BOOL CFakeSerialBackend::WaitUntilReadsDealtWith(std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue alone shows only that the bytes left this fake; the reader's return shows
    // that it has finished with them. Gives FALSE when the time runs out first.
    return m_readerChanged.wait_for(lock, within, [this] { return m_reads.empty() && m_bReaderBackSinceRead; });
}
