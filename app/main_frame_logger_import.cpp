// The logger imports of the cable meters (models 39, 46 and 48): logger XML files (".chn2") and
// the meters' own binary logger files (".bin"). Each file becomes a measurement table in the
// logger folder of a new instrument file tree; the logger's bytes are decoded by the meter's
// instrument class, which gets them as its data buffer. The new tree replaces the old one only
// when every logger was read: a failed import leaves the file tree as it was.
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/export_folder.h"
#include "app/logger_options.h"
#include "app/main_frame.h"
#include "channels/measure/channel_bin_kelvo5.h"
#include "link/import_document.h"
#include "link/import_pieces.h"
#include "link/instrument.h"
#include "link/plan_model.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/instrument_file_tree.h"
#include "plan/plan_memory.h"
#include "plan/propriety_plans.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"

namespace {

enum : UINT {
    IDS_LOGGER = 21267,
    IDS_BIN_IMPORT_FAILED = 22167,
    IDS_BIN_READ_FAILED = 22168,
    IDS_INVALID_FILE_FORMAT = 22264,
    IDS_LOGGER_IMPORT_FAILED = 22266,
};

// The logger folder: 99 entries of 200 bytes.
constexpr int16_t kNoDefaultValue = static_cast<int16_t>(0xFFFF);
constexpr uint16_t kFolderCapacity = 19800;
constexpr uint8_t kFolderEntries = 99;
// Each logger's property record.
constexpr WORD kLoggerCapacity = 200;
constexpr BYTE kLoggerPositions = 99;
constexpr BYTE kSerialNumberValue = 13;
// A logger's data-file element.
constexpr BYTE kLoggerElementType = 3;

// The binary files are loggers as model 39 stores them.
constexpr int kBinaryLoggerModel = 39;
// The data buffer takes a 16-bit length; a logger image is far shorter.
constexpr size_t kMaxDataBuffer = 0xFFFF;

CAppState& State() { return *GetAppState(); }

// A new root with the logger folder that the current instrument adds to it.
struct LoggerTree {
    std::unique_ptr<CPlan_Memory> root = std::make_unique<CPlan_Memory>();
    CPlan_Memory* folder = nullptr;
};

LoggerTree PrepareLoggerFolder(CInstrument* instrument) {
    LoggerTree tree;
    CDirectoryNodeInfo info;
    info.m_pNode = tree.root.get();
    info.m_nDefaultValue = kNoDefaultValue;
    info.m_nCapacity = kFolderCapacity;
    info.m_byPositions = kFolderEntries;
    info.m_nReserved = 0;
    if (instrument != nullptr && instrument->AddLoggerDirectory(&info)) tree.folder = info.m_pNode;
    return tree;
}

void FillPropriety(CPropriety& propriety, int file) {
    CString text;
    text.Format("%s %d", CString::FromId(IDS_LOGGER).GetString(), file + 1);
    propriety.SetFileNumber(static_cast<BYTE>(file));
    propriety.SetDefaultValue(kNoDefaultValue);
    propriety.SetText(text);
    propriety.SetCapacity(kLoggerCapacity);
    propriety.SetPositions(kLoggerPositions);
}

// The property record reads its block from the instrument's data buffer and names the logger;
// the table made from it reads its rows when that succeeded. `read` tells whether both did.
struct ReadTable {
    std::unique_ptr<CChannel_Bin_KELVO5> table;
    CString name;
    bool read = false;
};

ReadTable ReadLoggerTable(std::unique_ptr<CPropriety> propriety) {
    ReadTable result;
    result.read = propriety->ReadFromInstrument() != 0;
    result.name = propriety->GetName();
    result.table = std::make_unique<CChannel_Bin_KELVO5>(propriety.release());
    if (result.read) result.read = result.table->ReadRowsFromInstrument() != 0;
    return result;
}

struct TableVersions {
    BYTE hardware = 0;
    BYTE major = 0;
    BYTE minor = 0;
};

// Names the table, stamps its versions and files it in the folder; the table, or null when the
// folder refused it.
CChannel_Bin_KELVO5* FileTable(CPlan_Memory& folder, ReadTable& read, const TableVersions& versions) {
    CChannel_Bin_KELVO5& table = *read.table;
    table.SetName(read.name);
    table.m_nVersionInfo = 1;
    table.m_nHardwareRevision = versions.hardware;
    table.m_nFirmwareMajor = versions.major;
    table.m_nFirmwareMinor = versions.minor;
    if (!folder.InsertChild(read.name, &table)) {
        read.table.reset();
        return nullptr;
    }
    read.table.release();
    table.SetReferenceName(CString());
    table.SetReferencePath(CString());
    table.RefreshFileNumber();
    folder.RebuildPositions();
    return &table;
}

// The whole file; its first kMaxDataBuffer bytes in `image`. A message and FALSE when it cannot
// be opened or ends before its length.
BOOL ReadBinaryLogger(const CString& path, std::vector<BYTE>& image) {
    CFile file;
    CFileException error;
    // Named with what happened: a folder or a pipe is no logger that failed to open.
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error)) {
        AfxMessageBox(ImportFileNotOpened(path, error), MB_OK | MB_ICONERROR);
        return FALSE;
    }
    BOOL whole = FALSE;
    try {
        const ULONGLONG length = file.GetLength();
        image.assign(static_cast<size_t>(std::min<ULONGLONG>(length, kMaxDataBuffer)), 0);
        ULONGLONG done = 0;
        BYTE beyond[4096];
        for (;;) {
            const bool kept = done < image.size();
            BYTE* into = kept ? image.data() + done : beyond;
            const UINT room = kept ? static_cast<UINT>(image.size() - done) : sizeof beyond;
            const UINT got = file.Read(into, room);
            if (got == 0) break;
            done += got;
        }
        whole = done >= length;
    } catch (const CFileException&) {
        whole = FALSE;
    }
    file.Abort();
    if (!whole) AfxMessageBox(IDS_BIN_READ_FAILED, MB_OK);
    return whole;
}

