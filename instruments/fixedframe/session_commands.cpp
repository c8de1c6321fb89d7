// Identification and session commands of the family: who is connected (name, version,
// revision, serial number, file addresses, the long parameter, readiness), the keys that refresh
// the instrument's display, the fast baud rate of bulk serial transfers, the end of a session,
// and the opening and closing of the model's USB HID link. Identify and OpenUsbLink read the
// model's row (models.cpp).
#include <algorithm>
#include <array>
#include <span>

#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/fixedframe/models.h"
#include "link/usb_link.h"
#include "plan/app_state.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCommandIdentify = 'r';
constexpr BYTE kCommandVersion = 's';
constexpr BYTE kCommandRevision = 't';
constexpr BYTE kCommandSerialNumber = 'e';
constexpr BYTE kCommandFileAddress = 'o';
constexpr BYTE kCommandLongParameter = '~';
constexpr BYTE kCommandReady = 'g';
constexpr BYTE kCommandKey = 'n';

constexpr WORD kVersionCount = 3;       // two bytes and the end byte
constexpr WORD kSerialNumberCount = 5;  // four bytes and the end byte
constexpr WORD kFileAddressCount = 4;   // three bytes and the end byte
constexpr INT_PTR kVersionBytes = 2;
constexpr INT_PTR kRevisionBytes = 2;
constexpr INT_PTR kSerialNumberBytes = 4;
constexpr INT_PTR kFileAddressBytes = 3;

constexpr WORD kUsbReadTimeoutWhileOpeningMs = 200;
constexpr WORD kUsbReadTimeoutMs = 1800;
constexpr WORD kUsbReadTimeoutKeyMs = 50;
constexpr int kConnectAttempts = 3;
constexpr DWORD kHomeKeyPauseMs = 300;
constexpr WORD kEndSessionStepMs = 10;
constexpr int kFastBaudRate = 38400;
constexpr WORD kHardwareModelText = 2;

// ---- Model groups and key codes ----------------------------------------------------------------
// The keys depend on the application's current model code, not on the object's own.

constexpr int kSerialBranchModels[] = {51, 52, 53, 54, 56, 57, 60, 61, 66, 74, 76, 77, 82};
constexpr int kLineGroupModels[] = {21, 24, 28, 31, 32, 33, 34, 35, 38, 40, 41, 47, 50};

enum class ModelGroup { None, Line, SerialBranch };

// Models listed (0 ends the list) or a whole group, and the key code they get.
struct CKeyRow {
    std::array<int16_t, 11> models = {};
    ModelGroup group = ModelGroup::None;
    BYTE key;
};

constexpr CKeyRow kHomeKeys[] = {
    {.models = {22, 30, 36, 39, 46}, .key = 11},
    {.models = {48}, .key = 0},
    {.group = ModelGroup::Line, .key = 23},
    {.models = {1000}, .key = 17},
    {.group = ModelGroup::SerialBranch, .key = 7},
};
constexpr BYTE kHomeKeyOther = 15;

constexpr CKeyRow kKeyCodes[] = {
    {.models = {22, 30, 36, 39}, .key = 11},
    {.models = {46}, .key = 26},
    {.models = {48}, .key = 0},
    {.group = ModelGroup::Line, .key = 23},
    {.models = {1000}, .key = 17},
    {.group = ModelGroup::SerialBranch, .key = 7},
};
constexpr BYTE kKeyCodeOther = 15;

// Key 100 asks for the model's own code, first row that matches.
constexpr BYTE kKeyOwnCode = 100;
constexpr CKeyRow kOwnKeyCodes[] = {
    {.models = {20, 45}, .key = 21},
    {.models = {21, 24}, .key = 32},
    {.models = {28, 31, 32, 33, 34, 35, 38, 40, 41, 47, 50}, .group = ModelGroup::SerialBranch, .key = 200},
    {.models = {30}, .key = 24},
    {.models = {39}, .key = 26},
    {.models = {46, 48}, .key = 28},
    {.models = {26, 27}, .key = 25},
};
constexpr BYTE kOwnKeyCodeOther = 20;

bool InGroup(ModelGroup group, int model) {
    std::span<const int> members;
    if (group == ModelGroup::Line) members = kLineGroupModels;
    if (group == ModelGroup::SerialBranch) members = kSerialBranchModels;
    return std::find(members.begin(), members.end(), model) != members.end();
}

bool Matches(const CKeyRow& row, int model) {
    for (int16_t listed : row.models) {
        if (listed == 0) break;
        if (listed == model) return true;
    }
    return InGroup(row.group, model);
}

