#pragma once

#include <functional>

namespace kes {
class CKesApp;
class CKesDoc;
// The edition's own set-up once the document and its composite exist
// (the SQL edition installs its data layer there).
using EditionSetup = std::function<void(CKesDoc& doc)>;
// The program after main() has set the edition.
int programMain(int argc, char** argv, const EditionSetup& setup = {});
// A request to end the program (SIGTERM, SIGINT): closes the main window
// as its close box does. While a run or the preview refuses the close (it
// ends the run or the preview instead) the close is asked again until the
// window goes.
void closeMainWindowOnRequest(CKesApp& app);
}
