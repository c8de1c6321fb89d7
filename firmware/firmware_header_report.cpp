// The header read as the upgrade commands read it: a file that cannot be read is reported.
#include "firmware/firmware_header.h"
#include "platform/base/messagebox.h"

BOOL ReadFirmwareHeaderReporting(const char* path, FirmwareHeader& header) {
    switch (ReadFirmwareHeaderFile(path, header)) {
    case FirmwareHeaderRead::Ok:
        return TRUE;
    case FirmwareHeaderRead::CannotOpen:
        AfxMessageBox(IDS_ERROR_IN_FILE_UPGRADE, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    case FirmwareHeaderRead::Damaged:
        break;
    }
    AfxMessageBox(IDS_ERROR_IN_HEADER_FILE_UPGRADE, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}
