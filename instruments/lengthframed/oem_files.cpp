// The OEM settings file (kind 18), the OEM reference file (kind 16) and the threshold files
// (kind 15): read into the records' blocks, written from them with read-back verification, and
// exported as file images to the PC. Every file starts with the same 16-byte header:
//
//   kind, item number, length of the data after the header (little-endian), name (8 bytes, not
//   terminated), the read-only byte last received, 0, 0, 0x37
//
// The data are laid out by the tables below; the records' blocks hold their fields little-endian
// like the files, and the threshold block's error-ratio limits, doubles there, travel as packed
// decimals.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "instruments/lengthframed/file_images.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/verified_write.h"
#include "link/reading_window.h"
#include "plan/app_state.h"
#include "plan/level_codes.h"
#include "platform/base/byte_order.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"

namespace {

// Reads, writes and exports all work from the same layout constants and field tables, so a field
// moved there moves in every direction at once. A read goes through TakeSettingsFile, which has
// m_block1 hold the file and hands out a view into it. A name read leaves that buffer held for the
// file read that follows, and the full read frees it after its last copy. Writes and exports build
// a complete image first; a write passes it to LfWriteImageVerified with the rules of its kind, an
// export passes it to ExportImage and needs no instrument.
constexpr BYTE kOemKind = 18;
constexpr BYTE kOemRefKind = 16;
constexpr BYTE kThresholdKind = 15;

constexpr size_t kHeaderBytes = 16;
constexpr size_t kLengthAt = 2;
constexpr size_t kNameAt = 4;
constexpr size_t kNameBytes = 8;
constexpr size_t kReadOnlyAt = 12;
constexpr size_t kMarkAt = 15;
constexpr BYTE kMark = 0x37;

// ---- Layouts --------------------------------------------------------------------------------------

// A field copied as it is: its offset in the record's block, in the file, and its width.
struct CopiedField {
    WORD block;
    // Counted from the start of the file, header included, so the first data byte is at 16.
    WORD file;
    WORD width;
};

// The OEM block's ten fields; the file's bytes 34, 35, 51, 54 and 55 are written as 0.
constexpr size_t kOemBlockBytes = 40;
// 16 header bytes and 40 data bytes; the length field of such a file therefore says 40.
constexpr size_t kOemFileBytes = 56;
// The same byte as the first entry of kOemFields; ReadOemFile takes it from the file a second time
// for the application state.
constexpr size_t kOemByteAt = 16;
// Each file offset is the block offset plus 16. Block bytes 18, 19, 35, 38 and 39 belong to no
// field: a read leaves them as the caller had them, and a write does not send them.
constexpr CopiedField kOemFields[] = {
    {.block = 0, .file = 16, .width = 1},  {.block = 1, .file = 17, .width = 17}, {.block = 20, .file = 36, .width = 4},
    {.block = 24, .file = 40, .width = 4}, {.block = 28, .file = 44, .width = 1}, {.block = 29, .file = 45, .width = 1},
    {.block = 30, .file = 46, .width = 2}, {.block = 32, .file = 48, .width = 2}, {.block = 34, .file = 50, .width = 1},
    {.block = 36, .file = 52, .width = 2},
};
// The 2 is the width of the last entry and has to follow it: 36 + 2 = 38 fits the 40 bytes. The
// check relies on the entries being in ascending order.
static_assert(kOemFields[std::size(kOemFields) - 1].block + 2 <= kOemBlockBytes);

// The reference file: the header named "StatoRef" and the reference byte.
constexpr size_t kOemRefFileBytes = 17;
constexpr size_t kReferenceAt = 16;
// Fills the name field exactly. Image copies kNameBytes bytes without looking for a terminator, so
// a name given here must supply that many.
constexpr char kReferenceName[] = "StatoRef";

// Five groups of 8 limits (16-bit) and 8 error-ratio limits (doubles in the block, packed
// decimals in the file), then 12 further 16-bit values; the file's bytes 200 to 439 are 0.
constexpr size_t kThresholdTableBytes = 424;
constexpr size_t kThresholdFileBytes = 440;
// A read asks for only this much, while a written image has the full kThresholdFileBytes.
constexpr size_t kThresholdUsedBytes = 200;
constexpr size_t kGroups = 5;
constexpr size_t kGroupLimits = 8;
constexpr size_t kGroupRatios = 8;
constexpr size_t kBlockGroupBytes = 2 * kGroupLimits + 8 * kGroupRatios;  // 80
constexpr size_t kFileGroupBytes = 2 * kGroupLimits + 2 * kGroupRatios;   // 32
constexpr size_t kFurtherValues = 12;
// Describes the first group; GroupLimits shifts it for the others.
constexpr CopiedField kGroupLimitsField = {.block = 0, .file = kHeaderBytes, .width = 2 * kGroupLimits};
// Follows the last group on both sides: block offset 5 * 80 = 400, file offset 16 + 5 * 32 = 176,
// width 24.
constexpr CopiedField kFurtherField = {.block = kGroups * kBlockGroupBytes,
                                       .file = kHeaderBytes + kGroups * kFileGroupBytes,
                                       .width = 2 * kFurtherValues};
// 400 + 24 = 424 in the block, and 176 + 24 = 200 in the file, so a changed group or value count
// stops the build until the sizes agree.
static_assert(kFurtherField.block + kFurtherField.width == kThresholdTableBytes);
static_assert(kFurtherField.file + kFurtherField.width == kThresholdUsedBytes);

// ---- Texts --------------------------------------------------------------------------------------

constexpr char kReadingOem[] = "Reading Oem File";
constexpr char kReadingThreshold[] = "Reading Threshold File";
constexpr char kWritingOem[] = "Writing Oem File";
constexpr char kWritingThreshold[] = "Writing Threshold File";
constexpr char kOemReadBackFailed[] = "Error reading oem file. Verification failed!";
constexpr char kThresholdReadBackFailed[] = "Error reading threshold file. Verification fail!";
constexpr char kExportFilter[] = "Text Files (*.txt)|*.txt||";
constexpr char kOemExportName[] = "oem_data_ZV38.txt";
constexpr char kOemRefExportName[] = "oem_ref_data_ZV38.txt";
constexpr char kOverwriteQuestion[] = "The file yet exist, do you want to overwrite it?";
constexpr char kExportFailed[] = "The selected text file or the data file don't exist. ";

// ---- Images -------------------------------------------------------------------------------------

std::vector<BYTE> Image(BYTE kind, BYTE file, size_t size, const BYTE* name, BYTE readOnly) {
    // The zero fill supplies the bytes that nothing sets later: header bytes 13 and 14 and the
    // gaps between fields.
    std::vector<BYTE> image(size, 0);
    image[0] = kind;
    image[1] = file;
    // The header is not counted: a 56-byte image stores 40 as 28 00, a 440-byte one stores 424 as
    // A8 01.
    StoreLE16(&image[kLengthAt], static_cast<WORD>(size - kHeaderBytes));
    // A null name leaves eight zero bytes; any other pointer must have eight readable bytes behind
    // it.
    if (name) std::copy_n(name, kNameBytes, &image[kNameAt]);
    image[kReadOnlyAt] = readOnly;
    image[kMarkAt] = kMark;
    return image;
}

// Copies without a bounds check, so the image must already have its full size and the field must
// lie inside it.
void ToFile(const CopiedField& field, const BYTE* block, std::vector<BYTE>& image) {
    std::copy_n(block + field.block, field.width, &image[field.file]);
}

// Relies on the caller having asked TakeSettingsFile for a size that covers the field.
void FromFile(const CopiedField& field, std::span<const BYTE> file, BYTE* block) {
    std::copy_n(&file[field.file], field.width, block + field.block);
}

// For group 4, ratio 7 this gives 320 + 16 + 56 = 392; that double ends at 400, where the further
// values start.
size_t BlockRatioAt(size_t group, size_t i) { return group * kBlockGroupBytes + 2 * kGroupLimits + 8 * i; }
// For group 4, ratio 7 this gives 16 + 128 + 16 + 14 = 174, the last two bytes before the further
// values at 176.
size_t FileRatioAt(size_t group, size_t i) { return kHeaderBytes + group * kFileGroupBytes + 2 * kGroupLimits + 2 * i; }

CopiedField GroupLimits(size_t group) {
    // The casts are needed because braces do not allow size_t to narrow to WORD. Group 4 gives
    // block 320 and file 144, well inside the range.
    return {.block = static_cast<WORD>(group * kBlockGroupBytes),
            .file = static_cast<WORD>(kGroupLimitsField.file + group * kFileGroupBytes),
            .width = kGroupLimitsField.width};
}

// Going through a 64-bit integer fixes the byte order whatever the host's is, and memcpy needs no
// aligned address in the byte block.
double BlockDouble(const BYTE* at) {
    const uint64_t bits = LoadLE64(at);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void StoreBlockDouble(BYTE* at, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    StoreLE64(at, bits);
}

std::vector<BYTE> ThresholdImage(BYTE file, const BYTE* table, const BYTE* name, BYTE readOnly) {
    std::vector<BYTE> image = Image(kThresholdKind, file, kThresholdFileBytes, name, readOnly);
    for (size_t g = 0; g < kGroups; ++g) {
        ToFile(GroupLimits(g), table, image);
        // The limits are copied raw, but each ratio shrinks from 8 bytes to 2: 1e-5 becomes
        // 0x0105, stored as 05 01, and -1.0 becomes FF FF.
        for (size_t i = 0; i < kGroupRatios; ++i)
            StoreLE16(&image[FileRatioAt(g, i)], DoubleToLevelCode(BlockDouble(table + BlockRatioAt(g, i))));
    }
    ToFile(kFurtherField, table, image);
    return image;
}

// ---- Reading ------------------------------------------------------------------------------------

// The file's bytes when the held or fetched file is at least `size` long; else the buffer is
// freed (a file cut short would stand in for the next one asked for) and nothing answered.
std::span<const BYTE> TakeSettingsFile(CInstrument_ZV38& instrument, BYTE kind, BYTE file, size_t size) {
    if (!instrument.TakeFile(kind, file)) return {};
    // A longer file is accepted and only its first `size` bytes are seen. The view points into
    // m_block1 and ends with the next Free.
    const std::span<const BYTE> bytes = instrument.m_block1.At(0, size);
    if (bytes.empty()) instrument.m_block1.Free();
    return bytes;
}

int ReadName(CInstrument_ZV38& instrument, BYTE kind, BYTE file, BYTE* name) {
    if (!name) return FALSE;
    // Twelve bytes are enough here, so a name can be read from a file that the full read would
    // turn down. The buffer stays held on success, which saves the next read of the same file a
    // fetch.
    const std::span<const BYTE> bytes = TakeSettingsFile(instrument, kind, file, kNameAt + kNameBytes);
    if (bytes.empty()) return FALSE;
    std::copy_n(&bytes[kNameAt], kNameBytes, name);
    return TRUE;
}

// ---- Writing ------------------------------------------------------------------------------------

const LfImageWriteRules kOemWrite = {.kind = kOemKind, .readBackFailed = kOemReadBackFailed, .retriesDownload = true,
                                     .readsBackAgain = true, .rewriteBelow = 3, .sendsKey = false,
                                     .waitsAfterAbort = false};
// The same repeats and message as for the OEM settings; only the kind differs.
const LfImageWriteRules kOemRefWrite = {.kind = kOemRefKind, .readBackFailed = kOemReadBackFailed,
                                        .retriesDownload = true, .readsBackAgain = true, .rewriteBelow = 3,
                                        .sendsKey = false, .waitsAfterAbort = false};
// Unlike the OEM kinds, a refused download ends the write, a differing read-back leads straight to
// a new download instead of another read, and a successful write finishes by sending a key.
const LfImageWriteRules kThresholdWrite = {.kind = kThresholdKind, .readBackFailed = kThresholdReadBackFailed,
                                           .retriesDownload = false, .readsBackAgain = false, .rewriteBelow = 2,
                                           .sendsKey = true, .waitsAfterAbort = false};

CString NameText(const BYTE* name) {
    if (!name) return CString();
    // A name that uses all eight bytes has no terminator, so the search must stop at kNameBytes.
    const BYTE* end = std::find(name, name + kNameBytes, BYTE{0});
    return CString(reinterpret_cast<const char*>(name), static_cast<int>(end - name));
}

// ---- Exporting ----------------------------------------------------------------------------------

bool FileExists(const CString& path) {
    CFile probe;
    return probe.Open(path, CFile::modeRead);
}

// The image into a PC file the user chooses; written beside it and renamed over it, so that a
// failed export leaves an earlier file whole.
int ExportImage(const std::vector<BYTE>& image, const char* fileName) {
    const CAppState* app = GetAppState();
    const CString proposed = (app ? app->m_strDocumentsFolder : CString()) + "/" + fileName;
    CString path;
    // Declining the overwrite question opens the dialog again; cancelling the dialog is the way
    // out and returns FALSE without a message.
    for (;;) {
        // OFN_OVERWRITEPROMPT is left out because the loop asks the overwrite question itself.
        CFileDialog dialog(FALSE, nullptr, proposed, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, kExportFilter);
        if (dialog.DoModal() != IDOK) return FALSE;
        path = dialog.GetPathName();
        if (!FileExists(path) || AfxMessageBox(kOverwriteQuestion, MB_OKCANCEL) == IDOK) break;
    }
    try {
        CMirrorFile file;
        if (file.Open(path, CFile::modeCreate | CFile::modeWrite)) {
            file.Write(image.data(), static_cast<UINT>(image.size()));
            // The chosen path gets the new bytes only here, so an exception from Write leaves the
            // earlier file in place.
            file.Commit();
            return TRUE;
        }
    } catch (const CFileException&) {
    }
    // Reached both when Open answers false and when a CFileException was caught.
    AfxMessageBox(kExportFailed, MB_OK);
    return FALSE;
}

}  // namespace

// Reads up to block byte 37 and does not test the block for null; WriteOemFile and ExportOemData
// do so before calling.
std::vector<BYTE> LfOemImage(BYTE file, const BYTE* block, const BYTE* name, BYTE byte12) {
    std::vector<BYTE> image = Image(kOemKind, file, kOemFileBytes, name, byte12);
    for (const CopiedField& field : kOemFields) ToFile(field, block, image);
    return image;
}

std::vector<BYTE> LfOemRefImage(BYTE file, BYTE reference, BYTE byte12) {
    std::vector<BYTE> image = Image(kOemRefKind, file, kOemRefFileBytes,
                                    reinterpret_cast<const BYTE*>(kReferenceName), byte12);
    image[kReferenceAt] = reference;
    return image;
}


// ---- OEM settings -------------------------------------------------------------------------------

int CInstrument_ZV38::ReadOemName(BYTE file, BYTE* header) { return ReadName(*this, kOemKind, file, header); }

int CInstrument_ZV38::ReadOemFile(BYTE file, BYTE* block) {
    if (!block) return FALSE;
    // All 56 bytes are required although the last field ends at 54, so a 55-byte file fails before
    // the block or the memory version is touched.
    const std::span<const BYTE> bytes = TakeSettingsFile(*this, kOemKind, file, kOemFileBytes);
    if (bytes.empty()) return FALSE;
    const CProgressSteps progress(m_pProgress);
    progress.SetText(kReadingOem);
    progress.SetRange(1);
    for (const CopiedField& field : kOemFields) FromFile(field, bytes, block);
    progress.Step();
    // The OEM byte names the memory files made from now on.
    if (CAppState* app = GetAppState()) app->m_byMemoryVersion = bytes[kOemByteAt];
    // Must come after the last use of `bytes`, which is a view into this buffer.
    m_block1.Free();
    progress.StepGlobal();
    return TRUE;
}

int CInstrument_ZV38::WriteOemFile(BYTE file, BYTE* block, BYTE* header) {
    if (!block) return FALSE;
    const CProgressSteps progress(m_pProgress);
    // A null header gives an empty name here and eight zero bytes in the image.
    progress.SetText(CString(kWritingOem) + " " + NameText(header));
    return LfWriteImageVerified(*this, kOemWrite, file, LfOemImage(file, block, header, m_byReadOnly), progress);
}

int CInstrument_ZV38::ExportOemData(BYTE file, BYTE* block, BYTE* header) {
    if (!block) return FALSE;
    return ExportImage(LfOemImage(file, block, header, m_byReadOnly), kOemExportName);
}

// ---- OEM reference ------------------------------------------------------------------------------

int CInstrument_ZV38::ReadOemRefFile(BYTE file, BYTE* reference) {
    if (!reference) return FALSE;
    // A bare 16-byte header fails, since the reference byte is the seventeenth.
    const std::span<const BYTE> bytes = TakeSettingsFile(*this, kOemRefKind, file, kOemRefFileBytes);
    if (bytes.empty()) return FALSE;
    const CProgressSteps progress(m_pProgress);
    progress.SetText(kReadingOem);
    progress.SetRange(1);
    *reference = bytes[kReferenceAt];
    progress.Step();
    m_block1.Free();
    progress.StepGlobal();
    return TRUE;
}

int CInstrument_ZV38::WriteOemRefFile(BYTE file, BYTE reference) {
    const CProgressSteps progress(m_pProgress);
    progress.SetText(kWritingOem);
    return LfWriteImageVerified(*this, kOemRefWrite, file, LfOemRefImage(file, reference, m_byReadOnly), progress);
}

int CInstrument_ZV38::ExportOemRefData(BYTE file, BYTE reference) {
    return ExportImage(LfOemRefImage(file, reference, m_byReadOnly), kOemRefExportName);
}

// ---- Thresholds ---------------------------------------------------------------------------------

int CInstrument_ZV38::ReadThresholdName(BYTE file, BYTE* header) {
    return ReadName(*this, kThresholdKind, file, header);
}

int CInstrument_ZV38::ReadThresholdFile(BYTE file, BYTE* table) {
    if (!table) return FALSE;
    const std::span<const BYTE> bytes = TakeSettingsFile(*this, kThresholdKind, file, kThresholdUsedBytes);
    if (bytes.empty()) return FALSE;
    const CProgressSteps progress(m_pProgress);
    progress.SetText(kReadingThreshold);
    // One step for each group and one for the further values, matching the Step calls below.
    progress.SetRange(kGroups + 1);
    for (size_t g = 0; g < kGroups; ++g) {
        FromFile(GroupLimits(g), bytes, table);
        for (size_t i = 0; i < kGroupRatios; ++i)
            StoreBlockDouble(table + BlockRatioAt(g, i), LevelCodeToDouble(LoadLE16(&bytes[FileRatioAt(g, i)])));
        progress.Step();
    }
    FromFile(kFurtherField, bytes, table);
    progress.Step();
    m_block1.Free();
    progress.StepGlobal();
    return TRUE;
}

int CInstrument_ZV38::WriteThresholdFile(BYTE file, BYTE* table, BYTE* header) {
    if (!table) return FALSE;
    const CString text = CString(kWritingThreshold) + " " + NameText(header);
    CProgressDlg window;
    window.Show(text);
    window.SetText(text);
    // The temporary CProgressSteps points at the window and is gone by the end of this statement,
    // before the window closes. The result is kept so that the window closes after a failure too.
    const int result =
        LfWriteImageVerified(*this, kThresholdWrite, file, ThresholdImage(file, table, header, m_byReadOnly), CProgressSteps(&window));
    window.Close();
    return result;
}
