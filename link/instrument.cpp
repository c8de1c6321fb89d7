/*
 * Supplies the behaviour a meter has when its model class adds none of its own, together with the
 * helpers that model classes can share. Many of the defaults do no work and answer 0 or FALSE;
 * some answer 1 or TRUE so that a caller's sequence goes on when there is nothing to do. The
 * memory accessors all reach the record images through one bounds-checked lookup, and a bad index
 * comes out as null or 0. The directory-entry setters build multi-byte words piece by piece, so
 * their fields must be set from the most significant one down. Two separate count-downs serve the
 * timeouts, the second of which also drives the blocking wait.
 */
#include "link/instrument.h"

#include <cstring>
#include <iterator>

#include "link/timer_thread.h"
#include "platform/base/messagebox.h"

namespace {
constexpr UINT IDS_VERIFY_BOOT_MODE = 21771;  // "Verify if you are in boot mode"
constexpr UINT IDS_EXIT_BOOT_MODE = 21772;    // "Remember to exit from boot mode"

// Directory entries: which byte of the entry each field number addresses.
constexpr int kAnalogFieldByte[] = {0, 1, 2, 3, 7, 6, 5, 4, 14, 15, 16, 17};
// The index is the field number and the value its byte in the entry, so field 10 is byte 15 and
// field 11 byte 14. Bytes 9 to 12 belong to no field and cannot be reached this way. An entry
// passed in needs at least 20 bytes, an analog one at least 18.
constexpr int kDigitalFieldByte[] = {0, 1, 2, 3, 7, 6, 5, 4, 8, 13, 15, 14, 16, 17, 18, 19};
// The answer for a field number outside the table. A stored byte of 255 reads the same, so the
// answer alone does not tell the two apart.
constexpr BYTE kNoField = 255;
}  // namespace

CInstrument::CInstrument() = default;

// The count-downs are stopped first, while the members still exist, because a running one can
// raise a flag inside this object, as the wait does with m_bWaitExpired. A derived class's part is
// already gone at this point, so a timer given a flag that lives there has to be stopped in that
// class's own destructor.
CInstrument::~CInstrument() {
    StopTimerThread();
    StopTimer2Thread();
    m_pUpgradeProgress.reset();
    m_bForceSerial = 0;
}

// ---- Defaults of the interface, in slot order --------------------------------------------------

void CInstrument::ResetRxBuffer() {}
// Like the other reading defaults below, this leaves the buffers exactly as the caller passed
// them. A caller has to look at the result before using what is in them.
int CInstrument::ReadLoggerRecords(BYTE, BYTE*, BYTE*, WORD, BYTE) { return 0; }
int CInstrument::WriteMemPlanList(BYTE, BYTE*, BYTE, BYTE*, BYTE*, const CString&) { return 0; }
int CInstrument::EraseRplItem(BYTE, const CString&) { return 0; }
int CInstrument::WriteRplList(BYTE, WORD, const BYTE*, BYTE*, const CString&) { return 0; }
int CInstrument::WritePlanList(BYTE, BYTE*, BYTE, BYTE*, BYTE*, const CString&) { return 0; }
int CInstrument::ReadPlanList(BYTE, BYTE*, BYTE*, WORD) { return 0; }
int CInstrument::ReadLongParameter() { return 0; }
void CInstrument::SetPlanName(int) {}
int CInstrument::WritePlanByKind(BYTE) { return 0; }
int CInstrument::SetFastBaud() { return 0; }
// Answers 1: callers go on when the model has nothing to do for them.
BOOL CInstrument::EraseStandardMemory() { return TRUE; }
int CInstrument::RestoreBaud() { return 0; }
// Nothing to do for a model without a NID board; a package that brought a NID image for a model
// whose class cannot program it has not been applied.
BOOL CInstrument::UpgradeNidBoard() { return m_bNidPresent ? FALSE : TRUE; }
// The limit for a model that states none of its own; this is a real count, not a sign of success
// or failure.
int CInstrument::GetMaxMemories() { return 5; }
int CInstrument::SetPositionState(BYTE, WORD, BYTE) { return 0; }
int CInstrument::SendHCommand() { return 0; }
BOOL CInstrument::EraseItemByKind(BYTE, BYTE) { return FALSE; }
int CInstrument::ReadInstrumentFiles(int, CMemoryDoc*) { return 0; }

