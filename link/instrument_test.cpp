#include "link/instrument.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "testing/scripted_messagebox.h"

namespace {

// A model that gives only what every model must give.
class CBareModel : public CInstrument {
public:
    int SendHomeKey() override { return 1; }
    int SendKey(BYTE) override { return 1; }
    CByteArray* Transact(CByteArray* frame, WORD, int, int, BYTE) override {
        delete frame;
        return nullptr;
    }
};

struct Scratch {
    CString text;
    CString lines[CInstrument::kUserDataLines];
    CByteArray bytes;
    DWORD dw = 0;
    BYTE by = 0;
};

struct DefaultRow {
    const char* call;
    std::function<double(CInstrument&, Scratch&)> run;
    double expected;
};

#define ROW(expected, ...) \
    DefaultRow { #__VA_ARGS__, [](CInstrument& m, Scratch& s) { return double(__VA_ARGS__); }, expected }

// Every operation with a plain default, in slot order.
const DefaultRow kDefaults[] = {
    ROW(0, (m.ResetRxBuffer(), 0)),
    ROW(0, m.ReadLoggerRecords(0, nullptr, nullptr, 0, 0)),
    ROW(0, m.WriteMemPlanList(0, nullptr, 0, nullptr, nullptr, CString())),
    ROW(0, m.EraseRplItem(0, CString())),
    ROW(0, m.WriteRplList(0, 0, nullptr, nullptr, CString())),
    ROW(0, m.WritePlanList(0, nullptr, 0, nullptr, nullptr, CString())),
    ROW(0, m.ReadPlanList(0, nullptr, nullptr, 0)),
    ROW(0, m.ReadLongParameter()),
    ROW(0, (m.SetPlanName(0), 0)),
    ROW(0, m.WritePlanByKind(0)),
    ROW(0, m.SetFastBaud()),
    ROW(1, m.EraseStandardMemory()),
    ROW(0, m.RestoreBaud()),
    ROW(1, m.UpgradeNidBoard()),
    ROW(5, m.GetMaxMemories()),
    ROW(0, m.SetPositionState(0, 0, 0)),
    ROW(0, m.SendHCommand()),
    ROW(0, m.EraseItemByKind(0, 0)),
    ROW(0, m.ReadInstrumentFiles(0, nullptr)),
    ROW(1, m.CloseAuxObject()),
    ROW(0, m.CaptureScreen()),
    ROW(0, m.UsesAltScreenLayout()),
    ROW(0, m.ReadConfigByte(nullptr)),
    ROW(0, m.ReadParameterByIndex(0, nullptr)),
    ROW(0, m.ReadParameter(0)),
    ROW(0, m.UpgradeMpegDecoder()),
    ROW(0, m.WritePlanByKindVerified(0, 0)),
    ROW(0, m.OpenUsbLink()),
    ROW(0, m.QueryReady()),
    ROW(0, m.ExecFlashOp(0)),
    ROW(0, m.WriteMemoryBlock(0, nullptr, 0)),
    ROW(0, m.WriteCustomHeader(0, nullptr)),
    ROW(0, m.WriteTerStdPlanA(0, nullptr, CString())),
    ROW(0, m.WriteTerStdPlanB(0, nullptr, CString(), nullptr)),
    ROW(0, m.WriteTerStdNewPlanA(0, nullptr, CString(), 0)),
    ROW(0, m.WriteTerStdNewPlanB(0, nullptr, CString(), 0, nullptr)),
    ROW(0, m.WriteTerStdPlanC(0, nullptr, CString(), nullptr)),
    ROW(0, m.WriteTerStdPlanD(0, nullptr, CString())),
    ROW(0, m.WriteTerStdPlanE(0, nullptr, CString(), nullptr)),
    ROW(0, m.WriteTerStdNewPlanC(0, nullptr, CString(), 0, nullptr)),
    ROW(0, m.WriteTerStdNewPlanD(0, nullptr, CString(), 0)),
    ROW(0, m.WriteTerStdNewPlanE(0, nullptr, CString(), 0, nullptr)),
    ROW(0, m.ReadTerStdPlan(0, nullptr)),
    ROW(0, m.ReadTerStdNewPlan(0, nullptr)),
    ROW(0, m.ReadRplList(s.text, nullptr, nullptr, nullptr)),
    ROW(0, m.WriteChPlanHeaderA(0, nullptr)),
    ROW(0, m.WriteChPlanHeaderB(0, nullptr)),
    ROW(0, m.ReadChPlanHeader(0, nullptr)),
    ROW(0, m.EraseChPlanItem(0, CString())),
    ROW(0, m.ReadAutoscanBlock(0, 0, nullptr)),
    ROW(0, m.ReadDirTVAnalog(nullptr, nullptr)),
    ROW(0, m.WriteDirTVAnalog(nullptr, nullptr)),
    ROW(0, m.ImportChannelSatellite(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, CString())),
    ROW(0, m.ReadDirTVDigital(nullptr, nullptr)),
    ROW(0, m.WriteDirTVDigital(nullptr, nullptr)),
    ROW(0, m.ReadDirSATDigital(nullptr, nullptr)),
    ROW(0, m.WriteDirSATDigital(nullptr, nullptr)),
    ROW(0, m.ReadDirSATAnalog(nullptr, nullptr)),
    ROW(0, m.WriteDirSATAnalog(nullptr, nullptr)),
    ROW(0, m.WriteMemPlanA(0, nullptr, 0, CString())),
    ROW(0, m.WriteMemPlanExA(0, nullptr, 0, CString())),
    ROW(0, m.WriteMemPlanB(0, nullptr, 0, CString(), nullptr)),
    ROW(0, m.WriteMemPlanExB(0, nullptr, 0, CString(), nullptr)),
    ROW(0, m.WriteMemPlanC(0, nullptr, 0, CString(), nullptr)),
    ROW(0, m.WriteMemPlanD(0, nullptr, 0, CString())),
    ROW(0, m.WriteMemPlanExC(0, nullptr, 0, CString(), nullptr)),
    ROW(0, m.WriteMemPlanE(0, nullptr, 0, CString(), nullptr, 0)),
    ROW(0, m.WriteMemPlanExD(0, nullptr, 0, CString(), nullptr)),
    ROW(0, m.ReadMemPlan(0, nullptr, 0)),
    ROW(0, m.ReadMemPlanEx(0, nullptr, 0)),
    ROW(0, m.WriteMemPlanHeader(0, nullptr)),
    ROW(0, m.ReadMemPlanHeader(0, nullptr)),
    ROW(0, m.EraseMemPlanItem(0)),
    ROW(0, m.EraseMemPlanItemEx(0)),
    ROW(0, m.EraseUserData(0)),
    ROW(0, m.Reserved81(0, 0, 0, 0)),
    ROW(0, m.ReadLogger(0, nullptr, 0)),
    ROW(0, m.ReadBlock2Items(0, nullptr, 0)),
    ROW(0, m.ReadLoggerEx(0, 0, nullptr, 0)),
    ROW(0, m.ReadKojLogger(0, nullptr, 0, nullptr)),
    ROW(0, m.Reserved85(0, 0)),
    ROW(0, m.ReadBinPropertyAlt1(0, nullptr)),
    ROW(0, m.ReadBinPropertyAlt2(0, nullptr)),
    ROW(0, m.ReadBinPropertyExA(0, nullptr)),
    ROW(0, m.ReadBinProperty(0, nullptr)),
    ROW(0, m.ReadBinPropertyExB(0, nullptr)),
    ROW(0, m.EraseLoggerItem(0)),
    ROW(0, m.EraseKojLoggerItem(0)),
    ROW(0, m.ReadBlock(0, 0)),
    ROW(0, m.ReadSpectrum(s.text, 0, nullptr, 0)),
    ROW(0, m.ReadSpectrumAlt(s.text, 0, 0, nullptr, 0)),
    ROW(0, m.EraseSpectrumItem(0)),
    ROW(0, m.EraseSpectrumItemAlt(0, 0)),
    ROW(1, m.WriteSatAnalogTable(0, {})),
    ROW(1, m.WriteSatDigitalTable(0, {})),
    ROW(0, m.ReadSatTables()),
    ROW(0, m.RestartAfterMicroFlash()),
    ROW(0, m.RestartAfterExternalFlash()),
    ROW(0, m.CheckExternalFlash(s.bytes)),
    ROW(0, m.VerifyExternalFlash(s.bytes, 0)),
    ROW(0, m.EraseExternalFlash()),
    ROW(0, m.BootBeginWrite(0)),
    ROW(0, m.BootEndWrite(0)),
    ROW(0, m.BootBeginVerify(0)),
    ROW(0, m.BootEndVerify(0)),
    ROW(1, m.Reserved110()),
    ROW(0, m.ListDirectoryEntries(nullptr, 0)),
    ROW(0, m.ReadPlansAndLoggers(nullptr)),
    ROW(0, m.ReadLoggers(nullptr)),
    ROW(1, m.IsMemoryUnchanged()),
    ROW(0, m.ReadOemRecord(nullptr)),
    ROW(0, m.WriteOemRecord(nullptr)),
    ROW(0, m.WriteOemRecordAlt(nullptr)),
    ROW(0, m.SaveOemDataText(nullptr)),
    ROW(0, (m.EndSession(), 0)),
    ROW(0, m.UpgradeCableModem()),
    ROW(0, m.ReadMemory(0, 0)),
    ROW(0, m.Identify()),
    ROW(0, m.ReadVersion(0)),
    ROW(1, m.DetectBootMode()),
    ROW(0, m.ReadFirmwareRevision()),
    ROW(0, m.Connect()),
    ROW(0, m.GetFileAddress(0, nullptr)),
    ROW(0, m.OpenSatChannelList()),
    ROW(0, m.ReadSatChannel()),
    ROW(0, m.Reserved144()),
    ROW(0, m.WriteSatChannel(CString(), CString())),
    ROW(875.0, m.GetTerrMaxFreqMHz()),
    ROW(48.0, m.GetTerrMinFreqMHz()),
    ROW(2150.0, m.GetSatMaxFreqMHz()),
    ROW(950.0, m.GetSatMinFreqMHz()),
    ROW(1, m.EraseUnlistedChPlans({})),
    ROW(1, m.EraseUnlistedMemPlans({})),
    ROW(1, m.EraseUnlistedAutoscans({})),
    ROW(0, m.HasScreenCapture()),
    ROW(0, m.ReadDirectory()),
    ROW(0, m.ReadMasterList(nullptr)),
    ROW(0, m.ReadCustomList(nullptr)),
    ROW(0, m.ReadBinList(nullptr)),
    ROW(0, m.ReadUserDataList(nullptr)),
    ROW(0, m.ResetViaModemLines()),
    ROW(0, m.WriteUserData(CString(), s.lines)),
    ROW(0, m.ReadUserData(s.text, s.lines)),
    ROW(1, m.CanWriteMemory()),
    ROW(0, m.IsUsbCapable()),
    ROW(0, (m.CloseUsbLink(), 0)),
    ROW(0, m.ModuleSend(nullptr, 0, 0)),
    ROW(0, m.ModuleReceive(0, 0, 0, s.text)),
    ROW(0, m.ModuleTransact(0, 0, nullptr, 0, 0, 0, s.text)),
    ROW(0, m.PrintInstrument()),
    ROW(0, m.ReadOemName(0, nullptr)),
    ROW(0, m.ReadOemFile(0, nullptr)),
    ROW(0, m.WriteOemFile(0, nullptr, nullptr)),
    ROW(0, m.ExportOemData(0, nullptr, nullptr)),
    ROW(0, m.EraseOemItem(0, CString())),
    ROW(0, m.ReadThresholdName(0, nullptr)),
    ROW(0, m.ReadThresholdFile(0, nullptr)),
    ROW(0, m.WriteThresholdFile(0, nullptr, nullptr)),
    ROW(0, m.EraseThresholdItem(0, CString())),
    ROW(0, m.ReadOemRefFile(0, nullptr)),
    ROW(0, m.WriteOemRefFile(0, 0)),
    ROW(0, m.ExportOemRefData(0, 0)),
    ROW(0, m.EraseOemRefItem(0, CString())),
    ROW(0, m.ReadStandardPlans(nullptr, nullptr)),
    ROW(0, (m.SetDataBuffer(nullptr, 0), 0)),
    ROW(0, m.ReadStatisticsBlock()),
    ROW(0, m.ReadInstrumentStatistics(nullptr)),
    ROW(0, m.DefragMemory()),
    ROW(0, m.SaveTerStdPlanDat(0, nullptr, CString(), nullptr)),
    ROW(0, m.SaveTerStdNewPlanDat(0, nullptr, CString(), 0, nullptr)),
    ROW(0, m.SaveCustomPlanDatEx(0, nullptr, 0, CString(), nullptr, 0)),
    ROW(0, m.SaveCustomPlanDat(0, nullptr, 0, CString(), nullptr, 0)),
    ROW(0, m.SaveOemDat(nullptr)),
    ROW(0, m.SaveOemDatEx(0, nullptr, nullptr)),
    ROW(0, m.SaveOemRefDat(0, 0)),
    ROW(0, m.ReadInstrumentFilesForImport(0, nullptr)),
    ROW(0, m.ParseDirectory()),
    ROW(0, m.ReadMasterListForImport(nullptr)),
    ROW(0, m.ReadCustomListForImport(nullptr)),
    ROW(0, m.ReadOemListForImport(nullptr)),
    ROW(0, m.ReadOemRecordAlt(nullptr)),
    ROW(0, m.ImportDatFileText(0, 0, s.text, s.dw, s.by, s.by, s.by, s.text, s.text)),
    ROW(0, m.UpgradeCommandAD()),
    ROW(0, m.BootCommandL(0)),
    ROW(0, m.BootCommandE(0, 0)),
    ROW(0, m.BootCommandC(0)),
    ROW(0, m.DownloadKojPlans(CString())),
    ROW(0, m.SendRawCommand({})),
};

#undef ROW

TEST(InstrumentDefaults, ModelThatOverridesNothingAnswersTheRootDefaultEverywhere) {
    CBareModel model;
    for (const DefaultRow& row : kDefaults) {
        Scratch scratch;
        EXPECT_EQ(row.run(model, scratch), row.expected) << row.call;
    }
}

// A package may bring a NID image that the model's class cannot send: the upgrade must not
// pass for it.
TEST(InstrumentDefaults, NidBoardDefaultFailsWhileANidImageWaits) {
    CBareModel model;
    model.m_bNidPresent = 1;
    model.m_nNidLineCount = 3;
    EXPECT_EQ(model.UpgradeNidBoard(), FALSE);
}

TEST(InstrumentDefaults, FreshInstrumentHoldsNoIdentityNoPortAndNoTimers) {
    CBareModel model;
    CString name = "old";
    EXPECT_EQ(model.m_nModelCode, 0);
    EXPECT_TRUE(model.GetModelName(name).IsEmpty());
    EXPECT_EQ(model.GetSerialNumber(), 0u);
    EXPECT_EQ(model.GetVersionMajor(), 0);
    EXPECT_EQ(model.GetVersionMinor(), 0);
    EXPECT_EQ(model.GetFirmwareRevision(), 0);
    EXPECT_EQ(model.GetSecondRevision(), 0);
    EXPECT_EQ(model.m_wBootBaudRate, 9600);
    EXPECT_EQ(model.m_pPort, nullptr);
    EXPECT_EQ(model.m_pTimerThread, nullptr);
    EXPECT_EQ(model.m_pTimer2Thread, nullptr);
    EXPECT_EQ(model.m_bForceSerial, 0);
}

TEST(InstrumentDefaults, IdentityAccessorsReportWhatWasStored) {
    CBareModel model;
    model.m_strModelName = "ZV38";
    model.m_dwSerialNumber = 123456;
    model.m_byVersionMajor = 2;
    model.m_byVersionMinor = 17;
    model.m_wFirmwareRevision = 0x1234;
    model.m_wSecondRevision = 0x0102;
    CString name;
    EXPECT_EQ(model.GetModelName(name), "ZV38");
    EXPECT_EQ(&model.GetModelName(name), &name);
    EXPECT_EQ(model.GetSerialNumber(), 123456u);
    EXPECT_EQ(model.GetVersionMajor(), 2);
    EXPECT_EQ(model.GetVersionMinor(), 17);
    EXPECT_EQ(model.GetFirmwareRevision(), 0x1234);
    EXPECT_EQ(model.GetSecondRevision(), 0x0102);
}

TEST(InstrumentDefaults, PrintHeaderEmptiesBothTextsAndAnswersOne) {
    CBareModel model;
    CString title = "title", line = "model";
    EXPECT_EQ(model.GetPrintHeader(title, line), 1);
    EXPECT_TRUE(title.IsEmpty());
    EXPECT_TRUE(line.IsEmpty());
}

TEST(InstrumentDefaults, BootModePromptsShowTheirTextAndAnswerTheBox) {
    CBareModel model;
    CScriptedMessageBox boxes;
    boxes.Answer(IDOK);
    boxes.Answer(IDCANCEL);
    EXPECT_EQ(model.PromptEnterBootMode(), IDOK);
    EXPECT_EQ(model.PromptExitBootMode(), IDCANCEL);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Verify if you are in boot mode");
    EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_ICONQUESTION | MB_OK));
    EXPECT_EQ(boxes.Boxes()[1].text, "Remember to exit from boot mode");
    EXPECT_EQ(boxes.Boxes()[1].type, UINT(MB_ICONINFORMATION | MB_OK));
}

