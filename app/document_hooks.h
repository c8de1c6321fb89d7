// What the plan documents need of the shell: the page-setup dialog and, for a new link
// document, the port-settings dialog that opens the serial link.
#pragma once

class CAppState;
class CDialog_PortSettings;

// Installs both hooks; the application calls it at start-up.
void InstallDocumentHooks();

// Gives the port the settings chosen in the dialog and opens it with reception suspended and
// no receiver window. Answers whether the port opened.
bool OpenPortWithSettings(CAppState& app, const CDialog_PortSettings& dialog);
