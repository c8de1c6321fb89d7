// The bench of the XZV7 tests (earlier_test_support.h) on the simulated satellite meter, and a
// meter played by the test on the fake backend for the packet-level cases.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/earlier/earlier_test_support.h"
#include "instruments/xzv7/xzv7_instrument.h"
#include "testing/fake_serial_backend.h"
#include "testing/sim_xzv7.h"

using CXzv7Bench = CEarlierBench<CSimXzv7, CSimXzv7Identity, CInstrument_XZV7>;

inline std::unique_ptr<CByteArray> Xzv7Payload(const char* hex) {
    auto payload = std::make_unique<CByteArray>();
    payload->vec() = SimFromHex(hex);
    return payload;
}

// The answer's bytes, or "null".
inline std::string Xzv7Shown(const CByteArray* answer) { return answer ? SimHex(answer->vec()) : std::string("null"); }

// Plays the instrument on the bench's fake backend in place of the simulator: each write is
// noted, and the chunks listed for it are queued at once.
class CXzv7PlayedMeter {
public:
    CXzv7PlayedMeter(CXzv7Bench& bench, std::vector<std::vector<const char*>> chunks) : m_chunks(std::move(chunks)) {
        CFakeSerialBackend& backend = *bench.m_link.FakeBackend();
        backend.SetWriteHandler([this, &backend](const std::vector<BYTE>& bytes) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_writes.push_back(SimHex(bytes));
            const size_t index = m_writes.size() - 1;
            if (index >= m_chunks.size()) return;
            for (const char* chunk : m_chunks[index])
                if (*chunk) backend.QueueChunk(SimFromHex(chunk));
        });
        bench.m_link.Port().ResumeRx();
    }

    std::vector<std::string> Writes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }

private:
    std::vector<std::vector<const char*>> m_chunks;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_writes;
};