BYTE KeyFor(std::span<const CKeyRow> rows, BYTE other, int model) {
    for (const CKeyRow& row : rows) {
        if (Matches(row, model)) return row.key;
    }
    return other;
}


// The bytes as one big-endian number.
DWORD BigEndianValue(const CByteArray& bytes) {
    DWORD value = 0;
    for (BYTE b : bytes.vec()) value = value << 8 | b;
    return value;
}

}  // namespace

// ---- Identification ------------------------------------------------------------------------------

BOOL CInstrument_X_7::Identify() {
    const FfModelRow& model = Model();
    CExchange exchange{.mode = kModeUntilEnd};
    // The first serial branch asks for a length-prefixed answer unless the current instrument
    // talks over USB.
    if (model.link == FfLink::FirstSerialBranch) {
        const CAppState* app = GetAppState();
        CInstrument* current = app && app->m_pInstrument ? app->m_pInstrument : this;
        if (!current->IsUsbCapable()) exchange.mode = kModeLengthPrefixed;
    }
    std::unique_ptr<CByteArray> frame = MakeCommandFrame(kCommandIdentify);
    std::unique_ptr<CByteArray> answer = model.identifyLeavesSerialReception ? Exchange(std::move(frame), exchange)
                                                                              : Command(std::move(frame), exchange);
    if (!answer) return FALSE;
    m_strModelName.Empty();
    for (BYTE b : answer->vec()) m_strModelName += static_cast<char>(b);
    for (const FfReply& reply : model.replies) {
        // The whole reply, case and every byte counting.
        if (reply.replyId == 0 || m_strModelName.str() != CString::FromId(reply.replyId).str()) continue;
        m_nModelCode = model.code;
        m_strModelName = CString::FromId(reply.nameId ? reply.nameId : model.nameId);
        return TRUE;
    }
    return FALSE;
}

int CInstrument_X_7::ReadVersion(int interactive) {
    std::unique_ptr<CByteArray> answer = Command(
        MakeCommandFrame(kCommandVersion),
        {.mode = kVersionCount, .showProgress = interactive, .reportNoAnswer = interactive});
    if (!answer || answer->GetSize() > kVersionBytes) return FALSE;
    const DWORD version = BigEndianValue(*answer);
    m_byVersionMajor = static_cast<BYTE>(version / 100);
    m_byVersionMinor = static_cast<BYTE>(version % 100);
    return TRUE;
}

int CInstrument_X_7::ReadFirmwareRevision() {
    std::unique_ptr<CByteArray> answer = Command(MakeCommandFrame(kCommandRevision), {.mode = kModeUntilEnd});
    if (!answer) return FALSE;
    m_wFirmwareRevision = 0;
    if (answer->GetSize() > kRevisionBytes) return FALSE;
    m_wFirmwareRevision = static_cast<WORD>(BigEndianValue(*answer));
    return TRUE;
}

BOOL CInstrument_X_7::Connect() {
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandSerialNumber), {.mode = kSerialNumberCount});
    // On the serial line the answer is whatever precedes 0x11: a short one is refused too.
    if (!answer || answer->GetSize() != kSerialNumberBytes) return FALSE;
    m_dwSerialNumber = BigEndianValue(*answer);
    return TRUE;
}

int CInstrument_X_7::GetFileAddress(BYTE file, DWORD* address) {
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandFileAddress, file), {.mode = kFileAddressCount});
    if (!answer || answer->GetSize() != kFileAddressBytes) return FALSE;
    if (address) *address = BigEndianValue(*answer);
    return TRUE;
}

int CInstrument_X_7::ReadLongParameter() {
    std::unique_ptr<CByteArray> answer = Command(MakeCommandFrame(kCommandLongParameter), {.mode = kModeUntilEnd});
    if (!answer) return FALSE;
    // Every byte is shifted in from the right; earlier ones fall out of the 32 bits.
    m_dwLongParameter = BigEndianValue(*answer);
    return TRUE;
}

BOOL CInstrument_X_7::QueryReady() {
    return Command(MakeCommandFrame(kCommandReady), {.mode = kModeUntilEnd}) != nullptr;
}

// ---- Keys ------------------------------------------------------------------------------------------

