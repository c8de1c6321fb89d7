// The instrument's document-tree operations: every family builds the folders of an instrument
// read through these, so that every model gets the same folder names under "Instrument Files",
// the same directory classes and the same property records.

#include "link/instrument.h"
#include "plan/directory.h"
#include "plan/directory_bands.h"
#include "plan/directory_special.h"
#include "plan/propriety_directory.h"
#include "platform/base/time.h"

namespace {

// These numbers are string table ids that CString::FromId turns into folder names or property
// texts, so the wording comes from the table and the code holds just the order and the joining.
constexpr UINT kIdInstrumentFiles = 21248;
constexpr UINT kIdTerrestre = 21249;
constexpr UINT kIdAnalog = 21250;
constexpr UINT kIdDigital = 21251;
constexpr UINT kIdStandardTer = 21252;
constexpr UINT kIdCustomInfo = 21255;
constexpr UINT kIdDataLogger = 21257;
constexpr UINT kIdAutoScan = 21258;
constexpr UINT kIdQAM = 21260;
constexpr UINT kIdOFDM = 21261;
constexpr UINT kIdSatellite = 21262;
constexpr UINT kIdMemPlan = 21263;
constexpr UINT kIdChPlan = 21264;
constexpr UINT kIdLogger = 21267;
constexpr UINT kIdSpectrum = 21268;
constexpr UINT kIdOemFile = 21284;
constexpr UINT kIdKojLogger = 21285;
constexpr UINT kIdUserData = 21676;
constexpr UINT kIdStandard = 21853;
constexpr UINT kIdMemory = 21854;
constexpr UINT kIdAutoscan = 21855;
constexpr UINT kIdPlans = 21870;
constexpr UINT kIdCountry = 21871;
constexpr UINT kIdRpl = 21873;
constexpr UINT kIdIngress = 21885;
constexpr UINT kIdThreshold = 22145;

// This property text is a literal, while the rows that leave propertyText null read theirs from
// the string table through kIdCustomInfo.
const char kMemoryPlanStandard[] = "Memory Plan Standard";

// A folder name that depends on the instrument's model code.
struct NameByModel {
    UINT model10;
    UINT kelvo;  // model codes 11, 12 and 25
    UINT other;
};

// A model code without a branch of its own falls through to the third name, so an unknown code
// still gets a folder. With kCustomInfoNames, code 10 gives kIdMemory, code 25 gives kIdPlans and
// code 37 gives kIdMemPlan.
UINT NameFor(const NameByModel& names, int model) {
    if (model == 10) return names.model10;
    if (model == 11 || model == 12 || model == 25) return names.kelvo;
    return names.other;
}

// notSet means that SetText is not called and the folder keeps the text its constructor gave it,
// while empty overwrites that text with an empty string.
enum class SecondText { fromInfo, empty, notSet };

// One row describes one folder completely, so AddFolder needs no branch per folder kind. The rows
// are filled by position: a new field must go in at the same place in each row below.
struct FolderRow {
    // An initializer with one id leaves the second element zero, which ends the loop in
    // FolderPath; {kIdRpl} is therefore a path with one part.
    UINT parts[2];                // after "Instrument Files"; 0: no part
    bool joinWithBlank;           // the two words form one folder name
    const NameByModel* byModel;   // the one part, chosen by model code (parts unused)
    // The factories are plain function pointers, because a constructor has no address that could
    // be stored in a constant row. A call gives a new object that the caller must link or delete.
    CDirectory* (*newDirectory)();
    CPropriety_Directory* (*newPropriety)();
    const char* propertyText;     // null: "Custom Info" of the string table
    SecondText secondText;
    // When this is false, info->m_strPath keeps the value it had before the call; the property
    // record still gets the new path as its name.
    bool fillsPath;               // the path goes to the node record
};

// T must derive from CDirectory, so that the instances share one signature and fit the
// newDirectory field.
template <class T>
CDirectory* NewDirectory() {
    return new T;
}

template <class T>
CPropriety_Directory* NewPropriety() {
    return new T;
}

// For model codes 10, 11, 12 and 25 this table and kAutoscanListNames hold the same ids, so both
// operations arrive at one path, such as "Instrument Files\Plans" for code 11. The names part ways
// just for the remaining codes.
const NameByModel kCustomInfoNames = {kIdMemory, kIdPlans, kIdMemPlan};
const NameByModel kAutoscanListNames = {kIdMemory, kIdPlans, kIdAutoscan};
const NameByModel kMemPlanStdNames = {kIdStandard, kIdCountry, kIdChPlan};

using PD = CPropriety_Directory;
using PDTVAnalog = CPropriety_Directory_TVAnalog;
using PDTVDigital = CPropriety_Directory_TVDigital;
using PDSATAnalog = CPropriety_Directory_SATAnalog;
using PDSATDigital = CPropriety_Directory_SATDigital;
constexpr SecondText kInfo = SecondText::fromInfo;

// Rows in the order of the interface's slots.
const FolderRow kRpl = {{kIdRpl}, false, nullptr, NewDirectory<CDirectory>, NewPropriety<PD>, nullptr,
                        SecondText::empty, true};
const FolderRow kUserData = {{kIdUserData}, false, nullptr, NewDirectory<CDirectory>, NewPropriety<PD>, nullptr,
                             SecondText::empty, true};
const FolderRow kSpectrum = {{kIdSpectrum}, false, nullptr, NewDirectory<CDirectory>, NewPropriety<PD>, nullptr,
                             kInfo, true};
// The last field is false, so building this folder leaves the path of the folder before it in the
// node record.
const FolderRow kLogger = {{kIdLogger}, false, nullptr, NewDirectory<CDirectory_Bin>, NewPropriety<PD>, nullptr,
                           kInfo, false};
const FolderRow kMemPlanStdTer = {{kIdTerrestre, kIdStandardTer}, false, nullptr, NewDirectory<CDirectory>,
                                  NewPropriety<PD>, kMemoryPlanStandard, SecondText::notSet, true};
const FolderRow kTer2 = {{kIdTerrestre, kIdAnalog}, false, nullptr, NewDirectory<CDirectory_TVAnalog>,
                         NewPropriety<PDTVAnalog>, nullptr, kInfo, true};
const FolderRow kTer3 = {{kIdTerrestre, kIdDigital}, false, nullptr, NewDirectory<CDirectory_TVDigital>,
                         NewPropriety<PDTVDigital>, nullptr, kInfo, true};
const FolderRow kSat1 = {{kIdSatellite, kIdDigital}, false, nullptr, NewDirectory<CDirectory_SATDigital>,
                         NewPropriety<PDSATDigital>, nullptr, kInfo, true};
const FolderRow kSat2 = {{kIdSatellite, kIdAnalog}, false, nullptr, NewDirectory<CDirectory_SATAnalog>,
                         NewPropriety<PDSATAnalog>, nullptr, kInfo, true};
// The true flag joins both words with a blank, giving the single folder "AutoScan Analog" rather
// than "Analog" inside "AutoScan".
const FolderRow kAutoscan1 = {{kIdAutoScan, kIdAnalog}, true, nullptr, NewDirectory<CDirectory_AutoscanTVAnalog>,
                              NewPropriety<PDTVAnalog>, nullptr, kInfo, true};
const FolderRow kAutoscan2 = {{kIdAutoScan, kIdDigital}, true, nullptr,
                              NewDirectory<CDirectory_AutoscanTVDigital>, NewPropriety<PDTVDigital>, nullptr,
                              kInfo, true};
const FolderRow kDataLogger1 = {{kIdDataLogger, kIdAnalog}, false, nullptr,
                                NewDirectory<CDirectory_DataloggerAnalog>, NewPropriety<PDTVAnalog>, nullptr,
                                kInfo, true};
const FolderRow kDataLogger2 = {{kIdDataLogger, kIdDigital}, false, nullptr,
                                NewDirectory<CDirectory_DataloggerDigital>, NewPropriety<PDTVDigital>, nullptr,
                                kInfo, true};
// This row and the next use the same directory and property classes as kDataLogger2; the three
// folders differ in the last part of their path alone.
const FolderRow kDataLogger3 = {{kIdDataLogger, kIdQAM}, false, nullptr, NewDirectory<CDirectory_DataloggerDigital>,
                                NewPropriety<PDTVDigital>, nullptr, kInfo, true};
const FolderRow kDataLogger4 = {{kIdDataLogger, kIdOFDM}, false, nullptr,
                                NewDirectory<CDirectory_DataloggerDigital>, NewPropriety<PDTVDigital>, nullptr,
                                kInfo, true};
// The empty parts are not read here, since a row with a name table takes its one part from there.
const FolderRow kCustomInfo = {{}, false, &kCustomInfoNames, NewDirectory<CDirectory_Custom>, NewPropriety<PD>,
                               nullptr, kInfo, true};
const FolderRow kOem = {{kIdOemFile}, false, nullptr, NewDirectory<CDirectory_Oem>, NewPropriety<PD>, nullptr,
                        kInfo, true};
const FolderRow kThreshold = {{kIdThreshold}, false, nullptr, NewDirectory<CDirectory_Thres>, NewPropriety<PD>,
                              nullptr, kInfo, true};
const FolderRow kAutoscanList = {{}, false, &kAutoscanListNames, NewDirectory<CDirectory_Custom>,
                                 NewPropriety<PD>, nullptr, kInfo, true};
// The values equal those of kLogger. The difference lies in AddLoggerDirectory2, which passes its
// own path for linking the folder.
const FolderRow kLogger2 = {{kIdLogger}, false, nullptr, NewDirectory<CDirectory_Bin>, NewPropriety<PD>, nullptr,
                            kInfo, false};
const FolderRow kKojLogger = {{kIdKojLogger}, false, nullptr, NewDirectory<CDirectory_Bin>, NewPropriety<PD>,
                              nullptr, kInfo, false};
const FolderRow kMemPlanStd = {{}, false, &kMemPlanStdNames, NewDirectory<CDirectory_Master>, NewPropriety<PD>,
                               kMemoryPlanStandard, SecondText::notSet, true};
// The path is the same as in kSpectrum, but the folder is a CDirectory_Bin and its text comes from
// info as well.
const FolderRow kSpectrum2 = {{kIdSpectrum}, false, nullptr, NewDirectory<CDirectory_Bin>, NewPropriety<PD>,
                              nullptr, kInfo, true};
const FolderRow kIngress = {{kIdIngress}, false, nullptr, NewDirectory<CDirectory_Bin>, NewPropriety<PD>, nullptr,
                            kInfo, true};

// Builds the full path with its root name. For kTer2 it grows from "Instrument Files" to
// "Instrument Files\Terrestre" and then to "Instrument Files\Terrestre\Analog".
CString FolderPath(const FolderRow& row, int model) {
    CString path = CString::FromId(kIdInstrumentFiles);
    // The name table wins over parts and ends the path after one level, so joinWithBlank has no
    // effect on such a row.
    if (row.byModel) return path + "\\" + CString::FromId(NameFor(*row.byModel, model));
    for (int i = 0; i < 2 && row.parts[i] != 0; ++i) {
        // The first part is set off by a backslash whatever the flag says; the blank can stand
        // just between the first and the second part.
        const char* separator = i > 0 && row.joinWithBlank ? " " : "\\";
        path += separator;
        path += CString::FromId(row.parts[i]);
    }
    return path;
}

// Creates the row's folder with its property record under info->m_pNode and hands it back in
// m_pNode. A folder that cannot be linked into the tree (no parent, or a parent that refuses
// it) is not kept: the answer is then FALSE and m_pNode null, so that no reader fills a folder
// that nobody owns.
BOOL AddFolder(int model, CDirectoryNodeInfo* info, const FolderRow& row, const CString* linkAt = nullptr) {
    // Without a node record there is neither a parent nor a place for the answer, so this return
    // comes before anything is created.
    if (!info) return FALSE;
    const CString path = FolderPath(row, model);
    // The path is written before the folder is linked, so it stays in the record even when the
    // call then fails.
    if (row.fillsPath) info->m_strPath = path;

    // m_pNode carries the parent in and the new folder out. A caller that adds a sibling next must
    // put the parent back first, or the next folder is linked below this one.
    CPlan_Memory* parent = info->m_pNode;
    CDirectory* directory = row.newDirectory();
    if (row.secondText == SecondText::fromInfo)
        directory->SetText(info->m_strText);
    else if (row.secondText == SecondText::empty)
        directory->SetText(CString());
    // The null test comes first, so AddChild is not called without a parent. linkAt changes just
    // the place in the tree; the property name below still comes from the row's path.
    if (!parent || !parent->AddChild(linkAt ? *linkAt : path, directory)) {
        // This relies on AddChild leaving a refused folder to its caller, which makes this
        // function the one to free it.
        delete directory;
        info->m_pNode = nullptr;
        return FALSE;
    }

    // The property record is created after the link has succeeded, so the failure branch has one
    // object to free and not two.
    CPropriety_Directory* propriety = row.newPropriety();
    propriety->SetDefaultValue(info->m_nDefaultValue);
    propriety->SetName(path);
    propriety->SetText(row.propertyText ? CString(row.propertyText) : CString::FromId(kIdCustomInfo));
    propriety->SetPositions(info->m_byPositions);
    propriety->SetCapacity(info->m_nCapacity);
    propriety->SetDate(COleDateTime::GetCurrentTime());
    // The record is handed to the directory here and is not freed in this function.
    directory->SetProperties(propriety);

    info->m_pNode = directory;
    return TRUE;
}

}  // namespace

