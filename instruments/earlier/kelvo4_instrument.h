// CInstrument_KELVO4: the one class of the KELVO4 family (model code 13). It identifies the
// instrument, reads its serial number and carries the boot data of the firmware upgrade with the
// flash kernel's pass commands (kernel_passes.h); every other operation answers the root's
// default. Its exchange is the control-byte framing of
// control_byte_engine.h with the RTS line raised before each frame.
#pragma once

#include "instruments/earlier/model_rows.h"
#include "link/instrument.h"

struct Kelvo4Model {
    int code;
    const char* className;
    const char* baseClassName;
    const char* reply;  // the identify answer, exact and case-sensitive
    UINT nameId;        // the display name
    const EarlierBootData* boot;
};

const Kelvo4Model& Kelvo4ModelRow();

class CInstrument_KELVO4 : public CInstrument {
public:
    static constexpr int kFastBaudRate = 9600;

    CInstrument_KELVO4();
    explicit CInstrument_KELVO4(CSerialPortEx* port);

    // ---- Root operations the family overrides, in the interface's order ---------------------
    int SetFastBaud() override;
    int RestoreBaud() override;
    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    int BootBeginWrite(int processor) override;
    int BootEndWrite(int skip) override;
    int BootBeginVerify(int processor) override;
    int BootEndVerify(int skip) override;
    BOOL Identify() override;
    // The family has no decoder board: the upgrade's decoder step has nothing to do.
    BOOL UpgradeMpegDecoder() override;
    int ReadVersion(int option) override;
    int ReadFirmwareRevision() override;
    BOOL Connect() override;
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                         BYTE kind) override;
};