int CInstrument_X_7::SendHomeKey() {
    const int model = FfCurrentModelCode();
    const BYTE key = KeyFor(kHomeKeys, kHomeKeyOther, model);
    GetClock().SleepMs(kHomeKeyPauseMs);
    const CExchange exchange = InGroup(ModelGroup::SerialBranch, model)
                                   ? CExchange{.mode = kModeLengthPrefixed}
                                   : CExchange{.mode = kModeUntilEnd, .reportNoAnswer = 1};
    Command(MakeCommandFrame(kCommandKey, key), exchange);
    return TRUE;
}

int CInstrument_X_7::SendKey(BYTE key) {
    const int model = FfCurrentModelCode();
    CExchange exchange{.mode = InGroup(ModelGroup::SerialBranch, model) ? kModeLengthPrefixed : kModeUntilEnd};
    BYTE code;
    if (key == kKeyOwnCode) {
        // Sent without waiting for anything.
        SetUsbReadTimeout(kUsbReadTimeoutKeyMs);
        code = KeyFor(kOwnKeyCodes, kOwnKeyCodeOther, model);
        exchange.mode = kModeNone;
    } else {
        code = KeyFor(kKeyCodes, kKeyCodeOther, model);
    }
    if (!Command(MakeCommandFrame(kCommandKey, code), exchange)) SetUsbReadTimeout(kUsbReadTimeoutMs);
    return TRUE;
}

// ---- Session ---------------------------------------------------------------------------------------

int CInstrument_X_7::SetFastBaud() {
    if (!IsSerialPath() || !m_pPort) return TRUE;
    int baud = 0;
    m_pPort->GetBaudRate(&baud);
    m_nSavedBaudRate = baud;
    m_hSavedReceiverWindow = m_pPort->SetReceiverWindow(0);
    m_pPort->ChangeBaudRate(kFastBaudRate);
    return TRUE;
}

int CInstrument_X_7::RestoreBaud() {
    if (!IsSerialPath() || !m_pPort) return TRUE;
    m_pPort->SetReceiverWindow(m_hSavedReceiverWindow);
    m_pPort->ChangeBaudRate(m_nSavedBaudRate);
    return TRUE;
}

void CInstrument_X_7::EndSession() {
    CSerialPortEx* port = IsSerialPath() ? m_pPort : nullptr;
    if (port) port->SetDtr(TRUE);
    WaitMs(kEndSessionStepMs);
    if (port) port->SetRts(FALSE);
    WaitMs(kEndSessionStepMs);
    if (port) port->SetDtr(FALSE);
    CloseUsbLink();
}

// ---- The USB HID link ------------------------------------------------------------------------------

BOOL CInstrument_X_7::OpenUsbLink() {
    const FfModelRow& model = Model();
    CloseUsbLink();
    int opened = -1;
    for (int i = 0; i < static_cast<int>(model.productIds.size()) && opened < 0; ++i) {
        if (model.productIds[i] != 0 && UsbOpen(kVendorId, model.productIds[i])) opened = i;
    }
    if (opened < 0) return FALSE;
    // The product id tells the hardware generation of the models that have two.
    if (model.productIdFlag >= 0) m_hardwareVariant[model.productIdFlag] = opened;

    SetUsbReadTimeout(kUsbReadTimeoutWhileOpeningMs);
    BOOL connected = FALSE;
    for (int attempt = 0; attempt < kConnectAttempts && !connected; ++attempt) {
        connected = Connect();
        if (!connected) continue;
        // The instrument answers: the cached file tree is taken as the whole one again.
        if (CAppState* app = GetAppState()) app->m_bLoggerOnlyTree = 0;
    }
    SetUsbReadTimeout(kUsbReadTimeoutMs);
    // A device that opened but whose meter does not answer is not kept open: the connect command
    // that retries opens it afresh, and says why it could not connect.
    if (!connected) {
        UsbCloseUnanswered();
        return FALSE;
    }
    const FfHardwareText* hardware = model.hardwareText;
    if (!hardware) return TRUE;

    // Models with a second hardware generation say which they are in their hardware model text.
    CString text;
    BOOL answered = FALSE;
    for (int attempt = 0; attempt < hardware->attempts && !answered; ++attempt) {
        answered = ReadInfoText(kHardwareModelText, text);
        WaitMs(hardware->pauseAfterMs);
    }
    int32_t& flag = m_hardwareVariant[hardware->flag];
    if (!answered || text.str() == hardware->firstHardware) {
        flag = 0;
    } else if (text.str() == hardware->secondHardware) {
        flag = 1;
    }
    return TRUE;
}

void CInstrument_X_7::CloseUsbLink() { UsbClose(); }
