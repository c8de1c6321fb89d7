// The root's reading of a firmware package into the upgrade's work files, with the messages the
// user sees, and the auxiliary board's HEX image kept in the instrument object.
#include <cstdio>
#include <cstring>

#include "firmware/firmware_package.h"
#include "firmware/intel_hex_image.h"
#include "link/instrument.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"

namespace {

// Requires m_modelExternalFlash to be set, since it is dereferenced here. The flag
// externalFlashWritten is not filled in; the caller adds it.
FirmwarePackageState PackageState(const CInstrument& instrument) {
    FirmwarePackageState state;
    state.modelCode = instrument.m_nModelCode;
    state.flashPageSize = instrument.m_wFlashPageSize;
    state.internalFlashSize = instrument.m_dwInternalFlashSize;
    // Read against the model's own flash, never what an earlier package's header made of it.
    state.externalFlashStart = instrument.m_modelExternalFlash->first;
    state.externalFlashEnd = instrument.m_modelExternalFlash->second;
    state.headerPresent = instrument.m_bHasFirmwareHeader;
    state.header = instrument.m_firmwareHeader;
    state.mapPageCount = instrument.m_wMapPageCount;
    state.programPageCount = instrument.m_wProgramPageCount;
    state.programDataPages = instrument.m_dwProgramDataPages;
    state.externalDataPages = instrument.m_dwExternalDataPages;
    state.nidPresent = instrument.m_bNidPresent;
    state.nidLineCount = instrument.m_nNidLineCount;
    state.nidVersion = instrument.m_strNidVersionA;
    state.cableModemSize = instrument.m_nCableModemSize;
    state.cableModemChecksum = instrument.m_byCableModemChecksum;
    state.cableModemFile = instrument.m_strCableModemFile;
    return state;
}

// Copies back what reading a package can change; model code, page size and internal flash size
// stay as they are. The external range may come back as 0 to 0 when the header says there is none.
// A field added to the state must be added both here and in PackageState, or its value is lost
// between packages.
void TakePackageState(CInstrument& instrument, const FirmwarePackageState& state) {
    instrument.m_dwExternalFlashStart = state.externalFlashStart;
    instrument.m_dwExternalFlashEnd = state.externalFlashEnd;
    instrument.m_bHasFirmwareHeader = state.headerPresent;
    instrument.m_firmwareHeader = state.header;
    instrument.m_wMapPageCount = state.mapPageCount;
    instrument.m_wProgramPageCount = state.programPageCount;
    instrument.m_dwProgramDataPages = state.programDataPages;
    instrument.m_dwExternalDataPages = state.externalDataPages;
    instrument.m_bNidPresent = state.nidPresent;
    instrument.m_nNidLineCount = state.nidLineCount;
    instrument.m_strNidVersionA = state.nidVersion;
    instrument.m_nCableModemSize = state.cableModemSize;
    instrument.m_byCableModemChecksum = state.cableModemChecksum;
    instrument.m_strCableModemFile = state.cableModemFile;
}

}  // namespace

