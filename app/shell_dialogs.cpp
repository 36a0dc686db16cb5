/*
 * Gives the document the callbacks through which it runs the application's Preferences, settings
 * and start dialogs.
 */
#include "app/shell_dialogs.h"

#include "app/default_settings_dialog.h"
#include "app/file_settings_dialog.h"
#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/preferences_sheet.h"
#include "app/start_dialog.h"
#include "layout/layout_views.h"

namespace kes {

void InstallShellDialogs(CKesApp& app) {
  CKesDoc& doc = app.doc();
  // The frame is looked up at each run, so one made after installation is found; app is held by
  // reference and must outlive the link.
  doc.m_runPreferences = [&app](CKesDoc& d) {
    // Without the frame's view the page is remembered for the run alone.
    int none = 0;
    CKesView* view = app.mainFrame() ? app.mainFrame()->layoutView() : nullptr;
    return RunPreferencesSheet(d, view ? view->preferencesStartPage : none);
  };
  doc.m_runFileSettings = RunFileSettingsDialog;
  doc.m_runDefaultSettings = RunDefaultSettingsDialog;
  doc.m_runStartDialog = RunStartDialog;
}

}  // namespace kes