// The models whose loggers the XML import reads, and the property record of each.
struct LoggerModel {
    int code;
    std::unique_ptr<CPropriety> (*propriety)();
};
template <class Propriety>
std::unique_ptr<CPropriety> Make() {
    return std::make_unique<Propriety>();
}
constexpr LoggerModel kLoggerModels[] = {
    {.code = 39, .propriety = &Make<CPropriety_Bin_KELVO5>},
    {.code = 46, .propriety = &Make<CPropriety_Bin_KELVO1>},
    {.code = 48, .propriety = &Make<CPropriety_Bin_KELVO1>},
};

const LoggerModel* FindLoggerModel(int code) {
    for (const LoggerModel& model : kLoggerModels)
        if (model.code == code) return &model;
    return nullptr;
}

// One file's own model and logger number (the number of its first data-file element); model 0
// when its instrument element names no model.
struct LoggerFileIndex {
    int model = 0;
    BYTE number = 0;
};

std::optional<LoggerFileIndex> IndexLoggerFile(const CString& path) {
    std::string bytes;
    ImportPieces pieces;
    if (!LoadImportFile(path, bytes) || !ReadImportPieces(bytes, FALSE, pieces, TRUE))
        return std::nullopt;
    return LoggerFileIndex{.model = ImportModelCode(pieces.instrument), .number = pieces.dataFiles.front().number};
}

// What the header of a logger file gives.
struct LoggerHeader {
    CString name;
    DWORD serialNumber = 0;
    TableVersions versions;
    CString customer;
    CString notes;
};

// The instrument's serial number, client name and comment, which a window's caption takes.
void ShowHeaderInInstrument(CInstrument& instrument, const LoggerHeader& header) {
    instrument.m_dwSerialNumber = header.serialNumber;
    instrument.m_strImportText1 = header.customer;
    instrument.m_strImportText2 = header.notes;
}

}  // namespace

void CMainFrame::ImportBinaryLoggerFiles(const CString* paths, int count) {
    if (paths == nullptr || count <= 0) return;
    // Every file is read before anything changes.
    std::vector<std::vector<BYTE>> images(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!ReadBinaryLogger(paths[i], images[static_cast<size_t>(i)])) return;

    CAppState& app = State();
    const PlanModelChange change = MakePlanModelCurrent(app, kBinaryLoggerModel);
    if (change == PlanModelChange::kDeclined) return;
    if (change != PlanModelChange::kCurrent) {
        AfxMessageBox(IDS_BIN_IMPORT_FAILED, MB_OK);
        return;
    }
    LoggerTree tree = PrepareLoggerFolder(app.m_pInstrument);
    if (tree.folder == nullptr) {
        AfxMessageBox(IDS_BIN_IMPORT_FAILED, MB_OK);
        return;
    }

    std::vector<CChannel_Bin_KELVO5*> tables;
    for (int i = 0; i < count; ++i) {
        auto propriety = std::make_unique<CPropriety_Bin_KELVO5>();
        FillPropriety(*propriety, i);
        const std::vector<BYTE>& image = images[static_cast<size_t>(i)];
        app.m_pInstrument->SetDataBuffer(image.data(), static_cast<WORD>(image.size()));
        ReadTable read = ReadLoggerTable(std::move(propriety));
        if (!read.read) {
            AfxMessageBox(IDS_BIN_IMPORT_FAILED, MB_OK);
            return;
        }
        CChannel_Bin_KELVO5* table = FileTable(*tree.folder, read, TableVersions{});
        if (table == nullptr) {
            AfxMessageBox(IDS_BIN_IMPORT_FAILED, MB_OK);
            return;
        }
        tables.push_back(table);
    }
    ReplaceInstrumentFileTree(app, tree.root.release());

    CLoggerOptions options;
    if (options.DoModal() != IDOK) return;
    if (options.m_nResult == CLoggerOptions::kOpenFiles) {
        for (size_t i = 0; i < tables.size(); ++i) OpenInstrumentFile(tables[i], 0, ImportedFileName(paths[i]));
        return;
    }
    if (options.m_nResult != CLoggerOptions::kExportFiles) return;

    const CString chosen = ChooseExportFolder();
    const CString folder = chosen.Left(std::max(0, chosen.GetLength() - 4));
    if (folder.IsEmpty()) return;
    // The Excel kind is written as ".xlsx" workbooks.
    const CString extension = chosen.Right(3) == "xls" ? CString(".xlsx") : "." + chosen.Right(3);
    std::set<CString> taken;
    BOOL saved = TRUE;
    for (size_t i = 0; i < tables.size() && saved; ++i) {
        // Only the ".bin" ending gives way to the kind; the rest of the name stays.
        CString name = ImportedFileName(paths[i]);
        if (name.GetLength() >= 4 && name.Right(4).CompareNoCase(".bin") == 0) name = name.Left(name.GetLength() - 4);
        const CString target = UniqueTarget(folder, name, extension, taken);
        saved = OpenInstrumentFile(tables[i], 1, target) != 0;
    }
    ShowExportResult(saved);
}

