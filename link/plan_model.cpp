#include "link/plan_model.h"

#include "link/factory.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"

BOOL MakePlanModelCurrent(CAppState& app, int modelCode) {
    if (app.m_bConnected && app.m_nModelCode != modelCode) {
        if (app.m_pSerialPort != nullptr) {
            app.m_pSerialPort->ResumeRx();
            app.m_pSerialPort->Close();
        }
        app.m_bConnected = 0;
    }
    return CreateInstrument(app, modelCode);
}
