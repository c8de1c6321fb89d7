// Connecting the instrument: the connect command tries the models in turn (codes 18 to 105
// without 25 and 29), opens each model's link (the USB HID device, or the tty of the model's
// USB-serial bridge at 38400 8N1) and identifies the instrument; the first model that answers
// becomes current and its model name, serial number and firmware version fill the
// program-wide state that the status bar shows. When none answers the user names the model
// in the Instrument Type dialog and one more attempt is made, with messages.
//
// The automatic search asks every model of the search order over whatever the serial port has
// open, without opening or closing a link.
//
// Everything runs on the main thread and blocks it; every wait goes through GetClock().
#pragma once

#include "link/port_enum.h"
#include "platform/base/cstring.h"

class CAppState;

// Times of the connection routines, in milliseconds of the clock.
constexpr DWORD kCloseSettleMs = 200;          // after closing the serial link
constexpr WORD kIdentifyWaitMs = 2000;         // after the modem-line reset, before identifying
constexpr DWORD kRevisionRetryMs = 1500;       // between the attempts to read a revision
constexpr int kRevisionAttempts = 4;
constexpr int kAutoComBaudRate = 38400;

// The row of the USB-serial identification table: the two numbers that name the model's
// bridge (vendor and product id with their hexadecimal digits read as decimal).
struct UsbSerialIdRow {
    int row;
    DWORD firstNumber;
    DWORD secondNumber;
    const char* interfaceClass;  // what the Windows library was given; sysfs needs only the ids
};

// The row of the table, or null for a row number outside it.
const UsbSerialIdRow* FindUsbSerialIdRow(int row);
// TRUE for the models whose link is the tty of their USB-serial bridge (37, 39, 42, 43, 44,
// 46, 48, 49, 51 to 105 and 1001); the others go through ConnectAndIdentify.
BOOL UsesAutoComRoute(int modelCode);

// The roots every connection starts with: "/sys" and "/dev" unless a test set others; empty
// texts bring those back.
void SetDefaultLinkRoots(const CString& sysfsRoot, const CString& deviceRoot);

class CSerialPortBase;

// A failed open's message: the text `textId` and, on the next line, the device and the system's
// reason (no such device, busy, permission denied …); after a refusal, how to get access. The
// port tells why its last open failed; for USB, what the last USB open found.
CString PortCannotConnectText(UINT textId, const CString& device, const CSerialPortBase* port);
CString UsbCannotConnectText(UINT textId);

class CConnection {
public:
    // The row that model 44 tries when its own finds no bridge; finding it marks the model's
    // hardware variant.
    static constexpr int kSecondVariantRow = 5;
    static constexpr int kVariantModelCode = 44;
    static constexpr int kVariantSlot = 4;  // m_hardwareVariant word of model 44

    explicit CConnection(CAppState& app);

    // Where the USB-serial bridges and the port list are looked for; tests point these at a
    // fake tree (SetDefaultLinkRoots for the connections that commands make).
    CString m_strSysfsRoot;
    CString m_strDeviceRoot;

    // The Connect Instrument command.
    void OnConnectInstrument();
    // The Search Instrument Type command: resets the current instrument by its modem lines,
    // then searches.
    void OnSearchInstrumentType();

    // The two connection routines. message 1 reports failures in message boxes, 0 stays
    // silent; *portOpened is 1 when the routine opened the model's link (the serial port or
    // the USB HID device), else 0; portName receives the serial port opened (empty when none).
    void ConnectAndIdentify(BYTE message, BYTE* portOpened, CString& portName);
    void ConnectAutoComAndIdentify(BYTE message, BYTE* portOpened, CString& portName);

    // The automatic search; TRUE when a model answered (it stays current).
    BOOL DetectInstrument();

    // The device path of the USB-serial bridge of a row of the identification tables; empty
    // when none is plugged in. The upgrade finds the instrument again with it after a restart.
    CString FindBridge(int row);

private:
    void ConnectByRoute(int modelCode, BYTE message, BYTE* portOpened, CString& portName);
    // The common tail of both routines; runs when there is an instrument and the link is open.
    void IdentifyInstrument(BYTE message, BOOL autoCom);
    void CloseSerialLink();
    // Opens the serial port with its stored settings, flow 0xFFFE; on success the port's
    // receive thread is suspended and no receiver window is set.
    BOOL OpenSerialPort();
    BOOL SerialPortOpen() const;
    BOOL IsUsbInstrument();

    CAppState& m_app;
};
