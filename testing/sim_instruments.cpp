/*
 * Plays both ends of a small command protocol: simulated instruments on a fake HID device or a
 * pseudo-terminal, and the model classes that question them. A model method calls Exchange, whose
 * link-specific Transfer sends the command with a CR; the instrument side cuts the CR off and
 * passes the text to CSimInstrumentCore::Answer. An exchange that fails calls ProgramGaveUp, which
 * reaches the living cores through one global registry and makes them send the answers they held
 * back. The next Transfer clears such leftovers before it writes, so a late answer cannot be taken
 * for a new one.
 */
#include "testing/sim_instruments.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "link/model_table.h"
#include "link/usb_link.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"

namespace {

namespace fs = std::filesystem;

constexpr BYTE kAck = 0x06;
constexpr int kTagLength = CSimModelBase::kTagLength;

// Fills from the last byte backwards, so only the low bytes of value are kept: 0x012C in 2 bytes
// gives 01 2C.
std::vector<BYTE> BigEndian(DWORD value, int bytes) {
    std::vector<BYTE> out(static_cast<size_t>(bytes));
    for (int i = bytes - 1; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<BYTE>(value & 0xFF);
        value >>= 8;
    }
    return out;
}

DWORD FromBigEndian(const BYTE* bytes, int count) {
    DWORD value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

// ---- The instrument's side -----------------------------------------------------------------

// The instruments that a test has plugged in, for ProgramGaveUp.
struct CSimRegistry {
    std::mutex mutex;
    std::vector<CSimInstrumentCore*> cores;
};

// A function-local static is built on first use, so a core can register itself however early it is
// constructed.
CSimRegistry& SimRegistry() {
    static CSimRegistry registry;
    return registry;
}

CSimInstrumentCore::CSimInstrumentCore(CSimIdentity identity, Send send, Unplug unplug, Settle settle)
    : m_identity(std::move(identity)),
      m_send(std::move(send)),
      m_unplug(std::move(unplug)),
      m_settle(std::move(settle)) {
    // Registration comes last, when the members are built, because ProgramGaveUp may use the core
    // from another thread as soon as it is listed.
    std::lock_guard<std::mutex> guard(SimRegistry().mutex);
    SimRegistry().cores.push_back(this);
}

// Waits for a running ProgramGaveUp, which holds the registry mutex throughout; after the erase no
// callback of this core is called from there.
CSimInstrumentCore::~CSimInstrumentCore() {
    std::lock_guard<std::mutex> guard(SimRegistry().mutex);
    auto& cores = SimRegistry().cores;
    cores.erase(std::remove(cores.begin(), cores.end(), this), cores.end());
}

// The registry mutex stays locked while answers are sent and settled, so no core can go away in
// the middle. The callbacks must therefore not create or destroy a core, which would lock the same
// mutex again. The lock order is registry first, then the core's own.
void CSimInstrumentCore::ProgramGaveUp() {
    std::lock_guard<std::mutex> guard(SimRegistry().mutex);
    for (CSimInstrumentCore* core : SimRegistry().cores) {
        std::vector<std::vector<BYTE>> held;
        {
            std::lock_guard<std::mutex> own(core->m_mutex);
            // The swap empties the list under the core's lock, so each held answer goes out once,
            // and the sending itself runs without that lock.
            held.swap(core->m_held);
        }
        for (const std::vector<BYTE>& answer : held) core->m_send(answer);
        if (!held.empty() && core->m_settle) core->m_settle();
    }
}

// count is the number of this "ID" request, starting at 1. With idAnswersAsSet 1, the first
// request gets the configured answer and the second (2 > 1) the plain tag. A tag longer than 16
// bytes is cut, a shorter one zero padded.
std::vector<BYTE> CSimInstrumentCore::AnswerId(int count) {
    std::vector<BYTE> tag(kTagLength, 0);
    std::memcpy(tag.data(), m_identity.tag.data(), std::min<size_t>(m_identity.tag.size(), kTagLength));
    if (count > m_identity.idAnswersAsSet) return tag;
    switch (m_identity.idAnswer) {
    case CSimIdAnswer::Tag:
        return tag;
    case CSimIdAnswer::Garbage:
        // Gives A5, 80, EF and so on: a full-length answer, so the exchange succeeds and the
        // comparison in Identify has to reject it.
        for (size_t i = 0; i < tag.size(); ++i) tag[i] = static_cast<BYTE>(0xA5 ^ (i * 37));
        return tag;
    case CSimIdAnswer::Short:
        // 16 / 3 leaves 5 bytes, so the program waits for the rest until its read gives up.
        tag.resize(kTagLength / 3);
        return tag;
    case CSimIdAnswer::Late: {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_held.push_back(tag);
        return {};
    }
    case CSimIdAnswer::Unplug:
        m_unplug();
        return {};
    }
    return {};
}

// Counts the command before anything else, so silent and unknown commands show up in CountCommands
// too. The lock is released before AnswerId, which takes the same non-recursive mutex to hold an
// answer back.
std::vector<BYTE> CSimInstrumentCore::Answer(const std::string& command) {
    int count;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        count = ++m_counts[command];
    }
    if (m_bSilent) return {};
    if (command == "ID") return AnswerId(count);
    if (command == "SN") return BigEndian(m_identity.serialNumber, 4);
    if (command == "VR") return {m_identity.versionMajor, m_identity.versionMinor};
    if (command == "RV") {
        // With silentRevisionReads 2, requests 1 and 2 get nothing and request 3 the revision; 0
        // answers from the start.
        if (count <= m_identity.silentRevisionReads) return {};
        return BigEndian(m_identity.firmwareRevision, 2);
    }
    if (command == "BM") {
        if (count <= m_identity.silentBootModeReads) return {};
        return BigEndian(m_identity.secondRevision, 2);
    }
    if (command == "HK") return {kAck};
    return {};
}

int CSimInstrumentCore::CountCommands(const std::string& command) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_counts.find(command);
    return it == m_counts.end() ? 0 : it->second;
}