bool CMainFrame::ImportLoggerFiles(const CString* paths, int count) {
    if (paths == nullptr || count <= 0) return false;
    CAppState& app = State();
    LoggerTree tree = PrepareLoggerFolder(app.m_pInstrument);
    if (tree.folder == nullptr) {
        AfxMessageBox(IDS_INVALID_FILE_FORMAT, MB_OK | MB_ICONERROR);
        return false;
    }

    struct Imported {
        CChannel_Bin_KELVO5* table;
        LoggerHeader header;
        CString fileName;
    };
    std::vector<Imported> imported;
    bool every = true;
    for (int i = 0; i < count; ++i) {
        const std::optional<LoggerFileIndex> index = IndexLoggerFile(paths[i]);
        if (!index) {
            AfxMessageBox(IDS_INVALID_FILE_FORMAT, MB_OK | MB_ICONERROR);
            return false;
        }
        // A file of no model of the table is passed over; the others keep their own model.
        const LoggerModel* model = FindLoggerModel(index->model);
        if (model == nullptr) {
            AfxMessageBox(IDS_INVALID_FILE_FORMAT, MB_OK | MB_ICONERROR);
            every = false;
            continue;
        }
        const PlanModelChange change = MakePlanModelCurrent(app, model->code);
        if (change == PlanModelChange::kDeclined) return false;
        if (change != PlanModelChange::kCurrent) {
            AfxMessageBox(IDS_INVALID_FILE_FORMAT, MB_OK | MB_ICONERROR);
            return false;
        }
        CInstrument& instrument = *app.m_pInstrument;
        app.m_strMemoryFileName = paths[i];

        LoggerHeader header;
        if (!instrument.ImportDatFileText(kLoggerElementType, index->number, header.name, header.serialNumber,
                                          header.versions.hardware, header.versions.major, header.versions.minor,
                                          header.customer, header.notes))
            return false;
        std::unique_ptr<CPropriety> propriety = model->propriety();
        FillPropriety(*propriety, i);
        propriety->SetValue(kSerialNumberValue, &header.serialNumber);
        if (!instrument.LoadDatFileEntry(kLoggerElementType, index->number, 0)) return false;

        ReadTable read = ReadLoggerTable(std::move(propriety));
        if (!read.read) {
            AfxMessageBox(IDS_LOGGER_IMPORT_FAILED, MB_OK);
            return false;
        }
        read.table->m_nSerialNumber = static_cast<LONG>(header.serialNumber);
        read.table->SetCustomer(header.customer);
        read.table->SetNotes(header.notes);
        ShowHeaderInInstrument(instrument, header);
        CChannel_Bin_KELVO5* table = FileTable(*tree.folder, read, header.versions);
        if (table == nullptr) {
            AfxMessageBox(IDS_LOGGER_IMPORT_FAILED, MB_OK);
            return false;
        }
        imported.push_back({table, header, ImportedFileName(paths[i])});
    }
    ReplaceInstrumentFileTree(app, tree.root.release());

    // A window takes its caption from the current instrument: each shows its own logger's.
    for (const Imported& logger : imported) {
        if (app.m_pInstrument != nullptr) ShowHeaderInInstrument(*app.m_pInstrument, logger.header);
        OpenInstrumentFile(logger.table, 0, logger.fileName);
    }
    return every;
}
