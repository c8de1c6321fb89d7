// The ICT report's XML files, read by the installers' federation program: "devadazTV.xml" for
// the terrestrial step, "devadazSAT.xml" for the satellite step. A step's file is written by hand
// into the documents folder (tab indentation, LF line ends, measured values and observations in
// CDATA sections), then copied with CR LF line ends to the name the user chooses.
//
// The files declare the encoding their texts are written in (windows-1252); every bare value is
// escaped and a CDATA value holding "]]>" is split, so that a free text never breaks the file.
#pragma once

#include <array>

#include "platform/base/exceptions.h"
#include "reports/ict_report_data.h"

inline constexpr char kIctTerrestrialXml[] = "devadazTV.xml";
inline constexpr char kIctSatelliteXml[] = "devadazSAT.xml";
// The characters of an observation that the report takes.
inline constexpr int kIctObservationChars = 479;

using IctObservations = std::array<CString, 3>;

// Whether the step's loggers match: the headend input and output tables hold as many entries of
// each kind, every branch as many as the first, and the step has any entry at all. In the
// satellite step with the IF simulator the input counts first become the output counts.
bool IctLoggersMatch(CIctReportData& data, int step, int branches);

// "<![CDATA[text]]>"; a "]]>" inside the text closes the section and opens a new one.
CString WrapCdata(const CString& text);
// The text with "&", "<", ">" and quotes as entities, for a value outside CDATA.
CString XmlEscape(const CString& text);
// A bit-error rate as the federation program reads it: "----" becomes ">1E-3"; else at the first
// "<" or "x" the two characters after it become "E-", the third takes the one after it and the
// text ends there ("<1E-8" gives "<E-8").
CString RewriteXmlBer(const CString& text);
// A MER or C/N reading as a number: trailing blanks go, "----" becomes "0", and the unit from
// "dB" on is cut.
CString RewriteXmlMer(const CString& text);

// The step's XML text, lines ending in LF.
CString BuildTerrestrialXml(const CIctReportData& data, int branches, const IctObservations& observations);
CString BuildSatelliteXml(const CIctReportData& data, int branches, const IctObservations& observations);

// The work file of the step, in a folder private to this run of the program (made when first
// needed); empty when no such folder can be made.
CString IctWorkFilePath(int step);
// Writes the text to the path as it is; FALSE when the file cannot be written.
BOOL WriteIctWorkFile(const CString& path, const CString& text);
// Removes both work files (those that are there) and their private folder.
void RemoveIctWorkFiles();
// The step's work file as it is saved under the chosen name: with CR LF line ends. Both work
// files are removed whatever happens. FALSE when the work file cannot be read; `error` then
// says which file and why.
BOOL TakeIctXml(int step, CString& text, CFileException* error = nullptr);
