// The DRAVIMO report: one PDF document of the loggers ticked in a logger group. A cover page with
// the company logo, a blank installation form and the report data (meter, technician, date), then
// for each ticked logger its information table and its measurement table over as many pages as
// they need, and the technician's signature line at the end. Every page after the cover carries
// its number and a footer with the report data. The dialog (dravimo_report_dialog.h) derives
// from this class and answers the technician name and the date from its controls.
#pragma once

#include "reports/logger_group.h"
#include "reports/report_pdf.h"

class CProgram;

// The two lines of a column header in the tables; line 2 may be empty.
struct DravimoHeaderLines {
    CString line1;
    CString line2;
    bool unit = false;  // line 2 is the table's level unit, which the cells tell
};

class CDravimoReport : public CLoggerGroupAccess {
public:
    enum TableKind { kInformationTable = 1, kMeasurementTable = 2 };
    // The line position every table page starts from. The sections start there, so the first
    // logger's tables start on a new page.
    static constexpr int kTableTop = 760;
    static constexpr int kTechnicianLength = 30;

    explicit CDravimoReport(CPlan_Memory* group = nullptr) : CLoggerGroupAccess(group) {}
    ~CDravimoReport() override = default;

    // Builds the document and saves it at the path (through a temporary file): TRUE when every
    // ticked logger was written and the file was saved. A document whose sections failed is
    // still saved; a logo that cannot be read is named in a message and leaves the path
    // untouched.
    BOOL WritePdfDocument(const CString& path);
    BOOL WriteLoggerSections(CReportPdf& pdf);
    BOOL WriteLoggerTable(CReportPdf& pdf, BYTE logger, int kind, int& y, int& chColumn, int& nameColumn,
                          int& pageCount);
    void WritePageNumber(CReportPdf& pdf, int number);
    void WritePageFooter(CReportPdf& pdf);

    // The width of a text in points as the tables estimate it.
    static float EstimateTextWidth(const CString& text);
    // A header trimmed, with its first run of blanks (and the next one after the following
    // word) made one blank.
    static CString CollapseHeaderBlanks(CString header);
    // The two lines of a column's header, from its collapsed text.
    static DravimoHeaderLines SplitHeader(const CString& header);
    // The room a column leaves around the estimate of its line 1.
    static int ColumnMargin(const CString& line1);
    // A logger's date from its property record's day, month, year, hour and minute bytes:
    // "dd/mm/yy hh:mm", or "NOT AVAILABLE" when the date or the time is out of range.
    static CString LoggerDateText(const BYTE date[3], const BYTE time[2]);
    // A file the document can carry as its logo: FALSE for a missing file or one that is not a
    // JPEG picture.
    static BOOL IsReadableJpeg(const CString& path);
    // The logo chosen can be carried; otherwise a message names it and FALSE comes back.
    BOOL CheckLogo() const;

    int m_tickedCount = 0;
    CString m_selection;  // "L<index>;" for each ticked logger, in group order
    CString m_logoPath;   // empty: no logo
    // What a report made without the dialog prints as technician and date.
    CString m_technician;
    CString m_date;

protected:
    // The technician name and the date as the picker shows it.
    virtual CString TechnicianText() { return m_technician; }
    virtual CString DateText() { return m_date; }

private:
    // What the cover and every footer show.
    struct ReportData {
        CString model;
        CString firmware;
        CString serial;
        CString date;
        CString technician;
    };
    ReportData CollectReportData();
    void WriteCover(CReportPdf& pdf, float y);
    // The meter line and the date line at their heights.
    void WriteReportLines(CReportPdf& pdf, float meterY, float dateY);
    // A new table page: numbered, counted and with its footer.
    bool AddTablePage(CReportPdf& pdf, int& pageCount);
    CString DataFileLine(CProgram& logger) const;

    ReportData m_data;
};
