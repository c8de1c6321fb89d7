/*
 * Turns the model of stored files into the current instrument: it ends the link to a different
 * connected meter once the user agrees, creates the new instrument and restores the profile entry
 * that names the remembered one.
 */
#include "link/plan_model.h"

#include "link/factory.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/io/serial_port.h"

namespace {

constexpr char kSection[] = "Instrument Settings";
constexpr char kEntry[] = "Instrument";

}  // namespace

PlanModelChange MakePlanModelCurrent(CAppState& app, int modelCode) {
    // A connected meter of the same model skips the question and keeps its port open.
    if (app.m_bConnected && app.m_nModelCode != modelCode) {
        CString question;
        question.Format("These files are of the %s, and the %s is connected.\nDisconnect the %s and go on?",
                        ModelDisplayName(modelCode).GetString(), app.m_strModelName.GetString(),
                        app.m_strModelName.GetString());
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return PlanModelChange::kDeclined;
        if (app.m_pSerialPort != nullptr) {
            app.m_pSerialPort->ResumeRx();
            app.m_pSerialPort->Close();
        }
        app.m_bConnected = 0;
    }
    CProfile& profile = CProfile::Instance();
    const int remembered = static_cast<int>(profile.GetProfileInt(kSection, kEntry, -1));
    const BOOL made = CreateInstrument(app, modelCode);
    if (remembered >= 0) profile.WriteProfileInt(kSection, kEntry, remembered);
    else profile.WriteProfileString(kSection, kEntry, nullptr);
    return made && app.m_pInstrument ? PlanModelChange::kCurrent : PlanModelChange::kFailed;
}