// The model code goes along in each of these calls, but it changes the result just for rows with a
// name table: kCustomInfo, kAutoscanList and kMemPlanStd.
BOOL CInstrument::AddRplDirectory(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kRpl); }
BOOL CInstrument::AddUserDataDirectory(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kUserData); }
BOOL CInstrument::AddSpectrumDirectory(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kSpectrum); }
BOOL CInstrument::AddLoggerDirectory(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kLogger); }
BOOL CInstrument::AddMemPlanStdTerDirectory(CDirectoryNodeInfo* info) {
    return AddFolder(m_nModelCode, info, kMemPlanStdTer);
}
BOOL CInstrument::AddTerDirectory2(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kTer2); }
BOOL CInstrument::AddTerDirectory3(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kTer3); }
BOOL CInstrument::AddSatDirectory1(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kSat1); }
BOOL CInstrument::AddSatDirectory2(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kSat2); }
BOOL CInstrument::AddAutoscanDirectory1(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kAutoscan1); }
BOOL CInstrument::AddAutoscanDirectory2(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kAutoscan2); }
BOOL CInstrument::AddDataLoggerDirectory1(CDirectoryNodeInfo* info) {
    return AddFolder(m_nModelCode, info, kDataLogger1);
}
BOOL CInstrument::AddDataLoggerDirectory2(CDirectoryNodeInfo* info) {
    return AddFolder(m_nModelCode, info, kDataLogger2);
}
BOOL CInstrument::AddDataLoggerDirectory3(CDirectoryNodeInfo* info) {
    return AddFolder(m_nModelCode, info, kDataLogger3);
}
BOOL CInstrument::AddDataLoggerDirectory4(CDirectoryNodeInfo* info) {
    return AddFolder(m_nModelCode, info, kDataLogger4);
}
BOOL CInstrument::AddCustomInfoDirectory(CDirectoryNodeInfo* info) {
    return AddFolder(m_nModelCode, info, kCustomInfo);
}
BOOL CInstrument::AddOemDirectory(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kOem); }
BOOL CInstrument::AddThresholdDirectory(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kThreshold); }
BOOL CInstrument::AddAutoscanListDirectory(CDirectoryNodeInfo* info) {
    return AddFolder(m_nModelCode, info, kAutoscanList);
}
// The folder is linked at the caller's path, while its property record is named after the row,
// "Instrument Files\Logger". The address of path is used during the call and not stored.
BOOL CInstrument::AddLoggerDirectory2(CDirectoryNodeInfo* info, const CString& path) {
    return AddFolder(m_nModelCode, info, kLogger2, &path);
}
BOOL CInstrument::AddKojLoggerDirectory(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kKojLogger); }
BOOL CInstrument::AddMemPlanStdDirectory(CDirectoryNodeInfo* info) {
    return AddFolder(m_nModelCode, info, kMemPlanStd);
}
BOOL CInstrument::AddSpectrumDirectory2(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kSpectrum2); }
BOOL CInstrument::AddIngressDirectory(CDirectoryNodeInfo* info) { return AddFolder(m_nModelCode, info, kIngress); }
