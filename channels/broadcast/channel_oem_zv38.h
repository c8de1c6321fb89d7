// CChannel_Oem_ZV38 (type code 36): the OEM settings of the ZV38 line, an OEM file (the 40-byte
// block) and an OEM reference file (one byte: the default threshold file). The record edits
// both in its "Oem settings" dialog, which can also write them to the instrument or export
// them as text files, and reads, writes, erases and stores them as a pair: the reference file
// follows only when the OEM file succeeded.
#pragma once

#include <array>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "plan/node_link.h"
#include "plan/program.h"

class CChannel_Oem_ZV38 : public CProgram {
    DECLARE_SERIAL(CChannel_Oem_ZV38)
public:
    static constexpr int kBlockSize = 40;
    using Block = std::array<BYTE, kBlockSize>;

    static constexpr int kSetupNumber = 0, kVolume = 4, kColour = 12, kContrast = 13, kBrightness = 14;
    static constexpr int kLeakageFrequency = 20, kLeakageThreshold = 24, kDistance = 30, kMarker = 36;
    static constexpr WORD kValidMarker = 0xAA55;

    CChannel_Oem_ZV38();
    // Keeps the property record (a CPropriety_Oem_ZV38); count and capacity come from it.
    explicit CChannel_Oem_ZV38(CPropriety* propriety);

    void Serialize(CArchive& ar) override;
    // Keeps the parent and links the node at the reference path from the root; answers whether found.
    int RefreshFileNumber() override;
    int ExportToMemFile() override;

    // ---- Channel interface ----
    // The edit operation; count and names are the standard channel plans the dialog offers as
    // standard TV and CBL.
    int ApplyOemData(int count, const CStringArray& names) override;
    WORD GetCount() override { return m_wCount; }
    [[nodiscard]] int DownloadToInstrument() override { return DownloadToInstrumentAlt(); }
    [[nodiscard]] int DownloadToInstrumentAlt() override;

    // ---- Own operations ----
    virtual void SetReferenceName(CString name) { m_strReferenceName = name; }
    virtual void SetReferencePath(CString path) { m_strReferencePath = path; }
    // Read-from-instrument flag (value 39) 0: the defaults, without the instrument.
    virtual int ReadOemFromInstrument();
    // Value 40 0: reference 0, without the instrument.
    virtual int ReadOemRefFromInstrument();

    void SetDefaults();
    void ClearReference() { m_byReference = 0; }
    void BlockToDialog(CModifyOemZv38Values& values, const std::vector<CString>& names);
    // Only the values that differ from before change their bytes.
    void DialogToBlock(const CModifyOemZv38Values& values, const CModifyOemZv38Values& before);
    // "PC -> Instrument": asks, writes both files under a progress window and reports.
    void SendToInstrument();

    Block& GetBlock() { return m_block; }
    BYTE GetReference() const { return m_byReference; }
    void SetReference(BYTE reference) { m_byReference = reference; }
    bool IsValid() const;
    CString GetReferenceName() const { return m_strReferenceName; }
    CString GetReferencePath() const { return m_strReferencePath; }
    CPlan_Memory* GetLinkedNode() const { return m_linkedNode.get(); }

private:
    int Export();

    WORD m_wCount = 0;
    WORD m_wCapacity = 0;
    CString m_strReferencePath;
    CNodeLink<CPlan_Memory> m_linkedNode;
    CString m_strReferenceName;
    CNodeLink<CPlan_Memory> m_parent;
    CModifyOemZv38Values m_dialog;
    Block m_block{};  // zero until read or given its defaults
    BYTE m_byReference = 0;
};