CSimUsbInstrument::CSimUsbInstrument(FakeHidBackend& backend, CSimIdentity identity, std::string path)
    : m_device(backend.Plug(std::move(path), kVendorId, kProductId)) {
    // The device keeps the core (through its command handler), so the core only points back.
    std::weak_ptr<FakeHidDevice> device = m_device;
    // The callbacks lock the weak pointer at each call; once the device is gone they do nothing.
    m_core = std::make_shared<CSimInstrumentCore>(
        std::move(identity),
        [device](const std::vector<BYTE>& answer) {
            if (auto plugged = device.lock()) plugged->QueueAnswer(answer);
        },
        [device] {
            if (auto plugged = device.lock()) plugged->Vanish();
        },
        [device] {
            // Only a hang guard: the program's reader is running while an exchange gives up.
            if (auto plugged = device.lock()) plugged->WaitUntilAllReportsRead(kHangGuard);
        });
    std::shared_ptr<CSimInstrumentCore> core = m_core;
    // The handler owns a share of the core, so commands can still be answered if the device
    // outlives this object.
    m_device->SetCommandHandler([core](const FakeHidDevice::Bytes& command) {
        std::string text(command.begin(), command.end());
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return core->Answer(text);
    });
}

// The members are built in declaration order: peer, core, then the thread, which uses both as soon
// as it starts.
CSimSerialInstrument::CSimSerialInstrument(CSimIdentity identity)
    : m_core(
          std::move(identity), [this](const std::vector<BYTE>& answer) { m_peer.Send(answer); },
          [this] { m_peer.Hangup(); }),
      m_thread([this] { Serve(); }) {}

// Serve ends only when ReceiveSome returns nothing, so the interrupt must come before the join.
CSimSerialInstrument::~CSimSerialInstrument() {
    m_peer.Interrupt();
    m_thread.join();
}

// command lives outside the loop because chunks need not match commands: "S" and then "N\r" still
// make one "SN", and two commands in one chunk are answered in order.
void CSimSerialInstrument::Serve() {
    std::string command;
    for (;;) {
        const CPtyPeer::Bytes bytes = m_peer.ReceiveSome();
        if (bytes.empty()) return;
        for (BYTE byte : bytes) {
            if (byte != '\r') {
                command.push_back(static_cast<char>(byte));
                continue;
            }
            const std::vector<BYTE> answer = m_core.Answer(command);
            command.clear();
            if (!answer.empty()) m_peer.Send(answer);
        }
    }
}