TEST(InstrumentDefaults, SendAndWaitAckWithoutPortReleasesTheBytesAndAnswersZero) {
    CBareModel model;
    auto* bytes = new CByteArray;
    bytes->Add('P');
    const BYTE ack = 0x06;
    EXPECT_EQ(model.SendAndWaitAck(bytes, &ack, 0), 0);  // ASan reports the array if it leaked
}

class CAuxProbe : public CAuxObject {
public:
    explicit CAuxProbe(int& releases) : m_releases(releases) {}
    void Release() override { ++m_releases; }

private:
    int& m_releases;
};

TEST(InstrumentDefaults, CloseAuxObjectReleasesOnlyAHeldObject) {
    CBareModel model;
    int releases = 0;
    CAuxProbe aux(releases);
    model.m_pAuxObject = &aux;
    model.m_bAuxHeld = 0;
    EXPECT_EQ(model.CloseAuxObject(), 1);
    EXPECT_EQ(releases, 0);
    model.m_bAuxHeld = 1;
    EXPECT_EQ(model.CloseAuxObject(), 1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(model.m_pAuxObject, nullptr);
    EXPECT_EQ(model.m_bAuxHeld, 0);
}

TEST(InstrumentSatChannels, CountAboveNinetyEightIsRefusedAndTheOldCountKept) {
    CBareModel model;
    EXPECT_EQ(model.SetSatChannelCount(98), 1);
    EXPECT_EQ(model.GetSatChannelCount(), 98);
    EXPECT_EQ(model.SetSatChannelCount(99), 0);
    EXPECT_EQ(model.GetSatChannelCount(), 98);
    EXPECT_EQ(model.SetSatChannelCount(0), 1);
    EXPECT_EQ(model.GetSatChannelCount(), 0);
}

TEST(InstrumentMemoryRecords, AccessorsAddressRecordAndEntryByTheLayout) {
    CBareModel model;
    BYTE* record3 = model.m_memoryRecords[3];
    const WORD count = 0x0102;
    std::memcpy(record3, &count, 2);
    record3[19] = 0x5A;
    BYTE* entry7 = record3 + 24 + 16 * 7;
    entry7[4] = 0xAB;
    entry7[5] = 0xCD;

    EXPECT_EQ(model.GetMemoryChannelCount(3), 0x0102);
    EXPECT_EQ(model.GetMemoryRecordFlag(3), 0x5A);
    EXPECT_EQ(model.GetMemoryRecordPtr(3), record3 + 2);
    EXPECT_EQ(model.GetMemoryChannelPtr(3, 7), entry7);
    EXPECT_EQ(model.GetChannelWord(3, 7), 0xABCD);
    EXPECT_EQ(model.GetMemoryChannelPtr(14, 199), model.m_memoryRecords[14] + 24 + 16 * 199);
}

TEST(InstrumentMemoryRecords, IndexesOutsideTheRecordsAnswerNothingInsteadOfReadingBeyond) {
    CBareModel model;
    EXPECT_EQ(model.GetMemoryChannelCount(15), 0);
    EXPECT_EQ(model.GetMemoryRecordFlag(255), 0);
    EXPECT_EQ(model.GetMemoryRecordPtr(15), nullptr);
    EXPECT_EQ(model.GetMemoryChannelPtr(0, 200), nullptr);
    EXPECT_EQ(model.GetChannelWord(15, 0), 0);
}

// ---- Directory entries ---------------------------------------------------------------------

struct FieldRow {
    int field;
    int byte;  // -1: no byte
};

TEST(InstrumentDirectoryEntries, AnalogFieldsAddressTheirBytes) {
    const FieldRow rows[] = {{0, 0},  {1, 1},  {2, 2},   {3, 3},   {4, 7},   {5, 6},  {6, 5},
                             {7, 4},  {8, 14}, {9, 15},  {10, 16}, {11, 17}, {12, -1}, {255, -1}};
    CBareModel model;
    for (const FieldRow& row : rows) {
        std::array<BYTE, 20> entry{};
        for (int i = 0; i < 20; ++i) entry[i] = static_cast<BYTE>(0x40 + i);
        EXPECT_EQ(model.GetAnalogRecordField(row.field, entry.data()), row.byte < 0 ? 255 : 0x40 + row.byte)
            << "field " << row.field;
    }
}

TEST(InstrumentDirectoryEntries, DigitalFieldsAddressTheirBytes) {
    const FieldRow rows[] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 7},   {5, 6},   {6, 5},
                             {7, 4},   {8, 8},   {9, 13},  {10, 15}, {11, 14}, {12, 16}, {13, 17},
                             {14, 18}, {15, 19}, {16, -1}, {200, -1}};
    CBareModel model;
    for (const FieldRow& row : rows) {
        std::array<BYTE, 20> entry{};
        for (int i = 0; i < 20; ++i) entry[i] = static_cast<BYTE>(0x40 + i);
        EXPECT_EQ(model.GetDigitalRecordField(row.field, entry.data()), row.byte < 0 ? 255 : 0x40 + row.byte)
            << "field " << row.field;
    }
}

