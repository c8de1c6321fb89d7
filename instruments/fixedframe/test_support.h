// Test bench of the fixed-frame family: a family object talking to the simulated instrument of
// testing/sim_fixedframe over USB HID (behind the fake HID device) or over the serial line (the
// fake serial backend, which pins each chunk and its time), on the virtual clock.
//
// The program's side runs on a worker thread (it plays the main thread); the test moves the
// virtual clock only when the program asks to wait, so every time-out and pause is exact.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/models.h"
#include "link/usb_link.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/plan_memory.h"
#include "plan/program.h"
#include "plan/propriety.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "testing/process_idle.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_fixedframe.h"
#include "testing/virtual_clock.h"

namespace fftest {

// "08 13 11" -> {0x08, 0x13, 0x11}
inline SimBytes Hex(const char* text) {
    SimBytes bytes;
    for (char* end = nullptr;; text = end) {
        const unsigned long value = std::strtoul(text, &end, 16);
        if (end == text) return bytes;
        bytes.push_back(static_cast<BYTE>(value));
    }
}

inline std::unique_ptr<CByteArray> Array(const SimBytes& bytes) {
    auto array = std::make_unique<CByteArray>();
    array->vec() = bytes;
    return array;
}

// The answer's bytes, or "none".
inline std::string Shown(const CByteArray* answer) { return answer ? SimHex(answer->vec()) : "none"; }

#ifdef KAVLO_FIXEDFRAME_TESTDATA
// The bytes of a hex file of testdata/ (lines beginning with '#' are comments).
inline SimBytes Fixture(const char* file) {
    std::ifstream in(std::string(KAVLO_FIXEDFRAME_TESTDATA) + "/" + file);
    std::string line;
    std::string hex;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') hex += line + " ";
    }
    return Hex(hex.c_str());
}
#endif

// The frames of a command that the simulated instrument took, and their count.
inline std::vector<SimBytes> FramesOf(CSimFixedFrame& sim, BYTE command) {
    std::vector<SimBytes> frames;
    for (const SimBytes& frame : sim.Log().Frames()) {
        if (frame[1] == command) frames.push_back(frame);
    }
    return frames;
}

inline size_t Count(CSimFixedFrame& sim, BYTE command) { return FramesOf(sim, command).size(); }

// Every frame taken, in hex, separated by " | "; a key frame as "key" (its code is the model's).
inline std::string FramesText(CSimFixedFrame& sim) {
    std::string text;
    for (const SimBytes& frame : sim.Log().Frames())
        text += (text.empty() ? "" : " | ") + (frame[1] == 'n' ? std::string("key") : SimHex(frame));
    return text;
}

// A folder made by one of the instrument's folder operations under a new root "Instrument
// Files", as the list readers get it; its second text names the standard plans' folder.
struct CFolderRead {
    CPlan_Memory root;
    CDirectoryNodeInfo info;
};

inline std::unique_ptr<CFolderRead> NewFolder(CInstrument& instrument, BOOL (CInstrument::*add)(CDirectoryNodeInfo*)) {
    auto read = std::make_unique<CFolderRead>();
    read->root.MakeDirectory("Instrument Files");
    read->info.m_pNode = &read->root;
    read->info.m_strText = "Instrument Files\\Ch.Plan";
    EXPECT_TRUE((instrument.*add)(&read->info));
    return read;
}

// The records of a folder (none: no records), and "name/file number/text" of each.
inline std::vector<CProgram*> Records(CPlan_Memory* folder) {
    std::vector<CProgram*> records;
    for (INT_PTR i = 0; folder && i < folder->GetCount(); ++i)
        if (auto* record = dynamic_cast<CProgram*>(folder->GetAt(i))) records.push_back(record);
    return records;
}

inline std::vector<std::string> Described(CPlan_Memory* folder) {
    std::vector<std::string> described;
    for (CProgram* record : Records(folder)) {
        CPropriety* propriety = record->GetPropriety();
        described.push_back(std::string(record->GetName().GetString()) + "/" +
                            std::to_string(propriety->GetFileNumber()) + "/" + propriety->GetText().GetString());
    }
    return described;
}

enum class Link { Usb, Bolk, Kelvo5 };

inline const char* LinkName(Link link) {
    static const char* const kNames[] = {"Usb", "Bolk", "Kelvo5"};
    return kNames[static_cast<int>(link)];
}

constexpr WORD kVendor = 0x0483;
constexpr WORD kReadTimeoutMs = 1800;  // the USB read time-out of an open link
// What one UsbRead waits for a read time-out (UsbRead counts in 5 ms steps).
constexpr long UsbReadWait(WORD timeoutMs) { return (timeoutMs / 5 + 1) * 5; }
// The USB reader asks the clock for these slices; they are never the program's waits.
constexpr long kReaderSliceMs = 50;
constexpr int kSerialBaud = 115200;

