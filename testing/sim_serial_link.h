// The program's serial port (CSerialPortEx) on a serial face of a simulated instrument, as the
// simulators' own tests and the families' tests drive it: over a pseudo-terminal (real termios,
// a byte stream) or over the fake serial backend (each chunk one read). Also the hex notation
// of expected bytes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/io/serial_port.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_device.h"

// "08 00 02" -> {0x08, 0x00, 0x02}
SimBytes SimFromHex(const char* text);
SimBytes SimJoin(std::initializer_list<SimBytes> parts);

enum class SimSerialFace { Pty, Backend };
const char* SimSerialFaceName(SimSerialFace face);
void PrintTo(SimSerialFace face, std::ostream* os);

// A table of a simulator's answer cases on both serial faces, and the names of its tests
// ("Pty_<case>").
template <class Case, size_t N>
auto SimOnBothFaces(const Case (&cases)[N]) {
    return ::testing::Combine(::testing::Values(SimSerialFace::Pty, SimSerialFace::Backend),
                              ::testing::ValuesIn(cases));
}
struct SimFaceCaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return std::string(SimSerialFaceName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    }
};

// The simulator, alone on a link of the face, answers the frame with exactly these bytes and
// logs the frame (gtest expectations).
void ExpectSimAnswer(CSimDevice& sim, SimSerialFace face, const SimBytes& frame, const SimBytes& answer);

class CSimSerialLink {
public:
    // The port's time-out of one wait: only a hang reaches it.
    static constexpr DWORD kPatientMs = kHangGuardMs;

    CSimSerialLink(SimSerialFace face, CSimDevice& sim);
    ~CSimSerialLink();
    CSimSerialLink(const CSimSerialLink&) = delete;
    CSimSerialLink& operator=(const CSimSerialLink&) = delete;

    void Write(const SimBytes& bytes);
    // Writes the bytes and takes the answer (Take).
    std::vector<SimBytes> Exchange(const SimBytes& bytes, size_t count);
    // The chunks as the port received them: on the pseudo-terminal until `count` bytes came, on
    // the fake backend all that the instrument has sent (it sends at once, so more than `count`
    // shows).
    std::vector<SimBytes> Take(size_t count);
    // Exchange, the chunks joined.
    SimBytes Answer(const SimBytes& bytes, size_t count);

    CSerialPortEx& Port() { return *m_port; }
    // The fake serial backend under the port; null on the pseudo-terminal.
    CFakeSerialBackend* FakeBackend() { return m_face == SimSerialFace::Backend ? m_fake.get() : nullptr; }
    // The instrument goes away, as when its cable is pulled: the pseudo-terminal hangs up, the
    // fake device reports itself gone.
    void Unplug();

private:
    SimSerialFace m_face;
    CScriptedMessageBox m_boxes;
    std::shared_ptr<CFakeSerialBackend> m_fake = std::make_shared<CFakeSerialBackend>();
    CSimBackendFace* m_backendFace = nullptr;
    CSimPtyFace* m_ptyFace = nullptr;
    std::unique_ptr<CSerialPortEx> m_port;
};
