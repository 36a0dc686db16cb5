// The Options dialogs and the start dialogs the document runs through its
// links: installed at start-up, the Preferences sheet remembering its page
// in the frame's layout view.
#pragma once

namespace kes {

class CKesApp;

void InstallShellDialogs(CKesApp& app);

}  // namespace kes