struct CBenchOptions {
    CSimFfIdentity identity = {};
    bool virtualClock = true;
    // The virtual clock moves on by itself whenever every thread waits (CAutoClock): for
    // operations of many exchanges whose waits the test does not take one by one.
    bool automaticClock = false;
    // The model whose class the bench makes; 0: 18 over USB, 51 and 39 on the serial branches.
    int modelCode = 0;
    // USB: the product id the simulated instrument has (0: the model's), and whether the bench
    // opens the link as the connect command would have.
    WORD productId = 0;
    bool openUsb = true;
    // Serial branches: the object made on the port in place of the model's class (a test's
    // subclass of it); null: the model's.
    CInstrument* (*create)(CSerialPortEx* port) = nullptr;
};

// A model's instrument on the automatic clock.
inline CBenchOptions AutomaticModel(int code) {
    CBenchOptions options;
    options.modelCode = code;
    options.identity = FfIdentityOf(code);
    options.automaticClock = true;
    return options;
}

// The link of a model: USB, or the serial branch it belongs to.
inline Link LinkOfModel(int code) {
    const FfModelRow* model = FindFixedFrameModel(code);
    if (!model || model->link == FfLink::Usb) return Link::Usb;
    return model->link == FfLink::FirstSerialBranch ? Link::Bolk : Link::Kelvo5;
}

inline int BenchModelCode(Link link, const CBenchOptions& options) {
    if (options.modelCode != 0) return options.modelCode;
    return link == Link::Usb ? 18 : link == Link::Bolk ? 51 : 39;
}

class FfBench {
public:
    explicit FfBench(Link link, CBenchOptions options = {})
        : m_link(link), m_options(options),
          m_ownClock(options.automaticClock ? std::make_unique<CAutoClock>() : std::make_unique<CVirtualClock>()),
          m_clock(*m_ownClock), m_useClock(options.virtualClock ? &m_clock : nullptr),
          m_sim(options.identity) {
        m_app.m_nModelCode = BenchModelCode(link, options);
        const FfModelRow* model = FindFixedFrameModel(m_app.m_nModelCode);
        if (link == Link::Usb) {
            const WORD productId = options.productId ? options.productId : model->productIds[0];
            m_previousHid = SetUsbHidBackend(&m_hid);
            m_hidFace = &m_sim.AttachHid(m_hid, "/dev/hidraw-ff", kVendor, productId);
            m_instrument.reset(static_cast<CInstrument_X_7*>(model->create(nullptr)));
            if (options.openUsb) {
                EXPECT_EQ(UsbOpen(kVendor, productId), 1);
                SetUsbReadTimeout(kReadTimeoutMs);
            }
        } else {
            m_backendFace = &m_sim.AttachBackend(m_serial);
            m_port = std::make_unique<CSerialPortEx>(m_serial);
            m_port->SetPortName("/dev/ttyFF0");
            m_port->SetBaudSetting(kSerialBaud);
            m_port->SetFlowControl(kFlowDtrRtsOn);
            EXPECT_EQ(m_port->Open(), 1);
            m_instrument.reset(
                static_cast<CInstrument_X_7*>((options.create ? options.create : model->create)(m_port.get())));
        }
        m_app.m_pInstrument = m_instrument.get();
    }

    ~FfBench() {
        m_app.m_pInstrument = nullptr;
        if (m_link == Link::Usb) {
            // Unplugged first: a reader waiting on a virtual clock that no longer moves lets go.
            m_hidFace->Device().Vanish();
            for (const std::shared_ptr<FakeHidDevice>& other : m_others) other->Vanish();
            m_instrument.reset();
            EXPECT_TRUE(m_hid.WaitUntilAllClosed(kHangGuard));
            SetUsbHidBackend(m_previousHid);
        } else {
            m_instrument.reset();
            m_port->Close();
        }
    }

