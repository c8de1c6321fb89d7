// CChannel_Threshold_ZV38 (type code 37): one threshold file of the ZV38 line, the limits and
// tolerances against which the instrument grades each kind of signal. Values are held in tenths
// of their unit, -1 for "not set". The record edits the table in its "Threshold settings"
// dialog, reads it from and writes it to the instrument and stores it in memory-plan files.
#pragma once

#include <array>

#include "channels/broadcast/broadcast_dialogs.h"
#include "plan/node_link.h"
#include "plan/program.h"

class CChannel_Threshold_ZV38 : public CProgram {
    DECLARE_SERIAL(CChannel_Threshold_ZV38)
public:
    static constexpr int kTableSize = 424;
    using Table = std::array<BYTE, kTableSize>;
    // Set offsets; the set at 80 is shown nowhere and carried unchanged.
    static constexpr int kQam = 0, kUnshown = 80, kCofdm = 160, kDvbs = 240, kDvbs2 = 320, kAnalog = 400;
    static constexpr int kDigitalWords = 8, kDigitalDoubles = 8, kAnalogWords = 12;

    CChannel_Threshold_ZV38();
    // Keeps the property record (a CPropriety_Threshold_ZV38); count and capacity come from it.
    explicit CChannel_Threshold_ZV38(CPropriety* propriety);

    void Serialize(CArchive& ar) override;
    // Links the node at the reference path and hands it to the property record as its owner.
    int RefreshFileNumber() override;

    // ---- Channel interface ----
    int InitThresholds() override;
    int GetFileNumber() override;
    WORD GetCount() override { return m_wCount; }
    // Writes (or erases) the table as it is; the dialog's values reach it on OK or through the
    // dialog's own send. A table without an instrument file (no property record or no name)
    // is not written: it would replace the instrument's first table.
    [[nodiscard]] int DownloadToInstrument() override;
    // Read-from-instrument flag (value 38) 0: the defaults, without the instrument. A failed
    // read leaves the table.
    [[nodiscard]] int UploadFromInstrument() override;

    // ---- Own operations ----
    virtual void SetReferenceName(CString name) { m_strReferenceName = name; }
    virtual void SetReferencePath(CString path) { m_strReferencePath = path; }

    void SetDefaults();
    void TableToDialog(CModifyThresholdZv38Values& values) const;
    // Only the values that differ from before change the table.
    void DialogToTable(const CModifyThresholdZv38Values& values, const CModifyThresholdZv38Values& before);

    Table& GetTable() { return m_table; }
    CString GetReferenceName() const { return m_strReferenceName; }
    CPlan_Memory* GetLinkedNode() const { return m_linkedNode.get(); }

private:
    WORD m_wCount = 0;
    WORD m_wCapacity = 0;
    CString m_strReferencePath;
    CNodeLink<CPlan_Memory> m_linkedNode;
    CString m_strReferenceName;
    CNodeLink<CPlan_Memory> m_parent;
    CModifyThresholdZv38Values m_dialog;
    Table m_table{};
};
