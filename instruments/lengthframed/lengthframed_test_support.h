// The family's tests: a model object talking to the simulated length-framed instrument through
// the program's serial port (pseudo-terminal or fake backend), on the virtual clock, with the
// program-wide state that names the current model.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/models.h"
#include "plan/app_state.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "platform/base/profile.h"
#include "platform/base/test_support.h"
#include "testing/fake_serial_backend.h"
#include "testing/process_idle.h"
#include "testing/sim_lengthframed.h"
#include "testing/sim_serial_link.h"
#include "testing/upgrade_work_runtime.h"
#include "testing/virtual_clock.h"

inline SimBytes LfHex(const char* text) { return SimFromHex(text); }

inline SimBytes LfText(const std::string& text) { return SimBytes(text.begin(), text.end()); }

inline SimBytes operator+(SimBytes a, const SimBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The check bytes of the boot loaders' images, summed here apart from the program: the main
// image's counts the 0xFF that closes its work file and the 0xFF read at the file's end, the
// second processor's only the closing 0xFF; plus 3, negated.
inline BYTE LfTestMainCheck(const SimBytes& image) {
    unsigned sum = 0xFF + 0xFF + 3;
    for (BYTE b : image) sum += b;
    return static_cast<BYTE>(0x100 - (sum & 0xFF));
}

inline BYTE LfTestSecondCheck(const SimBytes& image) {
    unsigned sum = 0xFF + 3;
    for (BYTE b : image) sum += b;
    return static_cast<BYTE>(0x100 - (sum & 0xFF));
}

// A byte as two upper-case hex digits, as a package's header writes its check byte.
inline std::string LfHexByte(BYTE b) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

// The 16-byte header every file starts with: kind, index, the length after the header (low byte
// first), the name (at most 8 characters), the mark 0x37; zeros up to `size`.
inline SimBytes LfFileImage(BYTE kind, BYTE index, size_t size, const std::string& name) {
    SimBytes file(size, 0);
    file[0] = kind;
    file[1] = index;
    file[2] = static_cast<BYTE>((size - 16) & 0xFF);
    file[3] = static_cast<BYTE>((size - 16) >> 8);
    const SimBytes text = LfText(name.substr(0, 8));
    std::copy(text.begin(), text.end(), file.begin() + 4);
    file[15] = 0x37;
    return file;
}

inline std::unique_ptr<CByteArray> LfBytes(const SimBytes& bytes) {
    auto array = std::make_unique<CByteArray>();
    array->vec() = bytes;
    return array;
}

// The model object of a code, made as the factory makes it.
inline std::unique_ptr<CInstrument_ZV38> LfCreate(int modelCode, CSerialPortEx* port) {
    const LfModelRow* row = FindLengthFramedModel(modelCode);
    if (!row) return nullptr;
    return std::unique_ptr<CInstrument_ZV38>(dynamic_cast<CInstrument_ZV38*>(row->create(port)));
}

// A profile of its own for the test (the factory remembers the model it made).
class CLfIsolatedProfile {
public:
    CLfIsolatedProfile() { CProfile::SetPath(m_folder.File("KAVLO Applications.ini").c_str()); }
    ~CLfIsolatedProfile() { CProfile::SetPath(""); }
    CLfIsolatedProfile(const CLfIsolatedProfile&) = delete;
    CLfIsolatedProfile& operator=(const CLfIsolatedProfile&) = delete;
    const basetest::TempFolder& Folder() const { return m_folder; }

private:
    basetest::TempFolder m_folder;
};

// The object of `modelCode` on the simulated instrument of `simModel`. The simulator checks at
// the end that it saw nothing it did not expect. The clock moves when the test advances it, or,
// on the automatic clock, by itself once every thread waits: the instrument's pauses pass then,
// while an answer that the instrument sends always comes in time.
// A bench's documents folder; File names a work file, which lies in the upgrade's private folder
// (testing/upgrade_work_runtime.h).
class CLfWorkFolder {
public:
    std::string Path() const { return m_documents.Path(); }
    std::string File(const std::string& name) const { return CUpgradeWorkRuntime::Work(name).string(); }

private:
    CUpgradeWorkRuntime m_work;
    basetest::TempFolder m_documents;
};

enum class LfClock { kStepped, kAutomatic };

class CLfBench {
public:
    explicit CLfBench(SimSerialFace face, int modelCode = 37, WORD simModel = 37, LfClock kind = LfClock::kStepped)
        : ownClock(kind == LfClock::kAutomatic ? std::make_unique<CAutoClock>() : std::make_unique<CVirtualClock>()),
          sim(CSimLfIdentity(simModel)),
          link(face, sim),
          instrument(LfCreate(modelCode, &link.Port())) {
        app.m_nModelCode = modelCode;
    }

    CLfIsolatedProfile profile;
    std::unique_ptr<CVirtualClock> ownClock;
    CVirtualClock& clock = *ownClock;
    CScopedClock useClock{&clock};
    CAppState app;
    CSimLengthFramed sim;
    CSimSerialLink link;
    std::unique_ptr<CInstrument_ZV38> instrument;
};

// Runs the call on a thread of its own, so that the test can move the clock meanwhile. The
// thread is started for each result type once, not for each test's own call: its code is then
// compiled a few times instead of once per call.
template <class Result>
std::future<Result> LfStartCall(std::function<Result()> call) {
    return std::async(std::launch::async, std::move(call));
}
template <class Call>
auto LfStart(Call call) {
    using Result = decltype(call());
    return LfStartCall<Result>(std::function<Result()>(std::move(call)));
}

// TRUE when the call ended within the hang guard. When it did not, the clock jumps far ahead so
// that the call's waits end and the test can report instead of hanging.
template <class Result>
bool LfEnded(std::future<Result>& running, CVirtualClock& clock) {
    if (running.wait_for(kHangGuard) == std::future_status::ready) return true;
    clock.Advance(24 * 3600 * 1000);
    return false;
}

// Moves the clock on, each time by the next wait asked for (a second when the call waits on
// nothing asked since), until the call ends; FALSE when it did not end within the hang guard.
template <class Result>
bool LfEndsAsTimePasses(std::future<Result>& running, CVirtualClock& clock) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    while (running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        const long next = clock.NextSleepOrIdle();
        if (next < -1 || std::chrono::steady_clock::now() > giveUp) return false;
        clock.Advance(next > 0 ? static_cast<DWORD>(next) : 1000);
    }
    return true;
}