TEST(InstrumentDirectoryEntries, SettingTheWordsTopFieldClearsTheLowerFieldsSetBefore) {
    CBareModel model;
    std::array<BYTE, 20> entry{};
    model.SetAnalogRecordField(7, entry.data(), 0x11);
    model.SetAnalogRecordField(6, entry.data(), 0x22);
    model.SetAnalogRecordField(5, entry.data(), 0x33);
    model.SetAnalogRecordField(4, entry.data(), 0x44);
    EXPECT_EQ((std::array<BYTE, 4>{entry[4], entry[5], entry[6], entry[7]}), (std::array<BYTE, 4>{0, 0, 0, 0x44}));

    entry.fill(0);
    model.SetAnalogRecordField(4, entry.data(), 0x44);
    model.SetAnalogRecordField(5, entry.data(), 0x33);
    model.SetAnalogRecordField(6, entry.data(), 0x22);
    model.SetAnalogRecordField(7, entry.data(), 0x11);
    EXPECT_EQ((std::array<BYTE, 4>{entry[4], entry[5], entry[6], entry[7]}),
              (std::array<BYTE, 4>{0x11, 0x22, 0x33, 0x44}));
}

TEST(InstrumentDirectoryEntries, LowerFieldsOfAWordAreOredIn) {
    CBareModel model;
    std::array<BYTE, 20> entry{};
    entry[6] = 0x0F;
    model.SetAnalogRecordField(5, entry.data(), 0xF0);
    EXPECT_EQ(entry[6], 0xFF);

    entry.fill(0);
    model.SetDigitalRecordField(10, entry.data(), 0x12);
    model.SetDigitalRecordField(11, entry.data(), 0x34);
    EXPECT_EQ(entry[15], 0x12);
    EXPECT_EQ(entry[14], 0x34);
    model.SetDigitalRecordField(10, entry.data(), 0x56);
    EXPECT_EQ(entry[15], 0x56);
    EXPECT_EQ(entry[14], 0x00);
}

TEST(InstrumentDirectoryEntries, PlainFieldsAreStoredAndUnknownFieldsChangeNothing) {
    CBareModel model;
    std::array<BYTE, 20> entry{};
    model.SetDigitalRecordField(9, entry.data(), 0x77);
    model.SetAnalogRecordField(11, entry.data(), 0x66);
    EXPECT_EQ(entry[13], 0x77);
    EXPECT_EQ(entry[17], 0x66);

    std::array<BYTE, 20> before = entry;
    model.SetAnalogRecordField(12, entry.data(), 0xEE);
    model.SetDigitalRecordField(16, entry.data(), 0xEE);
    EXPECT_EQ(entry, before);
}

TEST(InstrumentHex, CharactersAndPairsConvertAndNonDigitsCountAsZero) {
    CBareModel model;
    EXPECT_EQ(model.HexCharValue('7'), 7);
    EXPECT_EQ(model.HexCharValue('b'), 11);
    EXPECT_EQ(model.HexCharValue('F'), 15);
    EXPECT_EQ(model.HexCharValue('G'), 0);
    EXPECT_EQ(model.HexPairValue("A5"), 0xA5);
    EXPECT_EQ(model.HexPairValue("x3"), 0x03);
}

}  // namespace
