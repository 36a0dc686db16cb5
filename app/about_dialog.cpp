/*
 * Runs the About box as a modal dialog whose look is settled while it is being initialised.
 * RunAboutDialog registers the running edition's template and hands aboutDialogProc to the
 * document's runner. On InitDialog the procedure either fills in the texts or, when the configured
 * picture loads, resizes the window round it and hides them. Each DrawItem reads the setting and
 * loads the picture again, so no picture index is carried from one message to the next.
 */
#include "app/about_dialog.h"

#include <cstdio>

#include "document/doc_dialogs.h"
#include "platform/gdi/picture_table.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : int {
  kIdPicture = 100,
  kIdProduct = 200,
  kIdUserName = 203,
  kIdCompany = 204,
  kIdLicensed = 206,
  kIdVersion = 209,
  kIdWebAddress = 1066,
};

// Dialog base units of the 8-point dialog font.
constexpr int kBaseWidth = 6, kBaseHeight = 13, kCaptionHeight = 19;

// The Xbase edition's template; the SQL edition's is the same without its
// last two controls, the picture and the web address.
constexpr ControlDecl kAboutControls[] = {
    {-1, ControlKind::Static, "", 0, 0, 0, QRect(10, 10, 32, 32)},
    {kIdProduct, ControlKind::Static, "", 0, 0, 0, QRect(52, 10, 220, 16)},
    {kIdVersion, ControlKind::Static, "", 0, 0, 0, QRect(52, 28, 220, 16)},
    {kIdLicensed, ControlKind::Static, "Licensed to:", 0, 0, 0, QRect(52, 52, 220, 16)},
    {kIdUserName, ControlKind::Static, "", 0, 0, 0, QRect(52, 70, 220, 16)},
    {kIdCompany, ControlKind::Static, "", 0, 0, 0, QRect(52, 88, 220, 16)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(112, 128, 60, 24)},
    {kIdPicture, ControlKind::OwnerDrawButton, "", kCtlHidden, 0, 0, QRect(2, 2, 1, 1)},
    {kIdWebAddress, ControlKind::Static, "", kCtlHidden, 0, 0, QRect(52, 106, 220, 16)},
};
// Of the nine controls first(7) keeps those up to OK, so the picture and the web address must stay
// last in the array.
constexpr DialogTemplate kSqlAbout{"DAbout", 0, "About", std::span(kAboutControls).first(7),
                                   QSize(284, 162)};
constexpr DialogTemplate kXbaseAbout{"DAbout", 0, "About", kAboutControls, QSize(284, 162)};

std::string iniText(const char* section, const char* key, const char* def) {
  return profileString(libraryManager().iniPath(), section, key, def, 260);
}

std::string str(uint32_t id) { return std::string(resourceString(id)); }

// Built on first use and then shared by the size query and the painting; each caller frees the
// index it loaded.
PictureTable& pictures() {
  static PictureTable table;
  return table;
}

// The [Defaults] AboutBox picture's size, when it names a file that loads.
bool aboutPicture(int* w, int* h) {
  const std::string setting = iniText("Defaults", "AboutBox", "*");
  // "*" is also the default passed above, so a missing key, an empty value and a leading star all
  // mean the text layout.
  if (setting.empty() || setting[0] == '*') return false;
  const int index = pictures().LoadPicture(setting);
  if (index < 0) return false;
  const bool ok = pictures().GetPictureInfo(index, w, h, nullptr);
  // Only the size is wanted here, so the picture is freed whether or not the query succeeded.
  pictures().FreePicture(index);
  return ok;
}

void initDialog(Dialog& dlg) {
  KesDocDialogs* doc = KesDocDialogs::ActiveDocument();
  dlg.setCaption(str(2628) + (doc ? doc->ProgramTitle() : std::string()));
  int w = 0, h = 0;
  if (aboutPicture(&w, &h)) {
    const QRect r = dlg.windowRect();
    // The height is caption, picture, a button strip of 20 * 13 / 8 = 32 pixels and a margin of 4:
    // a picture 200 high gives 19 + 200 + 32 + 4 = 255.
    dlg.moveWindow(QRect(r.topLeft(), QSize(w + 4, kCaptionHeight + h + 20 * kBaseHeight / 8 + 4)));
    if (dlg.hasControl(kIdPicture)) {
      dlg.setControlRect(kIdPicture, QRect(2, 2, w, h));
      dlg.show(kIdPicture, true);
    }
    // In whole pixels the button is 30 * 6 / 4 = 45 wide and 14 * 13 / 8 = 22 high. Under a
    // picture 300 wide it starts at (304 - 45) / 2 = 129.
    const int bw = 30 * kBaseWidth / 4, bh = 14 * kBaseHeight / 8;
    dlg.setControlRect(kIdOk, QRect((w + 4 - bw) / 2, h + 5, bw, bh));
    dlg.show(kIdLicensed, false);
    dlg.show(kIdWebAddress, false);
    for (int id : {int(kIdProduct), int(kIdVersion), int(kIdUserName), int(kIdCompany), -1}) dlg.show(id, false);
    // Centring comes after the resize, as it has to work with the final size.
    if (doc) doc->CenterDialog(dlg);
    return;
  }
  if (doc) doc->CenterDialog(dlg);
  dlg.setText(kIdProduct, str(2));
  char build[64], version[128];
  std::snprintf(build, sizeof build, " %s %s", str(842).c_str(), "12.0.001");
  std::snprintf(version, sizeof version, "%s %s, %s", str(841).c_str(), str(838).c_str(), build);
  dlg.setText(kIdVersion, version);
  dlg.setText(kIdUserName, iniText("User Info", "UserName", ""));
  dlg.setText(kIdCompany, iniText("User Info", "Company", ""));
}

}  // namespace

intptr_t aboutDialogProc(Dialog& dlg, const DialogMessage& msg) {
  switch (msg.type) {
    case DialogMsg::InitDialog:
      initDialog(dlg);
      return 1;
    case DialogMsg::DrawItem: {
      const std::string setting = iniText("Defaults", "AboutBox", "*");
      const int index = setting.empty() || setting[0] == '*' ? -1 : pictures().LoadPicture(setting);
      int w = 0, h = 0;
      if (index >= 0 && pictures().GetPictureInfo(index, &w, &h, nullptr) && msg.draw && msg.draw->painter) {
        // The device context lives only in this block, so it is gone before the picture is freed
        // below.
        auto dc = gdi::DeviceContext::forPainter(msg.draw->painter, gdi::screenDpiX(), gdi::screenDpiY());
        pictures().PaintPicture(index, *dc, 0, 0, w, h);
      }
      pictures().FreePicture(index);
      return 1;
    }
    case DialogMsg::Command:
      // Help (F1 through the runner) leaves the box open.
      if (msg.id != kIdDialogHelp) dlg.endDialog(0);
      return 1;
    default:
      return 0;
  }
}

// Returns -1 without showing anything when no document is active, since the document supplies the
// modal runner.
int RunAboutDialog(QWidget* owner) {
  KesDocDialogs* doc = KesDocDialogs::ActiveDocument();
  if (!doc) return -1;
  // The edition's own template goes under the one name.
  DialogTemplateRegistration registration(isXbase() ? kXbaseAbout : kSqlAbout);
  return doc->RunModalDialog(owner, aboutDialogProc, "DAbout", 0);
}

}  // namespace kes
