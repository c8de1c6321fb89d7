// CChannel_Bin_KOJ_ZV38 (type code 40): the table of a "KOJ Logger" of the ZV38 instruments. The
// ZV38 table with its own description: 23 kinds on rows of 328 bytes (CellRow23), and the four
// loss results of the installation, stored when versionInfo is 3 and shown in the info lines,
// the export and form 269. Read and erased through the KOJ logger operations.
#pragma once

#include "channels/measure/channel_bin_zv38.h"

// The KOJ edition's rows: 23 cells, the mask at 324.
inline constexpr MeasureRowLayout kCellRow23Layout = {.cells = 23, .cellSize = kMeasureCellSize, .size = 328,
                                                      .maskOffset = 324};

class CChannel_Bin_KOJ_ZV38 : public CChannel_Bin_ZV38 {
    DECLARE_SERIAL(CChannel_Bin_KOJ_ZV38)
public:
    // versionInfo of the tables the KOJ reader builds: the versions and the loss results.
    static constexpr int kVersionWithLosses = 3;
    enum Loss : int { kPassiveLoss, kCableLoss, kCableLength, kTotalLoss, kLosses };

    CChannel_Bin_KOJ_ZV38();
    explicit CChannel_Bin_KOJ_ZV38(WORD capacity);
    explicit CChannel_Bin_KOJ_ZV38(CPropriety* propriety);

    // The KOJ header (the property record's ReadFromInstrumentAlt), then ReadKojLogger with the
    // rows and the loss results; the columns follow the rows read, even after a failed read.
    [[nodiscard]] int UploadFromInstrument() override;
    // Form 269: the form of the ZV38 table and the four loss results.
    int FillPropertiesForm(CWnd* form) override;

    // Passive loss, cable loss, cable length and total loss in hundredths (dB, dB, m, dB), as the
    // instrument wrote them.
    std::array<DWORD, kLosses> m_lossResults{};

protected:
    // The loss results, when versionInfo is 3.
    void SerializeAfterOrder(CArchive& ar) override;
    CString LineText(MeasureLine line, bool exporting) override;
};
