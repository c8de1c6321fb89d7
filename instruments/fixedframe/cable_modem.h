// The cable meters' modem console: what sets the two dialogues apart (model 39 against models 46
// and 48), the built-in keys that open and release the console, and the version test that
// decides whether an image is sent.
#pragma once

#include <array>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

namespace fixedframe {

struct CModemVariant {
    const char* versionMarker;  // the text before the modem's version in its "ver" answer
    DWORD waitBeforeStartMs;    // before the receiver's 'C' is looked for
    bool overallTimer;          // the console waits give up after 10 s in all
    DWORD stepBytes;            // one progress step of the transfer
    DWORD afterSentSteps;       // steps of 2 s once an image was sent (model 39)
    DWORD afterSentMs;          // one pause once an image was sent (models 46, 48)
    const char* releaseKey;     // the profile key of the release text
};

extern const CModemVariant kModemVariant39;
extern const CModemVariant kModemVariant46;

// The console's keys: the meter frame that hands the line to the modem, and the release texts.
// They are the instruments' own; a profile entry (section kModemConsoleSection) replaces them.
// Never logged, shown or printed.
constexpr const char* kModemConsoleSection = "Cable Modem Console";
constexpr const char* kModemOpenKey = "OpenFrame";
constexpr const char* kModemRelease39Key = "ReleaseText";
constexpr const char* kModemRelease46Key = "ReleaseTextKelvo1";
CString ModemConsoleKey(const char* key);

// TRUE when the modem's version (the rest of its version line) is the package's: not empty,
// and found in the package's version text as a whole field, not as the start of a longer one.
bool ModemRunsVersion(const CString& modemVersion, const std::array<BYTE, 50>& packageText);

}  // namespace fixedframe
