/*
 * Plays a HID device in memory for tests. Output reports given to Write are joined into commands,
 * a finished command goes to the test's handler, and the answer is cut into input reports that
 * Read hands out. One mutex guards the state shared by the test and the reading and writing
 * threads, and one condition variable wakes blocked reads as well as the test's waits. An open
 * handle shares ownership of its device and counts itself in and out, which lets a test wait for
 * the closing.
 */
#include "testing/fake_hid_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/io/clock.h"

FakeHidDevice::FakeHidDevice(std::string path, uint16_t vendorId, uint16_t productId,
                             HidReportLengths lengths)
    : m_path(std::move(path)), m_vendorId(vendorId), m_productId(productId), m_lengths(lengths) {
    if (::pipe2(m_lossFds, O_CLOEXEC) != 0) m_lossFds[0] = m_lossFds[1] = -1;
}

void FakeHidDevice::SetOpenResult(HidOpenResult result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openResult = result;
}

FakeHidDevice::~FakeHidDevice() {
    for (int fd : m_lossFds) {
        if (fd >= 0) ::close(fd);
    }
}

// The caller holds m_mutex. Nothing is written to the pipe: closing its write end is what makes a
// poll of the read end report the loss. The -1 keeps the destructor from closing the same number
// twice.
void FakeHidDevice::GoneLocked() {
    m_present = false;
    if (m_lossFds[1] >= 0) ::close(m_lossFds[1]);
    m_lossFds[1] = -1;
}

void FakeHidDevice::Vanish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        GoneLocked();
    }
    m_cv.notify_all();
}

// With 2, two more writes succeed and the third finds the count at 0, loses the device and returns
// -1. A negative count switches this off.
void FakeHidDevice::VanishAfterOutputReports(int reports) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writesBeforeVanishing = reports;
}

bool FakeHidDevice::Present() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_present;
}

std::vector<FakeHidDevice::Bytes> FakeHidDevice::OutputReports() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputReports;
}

std::vector<FakeHidDevice::Bytes> FakeHidDevice::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

void FakeHidDevice::QueueInputReport(Bytes report) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inputReports.push_back(std::move(report));
    }
    m_cv.notify_all();
}

FakeHidDevice::Bytes FakeHidDevice::MakeInputReport(uint8_t count, const Bytes& payload) const {
    Bytes report(m_lengths.input, 0);
    if (report.size() >= 2) report[1] = count;
    const size_t room = report.size() >= 2 ? report.size() - 2 : 0;
    std::copy_n(payload.begin(), std::min(room, payload.size()), report.begin() + std::min<size_t>(2, report.size()));
    return report;
}

// With 64-byte input reports the room is 62, so a 70-byte answer becomes reports of 62 and 8
// bytes. An empty answer still queues one report with count 0, and the minimum room of 1 keeps the
// loop advancing for very short reports.
void FakeHidDevice::QueueAnswer(const Bytes& answer) {
    const size_t room = m_lengths.input > 2 ? m_lengths.input - 2u : 1u;
    size_t offset = 0;
    do {
        const size_t n = std::min(room, answer.size() - offset);
        QueueInputReport(MakeInputReport(static_cast<uint8_t>(n),
                                         Bytes(answer.begin() + offset, answer.begin() + offset + n)));
        offset += n;
    } while (offset < answer.size());
}

void FakeHidDevice::SetCommandHandler(CommandHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

void FakeHidDevice::HoldReads(bool hold) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdReads = hold;
    }
    m_cv.notify_all();
}

bool FakeHidDevice::WaitUntilReadHeld(std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, within, [this] { return m_readsHeld > 0; });
}

// An empty queue alone would also be true while the last report is still being handled; a read
// waiting again shows that a reader came back for more.
bool FakeHidDevice::WaitUntilAllReportsRead(std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, within, [this] { return m_inputReports.empty() && m_readsWaiting > 0; });
}

// Unlike WaitUntilAllReportsRead, this also ends when no read is under way, as after the reader
// has stopped. readerWaiting tells the two apart and is set on a timeout too.
bool FakeHidDevice::WaitUntilReportsTaken(bool& readerWaiting, std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool taken = m_cv.wait_for(lock, within, [this] {
        return m_inputReports.empty() && (m_readsWaiting > 0 || m_readsUnderWay == 0);
    });
    readerWaiting = m_readsWaiting > 0;
    return taken;
}

int FakeHidDevice::OpenHandles() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openHandles;
}

bool FakeHidDevice::WaitUntilClosed(std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, within, [this] { return m_openHandles == 0; });
}

HidOpenResult FakeHidDevice::OpenResult() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_present ? m_openResult : HidOpenResult::Failed;
}

void FakeHidDevice::HandleOpened() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_openHandles;
}

void FakeHidDevice::HandleClosed() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_openHandles;
    }
    m_cv.notify_all();
}