// The count is the first two bytes of the record image. A record number out of range gives 0, the
// same as a record without channels.
WORD CInstrument::GetMemoryChannelCount(BYTE record) {
    const BYTE* image = MemoryRecord(record);
    if (!image) return 0;
    WORD count;
    // Copied byte by byte because the image is a plain byte array that need not be aligned for a
    // WORD. On a little-endian host the bytes 05 01 give 261. The channel word inside an entry has
    // the opposite order, so the two reads cannot share one helper.
    std::memcpy(&count, image, sizeof count);  // kept in the host's byte order
    return count;
}

// The held flag decides whether there is a reference to give back: without it a pointer is left
// alone and not released. Clearing both the pointer and the flag makes a second call harmless, as
// it finds nothing held and still answers TRUE.
BOOL CInstrument::CloseAuxObject() {
    if (m_bAuxHeld && m_pAuxObject) {
        m_pAuxObject->Release();
        m_pAuxObject = nullptr;
    }
    m_bAuxHeld = 0;
    return TRUE;
}

int CInstrument::CaptureScreen() { return 0; }
BOOL CInstrument::UsesAltScreenLayout() { return FALSE; }
int CInstrument::ReadConfigByte(WORD*) { return 0; }
int CInstrument::ReadParameterByIndex(BYTE, WORD*) { return 0; }
WORD CInstrument::ReadParameter(WORD) { return 0; }
BOOL CInstrument::UpgradeMpegDecoder() { return FALSE; }
int CInstrument::WritePlanByKindVerified(BYTE, BYTE) { return 0; }
BOOL CInstrument::OpenUsbLink() { return FALSE; }
BOOL CInstrument::QueryReady() { return FALSE; }
int CInstrument::ExecFlashOp(BYTE) { return 0; }
int CInstrument::WriteMemoryBlock(DWORD, const BYTE*, DWORD) { return 0; }
int CInstrument::WriteCustomHeader(BYTE, BYTE*) { return 0; }
int CInstrument::WriteTerStdPlanA(BYTE, BYTE*, const CString&) { return 0; }
int CInstrument::WriteTerStdPlanB(BYTE, BYTE*, const CString&, BYTE*) { return 0; }
int CInstrument::WriteTerStdNewPlanA(BYTE, BYTE*, const CString&, WORD) { return 0; }
int CInstrument::WriteTerStdNewPlanB(BYTE, BYTE*, const CString&, WORD, BYTE*) { return 0; }
int CInstrument::WriteTerStdPlanC(BYTE, BYTE*, const CString&, BYTE*) { return 0; }
int CInstrument::WriteTerStdPlanD(BYTE, BYTE*, const CString&) { return 0; }
int CInstrument::WriteTerStdPlanE(BYTE, BYTE*, const CString&, BYTE*) { return 0; }
int CInstrument::WriteTerStdNewPlanC(BYTE, BYTE*, const CString&, WORD, BYTE*) { return 0; }
int CInstrument::WriteTerStdNewPlanD(BYTE, BYTE*, const CString&, WORD) { return 0; }
int CInstrument::WriteTerStdNewPlanE(BYTE, BYTE*, const CString&, WORD, BYTE*) { return 0; }
int CInstrument::ReadTerStdPlan(BYTE, BYTE*) { return 0; }
int CInstrument::ReadTerStdNewPlan(BYTE, BYTE*) { return 0; }
int CInstrument::ReadRplList(CString&, BYTE*, BYTE*, WORD*) { return 0; }
int CInstrument::WriteChPlanHeaderA(BYTE, BYTE*) { return 0; }
int CInstrument::WriteChPlanHeaderB(BYTE, BYTE*) { return 0; }
int CInstrument::ReadChPlanHeader(BYTE, BYTE*) { return 0; }
int CInstrument::EraseChPlanItem(BYTE, const CString&) { return 0; }
int CInstrument::ReadAutoscanBlock(BYTE, BYTE, BYTE*) { return 0; }
int CInstrument::ReadDirTVAnalog(WORD*, BYTE*) { return 0; }
int CInstrument::WriteDirTVAnalog(WORD*, BYTE*) { return 0; }
int CInstrument::ImportChannelSatellite(CPlan_Memory*, const BYTE*, int, const BYTE*, int, const BYTE*, int,
                                        const CString&) {
    return 0;
}
int CInstrument::ReadDirTVDigital(WORD*, BYTE*) { return 0; }
int CInstrument::WriteDirTVDigital(WORD*, BYTE*) { return 0; }
int CInstrument::ReadDirSATDigital(WORD*, BYTE*) { return 0; }
int CInstrument::WriteDirSATDigital(WORD*, BYTE*) { return 0; }
int CInstrument::ReadDirSATAnalog(WORD*, BYTE*) { return 0; }
int CInstrument::WriteDirSATAnalog(WORD*, BYTE*) { return 0; }
int CInstrument::WriteMemPlanA(BYTE, BYTE*, WORD, const CString&) { return 0; }
int CInstrument::WriteMemPlanExA(BYTE, BYTE*, WORD, const CString&) { return 0; }
int CInstrument::WriteMemPlanB(BYTE, BYTE*, WORD, const CString&, BYTE*) { return 0; }
int CInstrument::WriteMemPlanExB(BYTE, BYTE*, WORD, const CString&, BYTE*) { return 0; }
int CInstrument::WriteMemPlanC(BYTE, BYTE*, WORD, const CString&, BYTE*) { return 0; }
int CInstrument::WriteMemPlanD(BYTE, BYTE*, WORD, const CString&) { return 0; }
int CInstrument::WriteMemPlanExC(BYTE, BYTE*, WORD, const CString&, BYTE*) { return 0; }
int CInstrument::WriteMemPlanE(BYTE, BYTE*, WORD, const CString&, BYTE*, int) { return 0; }
int CInstrument::WriteMemPlanExD(BYTE, BYTE*, WORD, const CString&, BYTE*) { return 0; }
int CInstrument::ReadMemPlan(BYTE, BYTE*, WORD) { return 0; }
int CInstrument::ReadMemPlanEx(BYTE, BYTE*, WORD) { return 0; }
int CInstrument::WriteMemPlanHeader(BYTE, BYTE*) { return 0; }
int CInstrument::ReadMemPlanHeader(BYTE, BYTE*) { return 0; }
int CInstrument::EraseMemPlanItem(BYTE) { return 0; }
int CInstrument::EraseMemPlanItemEx(BYTE) { return 0; }
int CInstrument::EraseUserData(BYTE) { return 0; }
int CInstrument::Reserved81(int, int, int, int) { return 0; }
int CInstrument::ReadLogger(BYTE, BYTE*, WORD) { return 0; }
int CInstrument::ReadLoggerEx(BYTE, BYTE, BYTE*, WORD) { return 0; }
int CInstrument::ReadKojLogger(BYTE, BYTE*, WORD, BYTE*) { return 0; }
int CInstrument::Reserved85(int, int) { return 0; }
int CInstrument::ReadBinPropertyAlt1(BYTE, BYTE*) { return 0; }
int CInstrument::ReadBinPropertyAlt2(BYTE, BYTE*) { return 0; }
int CInstrument::ReadBinPropertyExA(BYTE, BYTE*) { return 0; }
int CInstrument::ReadBinProperty(BYTE, BYTE*) { return 0; }
int CInstrument::ReadBinPropertyExB(BYTE, BYTE*) { return 0; }
int CInstrument::EraseLoggerItem(BYTE) { return 0; }
int CInstrument::EraseKojLoggerItem(BYTE) { return 0; }
int CInstrument::ReadBlock(BYTE, BYTE) { return 0; }
int CInstrument::ReadSpectrum(CString&, BYTE, BYTE*, WORD) { return 0; }
int CInstrument::ReadSpectrumAlt(CString&, BYTE, BYTE, BYTE*, WORD) { return 0; }
int CInstrument::EraseSpectrumItem(BYTE) { return 0; }
int CInstrument::EraseSpectrumItemAlt(BYTE, BYTE) { return 0; }
// A meter without satellite tables has none to write: the satellite folders' writes go on.
int CInstrument::WriteSatAnalogTable(WORD, std::span<const BYTE>) { return 1; }
int CInstrument::WriteSatDigitalTable(WORD, std::span<const BYTE>) { return 1; }
int CInstrument::ReadSatTables() { return 0; }
int CInstrument::RestartAfterMicroFlash() { return 0; }
int CInstrument::RestartAfterExternalFlash() { return 0; }
int CInstrument::CheckExternalFlash(CByteArray&) { return 0; }
int CInstrument::VerifyExternalFlash(CByteArray&, int) { return 0; }
int CInstrument::EraseExternalFlash() { return 0; }
int CInstrument::BootBeginWrite(int) { return 0; }
int CInstrument::BootEndWrite(int) { return 0; }
int CInstrument::BootBeginVerify(int) { return 0; }
int CInstrument::BootEndVerify(int) { return 0; }
// Answers 1, unlike the reserved functions 81, 85 and 144, which answer 0, so it cannot be merged
// with them.
int16_t CInstrument::Reserved110() { return TRUE; }
int CInstrument::ListDirectoryEntries(BYTE*, int) { return 0; }
int CInstrument::ReadPlansAndLoggers(CPlan_Memory*) { return 0; }
int CInstrument::ReadLoggers(CPlan_Memory*) { return 0; }
// A model that has no way to compare its memory reports it as unchanged.
BOOL CInstrument::IsMemoryUnchanged() { return TRUE; }
int CInstrument::ReadOemRecord(BYTE*) { return 0; }
int CInstrument::WriteOemRecord(BYTE*) { return 0; }
int CInstrument::WriteOemRecordAlt(BYTE*) { return 0; }
int CInstrument::SaveOemDataText(BYTE*) { return 0; }

