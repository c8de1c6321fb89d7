// The model classes of the fixed-frame family and their table. Each model's row gives what sets
// it apart: its code and display name, the replies to the identify command by which it knows its
// instrument, its link (USB HID with its product ids, or one of the two serial branches), how it
// tells its two hardware generations apart, its terrestrial limits, the base byte of its flash
// commands and whether it captures the screen. One body of Identify and of OpenUsbLink serves
// every row (CInstrument_X_7).
//
// The classes form the family's tree; a class adds nothing but its row unless a model line
// needs code of its own (the two serial branches here).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "instruments/fixedframe/cable_cells.h"
#include "instruments/fixedframe/cable_modem.h"
#include "instruments/fixedframe/instrument_x_7.h"

enum class FfLink {
    Usb,
    FirstSerialBranch,   // CInstrument_BOLK_JVReu and its descendants
    SecondSerialBranch,  // CInstrument_KELVO5 and its descendants
};

// An identify reply (string id) and the display name (string id) it sets; 0: the row's name.
struct FfReply {
    UINT replyId = 0;
    UINT nameId = 0;
};

struct FfTerrestrialLimits {
    float maxMHz;  // the limits are single-precision values
    float minMHz;
};

// The hardware model text (ReadInfoText with parameter 2) that tells two hardware generations
// apart, asked for after the instrument has answered the opening.
struct FfHardwareText {
    int flag;             // the hardware-revision flag it sets (CInstrument_X_7::HwRevision*)
    int attempts;         // asked until one yields a text
    WORD pauseAfterMs;    // after each attempt, the one that yields the text included
    const char* firstHardware;   // the text that sets the flag to 0 (as no text does)
    const char* secondHardware;  // the text that sets it to 1; any other leaves it
};

struct FfModelRow {
    int code;
    const char* className;  // as the program's model table names it
    CInstrument* (*create)(CSerialPortEx* port);
    UINT nameId;
    std::array<FfReply, 2> replies;  // tried in order; replyId 0: none
    FfLink link;
    // The USB product id, and the one opened when it is absent (0: none). The serial branches
    // keep their USB ancestor's, though no one asks them to open a USB link.
    std::array<WORD, 2> productIds;
    // The hardware-revision flag that the product id opened sets (0 for the first, 1 for the
    // second); -1: none.
    int productIdFlag = -1;
    const FfHardwareText* hardwareText = nullptr;
    const FfTerrestrialLimits* limits;
    WORD flashCommandBase;
    bool identifyLeavesSerialReception = false;
    BYTE screenCapture = FALSE;
};

// The rows in the order of the family's model table (code 18 first, CInstrument_ZEL_TAV last).
std::span<const FfModelRow> FixedFrameModels();
// Null for a code outside the family.
const FfModelRow* FindFixedFrameModel(int code);

// The thin model classes under their base. The model factory uses the constructor with the
// port; the other one serves the subclasses. Destroying any of them closes the USB HID link.
#define FIXEDFRAME_MODEL_CLASS(Class, Base, modelCode)                   \
    class Class : public Base {                                        \
    public:                                                            \
        Class() { ApplyModelRow(modelCode); }                          \
        explicit Class(CSerialPortEx* port) : Class() { m_pPort = port; } \
    }

FIXEDFRAME_MODEL_CLASS(CInstrument_W_7, CInstrument_X_7, 19);
FIXEDFRAME_MODEL_CLASS(CInstrument_XW_7, CInstrument_W_7, 20);
FIXEDFRAME_MODEL_CLASS(CInstrument_XW_9, CInstrument_XW_7, 21);
FIXEDFRAME_MODEL_CLASS(CInstrument_ZV32K, CInstrument_XW_9, 24);
FIXEDFRAME_MODEL_CLASS(CInstrument_ZV32Y, CInstrument_XW_9, 28);
FIXEDFRAME_MODEL_CLASS(CInstrument_ZV32Y_USA, CInstrument_ZV32Y, 31);
FIXEDFRAME_MODEL_CLASS(CInstrument_ZV32Y_HK, CInstrument_ZV32Y, 32);
FIXEDFRAME_MODEL_CLASS(CInstrument_TRUVALON_HK, CInstrument_ZV32Y_HK, 35);
FIXEDFRAME_MODEL_CLASS(CInstrument_TRUVALON, CInstrument_ZV32Y, 33);
FIXEDFRAME_MODEL_CLASS(CInstrument_PLOVIS_JVR_JVR, CInstrument_ZV32Y, 34);
FIXEDFRAME_MODEL_CLASS(CInstrument_ZV13, CInstrument_ZV32Y, 38);
FIXEDFRAME_MODEL_CLASS(CInstrument_ZV32Y_CHINA, CInstrument_ZV32Y, 40);
FIXEDFRAME_MODEL_CLASS(CInstrument_TRUVALON_CHINA, CInstrument_ZV32Y_CHINA, 41);
FIXEDFRAME_MODEL_CLASS(CInstrument_UXEL_VY, CInstrument_ZV32Y, 47);
FIXEDFRAME_MODEL_CLASS(CInstrument_KT_ZV32_5VY, CInstrument_UXEL_VY, 50);