// Once every thread waits: the call has not returned.
template <class Result>
bool LfStillRunning(std::future<Result>& running) {
    EXPECT_TRUE(WaitUntilProcessIdle());
    return running.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

// The length of the next wait that the code asked of the clock; -1 when none came within the
// hang guard.
inline long LfNextWait(CVirtualClock& clock) {
    return clock.NextSleep(kHangGuardMs);
}

// A millisecond short of `ms` from now the call still runs; at `ms` it ends.
template <class Result>
::testing::AssertionResult LfEndsExactlyAfter(std::future<Result>& running, CVirtualClock& clock, DWORD ms) {
    clock.Advance(ms - 1);
    if (!LfStillRunning(running)) return ::testing::AssertionFailure() << "ended before " << ms << " ms";
    clock.Advance(1);
    if (!LfEnded(running, clock)) return ::testing::AssertionFailure() << "still running after " << ms << " ms";
    return ::testing::AssertionSuccess();
}

// A fake serial device that notes, with the clock's time, the line settings applied, the modem
// lines set and the bytes written.
class CLfRecordingBackend : public CFakeSerialBackend {
public:
    struct Event {
        uint64_t atMs;
        std::string what;
        bool operator==(const Event&) const = default;
    };

    BOOL ApplyLineSettings(const DCB& dcb, CString& error) override {
        Note(std::to_string(dcb.BaudRate) + " baud, DTR " + (dcb.fDtrControl ? "held" : "free") + ", RTS " +
             (dcb.fRtsControl ? "held" : "free"));
        return CFakeSerialBackend::ApplyLineSettings(dcb, error);
    }
    BOOL SetRts(BOOL on) override {
        Note(on ? "RTS on" : "RTS off");
        return CFakeSerialBackend::SetRts(on);
    }
    BOOL SetDtr(BOOL on) override {
        Note(on ? "DTR on" : "DTR off");
        return CFakeSerialBackend::SetDtr(on);
    }
    SerialWriteResult Write(const BYTE* data, size_t size, std::chrono::milliseconds timeout) override {
        Note("write " + SimHex(SimBytes(data, data + size)));
        return CFakeSerialBackend::Write(data, size, timeout);
    }

    std::vector<Event> TakeEvents() {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(m_events, {});
    }

private:
    void Note(std::string what) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back({GetClock().NowMs(), std::move(what)});
    }

    std::mutex m_lock;
    std::vector<Event> m_events;
};

inline void PrintTo(const CLfRecordingBackend::Event& e, std::ostream* os) { *os << e.atMs << " ms " << e.what; }

// Answers the file dialogs in turn with the paths given (Cancel once they are used up) and
// notes the name each proposed and its filter.
class CFileDialogAnswers {
public:
    explicit CFileDialogAnswers(std::vector<CString> paths)
        : m_paths(std::move(paths)),
          m_previous(AfxSetFileDialogHook([this](CFileDialog& dialog) {
              m_proposed.push_back(dialog.m_strFileName);
              m_filters.push_back(dialog.m_strFilter);
              if (m_paths.empty()) return static_cast<int>(IDCANCEL);
              dialog.m_chosen.push_back(m_paths.front());
              m_paths.erase(m_paths.begin());
              return static_cast<int>(IDOK);
          })) {}
    ~CFileDialogAnswers() { AfxSetFileDialogHook(m_previous); }
    std::vector<CString> m_proposed;
    std::vector<CString> m_filters;

private:
    std::vector<CString> m_paths;
    FileDialogHook m_previous;
};
