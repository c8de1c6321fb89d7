/*
 * Sets up the older models' instrument objects, ties model codes to the classes that serve them,
 * and brackets a transfer with a change of line speed. ApplyEarlierModel sets code and name, then
 * hands the boot settings to ApplyBootData. SwitchToFastBaud and RestoreSavedBaud share one saved
 * rate and window in the instrument, so they must run as a pair, in that order.
 */
#include "instruments/earlier/model_rows.h"

#include <cstring>

#include "firmware/boot_kernel.h"
#include "link/factory.h"
#include "link/instrument.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "platform/io/serial_port.h"

void ApplyBootData(CInstrument& instrument, const EarlierBootData& boot) {
    instrument.m_pKernel = nullptr;
    instrument.m_wKernelLength = 0;
    instrument.m_pKernelFile = boot.kernel;
    instrument.m_wFlashPageSize = boot.pageSize;
    instrument.m_wBootBaudRate = boot.baudRate;
    // Both of the root's baud-code bytes: the boot-mode sequence reads the code from one of them.
    instrument.m_byBootBaudCode = boot.baudCode;
    instrument.m_byMicroBootByte = boot.baudCode;
    instrument.m_dwInternalFlashSize = boot.microFlashTop;
    instrument.m_dwExternalFlashStart = boot.externalStart;
    instrument.m_dwExternalFlashEnd = boot.externalEnd;
    instrument.m_modelExternalFlash.reset();
    instrument.m_dwExternalEraseDivisor = boot.externalEraseUnit;
}

void ApplyEarlierModel(CInstrument& instrument, int code, UINT nameId, const EarlierBootData& boot) {
    instrument.m_nModelCode = code;
    instrument.m_strModelName = CString::FromId(nameId);
    ApplyBootData(instrument, boot);
}

void RegisterEarlierClasses(std::span<const EarlierClass> classes) {
    for (const ModelRow& model : ModelTable()) {
        for (const EarlierClass& c : classes) {
            // Names are compared by text, not by pointer. One class may serve several codes; a
            // model without a match is not registered here.
            if (std::strcmp(model.className, c.className) == 0) RegisterInstrumentClass(model.code, c.make);
        }
    }
}

int SwitchToFastBaud(CInstrument& instrument, int baudRate) {
    CSerialPortEx* port = instrument.m_pPort;
    // Without a port nothing is saved or changed, yet the answer is still 1.
    if (!port) return 1;
    int baud = 0;
    port->GetBaudRate(&baud);
    // Read before the change below: a second switch without a restore would save the fast rate
    // over the original one.
    instrument.m_nSavedBaudRate = baud;
    instrument.m_hSavedReceiverWindow = port->SetReceiverWindow(0);
    port->ChangeBaudRate(baudRate);
    return 1;
}

int RestoreSavedBaud(CInstrument& instrument) {
    CSerialPortEx* port = instrument.m_pPort;
    if (!port) return 1;
    port->SetReceiverWindow(instrument.m_hSavedReceiverWindow);
    port->ChangeBaudRate(instrument.m_nSavedBaudRate);
    return 1;
}

void StoreIdentity(const CInstrument& instrument, CMemoryDoc& doc) {
    doc.SetSerialNumber(instrument.m_dwSerialNumber);
    doc.SetFirmwareMajor(instrument.m_byVersionMajor);
    doc.SetFirmwareMinor(instrument.m_byVersionMinor);
    // The document is filled either way; the program-wide copy needs an application state.
    if (CAppState* app = GetAppState()) {
        app->m_nSerialNumber = instrument.m_dwSerialNumber;
        app->m_byFirmwareMajor = instrument.m_byVersionMajor;
        app->m_byFirmwareMinor = instrument.m_byVersionMinor;
    }
}