// What the two serial branches share: the serial line with the branch's own transaction, never
// USB, and the force-serial field set for the object's life.
template <class Base, fixedframe::SerialBranch kBranch>
class CFfSerialBranch : public Base {
public:
    CFfSerialBranch() { this->m_bForceSerial = 1; }
    ~CFfSerialBranch() override { this->m_bForceSerial = 0; }

    BOOL IsUsbCapable() override { return FALSE; }
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                         BYTE timeoutClass) override {
        return this->SerialTransact(frame, answerMode, showProgress, reportSilence, timeoutClass,
                                    fixedframe::SerialBranchRow(kBranch));
    }
};

// The first serial branch.
using CFfFirstSerialBranch = CFfSerialBranch<CInstrument_ZV32Y, fixedframe::SerialBranch::BolkJVReu>;
class CInstrument_BOLK_JVReu : public CFfFirstSerialBranch {
public:
    CInstrument_BOLK_JVReu() { ApplyModelRow(51); }
    explicit CInstrument_BOLK_JVReu(CSerialPortEx* port) : CInstrument_BOLK_JVReu() { m_pPort = port; }

    // firmware, language and data files (serial_flash.cpp)
    // TRUE when the meter answers "HI" to the upgrade command.
    int UpgradeCommandAD() override;
    // 'L' out, TRUE when the one byte back within 3 s is the expected one.
    int BootCommandL(BYTE expected) override;
    // "fw.hex" in 'P' packets, then the language files in 'Q' and the data file in 'D' packets;
    // each failure is shown once here. The work files are deleted, the USB link closed.
    int ProgramFlashImages() override;
    // The main image alone.
    std::vector<fixedframe::CImageCheck> ImageChecks() override;
    // 'G' out, as BootCommandL.
    BOOL SendByteWaitAck(BYTE expected);
    // One packet out (its length by its first byte), TRUE when the one byte back within 10 s is
    // the expected one.
    BOOL SendPacketWaitAck(const std::vector<BYTE>& packet, BYTE expected);
    // TRUE on success and when the package named no such files.
    BOOL SendLanguageFiles();
    BOOL SendDataFile();
};
FIXEDFRAME_MODEL_CLASS(CInstrument_BOLK_JVRus, CInstrument_BOLK_JVReu, 52);
FIXEDFRAME_MODEL_CLASS(CInstrument_PLOVIS_JVRus, CInstrument_BOLK_JVRus, 54);
FIXEDFRAME_MODEL_CLASS(CInstrument_PLOVIS_JVReu, CInstrument_BOLK_JVReu, 53);
FIXEDFRAME_MODEL_CLASS(CInstrument_PLOVIS_DURIX_kaf, CInstrument_PLOVIS_JVReu, 56);
FIXEDFRAME_MODEL_CLASS(CInstrument_HUV_DRUSKA, CInstrument_PLOVIS_DURIX_kaf, 82);
FIXEDFRAME_MODEL_CLASS(CInstrument_PLOVIS_VOK, CInstrument_PLOVIS_JVReu, 57);
FIXEDFRAME_MODEL_CLASS(CInstrument_VOK_DRUSKA, CInstrument_PLOVIS_VOK, 61);
FIXEDFRAME_MODEL_CLASS(CInstrument_VY_TAVeu, CInstrument_PLOVIS_JVReu, 60);
FIXEDFRAME_MODEL_CLASS(CInstrument_VY_XU, CInstrument_PLOVIS_JVReu, 66);
FIXEDFRAME_MODEL_CLASS(CInstrument_W7_DRUSKA, CInstrument_PLOVIS_JVReu, 74);
FIXEDFRAME_MODEL_CLASS(CInstrument_XU_DRUSKA, CInstrument_PLOVIS_JVReu, 76);
FIXEDFRAME_MODEL_CLASS(CInstrument_XU_NIVKO, CInstrument_PLOVIS_JVReu, 77);
FIXEDFRAME_MODEL_CLASS(CInstrument_XW7, CInstrument_XW_7, 45);
FIXEDFRAME_MODEL_CLASS(CInstrument_K_7, CInstrument_W_7, 22);
FIXEDFRAME_MODEL_CLASS(CInstrument_KELVO7, CInstrument_K_7, 30);
FIXEDFRAME_MODEL_CLASS(CInstrument_PLOVIS_DURIX, CInstrument_K_7, 36);

