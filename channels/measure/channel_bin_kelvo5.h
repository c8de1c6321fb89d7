// The measurement table of the cable-modem meters (type 34; models 39 "KELVO5", 46 and 48): the
// K7 table with the results of the instrument's cable-modem test, which its property record
// carries (status, registration, upstream channels, transmit levels, lost packets, latency); a
// second table without the audio columns, which the print path uses; the data-file name of the
// property record in place of the table's name; form 259; and the rows read through the
// cable meters' own instrument operation.
#pragma once

#include "channels/measure/channel_bin.h"

class CChannel_Bin_KELVO5 : public CChannel_Bin_K7 {
    DECLARE_SERIAL(CChannel_Bin_KELVO5)
public:
    CChannel_Bin_KELVO5();
    explicit CChannel_Bin_KELVO5(WORD capacity);
    explicit CChannel_Bin_KELVO5(CPropriety* propriety);

    // ---- The second table: the shown columns less the audio ones ----
    int GetSeparatorLine2(CString& text) override;
    // 2 for the AU.FR column, 1 for the V/A column, 0 for any other display position.
    int IsAudioColumn(int column) override;
    // The second table's title lines (three calls; headerLine, shared with GetHeaderLine).
    int GetRowText2(CString& text) override;
    // The second table's row text.
    int GetCellText2(WORD row, CString& text) override;

    // "DATAFILE: " with the short name ("LOG" and the name's last one or two characters, by the
    // plan number), ": " and the data-file name.
    int GetDataFileLine(CString& text) override;
    // One line of the cable-modem results a call (infoLine, shared with GetInfoLine): twelve
    // lines for a table of model 48, five and seven empty ones for the others, then an empty
    // line that answers 0. A value the test did not reach, or the record does not give, reads
    // "NOT AVAILABLE".
    int GetCableModemText(CString& text) override;
    int FillPropertiesForm(CWnd* form) override;

    // The rows of the file through the cable meters' ReadBlock2Items (instruments 39, 46, 48;
    // any other reads nothing and answers 1); mask and order rebuilt from the rows either way.
    virtual int ReadRowsFromInstrument();

protected:
    // The name and DATAFILE parts with the data-file name.
    CString LineText(MeasureLine line, bool exporting) override;

private:
    CString DataFileName() const;
    // The modem test did not get as far as a value: the status (for every line after the status
    // line), and for the lines after the registration line also a registration without.
    bool StatusGates() const;
    bool RegistrationGates() const;
    CString StatusText() const;
    CString RegistrationText() const;
    // Upstream channel k (0 to 3) and its transmit level, lost packets and latency as texts.
    CString UpstreamText(int k) const;
    CString LevelText(int k) const;
    CString WordText(BYTE item) const;
    // The second table's line: mark, then each shown position that is no audio column and mark.
    template <class Part>
    CString SecondTableLine(char mark, Part part);
};
