// The ICT report's PDF forms, made beside each saved XML file: the pages of the official
// measurement protocol with the step's measurements in their cells. The terrestrial step gives
// section 3 (headend levels, levels at the best and worst outlet of each branch, bit error
// ratios); the satellite step gives section 4 from a dish, or the intermediate-frequency part of
// section 3.3 from the IF simulator.
//
// A level the instrument could not measure is printed as the instrument's text ("<25.0",
// ">125.0"), never as a number it did not read.
#pragma once

#include <vector>

#include "reports/ict_report_data.h"
#include "reports/ict_xml.h"

// The PDF beside the XML: its three-letter extension becomes "pdf"; a name without one, or one
// that would then be the XML's own name, gets ".pdf" added.
CString IctPdfPath(const CString& xmlPath);

// The step's form as the bytes of its file: 1 made, 0 not.
int WriteTerrestrialIctPdf(const CIctReportData& data, int branches, const IctObservations& observations,
                           std::vector<BYTE>& pdf);
int WriteSatelliteIctPdf(const CIctReportData& data, int branches, const IctObservations& observations,
                         std::vector<BYTE>& pdf);

// The step's loggers checked again as for the XML, then its form, to be saved beside the XML
// file; a failure says "ERROR during pdf file generation!\n Check if file is already open.".
// 1 made, 0 not.
int GenerateIctPdfReport(CIctReportData& data, int step, int branches, const IctObservations& observations,
                         std::vector<BYTE>& pdf);
