/*
 * Runs one loop that sends a file image, reads it back into m_block1 and compares the bytes, until
 * result leaves -1 for TRUE or FALSE. The download flag decides whether a pass starts with sending
 * or only with reading. Failed downloads, repeated read-backs and rewrites share one attempt
 * count, so each uses up the others' allowance.
 */
#include "instruments/lengthframed/verified_write.h"

#include <algorithm>

#include "instruments/lengthframed/instrument_zv38.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"

namespace {

constexpr int kAgain = 2;

}  // namespace

int LfWriteImageVerified(CInstrument_ZV38& instrument, const LfImageWriteRules& rules, BYTE file,
                         const std::vector<BYTE>& image, const CProgressSteps& progress) {
    CWaitCursor cursor;
    int attempt = 0;
    int result = -1;
    bool download = true;
    while (result < 0) {
        if (download) {
            progress.SetRange(2);
            progress.Step();
            const BOOL sent = instrument.DownloadBlock(image.data(), static_cast<WORD>(image.size()));
            instrument.WaitMs(kLfAfterTransferMs);
            if (!sent) {
                instrument.AbortTransfer();
                if (rules.waitsAfterAbort) instrument.WaitMs(kLfAfterTransferMs);
                if (rules.retriesDownload && attempt < kAgain) {
                    ++attempt;
                    continue;
                }
                AfxMessageBox(kLfTransmissionFault, MB_OK);
                result = FALSE;
                break;
            }
        }
        // A block left by an earlier read must not pass for this one.
        instrument.m_block1.Free();
        if (!instrument.ReadBlock2(rules.kind, file)) {
            AfxMessageBox(rules.readBackFailed, MB_OK);
            result = FALSE;
            break;
        }
        progress.Step();
        if (std::ranges::equal(instrument.m_block1.Bytes(), image)) {
            result = TRUE;
        } else if (rules.readsBackAgain && attempt < kAgain) {
            ++attempt;
            download = false;
        } else if (attempt < rules.rewriteBelow) {
            ++attempt;
            download = true;
        } else {
            AfxMessageBox(kLfVerificationFail, MB_OK);
            result = FALSE;
        }
    }
    instrument.m_block1.Free();
    // The loop ends only with TRUE or FALSE; a -1 would count as success here.
    if (result && rules.sendsKey) instrument.SendKey(kLfRefreshKey);
    return result;
}
