// The file a screen capture writes: "Display.hex" in the program's work folder (never the
// documents folder, where a file or link of the user's could stand), which the screen view
// opens and draws once the capture answers TRUE. The capture never writes that name: its bytes go
// to a new file made exclusively beside it (no file or link of that name can be there first), and
// only a complete capture is renamed over "Display.hex". A capture that fails takes its work file
// away and leaves an earlier "Display.hex" as it was.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "link/instrument.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CLfCaptureFile {
public:
    static constexpr const char* kFileName = CInstrument::kDisplayDumpFile;

    // A new work file in the folder; null when none can be made there.
    static std::unique_ptr<CLfCaptureFile> Create(const CString& folder);
    ~CLfCaptureFile();
    CLfCaptureFile(const CLfCaptureFile&) = delete;
    CLfCaptureFile& operator=(const CLfCaptureFile&) = delete;

    // FALSE when not all the bytes went to the file.
    BOOL Write(std::span<const BYTE> bytes);
    // Closes the work file and puts it in the place of "Display.hex"; FALSE (work file gone) when
    // it could not be written out or renamed.
    BOOL Commit();

private:
    CLfCaptureFile(std::FILE* file, CString workPath, CString targetPath);

    std::FILE* m_pFile;
    CString m_workPath;  // path forms
    CString m_targetPath;
};
