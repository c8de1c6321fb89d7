// CChannel_Oem (type code 35): the OEM settings of the instruments that keep them as one block
// of their file 17 (server access, meter settings, default limits). The record converts the
// 288-byte block to and from its "Oem settings" dialog, reads and writes it through the
// instrument and stores it in memory-plan files. The block carries the marker 0xAA55 when it
// holds settings.
#pragma once

#include <array>

#include "channels/broadcast/broadcast_dialogs.h"
#include "plan/program.h"

class CInstrument;

class CChannel_Oem : public CProgram {
    DECLARE_SERIAL(CChannel_Oem)
public:
    static constexpr int kBlockSize = 288;
    static constexpr int kArchiveBlockSize = 187;
    using Block = OemRecord;

    // Block offsets.
    static constexpr int kText1 = 0, kText2 = 40, kText3 = 56, kText4 = 72;
    static constexpr int kMarker = 112, kSetupNumber = 114, kSetupName = 115;
    // The text fields' widths; each keeps a terminating zero, so holds one character fewer.
    static constexpr int kTextWidths[4] = {40, 16, 16, 40};
    static constexpr int kSetupNameWidth = 12;
    static constexpr int kUnit = 127, kShutdown = 128, kVolume = 129, kUnshown = 130, kUnstored = 131;
    static constexpr int kBrightness = 132, kLanguage = 133, kLight = 134, kQamod = 135, kLeakageArea = 136;
    static constexpr int kSet1 = 144, kSet2 = 192, kSet3 = 240;
    // Within a threshold set.
    static constexpr int kLower = 0, kUpper = 2, kMargin = 4, kErrorRatio = 8, kAber = 16;
    static constexpr WORD kValidMarker = 0xAA55;

    CChannel_Oem();
    // Keeps the property record; count and capacity come from it.
    explicit CChannel_Oem(CPropriety* propriety);

    void Serialize(CArchive& ar) override;

    // ---- Channel interface ----
    int InitOemData() override;
    WORD GetCount() override { return m_wCount; }
    [[nodiscard]] int DownloadCustomized() override;
    int ExportToMemFile() override;

    // ---- Own operations ----
    // Reads the block from the instrument's file 17; the instrument's answer (0: unchanged).
    virtual int ReadOemBlock();
    // The same from the import data.
    virtual int ReadOemBlockForImport();

    void SetDefaults();
    void BlockToDialog(CModifyOemValues& values);
    // Only the values that differ from before (what BlockToDialog handed) change their bytes.
    void DialogToBlock(const CModifyOemValues& values, const CModifyOemValues& before);
    // The same on a copy of the block; the record and the program's state stay as they are.
    Block BuildRecord(const CModifyOemValues& values, const CModifyOemValues& before) const;

    Block& GetBlock() { return m_block; }
    bool IsValid() const;

private:
    int ReadInto(int (CInstrument::*read)(BYTE*));

    Block m_block{};  // zero until read or given its defaults
    WORD m_wCount = 0;
    WORD m_wCapacity = 0;
    CString m_strText;
    CModifyOemValues m_dialog;
};
