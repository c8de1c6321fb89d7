/*
 * Joins a serial port object to a simulated device so that a test can write bytes and collect the
 * replies. The constructor attaches the chosen face and opens the port on it, and the destructor
 * closes the port. Exchange and Answer build on Write and Take; Take settles the fake backend and
 * then drains the port, but on the pseudo-terminal it has to wait for a number of bytes.
 */
#include "testing/sim_serial_link.h"

#include <gtest/gtest.h>

#include <cstdlib>

SimBytes SimFromHex(const char* text) {
    SimBytes bytes;
    // Each pass starts where the last number ended, and a pass that consumes nothing ends the
    // loop, at the end of the text or at a character that is not hex. Bytes need blanks between
    // them: "0800" is one number, cut to its low byte 0x00.
    for (char* end = nullptr;; text = end) {
        const unsigned long value = std::strtoul(text, &end, 16);
        if (end == text) return bytes;
        bytes.push_back(static_cast<BYTE>(value));
    }
}

SimBytes SimJoin(std::initializer_list<SimBytes> parts) {
    SimBytes all;
    for (const SimBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const char* SimSerialFaceName(SimSerialFace face) { return face == SimSerialFace::Pty ? "Pty" : "Backend"; }

void PrintTo(SimSerialFace face, std::ostream* os) { *os << SimSerialFaceName(face); }

CSimSerialLink::CSimSerialLink(SimSerialFace face, CSimDevice& sim) : m_face(face) {
    std::shared_ptr<CSerialBackend> backend;
    CString name;
    if (face == SimSerialFace::Pty) {
        m_ptyFace = &sim.AttachPty();
        name = m_ptyFace->PortName();
        backend = std::make_shared<CTermiosSerialBackend>();
    } else {
        m_backendFace = &sim.AttachBackend(m_fake);
        backend = m_fake;
        name = "/dev/ttySIM0";
    }
    m_port = std::make_unique<CSerialPortEx>(std::move(backend));
    m_port->SetPortName(name);
    m_port->SetBaudSetting(38400);
    m_port->SetParity(NOPARITY);
    m_port->SetDataBits(8);
    m_port->SetStopBits(1);
    m_port->SetFlowControl(kFlowDtrRtsOn);
    EXPECT_EQ(m_port->Open(), 1);
}

CSimSerialLink::~CSimSerialLink() { m_port->Close(); }

void CSimSerialLink::Unplug() {
    // The pointer is set only on the pseudo-terminal, so it also tells the faces apart.
    if (m_ptyFace)
        m_ptyFace->Peer().Hangup();
    else
        m_fake->Hangup();
}

void CSimSerialLink::Write(const SimBytes& bytes) {
    auto array = std::make_unique<CByteArray>();
    array->vec() = bytes;
    EXPECT_TRUE(m_port->Write(std::move(array)));
}

std::vector<SimBytes> CSimSerialLink::Exchange(const SimBytes& bytes, size_t count) {
    Write(bytes);
    return Take(count);
}

std::vector<SimBytes> CSimSerialLink::Take(size_t count) {
    std::vector<SimBytes> chunks;
    if (m_face == SimSerialFace::Backend) {
        EXPECT_TRUE(m_backendFace->Settle());
        while (std::unique_ptr<CByteArray> chunk = m_port->PopReceived()) chunks.push_back(chunk->vec());
        return chunks;
    }
    size_t got = 0;
    // Chunks are kept whole, so the total may pass the count. A failed wait returns what has come
    // so far, and a count of 0 returns at once.
    while (got < count && m_port->WaitReceived(kPatientMs)) {
        while (std::unique_ptr<CByteArray> chunk = m_port->PopReceived()) {
            got += chunk->vec().size();
            chunks.push_back(chunk->vec());
        }
    }
    return chunks;
}

SimBytes CSimSerialLink::Answer(const SimBytes& bytes, size_t count) {
    SimBytes all;
    for (const SimBytes& chunk : Exchange(bytes, count)) all.insert(all.end(), chunk.begin(), chunk.end());
    return all;
}

void ExpectSimAnswer(CSimDevice& sim, SimSerialFace face, const SimBytes& frame, const SimBytes& answer) {
    CSimSerialLink link(face, sim);
    EXPECT_EQ(SimHex(link.Answer(frame, answer.size())), SimHex(answer));
    // An empty expected answer does not wait on the pseudo-terminal, so the frame may not be
    // logged yet when the log is read.
    ASSERT_TRUE(sim.Log().WaitForFrames(1));
    EXPECT_EQ(sim.Log().Frames(), std::vector<SimBytes>{frame});
}