// The box offers an OK button and no other, so despite the question icon the result carries no
// decision and the user cannot decline here.
int CInstrument::PromptEnterBootMode() { return AfxMessageBox(IDS_VERIFY_BOOT_MODE, MB_ICONQUESTION | MB_OK); }
int CInstrument::PromptExitBootMode() { return AfxMessageBox(IDS_EXIT_BOOT_MODE, MB_ICONINFORMATION | MB_OK); }

void CInstrument::EndSession() {}
int CInstrument::UpgradeCableModem() { return 0; }
int CInstrument::ReadMemory(DWORD, DWORD) { return 0; }
BOOL CInstrument::Identify() { return FALSE; }
int CInstrument::ReadVersion(int) { return 0; }
// The readiness test of the upgrade: a model without one is ready at once. Its answer decides no
// outcome, only whether the upgrade command waits before going on.
BOOL CInstrument::DetectBootMode() { return TRUE; }
int CInstrument::ReadFirmwareRevision() { return 0; }
// The base class talks to no meter, so a connection exists only where a model class supplies this.
BOOL CInstrument::Connect() { return FALSE; }
int CInstrument::GetFileAddress(BYTE, DWORD*) { return 0; }
int CInstrument::OpenSatChannelList() { return 0; }
int CInstrument::ReadSatChannel() { return 0; }
int CInstrument::Reserved144() { return 0; }
int CInstrument::WriteSatChannel(const CString&, const CString&) { return 0; }
// The four defaults describe two separate bands in MHz, 48 to 875 and 950 to 2150. A frequency
// such as 900 lies in neither. A model that replaces one end should keep it consistent with the
// other.
double CInstrument::GetTerrMaxFreqMHz() { return 875.0; }
double CInstrument::GetTerrMinFreqMHz() { return 48.0; }
double CInstrument::GetSatMaxFreqMHz() { return 2150.0; }
double CInstrument::GetSatMinFreqMHz() { return 950.0; }
// This and the next two answer 1 where most neighbours answer 0: with nothing to erase the
// clean-up counts as done, and a caller that stops on 0 goes on.
int CInstrument::EraseUnlistedChPlans(std::span<const BYTE>) { return 1; }
int CInstrument::EraseUnlistedMemPlans(std::span<const BYTE>) { return 1; }
int CInstrument::EraseUnlistedAutoscans(std::span<const BYTE>) { return 1; }
BYTE CInstrument::HasScreenCapture() { return FALSE; }
int CInstrument::ReadDirectory() { return 0; }
int CInstrument::ReadMasterList(CDirectoryNodeInfo*) { return 0; }
int CInstrument::ReadCustomList(CDirectoryNodeInfo*) { return 0; }
int CInstrument::ReadBinList(CDirectoryNodeInfo*) { return 0; }
int CInstrument::ReadUserDataList(CDirectoryNodeInfo*) { return 0; }
int CInstrument::WriteUserData(const CString&, const CString*) { return 0; }
int CInstrument::ReadUserData(CString&, CString*) { return 0; }

