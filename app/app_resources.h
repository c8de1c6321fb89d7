// The shell's resource tables (menus, accelerators, toolbar, dialog templates) made known to
// the user-interface layer. Start-up registers them before it loads the main frame; tests
// that build windows register them too.
#pragma once

void RegisterShellResources();
