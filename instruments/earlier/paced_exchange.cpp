/*
 * Sends a frame as single-byte writes, each waiting for input before the next one leaves. The
 * instrument supplies the port and keeps the expiry flag; the progress window steps once per byte
 * written.
 */
#include "instruments/earlier/paced_exchange.h"

#include <memory>

#include "instruments/earlier/control_byte_engine.h"
#include "link/instrument.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_dlg.h"

namespace {
constexpr UINT IDS_COMMUNICATION_ERROR = 21716;  // "Comunication Error"
constexpr UINT IDS_NOT_RESPONDING = 21717;       // "Instrument not responding"
}  // namespace

int TransactBytePaced(CInstrument& instrument, CByteArray* frame, int showProgress, int reportErrors) {
    // Owned before the checks, so the frame is freed even when there is no port.
    std::unique_ptr<CByteArray> owned(frame);
    CSerialPortEx* port = instrument.m_pPort;
    if (!owned || !port) return 0;
    // The window counts the frame's bytes.
    CbProgressWindow progress =
        CbShowProgress(showProgress, kCbWaitingConnectionId, static_cast<WORD>(owned->GetSize()));

    bool arrived = false;
    for (BYTE byte : owned->vec()) {
        instrument.m_bExchangeExpired = 0;
        // Taken before the write, so the limit covers sending the byte too.
        const uint64_t deadline = GetClock().NowMs() + kPacedByteTimeoutMs;
        auto single = std::make_unique<CByteArray>();
        single->Add(byte);
        port->Write(std::move(single));
        if (progress) progress->Step();
        if (!NextChunkBefore(*port, deadline)) {
            instrument.m_bExchangeExpired = 1;
            // Silence at byte 1 gives the not-responding text; at byte 3, after two answers, the
            // communication error.
            if (reportErrors) AfxMessageBox(arrived ? IDS_COMMUNICATION_ERROR : IDS_NOT_RESPONDING, MB_OK);
            return 0;
        }
        arrived = true;
    }
    return 1;
}
