// Property records of plans and measurements: each keeps a copy of the header bytes that the
// instrument keeps beside one file (standard channel plans, custom programme lists, measurement
// and logger tables, threshold tables, OEM settings), reads it from the current instrument,
// writes it back where the kind is written, reads it from decimal data files, and exchanges
// single values through SetValue/GetValue by value type:
//
//   CPropriety_Broad         0, 1, 2   image bytes 18, 19, 20 ("Sound 1", "Sound 2", "Dev. Noise")
//   CPropriety_Custom        0, 1, 2   image bytes 19, 20, 21 ("Sound Mono", "Sound Stereo", "Dev. Noise")
//                            3         set: the master directory of standard plans (a CPlan_Memory*)
//                            4         image byte 22, the standard plan; setting it also takes the
//                                      sound and noise bytes of that standard plan
//   logger kinds             3         set: the owner (any pointer, never used)
//                            4, 8..11, 17, 18/37 and the extended kinds' 19, 20, 24..30, 32, 34:
//                                      read-only values of the header and the extension
//   threshold, OEM           3         set: the owner; 38 / 39: the read-from-instrument flag (int32);
//                            40 (OEM): a second 32-bit value
//
// The destination of a GetValue must hold the whole value: one byte for the single-byte types,
// 3 bytes for type 11, 2 for 17, 11 for 18, 8 for 37, 16 for 19, 4 for 20, 2 for 30 (8 for
// CPropriety_Bin_KELVO1), 2 for 32 and 34, and 36 for the upstream texts 26 to 29.
// Links are not owned and never stored.
#pragma once

#include <vector>

#include "plan/propriety.h"

class CInstrument;
class CPlan_Memory;

// Value types shared by the kinds of this file and their callers.
enum ProprietyValueType : BYTE {
    PVT_SOUND1 = 0,
    PVT_SOUND2 = 1,
    PVT_DEV_NOISE = 2,
    PVT_LINK = 3,
    PVT_STANDARD = 4,
    PVT_LOGGER_BYTE1 = 8,
    PVT_LOGGER_BYTE9 = 9,
    PVT_TEMPERATURE = 10,
    PVT_LOGGER_DATE = 11,
    PVT_LOGGER_TIME = 17,
    PVT_SOURCE = 18,
    PVT_NAME_TEXT = 19,
    PVT_VALUE_A = 20,
    PVT_BYTE_E = 24,
    PVT_BYTE_F = 25,
    PVT_UPSTREAM1 = 26,
    PVT_UPSTREAM4 = 29,
    PVT_WORDS_30 = 30,
    PVT_WORD_32 = 32,
    PVT_WORD_34 = 34,
    PVT_SOURCE_ZV38 = 37,
    PVT_THRESHOLD_FLAG = 38,
    PVT_OEM_FLAG = 39,
    PVT_OEM_VALUE2 = 40,
};

// What a properties dialog shows and, when the user confirms ("Modify"), gives back. The dialog
// registered for a class (RegisterProprietyDialog) fills its fields from GetEditData, calls
// ApplyEditData and answers 1 when the user confirms, and answers 0 without applying anything
// when the user cancels.
struct CProprietyEditData {
    CString name;
    CString text;                        // "Info"
    int plan = 0;                        // the file number + 1 ("Plan")
    int programs = 0;                    // "Num. Program"
    int capacity = 0;                    // "Max Program"
    int positions = 0;
    BYTE sound1 = 0;                     // "Sound 1" / "Sound Mono"
    BYTE sound2 = 0;                     // "Sound 2" / "Sound Stereo"
    BYTE devNoise = 0;                   // "Dev. Noise"
    BYTE standard = 0;                   // "Standard": index among standardPlans
    std::vector<CString> standardPlans;  // the master directory's plans in position order
    // Each standard plan's defaults (its values 0, 1, 2), in the order of standardPlans: the
    // dialog takes them when the user chooses another plan.
    struct PlanDefaults {
        BYTE sound1 = 0;
        BYTE sound2 = 0;
        BYTE devNoise = 0;
        bool operator==(const PlanDefaults&) const = default;
    };
    std::vector<PlanDefaults> standardDefaults;
    COleDateTime date;                   // "Create"
};

// A standard channel plan's header (22 bytes): name in 0-16, programs 17, sounds 18-19, noise 20.
class CPropriety_Broad : public CPropriety {
    DECLARE_SERIAL(CPropriety_Broad)
public:
    static constexpr int kImageSize = 22;
    static constexpr int kNameBytes = 10;  // what the writers put into the header

    CPropriety_Broad() = default;
    void Serialize(CArchive& ar) override;
    int ReadFromInstrument() override;
    int WriteHeader() override;
    int WriteHeaderAlt() override;
    BYTE* GetChPlanHeader() override;
    int ReadFromFile(CStdioFile* file) override;
    void SetCount(WORD count) override;  // keeps image byte 17 equal to the count
    int Edit() override;
    int SetValue(BYTE type, void* value) override;
    int GetValue(BYTE type, void* value) override;

    CProprietyEditData GetEditData();
    void ApplyEditData(const CProprietyEditData& data);  // name, text, sounds and noise

private:
    void PutNameIntoImage();
    BYTE m_image[kImageSize] = {};
};

