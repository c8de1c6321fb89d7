// The memory plan's other folders: the master directory of standard channel plans, the folders
// read as lists from the instrument (logger and measurement files, custom programme lists), the
// OEM and threshold folders, and the autoscan and data-logger folders that the instrument fills
// while it reads the memory.
#pragma once

#include "plan/directory.h"
#include "plan/directory_bands.h"

class CInstrument;

// The programmes of one standard plan for a model: 200 or 150.
int ProgramsPerPlan(int modelCode);

// A folder that the instrument rebuilds from its file list at every reading.
class CListDirectory : public CDirectory {
protected:
    // Reads the instrument's file directory, then the list into this folder (its records are
    // replaced). programs: the programmes per file; withText: the readers receive the second text.
    [[nodiscard]] int ReadList(int (CInstrument::*readList)(CDirectoryNodeInfo* info), int programs, bool withText);
    // Every child in order while the last record's answer is not 0; answers that.
    int ExportChildren();
};

class CDirectory_Master : public CListDirectory {
    DECLARE_SERIAL(CDirectory_Master)
public:
    [[nodiscard]] int UploadAll() override;
    // Writes the plans, then erases the instrument's plans that the table does not list.
    [[nodiscard]] int DownloadAll() override;
    // Erases the instrument's standard memory first; no plan is written when that fails.
    [[nodiscard]] int DownloadDirectory(int mode) override;
    int ExportToDatabase() override { return ExportChildren(); }
    // A new empty "Broadcast" plan at the next position; null when the directory is full.
    CProgram* AddNewPlan() override;
    // Gives the plans the file numbers of their places among the children.
    void NumberByOrder() override;

private:
    int WritePlans();
    // 0 when the instrument's erase of the plans the table does not list failed.
    [[nodiscard]] int EraseUnlistedPlans();
};

class CDirectory_Bin : public CListDirectory {
    DECLARE_SERIAL(CDirectory_Bin)
public:
    [[nodiscard]] int UploadAll() override;
    CProgram* NewEmptyItem() override;
    int AcceptsType(int typeCode, int modelCode) override;
};

class CDirectory_Custom : public CListDirectory {
    DECLARE_SERIAL(CDirectory_Custom)
public:
    [[nodiscard]] int UploadAll() override;
    int ExportToDatabase() override { return ExportChildren(); }
    CProgram* NewEmptyItem() override;
    int AcceptsType(int typeCode, int modelCode) override;
};

class CDirectory_Oem : public CDirectory {
    DECLARE_SERIAL(CDirectory_Oem)
};

class CDirectory_Thres : public CDirectory {
    DECLARE_SERIAL(CDirectory_Thres)
};

// Autoscan and data-logger folders: the instrument fills them while it reads the memory; they
// neither read nor write anything themselves and take no records from files.
template <class Band>
class CFilledBandDirectory : public Band {
public:
    [[nodiscard]] int UploadAll() override { return 1; }
    [[nodiscard]] int DownloadAll() override { return 1; }
    CProgram* NewEmptyItem() override { return nullptr; }
    int AcceptsType(int typeCode, int modelCode) override { return 0; }
    int MakeUniqueName(CProgram* record) override { return 1; }
};

class CDirectory_AutoscanTVAnalog : public CFilledBandDirectory<CDirectory_TVAnalog> {
    DECLARE_SERIAL(CDirectory_AutoscanTVAnalog)
};

class CDirectory_AutoscanTVDigital : public CFilledBandDirectory<CDirectory_TVDigital> {
    DECLARE_SERIAL(CDirectory_AutoscanTVDigital)
};

class CDirectory_DataloggerAnalog : public CFilledBandDirectory<CDirectory_TVAnalog> {
    DECLARE_SERIAL(CDirectory_DataloggerAnalog)
};

class CDirectory_DataloggerDigital : public CFilledBandDirectory<CDirectory_TVDigital> {
    DECLARE_SERIAL(CDirectory_DataloggerDigital)
};