// Builds the device directory with the tty nested inside its interface, then links to it. The link
// targets are stored as given, so relative roots would resolve from the link's own directory.
// Plugging the same ttyName twice into one tree fails, since the links already exist.
BOOL SimPlugUsbSerialBridge(const std::string& sysfsRoot, const std::string& deviceRoot, DWORD firstNumber,
                            DWORD secondNumber, const std::string& ttyPath, const std::string& ttyName) {
    std::error_code error;
    const fs::path sysfs(sysfsRoot);
    const fs::path usbDevice = sysfs / "devices" / ("usb-" + ttyName) / "1-1";
    const fs::path interface = usbDevice / "1-1:1.0";
    const fs::path tty = interface / "tty" / ttyName;
    fs::create_directories(tty, error);
    fs::create_directories(sysfs / "class" / "tty", error);
    fs::create_directories(deviceRoot, error);
    if (error) return FALSE;
    char number[16];
    // Zero padded to four digits: 483 is written as "0483".
    std::snprintf(number, sizeof number, "%04u", static_cast<unsigned>(firstNumber));
    std::ofstream(usbDevice / "idVendor") << number << "\n";
    std::snprintf(number, sizeof number, "%04u", static_cast<unsigned>(secondNumber));
    std::ofstream(usbDevice / "idProduct") << number << "\n";
    // From the tty, "device" leads to the interface, whose parent directory holds idVendor and
    // idProduct. Each later link is tried only while error is clear, because a successful call
    // would reset it.
    fs::create_directory_symlink(interface, tty / "device", error);
    if (!error) fs::create_directory_symlink(tty, sysfs / "class" / "tty" / ttyName, error);
    if (!error) fs::create_symlink(ttyPath, fs::path(deviceRoot) / ttyName, error);
    return error ? FALSE : TRUE;
}

BOOL CSimSerialInstrument::PlugInto(const std::string& sysfsRoot, const std::string& deviceRoot, DWORD firstNumber,
                                    DWORD secondNumber, const std::string& ttyName) {
    return SimPlugUsbSerialBridge(sysfsRoot, deviceRoot, firstNumber, secondNumber, m_peer.PortName().str(), ttyName);
}

// ---- The program's side --------------------------------------------------------------------

CSimModelBase::CSimModelBase(int modelCode, CSerialPortEx* port) : CInstrument(port) {
    m_nModelCode = modelCode;
    m_strModelName = ModelDisplayName(modelCode);
}

int CSimModelBase::SendHomeKey() {
    BYTE ack = 0;
    return Exchange("HK", &ack, 1) && ack == kAck ? 1 : 0;
}

int CSimModelBase::SendKey(BYTE) { return 0; }

// Takes ownership of the frame: it is deleted unsent, and the caever gets no answer.
CByteArray* CSimModelBase::Transact(CByteArray* frame, WORD, int, int, BYTE) {
    delete frame;
    return nullptr;
}

BOOL CSimModelBase::Identify() {
    // The extra zero byte ends the string even when the tag fills all 16 bytes; a model code
    // without a tag never matches.
    BYTE tag[kTagLength + 1] = {};
    if (!Exchange("ID", tag, kTagLength)) return FALSE;
    const char* expected = ModelTag(m_nModelCode);
    return expected && std::strcmp(reinterpret_cast<const char*>(tag), expected) == 0 ? TRUE : FALSE;
}

// Expects an open link and only reads the serial number; on failure the old number stays.
BOOL CSimModelBase::Connect() {
    BYTE answer[4];
    if (!Exchange("SN", answer, 4)) return FALSE;
    m_dwSerialNumber = FromBigEndian(answer, 4);
    return TRUE;
}

int CSimModelBase::ReadVersion(int) {
    BYTE answer[2];
    if (!Exchange("VR", answer, 2)) return 0;
    m_byVersionMajor = answer[0];
    m_byVersionMinor = answer[1];
    return 1;
}

int CSimModelBase::ReadFirmwareRevision() {
    BYTE answer[2];
    if (!Exchange("RV", answer, 2)) return 0;
    m_wFirmwareRevision = static_cast<WORD>(FromBigEndian(answer, 2));
    return 1;
}

// TRUE means that "BM" was answered, whatever value came back.
BOOL CSimModelBase::DetectBootMode() {
    BYTE answer[2];
    if (!Exchange("BM", answer, 2)) return FALSE;
    m_wSecondRevision = static_cast<WORD>(FromBigEndian(answer, 2));
    return TRUE;
}