// The second serial branch (the cable meters).
using CFfSecondSerialBranch = CFfSerialBranch<CInstrument_K_7, fixedframe::SerialBranch::Kelvo5>;
class CInstrument_KELVO5 : public CFfSecondSerialBranch {
public:
    // memory, loggers and measurements
    // The family's logger list, after the category-5 items (which give the unit) and the
    // meter's OEM record; the records are CChannel_Bin_KELVO5.
    [[nodiscard]] int ReadBinList(CDirectoryNodeInfo* info) override;
    // The 116 header bytes from offset 16 of the logger's block.
    int ReadBinPropertyAlt2(BYTE file, BYTE* header) override;
    // The rows built from the logger's entries; ReadBlock2Items does so without progress.
    int ReadLogger(BYTE file, BYTE* rows, WORD count) override;
    int ReadBlock2Items(BYTE file, BYTE* rows, WORD count) override;
    // The rows from the held block's entries; FALSE when the block holds fewer entries.
    BOOL BuildLoggerRows(BYTE* rows, WORD count, BOOL quiet);
    // Entry i (from 1) of the held block; FALSE when the block does not hold it.
    BOOL DecodeLoggerEntry(BYTE i, fixedframe::KelvoLoggerEntry* entry);
    // Cell `cell` of row `row` into 12 bytes at `out` (the text and zeros after it).
    BOOL FormatLoggerCell(BYTE row, BYTE cell, fixedframe::KelvoLoggerEntry* entry, int group, char* out);
    // Every item of the further item list (category 5) read in turn; the unit from byte 510 of
    // the last. FALSE at the first failed read.
    BOOL ReadCategory5Items();

    // The meter's OEM record, read before its loggers.
    static constexpr size_t kOemRecordSize = 300;
    BYTE m_oemRecord[kOemRecordSize] = {};
    // The state of the row being formatted.
    fixedframe::KelvoRowState m_rowState;

    CInstrument_KELVO5() { ApplyModelRow(39); }
    explicit CInstrument_KELVO5(CSerialPortEx* port) : CInstrument_KELVO5() { m_pPort = port; }

    // The unit of the levels: 0 dBuV, 1 dBmV, 2 dBm.
    BYTE m_byLevelUnit = 0;

    // OEM record
    // The 300-byte image of file 17 to and from a CChannel_Oem block (cable_oem.cpp): from the
    // meter (connected) or an "oem_data.txt" the user picks, to the meter, to such a file, and
    // as the ".mem2" element "Oem File".
    int ReadOemRecord(BYTE* block) override;
    int ReadOemRecordAlt(BYTE* block) override;
    int WriteOemRecord(BYTE* block) override;
    int WriteOemRecordAlt(BYTE* block) override;
    int SaveOemDataText(BYTE* block) override;
    int SaveOemDat(BYTE* block) override;
    // The "Customize" record read into the node's folder: from the meter or a file chosen
    // (ReadCustomizeFolder), from the imported memory file (ReadOemListForImport).
    [[nodiscard]] int ReadOemListForImport(CDirectoryNodeInfo* info) override;
    [[nodiscard]] virtual BOOL ReadCustomizeFolder(CDirectoryNodeInfo* info);
    // The named element of the import file (the application's memory-file name), then its tags:
    // identity, unit and the five limits below. 0 after "Error! Invalid file format!".
    BYTE ImportDatFileText(BYTE type, BYTE number, CString& name, DWORD& serialNumber, BYTE& hardwareVersion,
                           BYTE& softwareMajor, BYTE& softwareMinor, CString& clientName, CString& comment) override;
    // The verdict limits: tenths of dBuV or dB, and a bit error ratio; unset until an import
    // sets them.
    std::optional<int16_t> minQAMPower;
    std::optional<int16_t> minQAMNmarg;
    std::optional<double> maxQAMAber;
    std::optional<int16_t> minAnLevel;
    std::optional<int16_t> minAnCN;

    // cable modem and meter commands (cable_modem.cpp)
    // TRUE when the meter answers "HI" to the upgrade command.
    int UpgradeCommandAD() override;
    // Opens the meter's tunnel for the link view: TRUE when it answers 'y' and two more bytes.
    int PrintInstrument() override;
    // Model 39's modem image ("cm.hex") through the console; FALSE only when it failed, which
    // message 21925 has reported.
    int UpgradeCableModem() override;
    // One modem image: 0 the file did not open, 2 the modem runs this version, 3 sent, 4
    // failure (reported). `first`: the console is opened here and the version asked for; the
    // models with two images send the second one on the console the first left open.
    int SendCableModemImage(BOOL first, const std::array<BYTE, 50>& version, const char* file);
    virtual BOOL OpenModemConsole();
    // The console's release text out; TRUE when the modem confirms with 'y'.
    BOOL CloseModemConsole();
    // The command bytes out (none when empty), then TRUE once the text came.
    BOOL ConsoleWaitText(const CString& command, const char* text);
    // The command out; `text` holds the marker on entry and the rest of its line on TRUE.
    BOOL ConsoleReadAfter(const CString& command, CString& text);

