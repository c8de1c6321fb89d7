// CChannel_sat_xzv7 (type code 8): the one list of satellite programmes of the XZV7 meter (model
// 4), up to 100 programmes in a fixed table, with the two presentation texts the meter shows and
// the firmware version of the meter it was read from. A programme as the channel interface hands
// it out (the layout of the instrument's satellite-channel table too; little-endian):
//
//   0-1 frequency MHz   2-3 LNB oscillator MHz   4-5 symbol rate   6 polarization   7 FEC
//   8-9 orbital position (signed)   10 standard: 0 DVB, else DSS   11 reserved, never copied
//
// Invariant: the count is at most 100, so nothing reads past the table.
#pragma once

#include <array>

#include "plan/program.h"

struct CModifyChannelSatOrbitalValues;

class CChannel_sat_xzv7 : public CProgram {
    DECLARE_SERIAL(CChannel_sat_xzv7)
public:
    static constexpr int kEntries = 100;
    static constexpr int kEntrySize = 12;
    // The list view adds no more than this.
    static constexpr WORD kCapacity = 99;

    struct Programme {
        WORD frequency = 0;      // MHz
        WORD lnbOscillator = 0;  // MHz
        WORD symbolRate = 0;
        BYTE polarization = 0;
        BYTE fec = 0;
        int16_t position = 0;    // orbital position
        BYTE standard = 0;       // 0 DVB, else DSS
    };

    // Empty: count 0, plan number 0, empty texts, no property record.
    CChannel_sat_xzv7();

    // The part of CPlan_Memory, count, stored path, plan number, property flag, version and the
    // two texts, the property record (a plain CPropriety when loading), then the 100 programmes
    // field by field. A count above 100 is a damaged file.
    void Serialize(CArchive& ar) override;

    // ---- Channel interface ----
    // The programme dialog on entry index; the entry moves to the number given.
    int EditRecord(WORD index) override;
    void SetText1(CString text) override { m_strText1 = text; }
    void SetText2(CString text) override { m_strText2 = text; }
    CString GetText1() override { return m_strText1; }
    CString GetText2() override { return m_strText2; }
    // Counts above 100 are refused: the count stays.
    void SetCount(WORD count) override;
    WORD GetCount() override { return m_wCount; }
    void CopyRecord(WORD from, WORD to) override;
    WORD GetRecordSize() override { return kEntrySize; }
    // Below the count: the programme's bytes 0-10 (1). Otherwise the 12 bytes cleared (0).
    int GetRecord(WORD index, BYTE* destination) override;
    // Any index of the table: bytes 0-10 stored (1).
    int SetRecord(WORD index, const BYTE* source) override;
    BYTE GetColumnCount() override { return 8; }
    int GetColumnHeader(int column, CString& text) override;
    // Empty (0) from row 100 on.
    int GetCellText(WORD row, int column, CString& text) override;
    int GetSeparatorLine(CString& text) override;
    int GetHeaderLine(CString& text) override;
    // Each column padded to its header's width; empty (0) from row 100 on.
    int GetRowText(WORD row, CString& text) override;
    // Text 1 followed by the version (1), then text 2 (0).
    int GetInfoLine(CString& text) override;
    WORD GetCapacity() override { return kCapacity; }
    int SetCapacity(WORD count) override { return 0; }
    int AppendRecord() override { return InsertRecord(m_wCount); }
    // The programme dialog, offering the number after the selected programme; the new one goes
    // to the number given. 0 with a full table.
    int InsertRecord(WORD index) override;
    int DeleteRecord(WORD index) override;
    // The count, the programmes through the instrument's table and the two texts. The
    // instrument's answer; 0 without one or when it refuses the count.
    [[nodiscard]] int DownloadToInstrument() override;
    // The instrument's list through its table. All or nothing: 0 and the record unchanged when
    // the read fails or announces more than 100 programmes.
    [[nodiscard]] int UploadFromInstrument() override;
    int GetPropertiesDialogId() override { return 216; }
    // 1137 text 1 (12 characters), 1138 text 2 (16 characters), 1109 the version.
    int FillPropertiesForm(CWnd* form) override;
    CString GetExportText() override;
    // Keeps the model text as text 1, the customer as text 2 and the notes as the version.
    int SetCaption(DWORD serialNumber, CString modelText, const CStringArray& installerLines, CString customer,
                   CString notes, CString secondText) override;

    // ---- Own operations ----
    void SetVersion(CString version) { m_strVersion = version; }
    CString GetVersion() const { return m_strVersion; }
    const Programme& GetProgramme(int index) const { return m_programmes[static_cast<size_t>(index)]; }
    // The texts of a programme's codes: polarization (centred in 15), FEC, standard.
    static CString PolarizationText(const Programme& programme);
    static CString FecText(const Programme& programme);
    static CString StandardText(const Programme& programme);

private:
    // The programme the dialog answered: C band turns any polarization but 0 into 2. The FEC is
    // the list position, whose fourth entry reads "6/7" for DSS: the code the texts show.
    static Programme FromDialog(const CModifyChannelSatOrbitalValues& values);
    static void ToDialog(const Programme& programme, CModifyChannelSatOrbitalValues& values);
    // Moves the programme at from to the place to, the ones between one place towards from.
    void MoveProgramme(int from, int to);

    std::array<Programme, kEntries> m_programmes{};
    WORD m_wCount = 0;
    CString m_strVersion;
    CString m_strText1;
    CString m_strText2;
    int32_t m_nInfoLine = 0;
};