// Both lines are emptied so that text left in the caller's strings from an earlier header is not
// printed again. TRUE with two empty lines means that there is nothing to add, not that something
// failed.
BOOL CInstrument::GetPrintHeader(CString& titleLine, CString& modelLine) {
    titleLine.Empty();
    modelLine.Empty();
    return TRUE;
}

// Writing is allowed unless a model class says otherwise, so a model that cannot be written has to
// override this.
BOOL CInstrument::CanWriteMemory() { return TRUE; }
BOOL CInstrument::IsUsbCapable() { return FALSE; }
void CInstrument::CloseUsbLink() {}
int CInstrument::ModuleSend(const BYTE*, BYTE, WORD) { return 0; }
BYTE CInstrument::ModuleReceive(WORD, WORD, BYTE, CString&) { return FALSE; }
BYTE CInstrument::ModuleTransact(WORD, WORD, const BYTE*, WORD, WORD, BYTE, CString&) { return FALSE; }
int CInstrument::PrintInstrument() { return 0; }
int CInstrument::ReadOemName(BYTE, BYTE*) { return 0; }
int CInstrument::ReadOemFile(BYTE, BYTE*) { return 0; }
int CInstrument::WriteOemFile(BYTE, BYTE*, BYTE*) { return 0; }
int CInstrument::ExportOemData(BYTE, BYTE*, BYTE*) { return 0; }
int CInstrument::EraseOemItem(BYTE, const CString&) { return 0; }
int CInstrument::ReadThresholdName(BYTE, BYTE*) { return 0; }
int CInstrument::ReadThresholdFile(BYTE, BYTE*) { return 0; }
int CInstrument::WriteThresholdFile(BYTE, BYTE*, BYTE*) { return 0; }
int CInstrument::EraseThresholdItem(BYTE, const CString&) { return 0; }
int CInstrument::ReadOemRefFile(BYTE, BYTE*) { return 0; }
int CInstrument::WriteOemRefFile(BYTE, BYTE) { return 0; }
int CInstrument::ExportOemRefData(BYTE, BYTE) { return 0; }
int CInstrument::EraseOemRefItem(BYTE, const CString&) { return 0; }
int CInstrument::ReadStandardPlans(const int32_t*, const int32_t*) { return 0; }
// The pointer is not kept, so the default puts no demand on how long the caller's buffer lives.
void CInstrument::SetDataBuffer(const BYTE*, WORD) {}
int CInstrument::ReadStatisticsBlock() { return 0; }
int CInstrument::ReadInstrumentStatistics(BYTE*) { return 0; }
int CInstrument::DefragMemory() { return 0; }
int CInstrument::SaveTerStdPlanDat(BYTE, BYTE*, const CString&, BYTE*) { return 0; }
int CInstrument::SaveTerStdNewPlanDat(BYTE, BYTE*, const CString&, WORD, BYTE*) { return 0; }
int CInstrument::SaveCustomPlanDatEx(BYTE, BYTE*, WORD, const CString&, BYTE*, int) { return 0; }
int CInstrument::SaveCustomPlanDat(BYTE, BYTE*, WORD, const CString&, BYTE*, int) { return 0; }
int CInstrument::SaveOemDat(BYTE*) { return 0; }
int CInstrument::SaveOemDatEx(BYTE, BYTE*, BYTE*) { return 0; }
int CInstrument::SaveOemRefDat(BYTE, BYTE) { return 0; }
int CInstrument::ReadInstrumentFilesForImport(int, CMemoryDoc*) { return 0; }
int CInstrument::ParseDirectory() { return 0; }
int CInstrument::ReadMasterListForImport(CDirectoryNodeInfo*) { return 0; }
int CInstrument::ReadCustomListForImport(CDirectoryNodeInfo*) { return 0; }
int CInstrument::ReadOemListForImport(CDirectoryNodeInfo*) { return 0; }
int CInstrument::ReadOemRecordAlt(BYTE*) { return 0; }
// None of the reference arguments is assigned on this path. A caller must set them beforehand or
// leave them unread when the answer is 0.
BYTE CInstrument::ImportDatFileText(BYTE, BYTE, CString&, DWORD&, BYTE&, BYTE&, BYTE&, CString&, CString&) {
    return 0;
}

