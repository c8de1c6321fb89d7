#include "platform/ui/resources.h"

#include <map>

namespace {

template <class T>
std::map<UINT, T>& Registry() {
    static std::map<UINT, T> tables;
    return tables;
}

template <class T>
const T* Find(UINT id) {
    auto& tables = Registry<T>();
    auto it = tables.find(id);
    return it == tables.end() ? nullptr : &it->second;
}

}  // namespace

void AfxRegisterMenu(const MenuResource& menu) { Registry<MenuResource>()[menu.id] = menu; }
void AfxRegisterAccelerators(const AcceleratorResource& table) { Registry<AcceleratorResource>()[table.id] = table; }
void AfxRegisterToolBar(const ToolBarResource& toolbar) { Registry<ToolBarResource>()[toolbar.id] = toolbar; }
void AfxRegisterDialog(const DialogTemplate& dialog) { Registry<DialogTemplate>()[dialog.id] = dialog; }

const MenuResource* AfxFindMenu(UINT id) { return Find<MenuResource>(id); }
const AcceleratorResource* AfxFindAccelerators(UINT id) { return Find<AcceleratorResource>(id); }
const ToolBarResource* AfxFindToolBar(UINT id) { return Find<ToolBarResource>(id); }
const DialogTemplate* AfxFindDialog(UINT id) { return Find<DialogTemplate>(id); }

CString AfxCommandPrompt(UINT id) {
    CString text = CString::FromId(id);
    int nl = text.Find('\n');
    return nl < 0 ? text : text.Left(nl);
}

CString AfxCommandTip(UINT id) {
    CString text = CString::FromId(id);
    int nl = text.Find('\n');
    return nl < 0 ? CString() : text.Mid(nl + 1);
}
