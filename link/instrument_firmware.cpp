// The instrument's check of a firmware package's model tag, with the question or refusal the
// user sees.
#include "firmware/firmware_tag_check.h"

#include "link/instrument.h"
#include "link/model_table.h"
#include "platform/base/messagebox.h"

namespace {

enum : UINT {
    IDS_LOADING_FIRMWARE_FOR = 21787,
    IDS_YOU_SELECT = 21788,
    IDS_CONTINUE = 21789,
    IDS_METER_DOES_NOT_MATCH = 21981,
    IDS_CANNOT_DOWNLOAD_FW_OF = 21982,
    IDS_ON = 21983,
};

// The name the messages give the package: its model's display name, or the tag itself.
CString PackageName(const CString& tag) {
    const int model = TagOwnerModel(tag);
    // A tag such as ZK3 is shown as the display name of its model 7, while GZE5, owned by a model
    // outside this group, falls through and is shown as the tag itself.
    if (NamesFileByModel(model)) {
        const CString name = ModelDisplayName(model);
        if (!name.IsEmpty()) return name;
    }
    return tag;
}

}  // namespace

BOOL CInstrument::CheckFirmwareTag() {
    // Without a header there is no tag to compare, so the package passes with no box.
    // ExtractFirmwarePackage copies the header state into the instrument before it calls this.
    if (!m_bHasFirmwareHeader) return TRUE;
    const CString tag = TrimmedTag(m_firmwareHeader.modelTag);
    const TagVerdict verdict = CheckTagForModel(m_nModelCode, m_hardwareVariant, tag);
    if (verdict == TagVerdict::Accept) return TRUE;

    CString instrumentName = ModelDisplayName(m_nModelCode);
    if (instrumentName.IsEmpty()) instrumentName = m_strModelName;
    const CString packageName = PackageName(tag);
    CString text;
    switch (verdict) {
    case TagVerdict::AskUser:
        // The format puts a space before each name but none after it, so the fragment that follows
        // brings its own punctuation, as in ". You Select".
        text.Format("%s %s%s %s%s", CString::FromId(IDS_LOADING_FIRMWARE_FOR).GetString(), packageName.GetString(),
                    CString::FromId(IDS_YOU_SELECT).GetString(), instrumentName.GetString(),
                    CString::FromId(IDS_CONTINUE).GetString());
        return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES ? TRUE : FALSE;
    case TagVerdict::VariantMismatch:
        AfxMessageBox(IDS_METER_DOES_NOT_MATCH, MB_OK | MB_ICONQUESTION);
        return FALSE;
    // Any verdict without a case of its own is refused, so a value added to TagVerdict blocks the
    // download until it is handled here.
    default:
        text.Format("%s %s %s %s", CString::FromId(IDS_CANNOT_DOWNLOAD_FW_OF).GetString(), packageName.GetString(),
                    CString::FromId(IDS_ON).GetString(), instrumentName.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONQUESTION);
        return FALSE;
    }
}