// ---- Memory records ----------------------------------------------------------------------------

BYTE* CInstrument::MemoryRecord(BYTE record) {
    // The one place where a record number is checked. The accessors below test for the null it
    // gives instead of repeating the limit, so they have to go through here and not index the
    // array themselves.
    return record < kMemoryRecordCount ? m_memoryRecords[record] : nullptr;
}

// Gives an address inside the record image, not a copy, so writing through it changes the record.
// The image is tested before any offset is added, since null plus an offset would no longer look
// like null. The entry number is held against the fixed capacity, not against the channel count
// stored in the record: an entry past that count still has an address.
BYTE* CInstrument::MemoryEntry(BYTE record, BYTE entry) {
    BYTE* image = MemoryRecord(record);
    if (!image || entry >= kMemoryEntryCount) return nullptr;
    return image + kMemoryEntriesOffset + kMemoryEntrySize * entry;
}

// A missing record answers 0 and so looks like a record whose flag is clear.
BYTE CInstrument::GetMemoryRecordFlag(BYTE record) {
    const BYTE* image = MemoryRecord(record);
    return image ? image[kMemoryFlagOffset] : 0;
}

// Skips the two-byte channel count at the start of the image. The null test has to come first, or
// a bad record number would turn into the address 2.
BYTE* CInstrument::GetMemoryRecordPtr(BYTE record) {
    BYTE* image = MemoryRecord(record);
    return image ? image + 2 : nullptr;
}

