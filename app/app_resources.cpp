/*
 * Hands the shell's menus, accelerators, toolbar and dialog templates to the user-interface layer.
 * The tables are pulled in as .inc files inside an unnamed namespace, so their names stay private
 * to this source. All but the menus are registered as they stand; each menu is first joined from
 * its separate popups into one run of entries.
 */
#include "app/app_resources.h"

#include <iterator>
#include <span>
#include <vector>

#include "app/resources/commands.h"
#include "platform/ui/resources.h"

namespace {

#include "app/resources/menus.inc"
#include "app/resources/accelerators.inc"
#include "app/resources/toolbar.inc"
#include "app/resources/dialogs.inc"
#include "app/resources/properties_forms.inc"
#include "app/resources/file_manager_form.inc"

}  // namespace

void RegisterShellResources() {
    // The menus are joined from their popups once and live as long as the program.
    static std::vector<std::vector<MenuEntry>> menus = [] {
        std::vector<std::vector<MenuEntry>> joined;
        for (const MenuLayout& layout : kMenuLayouts) {
            std::vector<MenuEntry> entries;
            for (std::span<const MenuEntry> popup : layout.popups)
                entries.insert(entries.end(), popup.begin(), popup.end());
            joined.push_back(std::move(entries));
        }
        return joined;
    }();
    // The index pairs each joined menu with the layout that gives its id, so the joining above
    // must yield exactly one menu per layout, in the same order.
    for (size_t i = 0; i < menus.size(); ++i)
        AfxRegisterMenu(MenuResource{kMenuLayouts[i].id, menus[i].data(), menus[i].size()});

    AfxRegisterAccelerators(AcceleratorResource{IDR_MAINFRAME, kMainAccelerators, std::size(kMainAccelerators)});
    AfxRegisterToolBar(ToolBarResource{IDR_MAINFRAME, 16, 15, kMainToolBarButtons, std::size(kMainToolBarButtons),
                                       kMainToolBarPictures, std::size(kMainToolBarPictures)});
    for (const DialogTemplate& dialog : kDialogTemplates) AfxRegisterDialog(dialog);
    for (const DialogTemplate& form : kPropertiesForms) AfxRegisterDialog(form);
    AfxRegisterDialog(kFileManagerForm);
}
