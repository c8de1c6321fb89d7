// The ZK4J line's steps of the boot-mode upgrade that speak to the flash kernel: the write and
// verify modes of the processor flash, their end, and the boot-mode prompts, which this line
// does not show. The external flash and restart steps are in zk4j_flash.cpp, the NID board in
// zk4j_nid.cpp.
#include <memory>

#include "firmware/boot_texts.h"
#include "instruments/earlier/zk4j_instrument.h"
#include "platform/base/messagebox.h"
#include "platform/io/serial_port.h"

namespace {

constexpr BYTE kKernelAck = 0x06;
constexpr BYTE kWriteMode = 'P';
constexpr BYTE kVerifyMode = 'V';
constexpr BYTE kEndMode = 'X';
constexpr int kModeTries = 5;

}  // namespace

int CInstrument_ZK4J::EnterKernelMode(int processor, BYTE mode) {
    // The external flash is reached through the running application: no mode to enter.
    if (processor == 0) return 1;
    for (int attempt = 0; attempt < kModeTries; ++attempt) {
        auto bytes = std::make_unique<CByteArray>();
        bytes->Add(mode);
        if (SendAndWaitAck(bytes.release(), &kKernelAck, 0)) return 1;
    }
    return 0;
}

int CInstrument_ZK4J::BootBeginWrite(int processor) { return EnterKernelMode(processor, kWriteMode); }

int CInstrument_ZK4J::BootBeginVerify(int processor) { return EnterKernelMode(processor, kVerifyMode); }

int CInstrument_ZK4J::BootEndVerify(int skip) {
    // It ends the external pass, where the restarted meter is heard only while reception runs,
    // as around every command.
    const bool listen = m_pPort && !skip;
    if (listen) {
        m_pPort->Purge();
        m_pPort->ResumeRx();
    }
    auto bytes = std::make_unique<CByteArray>();
    bytes->Add(kEndMode);
    const BOOL acked = SendAndWaitAck(bytes.release(), &kKernelAck, skip);
    if (listen) m_pPort->SuspendRx();
    // The pass wrote and compared every page, but a meter that does not take its end has not
    // taken the external flash: said, as a failed page is. A skipped end follows a failure told.
    if (!acked && !skip) AfxMessageBox(boot_texts::IDS_EXTERNAL_VERIFY_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    return acked;
}

int CInstrument_ZK4J::PromptEnterBootMode() { return 0; }

int CInstrument_ZK4J::PromptExitBootMode() { return 0; }

// The line has no decoder board: its processor flash is erased by the kernel it loads.
BOOL CInstrument_ZK4J::UpgradeMpegDecoder() { return TRUE; }