BYTE* CInstrument::GetMemoryChannelPtr(BYTE record, BYTE entry) { return MemoryEntry(record, entry); }

// The word is stored with its high byte first, whatever the host's order: bytes 01 and 2C at
// offsets 4 and 5 give 300. A bad record or entry number gives 0.
WORD CInstrument::GetChannelWord(BYTE record, BYTE entry) {
    const BYTE* e = MemoryEntry(record, entry);
    return e ? static_cast<WORD>(e[4] << 8 | e[5]) : 0;
}

// ---- Identity ----------------------------------------------------------------------------------

CString& CInstrument::GetModelName(CString& name) {
    // Fills the caller's string and hands the same string back, so the result can be used in an
    // expression and lives as long as the caller's variable, not as long as this object.
    name = m_strModelName;
    return name;
}
BYTE CInstrument::GetVersionMajor() { return m_byVersionMajor; }
BYTE CInstrument::GetVersionMinor() { return m_byVersionMinor; }
WORD CInstrument::GetFirmwareRevision() { return m_wFirmwareRevision; }
WORD CInstrument::GetSecondRevision() { return m_wSecondRevision; }
DWORD CInstrument::GetSerialNumber() { return m_dwSerialNumber; }
WORD CInstrument::GetSatChannelCount() { return m_bySatChannelCount; }

// A count equal to the limit is accepted. A larger one is refused and the previous count stays in
// force, so the stored value remains within the limit after any call.
BOOL CInstrument::SetSatChannelCount(BYTE count) {
    if (count > kMaxSatChannels) return FALSE;
    m_bySatChannelCount = count;
    return TRUE;
}

// ---- Directory entries -------------------------------------------------------------------------
// Bytes 4 to 7 hold one little-endian 32-bit word whose most significant byte is field 4: setting
// field 4 stores the whole word (value << 24), the lower fields OR into their bytes. The digital
// entry's bytes 14 and 15 hold a 16-bit word the same way (field 10 high, field 11 low).

BYTE CInstrument::GetAnalogRecordField(BYTE field, const BYTE* entry) {
    // The table has 12 entries, so field 12 is the first one refused; as a BYTE the field cannot
    // be negative.
    if (field >= std::size(kAnalogFieldByte)) return kNoField;
    return entry[kAnalogFieldByte[field]];
}

// Field 4 has to be set before fields 5 to 7. Setting field 4 to 12 hex makes bytes 4 to 7 read 00
// 00 00 12, and field 7 set to 34 hex then goes into byte 4, for a word of 12000034 hex. In the
// other order field 4 would wipe the 34. A field number outside the table leaves the entry
// untouched.
void CInstrument::SetAnalogRecordField(BYTE field, BYTE* entry, BYTE value) {
    if (field >= std::size(kAnalogFieldByte)) return;
    if (field == 4) {
        // Clearing the three lower bytes is what lets the later fields be merged in, whatever the
        // entry held before.
        entry[4] = entry[5] = entry[6] = 0;
        entry[7] = value;
    } else if (field >= 5 && field <= 7) {
        // The value is merged, not stored: 01 followed by 02 leaves 03. Changing one of these
        // fields in a filled entry therefore means starting again from field 4.
        entry[kAnalogFieldByte[field]] |= value;
    } else {
        entry[kAnalogFieldByte[field]] = value;
    }
}

