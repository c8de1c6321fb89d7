// Identification and link commands: identify, version, revision, serial number, long
// parameter, the key commands, the boot-loader banner, the baud switch of the automatic search
// and the modem-line pulses. Every framed command uses selector 0 (5000 ms) and one attempt.
#include <cctype>
#include <string>

#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/models.h"
#include "platform/base/byte_order.h"
#include "platform/io/serial_port.h"

namespace {

enum : BYTE {
    kSubIdentify = 0x72,        // 'r'
    kSubVersion = 0x73,         // 's'
    kSubRevision = 0x74,        // 't'
    kSubSerialNumber = 0x65,    // 'e'
    kSubLongParameter = 0x7E,   // '~'
    kSubKey = 0x6E,             // 'n'
};

constexpr int kVersionSize = 2;
constexpr int kRevisionSize = 1;
constexpr int kSerialNumberSize = 4;
constexpr int kLongParameterSize = 3;

constexpr BYTE kHomeKey = 100;
constexpr BYTE kHomeKeySent = 200;  // what SendKey sends for the home key
constexpr BYTE kOtherKeySent = 23;  // what SendKey sends for every other key

constexpr BYTE kBootQuery = '?';
constexpr DWORD kBannerTimeoutMs = 3000;

constexpr int kFastBaudRate = 38400;
constexpr WORD kModemPulseMs = 10;
constexpr WORD kRestartPauseMs = 100;
constexpr WORD kRestartSettleMs = 2500;

// DTR on, RTS off, DTR off, 10 ms apart.
void PulseModemLines(CInstrument& instrument, CSerialPortEx& port) {
    port.SetDtr(TRUE);
    instrument.WaitMs(kModemPulseMs);
    port.SetRts(FALSE);
    instrument.WaitMs(kModemPulseMs);
    port.SetDtr(FALSE);
}

// The leading decimal digits of a text; 0 when it has none. Saturates instead of overflowing.
DWORD LeadingNumber(const CString& text) {
    DWORD n = 0;
    for (char c : text.str()) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        n = n > (0xFFFFFFFFu - 9) / 10 ? 0xFFFFFFFFu : n * 10 + static_cast<DWORD>(c - '0');
    }
    return n;
}

}  // namespace

BOOL CInstrument_ZV38::Identify() {
    std::vector<BYTE> reply;
    if (!CommandData(kSubIdentify, {}, kLfDefaultSelector, kAnySize, &reply)) return FALSE;
    m_strModelName = CString(std::string(reply.begin(), reply.end()));
    // Exact comparison: the case counts and so does every blank.
    for (const LfReply& accepted : {LfReply{m_pModelRow->replyId, m_pModelRow->nameId}, m_pModelRow->otherReply}) {
        if (accepted.replyId == 0 || m_strModelName.str() != CString::FromId(accepted.replyId).str()) continue;
        m_nModelCode = m_pModelRow->code;
        m_strModelName = CString::FromId(accepted.nameId);
        return TRUE;
    }
    return FALSE;
}

int CInstrument_ZV38::ReadVersion(int) {
    std::vector<BYTE> answer;
    if (!CommandData(kSubVersion, {}, kLfDefaultSelector, kVersionSize, &answer)) return FALSE;
    const WORD version = LoadBE16(answer.data());
    m_byVersionMajor = static_cast<BYTE>(version / 100);
    m_byVersionMinor = static_cast<BYTE>(version % 100);
    return TRUE;
}

int CInstrument_ZV38::ReadFirmwareRevision() {
    std::vector<BYTE> answer;
    if (!CommandData(kSubRevision, {}, kLfDefaultSelector, kRevisionSize, &answer)) return FALSE;
    m_wFirmwareRevision = answer[0];
    return TRUE;
}

BOOL CInstrument_ZV38::Connect() {
    std::vector<BYTE> answer;
    if (!CommandData(kSubSerialNumber, {}, kLfDefaultSelector, kSerialNumberSize, &answer)) return FALSE;
    m_dwSerialNumber = LoadBE32(answer.data());
    return TRUE;
}

int CInstrument_ZV38::ReadLongParameter() {
    std::vector<BYTE> answer;
    if (!CommandData(kSubLongParameter, {}, kLfDefaultSelector, kLongParameterSize, &answer)) return FALSE;
    m_dwLongParameter = static_cast<DWORD>(answer[0]) << 16 | LoadBE16(&answer[1]);
    return TRUE;
}

int CInstrument_ZV38::SendHomeKey() {
    const BYTE key = kHomeKey;
    return CommandAck(kSubKey, {&key, 1}, kLfDefaultSelector);
}

int CInstrument_ZV38::SendKey(BYTE key) {
    const BYTE sent = key == kHomeKey ? kHomeKeySent : kOtherKeySent;
    return CommandAck(kSubKey, {&sent, 1}, kLfDefaultSelector);
}

BOOL CInstrument_ZV38::DetectBootMode() {
    std::unique_ptr<CByteArray> banner = ExchangeSingleChunk({kBootQuery}, kBannerTimeoutMs);
    if (!banner || static_cast<size_t>(banner->GetSize()) != m_pBanner->length) return FALSE;
    // The last byte ends the text; the version is what remains of it without the banner's words.
    std::vector<BYTE>& bytes = banner->vec();
    bytes.back() = 0;
    CString text(reinterpret_cast<const char*>(bytes.data()));
    for (const char* word : m_pBanner->removedWords) text.Replace(word, "");
    text.Trim();
    const DWORD version = LeadingNumber(text);
    m_byBootVersionMajor = static_cast<BYTE>(version / 100);
    m_byBootVersionMinor = static_cast<BYTE>(version % 100);
    return TRUE;
}

int CInstrument_ZV38::SetFastBaud() {
    if (!m_pPort) return TRUE;
    int baud = 0;
    m_pPort->GetBaudRate(&baud);
    m_nSavedBaudRate = baud;
    m_hSavedReceiverWindow = m_pPort->SetReceiverWindow(0);
    m_pPort->ChangeBaudRate(kFastBaudRate);
    return TRUE;
}

int CInstrument_ZV38::RestoreBaud() {
    if (!m_pPort) return TRUE;
    m_pPort->SetReceiverWindow(m_hSavedReceiverWindow);
    m_pPort->ChangeBaudRate(m_nSavedBaudRate);
    return TRUE;
}

void CInstrument_ZV38::EndSession() {
    if (m_pPort) PulseModemLines(*this, *m_pPort);
}

int CInstrument_ZV38::RestartAfterMicroFlash() {
    if (!m_pPort) return TRUE;
    CSerialPortEx& port = *m_pPort;
    WaitMs(kRestartPauseMs);
    port.SetFlowControl(kFlowDtrRtsOn);
    port.SuspendRx();
    port.SetReceiverWindow(0);
    port.ChangeBaudRate(kFastBaudRate);
    WaitMs(kRestartPauseMs);

    PulseModemLines(*this, port);

    port.ResumeRx();
    port.SetFlowControl(kFlowNone);
    port.SuspendRx();
    port.SetReceiverWindow(0);
    port.ChangeBaudRate(kFastBaudRate);

    ResetViaModemLines();
    WaitMs(kRestartSettleMs);
    return TRUE;
}
