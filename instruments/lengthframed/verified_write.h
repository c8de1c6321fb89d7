// The family's verified write of a whole file image: the image goes out with DownloadBlock, is
// read back and compared with the file received, and the write is repeated as the writer's rules
// say. The OEM and threshold files and the channel and memory plans written as images share it.
#pragma once

#include <vector>

#include "link/reading_window.h"
#include "platform/base/types.h"

class CInstrument_ZV38;

inline constexpr char kLfTransmissionFault[] = "Transmission Fault!";
inline constexpr char kLfVerificationFail[] = "Verification Fail!";
inline constexpr BYTE kLfRefreshKey = 14;
inline constexpr WORD kLfAfterTransferMs = 50;

// How a writer repeats itself, by its attempt count a (from 0): a failed download is tried again
// while a < 2 where the rules allow it; a differing read-back is read again while a < 2 where
// they allow it, else the whole write repeated while a < rewriteBelow. Each repeat counts.
struct LfImageWriteRules {
    BYTE kind;  // read back from this file kind
    const char* readBackFailed;
    bool retriesDownload;
    bool readsBackAgain;
    int rewriteBelow;
    bool sendsKey;        // the refresh key on success
    bool waitsAfterAbort;  // another pause after aborting a failed download
};

// Downloads the image, reads file `file` of the rules' kind back and compares it with the whole
// file received; repeats as the rules say, shows the messages, ends the wait cursor. The
// read-back is freed before returning: it must not stand in for a later read.
int LfWriteImageVerified(CInstrument_ZV38& instrument, const LfImageWriteRules& rules, BYTE file,
                         const std::vector<BYTE>& image, const CProgressSteps& progress);