// Follows the analog setter for bytes 4 to 7 and adds a second word made of fields 10 and 11,
// which has its own order of calls. The remaining fields are single bytes and can be set at any
// time.
void CInstrument::SetDigitalRecordField(BYTE field, BYTE* entry, BYTE value) {
    if (field >= std::size(kDigitalFieldByte)) return;
    if (field == 4) {
        entry[4] = entry[5] = entry[6] = 0;
        entry[7] = value;
    } else if ((field >= 5 && field <= 7) || field == 11) {
        entry[kDigitalFieldByte[field]] |= value;
    } else if (field == 10) {
        // Field 10 must come before field 11, because it clears the low byte. Field 10 set to 01
        // and then field 11 to 2C hex give 012C hex, which is 300; the other way round the 2C is
        // lost and 256 remains.
        entry[14] = 0;
        entry[15] = value;
    } else {
        entry[kDigitalFieldByte[field]] = value;
    }
}

// Reads one byte as it stands, so unlike setting, reading needs no order. The table has 16
// entries, and a field from 16 up gives kNoField.
BYTE CInstrument::GetDigitalRecordField(BYTE field, const BYTE* entry) {
    if (field >= std::size(kDigitalFieldByte)) return kNoField;
    return entry[kDigitalFieldByte[field]];
}

// ---- Firmware upgrade template -----------------------------------------------------------------
// The boot-mode sequence lives in boot_sequence.cpp, its page senders in map_senders.cpp.

BYTE CInstrument::HexCharValue(char ch) {
    // A character that is no hex digit counts as 0 and is not reported, so a caller that must tell
    // "0" from a wrong character has to check the text itself.
    if (ch >= '0' && ch <= '9') return static_cast<BYTE>(ch - '0');
    if (ch >= 'A' && ch <= 'F') return static_cast<BYTE>(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f') return static_cast<BYTE>(ch - 'a' + 10);
    return 0;
}

// The first character is the high half: "A7" gives 10 × 16 + 7 = 167. Exactly two characters are
// read and no terminator is looked for, so both must be there.
BYTE CInstrument::HexPairValue(const char* twoChars) {
    return static_cast<BYTE>(HexCharValue(twoChars[0]) << 4 | HexCharValue(twoChars[1]));
}

// ---- Boot commands and the rest ----------------------------------------------------------------

int CInstrument::UpgradeCommandAD() { return 0; }
int CInstrument::BootCommandL(BYTE) { return 0; }
int CInstrument::BootCommandE(DWORD, DWORD) { return 0; }
int CInstrument::BootCommandC(BYTE) { return 0; }
int CInstrument::DownloadKojPlans(const CString&) { return 0; }
int CInstrument::SendRawCommand(std::span<const BYTE>) { return 0; }

// ---- Timers ------------------------------------------------------------------------------------

BOOL CInstrument::StartTimerThread(WORD milliseconds, std::atomic<int>* expired) {
    // The flag is handed on by address, so it has to stay alive until the count-down has ended or
    // been stopped.
    return StartCountDown(m_pTimerThread, milliseconds, expired);
}

// Has its own thread slot, so it can run beside the first count-down. The wait below uses this
// slot, which leaves the first one free for a caller's own timeout.
BOOL CInstrument::StartTimer2Thread(WORD milliseconds, std::atomic<int>* expired) {
    return StartCountDown(m_pTimer2Thread, milliseconds, expired);
}

// The text belongs to the case in which the thread does not end when told to; each timer has its
// own wording so that the two can be told apart.
void CInstrument::StopTimerThread() { StopCountDown(m_pTimerThread, "Timer Thread didn't exit.\n\r"); }

void CInstrument::StopTimer2Thread() { StopCountDown(m_pTimer2Thread, "Timer2 Thread didn't exit.\n\r"); }

// Blocks the calling thread until the second count-down raises the flag. The time is a WORD, so
// one call can wait at most 65,535 ms, a little over a minute; a longer pause needs several calls.
// The answer is TRUE on both paths and tells the caller nothing.
BOOL CInstrument::WaitMs(WORD milliseconds) {
    // A count-down of 0 never raises its flag: nothing to wait for.
    if (milliseconds == 0) return TRUE;
    StartTimer2Thread(milliseconds, &m_bWaitExpired);
    WaitForFlag(m_bWaitExpired);
    return TRUE;
}
