// The bench of the KELVO2 and KELVO4 families' tests (earlier_test_support.h) on the simulated
// instrument, which notes the RTS line at each frame, and a progress window that notes where
// its bar stands when.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "instruments/earlier/earlier_test_support.h"
#include "instruments/earlier/kelvo2_models.h"
#include "instruments/earlier/kelvo4_instrument.h"
#include "platform/io/clock.h"
#include "platform/ui/progress_dlg.h"
#include "testing/sim_kelvo2.h"

template <class Model = CInstrument_KELVO2>
class CKelvo2Bench : public CEarlierBench<CSimKelvo2, CSimKelvo2Identity, Model> {
public:
    explicit CKelvo2Bench(SimSerialFace face = SimSerialFace::Backend, CSimKelvo2Identity identity = {})
        : CEarlierBench<CSimKelvo2, CSimKelvo2Identity, Model>(face, std::move(identity)) {
        this->m_sim.WatchLines(this->m_link.FakeBackend());
    }
};

// The progress windows of a test: their titles, and each position of their step bars with the
// clock's time. Thread-safe: the exchange runs on a thread of its own.
class CProgressRecorder {
public:
    struct Bar {
        uint64_t atMs;
        int range;
        int position;
        bool operator==(const Bar&) const = default;
    };

    CProgressRecorder() {
        CProgressDlg::SetWindowFactory([this] { return std::make_unique<Window>(*this); });
    }
    ~CProgressRecorder() { CProgressDlg::SetWindowFactory(nullptr); }

    std::vector<std::string> Titles() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_titles;
    }
    std::vector<Bar> Bars() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bars;
    }
    // The last position of the bar; -1 before any.
    int Position() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bars.empty() ? -1 : m_bars.back().position;
    }

private:
    class Window : public CProgressDlg::Window {
    public:
        explicit Window(CProgressRecorder& recorder) : m_recorder(recorder) {}
        void SetCaption(const CString& caption) override {
            std::lock_guard<std::mutex> lock(m_recorder.m_mutex);
            m_recorder.m_titles.push_back(caption.str());
        }
        void SetText(const CString&) override {}
        void SetStepBar(int range, int position) override {
            std::lock_guard<std::mutex> lock(m_recorder.m_mutex);
            m_recorder.m_bars.push_back({GetClock().NowMs(), range, position});
        }
        void ShowGlobalBar(const CString&) override {}
        void SetGlobalBar(int, int) override {}
        void Focus() override {}

    private:
        CProgressRecorder& m_recorder;
    };

    mutable std::mutex m_mutex;
    std::vector<std::string> m_titles;
    std::vector<Bar> m_bars;
};

inline SimBytes Kelvo2Bytes(const char* hex) { return SimFromHex(hex); }
