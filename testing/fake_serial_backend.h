// A serial device that a test plays: it decides how received bytes are chunked (each queued
// chunk is one read), injects line errors, empty reads and the loss of the device, records the
// settings applied, the RTS and DTR changes and the bytes written, and can refuse settings or
// writes. Thread-safe: the receive thread reads while the test queues.
#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/io/serial_backend.h"

class CFakeSerialBackend : public CSerialBackend {
public:
    enum class Line { Rts, Dtr };
    struct LineChange {
        Line line;
        BOOL on;
        bool operator==(const LineChange&) const = default;
    };

    CFakeSerialBackend();
    ~CFakeSerialBackend() override;
    CFakeSerialBackend(const CFakeSerialBackend&) = delete;
    CFakeSerialBackend& operator=(const CFakeSerialBackend&) = delete;

    BOOL Open(const CString& device, SerialOpenError& error) override;
    BOOL IsOpen() const override;
    void Close() override;
    BOOL ApplyLineSettings(const DCB& dcb, CString& error) override;
    BOOL SetRts(BOOL on) override;
    BOOL SetDtr(BOOL on) override;
    void Purge() override;
    SerialWriteResult Write(const BYTE* data, size_t size, std::chrono::milliseconds timeout) override;
    int GetWaitFd() const override;
    int GetLossFd() const override;
    SerialReadResult Read(BYTE* buffer, size_t capacity) override;
    void ResetLineErrors() override;

    // ---- what the test does ----
    // Opens fail (no such device) until refused with FALSE.
    void RefuseOpen(BOOL refuse);
    // Opens fail with this system error number (0: they succeed again).
    void RefuseOpenWith(int systemError);
    void RefuseLineSettings(BOOL refuse);
    // The answer of every following write; bytes are recorded only when it is Done.
    void SetWriteResult(SerialWriteResult result);
    // One read hands out these bytes with these line errors; bytes beyond the reader's
    // capacity come with the next reads.
    void QueueChunk(std::vector<BYTE> bytes, DWORD lineErrors = 0);
    // Several chunks, each one read, queued at once: no read or purge comes between them.
    void QueueChunks(std::vector<std::vector<BYTE>> chunks);
    // A read that fails on a line error and delivers nothing.
    void QueueLineError(DWORD lineErrors);
    // A read that completes with no bytes.
    void QueueEmptyRead();
    // The device goes away (unplugged): every following read and write reports it, and so does
    // a write whose handler unplugged it.
    void Hangup();
    // Keeps the receive thread from starting its reads until released, to play a thread that
    // does not end in time.
    void HoldReceiveThread();
    void ReleaseReceiveThread();
    // Runs once on the receive thread, after its next read of a chunk took the bytes and before
    // that read returns: a test acts while a read is under way.
    void OnNextChunkRead(std::function<void()> hook);

    // ---- what the test reads ----
    CString Device() const;
    int OpenCount() const;
    int PurgeCount() const;
    std::vector<DCB> AppliedSettings() const;
    std::vector<LineChange> LineChanges() const;
    // The same, each with the time of the clock in use (platform/io/clock.h) when it was made.
    struct TimedLineChange {
        LineChange change;
        uint64_t atMs;
    };
    std::vector<TimedLineChange> TimedLineChanges() const;
    std::vector<BYTE> Written() const;
    std::vector<std::chrono::milliseconds> WriteTimeouts() const;
    // TRUE when every queued read has been taken.
    BOOL AllReadsTaken() const;

    // ---- a simulated instrument on the line ----
    // Called with the bytes of every write that went out, outside the backend's lock, so it
    // may queue chunks (null: no one listens).
    using WriteHandler = std::function<void(const std::vector<BYTE>& bytes)>;
    void SetWriteHandler(WriteHandler handler);
    // Waits until every queued read has been taken and the receive thread has come back, to
    // wait for more or, held by the port once its exchange ended, to watch for a hang-up: what
    // it read is then in the port's queue.
    BOOL WaitUntilReadsDealtWith(std::chrono::milliseconds within) const;

private:
    struct ReadEvent {
        enum Kind { Chunk, LineError, Empty } kind;
        std::vector<BYTE> bytes;
        size_t offset = 0;
        DWORD lineErrors = 0;
    };

    SerialReadResult ReadLocked(BYTE* buffer, size_t capacity, std::function<void()>& hook);
    void Queue(ReadEvent event);
    void UpdateReadyLocked();
    // The receive thread came back to wait (for data or for a hang-up) since its last read.
    void MarkReaderBack() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_holdChanged;
    int m_readyFd = -1;  // eventfd: readable while a read waits or the device is gone
    int m_lossFds[2] = {-1, -1};  // a pipe whose writing end closes when the device goes
    bool m_bOpen = false;
    int m_nRefuseOpenErrno = 0;
    bool m_bRefuseSettings = false;
    bool m_bLost = false;
    bool m_bHold = false;
    SerialWriteResult m_writeResult = SerialWriteResult::Done;
    CString m_strDevice;
    int m_nOpenCount = 0;
    int m_nPurgeCount = 0;
    std::deque<ReadEvent> m_reads;
    std::vector<DCB> m_applied;
    std::vector<LineChange> m_lineChanges;
    std::vector<uint64_t> m_lineChangeTimes;
    std::vector<BYTE> m_written;
    std::vector<std::chrono::milliseconds> m_writeTimeouts;
    WriteHandler m_writeHandler;
    std::function<void()> m_chunkReadHook;
    // The receive thread asks for the descriptor before each wait, so asking after a read
    // means that read has been dealt with.
    mutable std::condition_variable m_readerChanged;
    mutable bool m_bReaderBackSinceRead = false;
};