    CInstrument_X_7& X7() { return *m_instrument; }
    CSimFixedFrame& Sim() { return m_sim; }
    CVirtualClock& Clock() { return m_clock; }
    CAppState& App() { return m_app; }
    // The texts of the message boxes shown so far.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const CString& text : m_boxes.Texts()) texts.push_back(text.GetString());
        return texts;
    }
    CSerialPortEx& Port() { return *m_port; }
    CFakeSerialBackend& Serial() { return *m_serial; }
    FakeHidDevice& Hid() { return m_hidFace->Device(); }
    CSimBackendFace& SerialFace() { return *m_backendFace; }
    // Another USB device without an instrument behind it.
    FakeHidDevice& PlugOther(WORD productId) {
        m_others.push_back(m_hid.Plug("/dev/hidraw-other" + std::to_string(m_others.size()), kVendor, productId));
        return *m_others.back();
    }

    // The program's side running on a worker thread. A test that ends early (a failed
    // assertion) leaves it waiting on the virtual clock: it is then released, not waited for.
    template <class T>
    class CProgramRun {
    public:
        CProgramRun(FfBench& bench, std::future<T> result) : m_bench(bench), m_result(std::move(result)) {}
        ~CProgramRun() {
            if (m_result.valid()) m_bench.Release(m_result);
        }
        CProgramRun(const CProgramRun&) = delete;
        CProgramRun& operator=(const CProgramRun&) = delete;
        std::future<T>& Result() { return m_result; }

    private:
        FfBench& m_bench;
        std::future<T> m_result;
    };

    // Runs the program's side on a worker thread; the virtual time at which it ended is kept.
    // The thread is started for each result type once, not for each test's own function: its
    // code is then compiled a few times instead of once per call.
    template <class F>
    auto Start(F work) -> CProgramRun<decltype(work())> {
        using T = decltype(work());
        return {*this, StartWork<T>(std::function<T()>(std::move(work)))};
    }
    template <class T>
    std::future<T> StartWork(std::function<T()> work) {
        ForgetWaitsSoFar();
        return std::async(std::launch::async, [this, work = std::move(work)]() mutable {
            auto result = work();
            m_endedAt = m_clock.NowMs();
            return result;
        });
    }

    // Every wait is queued, also one that its event ended at once: those of an earlier run are
    // dropped, so that a run's waits are taken in its own order.
    void ForgetWaitsSoFar() {
        while (m_clock.NextSleep(0) >= 0) {
        }
    }

    // The next wait of exactly `ms` that the program asks of the clock (others are passed
    // over); FALSE when none came within the hang guard.
    bool TakeWait(long ms) {
        for (;;) {
            const long next = m_clock.NextSleep(kHangGuardMs);
            if (next < 0) return false;
            if (next == ms) return true;
        }
    }

    // The next wait the program asks for, passing over the USB reader's slices; -1 for none.
    long NextWait(const std::vector<long>& passOver = {}) {
        for (;;) {
            const long next = m_clock.NextSleep(kHangGuardMs);
            if (next < 0) return next;
            if (m_link == Link::Usb && next == kReaderSliceMs) continue;
            if (std::find(passOver.begin(), passOver.end(), next) != passOver.end()) continue;
            return next;
        }
    }

    // Lets these waits of the program run out, in order: each is taken when the program asks
    // for it, and the clock moves on by it, sending the instrument's chunks due on the way. It
    // moves once every thread waits: a wait that an answer on its way would end is not cut short.
    void RunOut(const std::vector<DWORD>& waits) {
        for (DWORD wait : waits) {
            ASSERT_TRUE(TakeWait(static_cast<long>(wait))) << "the program never waited " << wait << " ms\n"
                                                          << m_sim.Log().Dump();
            ASSERT_TRUE(WaitUntilProcessIdle());
            ASSERT_TRUE(m_sim.Advance(m_clock, wait));
        }
    }

    // Takes the program's next wait of `wait` ms and moves the clock on by `forMs` of it only.
    void AdvanceDuring(long wait, DWORD forMs) {
        ASSERT_TRUE(TakeWait(wait)) << "the program never waited " << wait << " ms\n" << m_sim.Log().Dump();
        ASSERT_TRUE(m_sim.Advance(m_clock, forMs));
    }

    // Moves the clock on and sends the chunks now due without waiting for the link to take
    // them: for the last chunk of a USB exchange, whose reader the ending exchange holds again.
    void AdvanceAndDeliver(DWORD ms) {
        m_clock.Advance(ms);
        m_sim.DeliverDue();
    }

    // The worker's result; a worker still waiting after the hang guard fails the test.
    template <class T>
    T Await(CProgramRun<T>& run) {
        std::future<T>& result = run.Result();
        if (result.wait_for(kHangGuard) != std::future_status::ready) {
            ADD_FAILURE() << "the program is still waiting\n" << m_sim.Log().Dump();
            Release(result);
        }
        return result.get();
    }

    // Unplugs the device and moves the clock far on, each time once the worker waits again,
    // until it has ended.
    template <class T>
    void Release(std::future<T>& result) {
        if (m_hidFace) m_hidFace->Device().Vanish();
        while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            m_clock.Advance(60000);
            WaitUntilProcessIdle();
        }
    }

    // Runs an operation as the program's main thread would, letting these waits run out.
    template <class F>
    auto Run(F operation, const std::vector<DWORD>& waits = {}) {
        auto result = Start(operation);
        RunOut(waits);
        return Await(result);
    }

    uint64_t EndedAt() const { return m_endedAt; }

private:
    Link m_link;
    CBenchOptions m_options;
    std::unique_ptr<CVirtualClock> m_ownClock;
    CVirtualClock& m_clock;
    CScopedClock m_useClock;
    CAppState m_app;
    CScriptedMessageBox m_boxes;
    CSimFixedFrame m_sim;
    FakeHidBackend m_hid;
    IHidBackend* m_previousHid = nullptr;
    CSimHidFace* m_hidFace = nullptr;
    std::vector<std::shared_ptr<FakeHidDevice>> m_others;
    std::shared_ptr<CFakeSerialBackend> m_serial = std::make_shared<CFakeSerialBackend>();
    CSimBackendFace* m_backendFace = nullptr;
    std::unique_ptr<CSerialPortEx> m_port;
    std::unique_ptr<CInstrument_X_7> m_instrument;
    std::atomic<uint64_t> m_endedAt{0};
};

}  // namespace fftest
