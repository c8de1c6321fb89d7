// The ICT regime's limits on a measured programme, at the headend and on a distribution branch:
// a level window per table and signal kind, and on a branch a bit-error rate below 0.00009 for
// digital programmes. The logger viewers judge their lines "OK" or "FAIL" by them.
#pragma once

#include "reports/ict_report_data.h"

// A bit-error-rate text as the instruments write it, made readable as a number: "----" (no
// lock) becomes ">E-3"; blanks go; "2.1x10-5" becomes "2.1E-5" and "<1E-8" "1E-8" (the
// exponent is what stands four places after the "x" or "<", with all its digits). A text too
// short to hold an exponent there is kept as it stands.
CString RewriteBerText(const CString& text);
// A rewritten text's value: "<" and ">" read as "1" (">E-3" is 1E-3).
double ReadBerValue(const CString& rewritten);
// A level's value: a leading "<" or ">" is passed over ("<25.0" reads 25).
double ReadLevelValue(const CString& level);

// Whether the entry passes at the headend (headend true) or on a branch. On a branch the
// digital entries' BER text is rewritten in place before it is read.
bool IctEntryPasses(IctTvAnalogEntry& entry, bool headend);
bool IctEntryPasses(IctTvDigitalEntry& entry, bool headend);
bool IctEntryPasses(IctSatAnalogEntry& entry, bool headend);
bool IctEntryPasses(IctSatDigitalEntry& entry, bool headend);
