// The cable meters' "Customize" folder: the meter's OEM record as the one record of the folder
// the memory readers add after the memory plans (memory_read.cpp, plan_lists.cpp).
#include <memory>

#include "channels/broadcast/channel_oem.h"
#include "instruments/fixedframe/item_lists.h"
#include "plan/directory.h"
#include "plan/propriety.h"

namespace fixedframe {

namespace {

constexpr const char* kCustomize = "Customize";

}  // namespace

BOOL FillCustomizeFolder(CDirectoryNodeInfo& info) {
    auto* propriety = new CPropriety();
    auto record = std::make_unique<CChannel_Oem>(propriety);
    const BOOL result = record->ReadOemBlock() ? TRUE : FALSE;
    propriety->SetFileNumber(0);
    propriety->SetDefaultValue(kNoDefaultValue);
    propriety->SetText(kCustomize);
    propriety->SetCapacity(1);
    propriety->SetPositions(1);
    propriety->SetName(kCustomize);
    if (CPlan_Memory* folder = FolderOf(&info)) {
        InsertRecord(*folder, kCustomize, record);
        folder->RebuildPositions();
    }
    return result;
}

}  // namespace fixedframe
