// Simulated instruments for the connection tests, one of each link kind, and the model classes
// that talk to them. They speak a small test protocol, not a family's: a command is two ASCII
// letters and CR, every answer has a fixed length. An instrument may answer "ID" badly: with
// garbage, too short, too late, or by going away.
//   "ID" -> the model tag, 16 bytes, zero padded     "SN" -> serial number, 4 bytes big-endian
//   "VR" -> firmware major, minor                     "RV" -> firmware revision, 2 bytes big-endian
//   "BM" -> second revision, 2 bytes big-endian       "HK" -> home key, one byte 0x06
// The USB instrument sits behind the fake HID device; the serial one serves a pseudo-terminal
// that a fake sysfs tree shows as the tty of a USB-serial bridge.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/factory.h"
#include "link/instrument.h"
#include "testing/fake_hid_device.h"
#include "testing/pty_peer.h"

// How the instrument answers "ID".
enum class CSimIdAnswer {
    Tag,      // its model tag
    Garbage,  // as many bytes as a tag, but no tag
    Short,    // the first bytes of the tag, then nothing
    Late,     // the tag, but only after the program has given up waiting for it
    Unplug,   // nothing: it goes away (unplugged)
};

struct CSimIdentity {
    std::string tag;  // what the instrument answers to "ID": the tag of its model code
    DWORD serialNumber = 0;
    BYTE versionMajor = 0;
    BYTE versionMinor = 0;
    WORD firmwareRevision = 0;
    WORD secondRevision = 0;
    int silentRevisionReads = 0;  // the first "RV" requests go unanswered
    int silentBootModeReads = 0;  // the first "BM" requests go unanswered
    CSimIdAnswer idAnswer = CSimIdAnswer::Tag;
    int idAnswersAsSet = std::numeric_limits<int>::max();  // the later "ID" requests get the tag
};

// The instrument's side of the protocol, shared by both simulations. Thread-safe.
class CSimInstrumentCore {
public:
    using Send = std::function<void(const std::vector<BYTE>&)>;
    using Unplug = std::function<void()>;

    using Settle = std::function<void()>;

    // send: how an answer held back reaches the program later; unplug: how the instrument goes;
    // settle: waits until what send gave has reached the program's receiver (none: it has).
    CSimInstrumentCore(CSimIdentity identity, Send send, Unplug unplug, Settle settle = {});
    ~CSimInstrumentCore();
    CSimInstrumentCore(const CSimInstrumentCore&) = delete;
    CSimInstrumentCore& operator=(const CSimInstrumentCore&) = delete;

    // The answer to one command (without its CR); empty: the instrument stays silent (or holds
    // its answer back, or went away).
    std::vector<BYTE> Answer(const std::string& command);
    // The program's model classes call this when an exchange ended without its answer: every
    // instrument then sends what it held back, too late, and returns once the program's
    // receiver has it (so the next exchange's flush drops it, whatever the machine's speed).
    static void ProgramGaveUp();
    // A silent instrument answers nothing at all.
    void SetSilent(bool silent) { m_bSilent = silent; }
    int CountCommands(const std::string& command) const;

private:
    std::vector<BYTE> AnswerId(int count);

    const CSimIdentity m_identity;
    const Send m_send;
    const Unplug m_unplug;
    const Settle m_settle;
    std::atomic<bool> m_bSilent{false};
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_counts;
    std::vector<std::vector<BYTE>> m_held;  // answers held back
};

// A USB HID instrument plugged into the fake backend.
class CSimUsbInstrument {
public:
    static constexpr uint16_t kVendorId = 0x0483;
    static constexpr uint16_t kProductId = 0x5730;

    CSimUsbInstrument(FakeHidBackend& backend, CSimIdentity identity, std::string path = "/dev/hidraw-sim");

    CSimInstrumentCore& Core() { return *m_core; }
    FakeHidDevice& Device() { return *m_device; }

private:
    std::shared_ptr<CSimInstrumentCore> m_core;
    std::shared_ptr<FakeHidDevice> m_device;
};

// Adds to a fake sysfs tree a USB device with the two identification numbers (the hex digits of
// vendor and product id written as decimal) whose tty is ttyName, and puts the device node
// deviceRoot/ttyName, a link to ttyPath (a pseudo-terminal). FALSE when that failed.
BOOL SimPlugUsbSerialBridge(const std::string& sysfsRoot, const std::string& deviceRoot, DWORD firstNumber,
                            DWORD secondNumber, const std::string& ttyPath, const std::string& ttyName = "ttyACM0");

// A serial instrument on a pseudo-terminal.
class CSimSerialInstrument {
public:
    explicit CSimSerialInstrument(CSimIdentity identity);
    ~CSimSerialInstrument();
    CSimSerialInstrument(const CSimSerialInstrument&) = delete;
    CSimSerialInstrument& operator=(const CSimSerialInstrument&) = delete;

    // SimPlugUsbSerialBridge for this instrument's pseudo-terminal.
    BOOL PlugInto(const std::string& sysfsRoot, const std::string& deviceRoot, DWORD firstNumber,
                  DWORD secondNumber, const std::string& ttyName = "ttyACM0");

    CSimInstrumentCore& Core() { return m_core; }
    CPtyPeer& Peer() { return m_peer; }

private:
    void Serve();

    CPtyPeer m_peer;
    CSimInstrumentCore m_core;
    std::thread m_thread;
};

// The program's side: model classes that identify, read the serial number, versions and
// revisions and press the home key over the test protocol. Identify succeeds when the tag
// answered is the tag of the class's model code.
class CSimModelBase : public CInstrument {
public:
    static constexpr DWORD kAnswerTimeoutMs = 1000;  // serial answers, on the clock
    static constexpr int kTagLength = 16;

    CSimModelBase(int modelCode, CSerialPortEx* port);

    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                         BYTE timeoutClass) override;
    BOOL Identify() override;
    BOOL Connect() override;
    int ReadVersion(int option) override;
    int ReadFirmwareRevision() override;
    BOOL DetectBootMode() override;

protected:
    // Sends the command and takes an answer of exactly `length` bytes; FALSE without one (the
    // instruments then learn that the program gave up).
    BOOL Exchange(const char* command, BYTE* answer, int length);
    virtual BOOL Transfer(const char* command, BYTE* answer, int length) = 0;
};

class CSimUsbModel : public CSimModelBase {
public:
    using CSimModelBase::CSimModelBase;
    BOOL IsUsbCapable() override { return TRUE; }
    BOOL OpenUsbLink() override;
    void CloseUsbLink() override;
    // The USB models have no modem lines to reset.
    int ResetViaModemLines() override { return 1; }

protected:
    BOOL Transfer(const char* command, BYTE* answer, int length) override;
};

class CSimSerialModel : public CSimModelBase {
public:
    using CSimModelBase::CSimModelBase;

protected:
    BOOL Transfer(const char* command, BYTE* answer, int length) override;
};

// Registers the simulated model classes in the factory for the codes given, for the life of
// the object; the classes registered before come back afterwards.
class CSimModelRegistration {
public:
    CSimModelRegistration(std::initializer_list<int> usbCodes, std::initializer_list<int> serialCodes);
    ~CSimModelRegistration();
    CSimModelRegistration(const CSimModelRegistration&) = delete;
    CSimModelRegistration& operator=(const CSimModelRegistration&) = delete;

private:
    std::vector<std::pair<int, InstrumentConstructor>> m_previous;
};
