// The models of the KELVO2 family: one row per model (code, class, base, the identify command's
// parameter, the instrument's reply and the name it stands for, display name, frequency limits,
// boot data) and the model classes, which differ from the family's class only by their row;
// the KELVO6's console exchange comes with the boot-mode steps. Each code is registered with the
// factory under the class name the model table gives it.
#pragma once

#include <optional>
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
    // Only the length of this model's kernel is used (the upgrade's progress counts it): its
    // console enters the boot loader, so no kernel is sent.
    static constexpr WORD kKernelLength = 1606;

    CInstrument_KELVO6();
    explicit CInstrument_KELVO6(CSerialPortEx* port);

    // The modem-line reset does nothing on this model.
    int ResetViaModemLines() override;

    // ---- Boot-mode upgrade through the console (kelvo6_boot.cpp) -------------------------------
    // As the root's, and then one more received chunk is dropped.
    BOOL SendAndWaitAck(CByteArray* bytes, const BYTE* expected, int skip) override;
    // Finds the boot loader at 115200 baud, else at 57600, and puts it in programming mode.
    BOOL LoadKernel() override;
    int SyncInstrumentBoot() override;
    int SyncMicroBoot() override;
    // The console's erase ('c').
    BOOL UpgradeMpegDecoder() override;
    // Program.map's pages between 0x2000 and 0x3FFFF, as 'P' frames of 2 x page + 10 bytes.
    int ProgramFlashImages() override;
    // The console's verify ('z'), then its restart.
    int SendProgramMap() override;
    int PromptEnterBootMode() override;
    int PromptExitBootMode() override;
    // The cable modem's image by XMODEM through the modem's console.
    int UpgradeCableModem() override;
    // The console takes the processor flash only: the pages of the external flash have no
    // road into this meter.
    BOOL WritesExternalFlash() override;

    // Sends the console command's bytes and takes its answer: exactly `expected` bytes, or with
    // 0 everything that comes (up to 300 bytes) within 1.5 s after the delay.
    virtual int TransactConsole(std::span<const BYTE> command, CByteArray& answer, WORD expected, WORD delayMs);

    // The 'w' frame: its answer does not matter.
    int SendWCommand();
    // The 'l' frame: the first byte of its answer ('y': the modem's console is ready), none
    // without one.
    std::optional<BYTE> AskModemConsole();

private:
    // The one answer byte of a console command, none when not exactly one came.
    std::optional<BYTE> ConsoleByte(const char* command, WORD delayMs);
    // Program.map's 'P' lines sent in order until its 'X' line; FALSE at the first that fails.
    bool ProgramMap();
    // Writes the line to the modem's console and waits for the text (or silence).
    void ConsoleLineAndWait(const CString& line, const char* text);
};
