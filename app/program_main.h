#pragma once

#include <QtCore/qlogging.h>

#include <functional>

class QString;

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
// Qt's own notes (a missing runtime folder, what a platform cannot do, a
// display it could not reach) are not the user's business; only a fatal
// one is shown, as Qt ends the program after it. Install with
// qInstallMessageHandler before the application object is made.
void quietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text);
}
