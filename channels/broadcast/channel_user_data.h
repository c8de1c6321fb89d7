// CChannel_UserData (type code 15): the instrument's user data, thirteen text lines naming the
// installer or company that owns the instrument. A record always holds thirteen lines: the
// template until the instrument, a file or the user replaces them. Its property record is a
// plain CPropriety.
#pragma once

#include <array>

#include "plan/program.h"

class CChannel_UserData : public CProgram {
    DECLARE_SERIAL(CChannel_UserData)
public:
    static constexpr int kLines = 13;
    // GetRecord and SetRecord carry a line as a zero-terminated text in this many bytes.
    static constexpr int kRecordSize = 39;

    CChannel_UserData();
    // Keeps the property record.
    explicit CChannel_UserData(CPropriety* propriety);
    // The argument is not used.
    explicit CChannel_UserData(WORD unused);

    // The node part, the thirteen lines, the property flag and the property record.
    void Serialize(CArchive& ar) override;
    int RefreshFileNumber() override { return 1; }

    // ---- Channel interface ----
    // "Modify Data User String" (IDD 208) on line index.
    int EditRecord(WORD index) override;
    void SetCount(WORD count) override {}
    WORD GetCount() override { return kLines; }
    // Exchanges the two lines.
    void CopyRecord(WORD from, WORD to) override;
    WORD GetRecordSize() override { return kRecordSize; }
    int GetRecord(WORD index, BYTE* destination) override;
    int SetRecord(WORD index, const BYTE* source) override;
    BYTE GetColumnCount() override { return 1; }
    int GetColumnHeader(int column, CString& text) override;
    int GetCellText(WORD row, int column, CString& text) override;
    int GetHeaderLine(CString& text) override;
    int GetRowText(WORD row, CString& text) override;
    WORD GetCapacity() override { return kLines; }
    int SetCapacity(WORD count) override { return 1; }
    int AppendRecord() override { return 0; }
    int InsertRecord(WORD index) override { return 0; }
    // Empties lines 0 to 11; the last line cannot be cleared this way.
    int DeleteRecord(WORD index) override;
    [[nodiscard]] int DownloadToInstrument() override;
    // The lines change only when the read succeeds.
    [[nodiscard]] int UploadFromInstrument() override;
    int GetPropertiesDialogId() override { return 206; }
    int FillPropertiesForm(CWnd* form) override;
    CString GetExportText() override;
    // Courier New, height -12, weight 400, Roman family; the caller deletes it.
    CFont* GetPrintFont() override;
    void GetInstallerLine(int index, CString& text) override;

    // ---- Own operations ----
    void SetTemplate();
    // Indexes above 12 change nothing.
    void SetLine(int index, const CString& text);

private:
    static bool IsLine(int index) { return index >= 0 && index < kLines; }

    std::array<CString, kLines> m_lines;
};
