// The models of the KELVO2 family: one row per model (code, class, base, the identify command's
// parameter, the instrument's reply and the name it stands for, display name, frequency limits,
// boot data) and the model classes, which differ from the family's class only by their row;
// the KELVO6's console exchange comes with the boot-mode steps. Each code is registered with the
// factory under the class name the model table gives it.
#pragma once

#include <span>

#include "instruments/earlier/kelvo2_instrument.h"
#include "instruments/earlier/model_rows.h"

struct Kelvo2Model {
    int code;
    const char* className;
    const char* baseClassName;
    BYTE identifyParameter;      // byte 2 of the 'k' frame
    bool identifySetsFrameLength;  // 6-byte frames announced before asking
    const char* instrumentReply;   // what the instrument answers, shown as the reply text
    UINT replyId;                  // the reply text, exact and case-sensitive
    UINT nameId;                   // the display name
    const EarlierLimits* limits;
    const EarlierBootData* boot;
};

// The rows, in the family's model-code order: 11, 12, 25.
std::span<const Kelvo2Model> Kelvo2Models();
// The row of a class name; null for a class the family does not have.
const Kelvo2Model* FindKelvo2Model(const char* className);

class CInstrument_KELVO3 : public CInstrument_KELVO2 {
public:
    CInstrument_KELVO3();
    explicit CInstrument_KELVO3(CSerialPortEx* port);

protected:
    CInstrument_KELVO3(const Kelvo2Model& model, CSerialPortEx* port) : CInstrument_KELVO2(model, port) {}
};

class CInstrument_KELVO6 : public CInstrument_KELVO3 {
public:
    CInstrument_KELVO6();
    explicit CInstrument_KELVO6(CSerialPortEx* port);

    // The modem-line reset does nothing on this model.
    int ResetViaModemLines() override;
    // Its flash erase (the console's 'c') comes with the boot-mode steps: until then the step
    // fails as the root's does, and is not passed as the KELVO2's is.
    BOOL UpgradeMpegDecoder() override;

    // Sends the console command's bytes and takes its answer (expected bytes, 0: all that comes).
    // The console belongs to the boot-mode steps: until they come it answers failure unsent.
    virtual int TransactConsole(std::span<const BYTE> command, CByteArray& answer, WORD expected, WORD delayMs);
};