BOOL CSimUsbModel::OpenUsbLink() {
    return UsbOpen(CSimUsbInstrument::kVendorId, CSimUsbInstrument::kProductId) ? TRUE : FALSE;
}

void CSimUsbModel::CloseUsbLink() { UsbClose(); }

// For a USB exchange that failed after sending, Transfer has already released the held answers,
// and this call finds none left. For a serial one the release happens here, with reception
// suspended, and the next Transfer purges what arrives.
BOOL CSimModelBase::Exchange(const char* command, BYTE* answer, int length) {
    if (Transfer(command, answer, length)) return TRUE;
    CSimInstrumentCore::ProgramGaveUp();
    return FALSE;
}

BOOL CSimUsbModel::Transfer(const char* command, BYTE* answer, int length) {
    if (!UsbIsOpen()) return FALSE;
    std::string frame = std::string(command) + "\r";
    // The reader must run before the write, or the answer would have nobody to take it; the flush
    // drops leftovers of earlier exchanges first.
    UsbResumeReader();
    UsbFlush();
    BOOL done = UsbWrite(reinterpret_cast<const BYTE*>(frame.data()), static_cast<WORD>(frame.size())) == 1 &&
                UsbRead(answer, static_cast<WORD>(length)) == length;
    // A late answer is released while the reader still runs: it lands in the reader's buffer,
    // where the next exchange's flush drops it.
    if (!done) CSimInstrumentCore::ProgramGaveUp();
    UsbSuspendReader();
    return done;
}

BOOL CSimSerialModel::Transfer(const char* command, BYTE* answer, int length) {
    if (!m_pPort || !m_pPort->IsOpen()) return FALSE;
    // Whatever came after an earlier exchange ended (a late answer) is discarded while reception
    // is still held, so that it cannot pass for this command's answer.
    m_pPort->Purge();
    m_pPort->ResumeRx();
    auto frame = std::make_unique<CByteArray>();
    for (const char* c = command; *c; ++c) frame->Add(static_cast<BYTE>(*c));
    frame->Add('\r');
    std::vector<BYTE> received;
    if (m_pPort->Write(std::move(frame))) {
        // One deadline covers the whole answer, not each chunk: 4 bytes may come as 1 and 3, but
        // within 1000 ms together.
        const uint64_t deadline = GetClock().NowMs() + kAnswerTimeoutMs;
        while (static_cast<int>(received.size()) < length) {
            while (std::unique_ptr<CByteArray> chunk = m_pPort->PopReceived())
                for (INT_PTR i = 0; i < chunk->GetSize(); ++i) received.push_back(chunk->GetAt(i));
            if (static_cast<int>(received.size()) >= length) break;
            const uint64_t now = GetClock().NowMs();
            // Checked before the subtraction below, which would wrap around in unsigned arithmetic
            // once the deadline has passed.
            if (now >= deadline || !m_pPort->CanReceive()) break;
            m_pPort->WaitReceived(static_cast<DWORD>(deadline - now));
        }
    }
    m_pPort->SuspendRx();
    // A partial answer leaves the caller's buffer untouched; bytes beyond length are ignored.
    if (static_cast<int>(received.size()) < length) return FALSE;
    std::memcpy(answer, received.data(), static_cast<size_t>(length));
    return TRUE;
}

CSimModelRegistration::CSimModelRegistration(std::initializer_list<int> usbCodes,
                                             std::initializer_list<int> serialCodes) {
    // RegisterInstrumentClass hands back the constructor it replaces, which is kept with its code
    // for the destructor.
    for (int code : usbCodes)
        m_previous.emplace_back(code, RegisterInstrumentClass(code, [code](CSerialPortEx* port) -> CInstrument* {
                                    return new CSimUsbModel(code, port);
                                }));
    for (int code : serialCodes)
        m_previous.emplace_back(code, RegisterInstrumentClass(code, [code](CSerialPortEx* port) -> CInstrument* {
                                    return new CSimSerialModel(code, port);
                                }));
}

// Puts the earlier constructors back, so nested registrations must end in the reverse order of
// their creation.
CSimModelRegistration::~CSimModelRegistration() {
    for (auto& [code, constructor] : m_previous) RegisterInstrumentClass(code, std::move(constructor));
}