int FakeHidDevice::Write(const uint8_t* report, size_t length) {
    CommandHandler handler;
    Bytes command;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_writesBeforeVanishing == 0) {
            GoneLocked();
            m_writesBeforeVanishing = -1;
        }
        if (!m_present) return -1;
        if (m_writesBeforeVanishing > 0) --m_writesBeforeVanishing;
        m_outputReports.emplace_back(report, report + length);

        // A report with less payload than it could carry ends the command.
        const size_t room = length >= 2 ? length - 2 : 0;
        const size_t count = length >= 2 ? std::min<size_t>(report[1], room) : 0;
        m_pendingCommand.insert(m_pendingCommand.end(), report + 2, report + 2 + count);
        // With 64-byte reports a count of 62 leaves the command open and 8 ends it, so a command
        // of exactly 62 bytes stays pending until a shorter report, even an empty one, follows.
        if (count < room || room == 0) {
            command.swap(m_pendingCommand);
            m_commands.push_back(command);
            handler = m_handler;
        }
    }
    m_cv.notify_all();
    // Called with the lock released, because QueueAnswer takes the same mutex, as would a handler
    // that queues reports itself. handler is empty while the command is unfinished.
    if (handler) {
        const Bytes answer = handler(command);
        if (!answer.empty()) QueueAnswer(answer);
    }
    return static_cast<int>(length);
}

// Returns -1 once the device is gone, 0 when no report came in time or reads are held, else the
// number of bytes copied.
int FakeHidDevice::Read(uint8_t* buffer, size_t size, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_readsUnderWay;
    // Declared after the lock and so destroyed before it: the count drops with the mutex still
    // held, whichever return is taken.
    struct Leaving {
        FakeHidDevice& device;
        ~Leaving() {
            --device.m_readsUnderWay;
            device.m_cv.notify_all();
        }
    } leaving{*this};
    if (m_holdReads) {
        ++m_readsHeld;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return !m_holdReads || !m_present; });
        --m_readsHeld;
    }
    if (m_inputReports.empty() && m_present) {
        ++m_readsWaiting;
        m_cv.notify_all();
        // A negative timeout cast to DWORD would become a huge wait, hence the max with 0. A hold
        // set meanwhile ends the wait too, and a queued report then stays queued.
        GetClock().WaitFor(m_cv, lock, static_cast<DWORD>(std::max(timeoutMs, 0)),
                           [this] { return !m_inputReports.empty() || !m_present || m_holdReads; });
        --m_readsWaiting;
    }
    // Checked before the queue, so reports still queued are lost with the device.
    if (!m_present) return -1;
    if (m_inputReports.empty() || m_holdReads) return 0;
    Bytes report = std::move(m_inputReports.front());
    m_inputReports.pop_front();
    const size_t n = std::min(size, report.size());
    std::memcpy(buffer, report.data(), n);
    return static_cast<int>(n);
}

// What the link holds while the device is open.
class FakeHidHandle : public IHidDevice {
public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidDevice> device) : m_device(std::move(device)) {
        m_device->HandleOpened();
    }
    ~FakeHidHandle() override { m_device->HandleClosed(); }

    int WriteReport(const uint8_t* report, size_t length) override { return m_device->Write(report, length); }
    int ReadReport(uint8_t* buffer, size_t size, int timeoutMs) override {
        return m_device->Read(buffer, size, timeoutMs);
    }
    HidReportLengths GetReportLengths() override { return m_device->Lengths(); }
    // The device keeps owning this descriptor and closes it in its destructor.
    int GetLossFd() override { return m_device->m_lossFds[0]; }

private:
    std::shared_ptr<FakeHidDevice> m_device;
};

std::shared_ptr<FakeHidDevice> FakeHidBackend::Plug(std::string path, uint16_t vendorId, uint16_t productId,
                                                    HidReportLengths lengths) {
    m_devices.push_back(std::make_shared<FakeHidDevice>(std::move(path), vendorId, productId, lengths));
    return m_devices.back();
}

std::vector<HidDeviceInfo> FakeHidBackend::Enumerate() {
    std::vector<HidDeviceInfo> devices;
    for (const auto& d : m_devices) {
        if (d->Present()) devices.push_back({d->Path(), d->VendorId(), d->ProductId()});
    }
    return devices;
}

bool FakeHidBackend::WaitUntilAllClosed(std::chrono::milliseconds within) const {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (const auto& d : m_devices) {
        // The devices share one deadline: of 500 ms, a first wait of 300 leaves 200 for the rest.
        // Once it has passed, a wait of 0 still accepts a device that is already closed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!d->WaitUntilClosed(std::max(left, std::chrono::milliseconds(0)))) return false;
    }
    return true;
}

HidOpenResult FakeHidBackend::Open(const std::string& path, std::unique_ptr<IHidDevice>& device) {
    for (const auto& d : m_devices) {
        if (d->Path() != path) continue;
        const HidOpenResult result = d->OpenResult();
        if (result == HidOpenResult::Ok) device = std::make_unique<FakeHidHandle>(d);
        return result;
    }
    return HidOpenResult::Failed;
}
