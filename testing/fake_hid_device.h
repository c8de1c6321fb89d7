// A USB HID instrument for tests: it keeps the output reports the program writes and hands out
// the input reports a test (or a simulated instrument behind the command hook) queues. It can
// refuse to open, vanish mid-exchange and hold the reader's reads.
//
// Framing as the instruments use it, report length L: byte 0 report id 0, byte 1 the payload
// length, then the payload; a command ends with a report whose payload is shorter than L - 2.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/io/hid_device.h"
#include "testing/hang_guard.h"

class FakeHidDevice {
public:
    using Bytes = std::vector<uint8_t>;

    FakeHidDevice(std::string path, uint16_t vendorId, uint16_t productId,
                  HidReportLengths lengths = {65, 65});

    const std::string& Path() const { return m_path; }
    uint16_t VendorId() const { return m_vendorId; }
    uint16_t ProductId() const { return m_productId; }
    HidReportLengths Lengths() const { return m_lengths; }

    ~FakeHidDevice();
    FakeHidDevice(const FakeHidDevice&) = delete;
    FakeHidDevice& operator=(const FakeHidDevice&) = delete;

    // Opening answers this (Ok by default).
    void SetOpenResult(HidOpenResult result);
    // Unplugged: reads and writes fail from now on, enumeration no longer lists it.
    void Vanish();
    // Vanishes while the program writes its next reports: after `reports` more succeed.
    void VanishAfterOutputReports(int reports);
    bool Present() const;

    // Every output report written so far, whole as written.
    std::vector<Bytes> OutputReports() const;
    // Commands reassembled from the output reports' payloads.
    std::vector<Bytes> Commands() const;

    // Queues one input report exactly as given (any length, any count byte).
    void QueueInputReport(Bytes report);
    // Queues an answer framed into input reports of the input length: full reports of L - 2
    // payload bytes and a last one with the rest (an empty answer is one report of count 0).
    void QueueAnswer(const Bytes& answer);
    // One input report of the input length with this count byte and payload (zero padded).
    Bytes MakeInputReport(uint8_t count, const Bytes& payload) const;

    // A simulated instrument: called on the writing thread with each complete command; what it
    // answers is queued with QueueAnswer (nothing is queued for an empty answer).
    using CommandHandler = std::function<Bytes(const Bytes& command)>;
    void SetCommandHandler(CommandHandler handler);

    // While held, a read waits (beyond its time-out) until released or the device vanishes.
    void HoldReads(bool hold);
    // Waits until a read is held.
    bool WaitUntilReadHeld(std::chrono::milliseconds within = kHangGuard) const;
    // Waits until every queued input report has been read and a reader is back waiting for
    // more: what it read before has been dealt with.
    bool WaitUntilAllReportsRead(std::chrono::milliseconds within = kHangGuard) const;
    // Waits until every queued input report has been read and no read is under way: a reader
    // is back waiting, or none reads (the link may hold its reader once an exchange ends).
    // TRUE with `readerWaiting` set when a reader waits again.
    bool WaitUntilReportsTaken(bool& readerWaiting, std::chrono::milliseconds within = kHangGuard) const;

    // How many handles are open; WaitUntilClosed waits (up to the time) until none is.
    int OpenHandles() const;
    bool WaitUntilClosed(std::chrono::milliseconds within = kHangGuard) const;

private:
    friend class FakeHidBackend;
    friend class FakeHidHandle;

    HidOpenResult OpenResult() const;
    void HandleOpened();
    void HandleClosed();
    int Write(const uint8_t* report, size_t length);
    int Read(uint8_t* buffer, size_t size, int timeoutMs);
    // Gone: the loss descriptor reports a hang-up. Under m_mutex.
    void GoneLocked();

    const std::string m_path;
    const uint16_t m_vendorId;
    const uint16_t m_productId;
    const HidReportLengths m_lengths;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    HidOpenResult m_openResult = HidOpenResult::Ok;
    bool m_present = true;
    int m_lossFds[2] = {-1, -1};  // a pipe whose writing end closes when the device goes
    int m_writesBeforeVanishing = -1;  // -1: no planned vanishing
    bool m_holdReads = false;
    int m_readsHeld = 0;
    int m_readsWaiting = 0;
    int m_readsUnderWay = 0;
    int m_openHandles = 0;
    std::vector<Bytes> m_outputReports;
    std::vector<Bytes> m_commands;
    Bytes m_pendingCommand;
    std::deque<Bytes> m_inputReports;
    CommandHandler m_handler;
};

// The devices a test plugs in, offered to the link in place of hidapi.
class FakeHidBackend : public IHidBackend {
public:
    std::shared_ptr<FakeHidDevice> Plug(std::string path, uint16_t vendorId, uint16_t productId,
                                        HidReportLengths lengths = {65, 65});

    std::vector<HidDeviceInfo> Enumerate() override;
    HidOpenResult Open(const std::string& path, std::unique_ptr<IHidDevice>& device) override;

    // Waits until no device has an open handle.
    bool WaitUntilAllClosed(std::chrono::milliseconds within = kHangGuard) const;

private:
    std::vector<std::shared_ptr<FakeHidDevice>> m_devices;
};