int CInstrument::ExtractFirmwarePackage(const CString& path, int packed) {
    // Saved on the first call only, before TakePackageState can overwrite the range. With a model
    // range of 0x8000 to 0x8040, a header without an external image leaves 0 to 0 in the members,
    // yet the next package is again read against 0x8000 to 0x8040.
    if (!m_modelExternalFlash) m_modelExternalFlash = std::pair{m_dwExternalFlashStart, m_dwExternalFlashEnd};
    FirmwarePackageState state = PackageState(*this);
    state.externalFlashWritten = WritesExternalFlash() != FALSE;
    FirmwarePackageHooks hooks;
    hooks.acceptPackage = [this](const FirmwarePackageState& read) {
        // CheckFirmwareTag reads the instrument's members, so the header just read must be stored
        // first; otherwise the previous package's tag would be judged. A FALSE stops the
        // extraction before any work file is made.
        TakePackageState(*this, read);
        return CheckFirmwareTag();
    };
    hooks.findCableModemMarker = [this, &path]() -> uint32_t {
        CFile file;
        // 0 also means that the marker was not found, so a file that cannot be opened or read
        // counts as one without a cable-modem section.
        if (!file.Open(path, CFile::modeRead)) return 0;
        try {
            return FindSectionMarker(&file, kCableModemMarker, static_cast<int>(std::strlen(kCableModemMarker)));
        } catch (const CFileException&) {
            return 0;
        }
    };
    const FirmwarePackageResult result =
        ExtractFirmwarePackageFiles(path, packed, state, NidImage(), hooks);
    // Done on failure too: after a checksum error the instrument still holds the refused package's
    // header.
    TakePackageState(*this, state);
    // A package declined at the tag check has had its box already and gets no second one here.
    if (result.messageId != 0) {
        const UINT icon = result.messageId == IDS_NID_CODE_FORMAT_ERROR ? 0u : static_cast<UINT>(MB_ICONEXCLAMATION);
        if (result.text.IsEmpty())
            AfxMessageBox(result.messageId, MB_OK | icon);
        else
            AfxMessageBox(result.text, MB_OK | icon);
    }
    return result.ok ? 1 : 0;
}

// The work files are gone afterwards even when the package is good, so an upgrade has to extract
// it again. The members set by the extraction remain.
BOOL CInstrument::CheckFirmwarePackage(const CString& path, int packed) {
    const BOOL whole = ExtractFirmwarePackage(path, packed) ? TRUE : FALSE;
    RemoveWorkFiles(nullptr);
    return whole;
}

int CInstrument::RemoveWorkFiles(const char*) {
    // The work files lie in the upgrade's own folder, never among the user's documents: they
    // go with it.
    RemoveFirmwareWorkFiles();
    return 1;
}

// Returns the number of bytes from the start of the file to the end of the marker's line, or 0 if
// it is absent. A 12-byte record line followed by a 23-byte marker line gives 35, the offset where
// the block begins.
DWORD CInstrument::FindSectionMarker(CFile* file, const char* marker, int markerLength) {
    return FindTextInFile(file, marker, markerLength, 0, 0);
}

int CInstrument::ParseSRecord(const char* line, CSRecord* record) {
    if (line == nullptr || record == nullptr) return 0;
    return ParseSRecordLine(line, *record) ? 1 : 0;
}

// Created on first use, so callers need no null check and share one image until it is replaced.
CIntelHexImage& CInstrument::NidImage() {
    if (!m_pHexImage) m_pHexImage = std::make_shared<CIntelHexImage>();
    return *m_pHexImage;
}

void CInstrument::ClearNidImage() { NidImage().Clear(); }

BOOL CInstrument::AddNidHexLine(const char* line) { return NidImage().AddLine(line); }

BOOL CInstrument::IsHexLineValid(const char* line) { return CIntelHexImage::IsLineValid(line); }

int CInstrument::FinishNidImage() { return NidImage().Finish(); }

// Compares the parts as numbers: board 1.9 is older than package 1.10, because 9 < 10, though as
// text it would sort after it. Parts that cannot be parsed stay 0, so an empty version counts as
// 0.0.
bool CInstrument::IsNidBoardOlder() const {
    int boardMajor = 0, boardMinor = 0, packageMajor = 0, packageMinor = 0;
    std::sscanf(m_strNidVersionB.GetString(), "%d.%d", &boardMajor, &boardMinor);
    std::sscanf(m_strNidVersionA.GetString(), "%d.%d", &packageMajor, &packageMinor);
    return boardMajor < packageMajor || (boardMajor == packageMajor && boardMinor < packageMinor);
}

void CInstrument::SetHexLineChecksum(char* line) { CIntelHexImage::SetLineChecksum(line); }
