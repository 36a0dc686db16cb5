#include "dialogs/fields/library_dialogs.h"

#include <algorithm>
#include <memory>

#include "document/kes_doc.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/picture_table.h"
#include "platform/paths.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : int { kIdClipPath = 200, kIdClipImage = 201, kIdClipPicture = 202 };
constexpr uint32_t kHelpClipImage = 1061;
constexpr uint32_t kStrCannotSaveClip = 769, kStrOverwriteFile = 181, kStrPictureFileCaption = 177;
constexpr size_t kMaxPath = 260;
constexpr int kPreviewSide = 160;

constexpr ControlDecl kClipImageControls[] = {
    {-1, ControlKind::Static, "&Enter pathname for clipboard image:"},
    {kIdClipPath, ControlKind::Edit, "", 0, 0, int(kMaxPath)},
    {kIdClipImage, ControlKind::GroupBox, "Image"},
    {kIdClipPicture, ControlKind::Static, "", 0, kIdClipImage},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kClipImageTemplate{"DCLIPIMG", 0, "Save", kClipImageControls};
const DialogTemplateRegistration kClipImageRegistration(kClipImageTemplate);

std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

class ClipImageDialog : public Dialog {
 public:
  ClipImageDialog(CKesDoc& doc, PictureItem& item) : Dialog(kClipImageTemplate), m_doc(doc), m_item(item) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    setText(kIdClipPath, withSeparator(m_doc.m_settings.imageDir));
    showPicture();
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp) {
      m_doc.dialogs().ShowDialogHelp(*this, kHelpClipImage);
      return;
    }
    Dialog::onCommand(id, code);
  }

  void onOK() override {
    const std::string path = ClipImageFilePath(m_doc, text(kIdClipPath));
    const bool exists = pathExists(path);
    if (path.empty() || !m_doc.fileDialogs().TestFileCreatable(path.c_str(), nullptr) || isDirectory(path)) {
      m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrCannotSaveClip));
      setFocus(kIdClipPath);
      return;
    }
    if (exists) {
      char question[kMaxPath + 64];
      std::snprintf(question, sizeof question, std::string(resourceString(kStrOverwriteFile)).c_str(), path.c_str());
      if (m_doc.messages().ShowMessageDialog(nullptr, question, resourceString(kStrPictureFileCaption), kMsgYesNo) !=
          kIdYes)
        return;
    }
    if (!m_doc.pictures().SavePicture(m_item.picture, path)) {
      m_doc.ReportPictureError(nullptr, PictureTable::kPictureCannotOpen, path);
      return;
    }
    m_item.path = path;
    m_doc.SetModifiedFlag(true);
    endDialog(1);
  }

  void onCancel() override { endDialog(0); }

 private:
  // The picture, fitted into a square inside the group box.
  void showPicture() {
    int width = 0, height = 0;
    if (!m_doc.pictures().GetPictureInfo(m_item.picture, &width, &height, nullptr) || width <= 0 || height <= 0) return;
    const double scale = std::min(1.0, double(kPreviewSide) / std::max(width, height));
    const int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    auto mf = std::make_shared<gdi::Metafile>();
    mf->frame = QRect(0, 0, w, h);
    if (std::unique_ptr<gdi::DeviceContext> dc = gdi::recordMetafile(*mf, 96, 96)) {
      m_doc.pictures().PaintPicture(m_item.picture, *dc, 0, 0, w, h);
      dc.reset();
      setMetafile(kIdClipPicture, std::move(mf));
    }
  }

  CKesDoc& m_doc;
  PictureItem& m_item;
};

}  // namespace

std::string ClipImageFilePath(const CKesDoc& doc, std::string typed) {
  typed = typed.substr(0, kMaxPath);
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  typed.erase(0, typed.find_first_not_of(' '));
  std::replace(typed.begin(), typed.end(), '\\', '/');
  if (typed.empty() || typed.back() == '/') return {};
  const size_t slash = typed.rfind('/');
  if (typed.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) typed += ".bmp";
  if (slash != std::string::npos) return typed;
  // A bare name: the picture folder, else the library folder, else the
  // data folder, else the program's.
  const SettingsValues& s = doc.m_settings;
  for (const std::string* dir : {&s.imageDir, &s.libraryDir, &s.dataDir})
    if (!dir->empty()) return withSeparator(*dir) + typed;
  return withSeparator(programFolder()) + typed;
}

int RunClipImageDialog(CKesDoc& doc, int picture) {
  if (picture < 0 || size_t(picture) >= doc.m_pictures.size() || !doc.m_pictures[size_t(picture)]) return 0;
  ClipImageDialog dlg(doc, *doc.m_pictures[size_t(picture)]);
  return dlg.doModal(doc.dialogs().GetFrameWindowHandle()) == 1 ? 1 : 0;
}

}  // namespace kes