    // firmware images (cable_flash.cpp)
    // 'L' out: TRUE when the byte back within 3 s is the expected one. On model 46 that answer
    // marks the newer meters (revisions 103 and 200), otherwise the revisions become 100.
    int BootCommandL(BYTE expected) override;
    // "fw.hex" in 'P' packets (the opening packet only on model 39), model 39's language
    // files in 'Q' packets, then 'G'; failures shown here. The work file is deleted and the USB
    // link closed in every case.
    int ProgramFlashImages() override;
    // The main image alone.
    std::vector<fixedframe::CImageCheck> ImageChecks() override;
    BOOL SendByteWaitAck(BYTE expected);
    // One raw packet ('P', 'Q' or 'p', its length by its first byte); TRUE when the byte back
    // within 10 s is the expected one.
    BOOL SendPacketWaitAck(const std::vector<BYTE>& packet, BYTE expected);
    // 1 when sent (or there were none), 2 when they failed.
    int SendLanguagePackets();
    // The packet path shared with the newer models 46 and 48.
    BOOL ProgramPacketImages();

protected:
    // What tells the two console dialogues apart.
    virtual const fixedframe::CModemVariant& ModemVariant() const;
    // The offset of the first logger entry in the block.
    virtual size_t FirstEntryOffset() const { return 132; }
};

class CInstrument_KELVO1 : public CInstrument_KELVO5 {
public:
    // memory, loggers and measurements
    // The 144 header bytes from offset 16 of the logger's block.
    int ReadBinPropertyAlt1(BYTE file, BYTE* header) override;

    CInstrument_KELVO1() { ApplyModelRow(46); }
    explicit CInstrument_KELVO1(CSerialPortEx* port) : CInstrument_KELVO1() { m_pPort = port; }

    // cable modem (cable_modem.cpp)
    // "second_cm.hex", then "cm.hex" unless the first was current; `result` the result so far
    // in, the final one out.
    void UpgradeCableModems(BOOL* result);
    BOOL OpenModemConsole() override;

    // firmware images (cable_flash.cpp)
    // The newer meters (model 48, model 46 from revision 103 or second revision 200): the
    // external flash erased, the packet path, the restart with the port found again by its USB
    // ids, the language blocks and the modem. The older ones: every image in 0x93 blocks.
    int ProgramFlashImages() override;
    // The main image, the second firmware (model 48's display image), the QAM and FPGA images.
    std::vector<fixedframe::CImageCheck> ImageChecks() override;
    // 'E' and the address (little-endian) out; TRUE when the one byte back is the expected one.
    int BootCommandE(DWORD address, DWORD expected) override;
    // The second revision word from the 0xC2 frame.
    BOOL DetectBootMode() override;
    // Areas 1 second firmware, 2 QAM, 3 languages, 4 FPGA: TRUE when the meter answers 0x08.
    BOOL EraseFlashArea(BYTE area) override;
    BOOL UpgradeFpgaFlash() override;
    // One 256-byte block; TRUE only when the meter echoes it whole and adds 0x06.
    BOOL WriteImageBlock(WORD index, const BYTE* data);
    BOOL ProgramSecondFirmware();
    BOOL ProgramQamFlash();
    BOOL SendLanguageBlocks();
    // Model 48's display image in 'p' packets.
    BOOL ProgramDisplayFlash();
    // 'c' out, as BootCommandL.
    BOOL SendResetByteWaitAck(BYTE expected);

protected:
    const fixedframe::CModemVariant& ModemVariant() const override;
    size_t FirstEntryOffset() const override { return 160; }
};

class CInstrument_KELVO48 : public CInstrument_KELVO1 {
public:
    // memory, loggers and measurements
    // The display dump: the work file CInstrument::kDisplayDumpFile.
    static constexpr INT_PTR kDisplayDumpSize = 20278;
    [[nodiscard]] int CaptureScreen() override;

    CInstrument_KELVO48() { ApplyModelRow(48); }
    explicit CInstrument_KELVO48(CSerialPortEx* port) : CInstrument_KELVO48() { m_pPort = port; }
};

FIXEDFRAME_MODEL_CLASS(CInstrument_W_8, CInstrument_W_7, 23);
FIXEDFRAME_MODEL_CLASS(CInstrument_X7_8PSK, CInstrument_X_7, 26);
FIXEDFRAME_MODEL_CLASS(CInstrument_X_7R, CInstrument_X_7, 27);
// Model code 1000: the factory has no case for it, so nothing creates it; it is not registered.
FIXEDFRAME_MODEL_CLASS(CInstrument_ZEL_TAV, CInstrument_X_7, 1000);