// A custom programme list's header (23 bytes): name in 0-17, programs 18, sounds 19-20, noise 21,
// standard plan 22; and the link to the master directory of standard plans.
class CPropriety_Custom : public CPropriety {
    DECLARE_SERIAL(CPropriety_Custom)
public:
    static constexpr int kImageSize = 23;
    static constexpr int kNameBytes = 17;

    CPropriety_Custom() = default;
    void Serialize(CArchive& ar) override;
    int ReadFromInstrument() override;
    int WriteCustomHeader() override;
    int WriteHeader() override;
    BYTE* GetMemPlanHeader() override;
    int ReadFromFile(CStdioFile* file) override;
    int Edit() override;
    int SetValue(BYTE type, void* value) override;
    int GetValue(BYTE type, void* value) override;

    // The property record of the standard plan at the index-th occupied position of the
    // linked master directory; null without a link or without such a plan.
    CPropriety* FindStandardPlan(int index) const;

    CProprietyEditData GetEditData();
    // name, text, sounds, noise, standard plan and file number; the name goes into the header.
    void ApplyEditData(const CProprietyEditData& data);

private:
    void PutNameIntoImage();
    int LinkStandardPlan(BYTE index);
    BYTE m_image[kImageSize] = {};
    CPlan_Memory* m_pStandardLink = nullptr;  // not owned
};

// What differs between the logger kinds; the behaviour is shared (propriety_plans.cpp).
struct LoggerKindDesc;

// Common part of the four logger kinds. They keep the file block the instrument and the data
// files give: the 22-byte logger header image first, then the kind's extension.
class CProprietyLoggerBase : public CPropriety {
public:
    static constexpr int kHeaderSize = 22;
    static constexpr int kMaxBlockSize = 144;

    void Serialize(CArchive& ar) override;
    int ReadFromInstrument() override;
    int WriteHeader() override { return 0; }  // logger headers are never written
    int ReadFromFile(CStdioFile* file) override;
    int Edit() override;
    int SetValue(BYTE type, void* value) override;
    int GetValue(BYTE type, void* value) override;

    CProprietyEditData GetEditData();
    void ApplyEditData(const CProprietyEditData& data);  // name, text and file number

protected:
    explicit CProprietyLoggerBase(const LoggerKindDesc& kind) : m_kind(kind) {}
    int ReadFromInstrumentWith(int (CInstrument::*read)(BYTE, BYTE*), UINT nameId);

    const LoggerKindDesc& m_kind;
    BYTE m_block[kMaxBlockSize] = {};
    void* m_pOwner = nullptr;  // not owned; nothing reads it back
};

class CPropriety_Bin : public CProprietyLoggerBase {
    DECLARE_SERIAL(CPropriety_Bin)
public:
    CPropriety_Bin();
};

// Holds 30 header bytes; the last 8 are neither stored nor handed on.
class CPropriety_Bin_ZV38 : public CProprietyLoggerBase {
    DECLARE_SERIAL(CPropriety_Bin_ZV38)
public:
    CPropriety_Bin_ZV38();
    int ReadFromInstrumentAlt() override;  // the KOJ logger kind
    // The logger's group text: the header image from 22 to its end, up to the first zero.
    CString GetGroupText() const;
};

// The two cable-modem logger kinds add a name text and measurement fields (116 / 144 bytes).
class CPropriety_Bin_KELVO5 : public CProprietyLoggerBase {
    DECLARE_SERIAL(CPropriety_Bin_KELVO5)
public:
    CPropriety_Bin_KELVO5();
};

class CPropriety_Bin_KELVO1 : public CProprietyLoggerBase {
    DECLARE_SERIAL(CPropriety_Bin_KELVO1)
public:
    CPropriety_Bin_KELVO1();
};

// The 8-byte name image of a threshold table; read from the instrument only while the
// read-from-instrument flag is set, else refreshed from the name.
class CPropriety_Threshold_ZV38 : public CPropriety {
    DECLARE_SERIAL(CPropriety_Threshold_ZV38)
public:
    static constexpr int kNameImageSize = 8;

    CPropriety_Threshold_ZV38() = default;
    int ReadFromInstrument() override;
    BYTE* GetThresholdHeader() override { return m_nameImage; }
    int SetValue(BYTE type, void* value) override;
    int GetValue(BYTE type, void* value) override;

protected:
    BYTE m_nameImage[kNameImageSize] = {};
    int32_t m_bReadFromInstrument = 0;
    void* m_pOwner = nullptr;  // not owned
};

class CPropriety_Oem_ZV38 : public CPropriety {
    DECLARE_SERIAL(CPropriety_Oem_ZV38)
public:
    static constexpr int kNameImageSize = 8;

    CPropriety_Oem_ZV38() = default;
    void Serialize(CArchive& ar) override;
    int ReadFromInstrument() override;
    BYTE* GetOemHeader() override { return m_nameImage; }
    int SetValue(BYTE type, void* value) override;
    int GetValue(BYTE type, void* value) override;

private:
    BYTE m_nameImage[kNameImageSize] = {};
    int32_t m_bReadFromInstrument = 0;
    DWORD m_dwValue2 = 0;
    void* m_pOwner = nullptr;  // not owned
};
