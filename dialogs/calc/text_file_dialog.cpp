/*
 * Shows the report's text file settings in a modal dialog and turns both OK and Detach into a
 * TextFileSettings request. OK fills it from the controls after resolving the path on disk; Detach
 * sends it with an empty path and alias. Both hand it to carryOut, which has the composite prepare
 * the change, asks about fields that would be lost, and then commits. The dialog ends with kIdOk
 * after that commit, so a refusal or an error leaves it open for another try.
 */
#include "dialogs/calc/text_file_dialog.h"

#include "composite/composite.h"
#include "dialogs/calc/dependents_dialog.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/qt_host.h"
#include "reportfile/table_paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrCannotOpenFile = 620;
constexpr uint32_t kFilterTextFile = 208;
constexpr uint32_t kTitleTextFile = 147;
constexpr uint32_t kHelpTextFile = 1038;
constexpr uint32_t kHelpSelectTextFile = 1058;
constexpr int kPathLimit = 260;
// Given to the alias control and again to the read in onOK, so the two agree.
constexpr int kAliasLimit = 8;
constexpr int kHintFieldsChanged = 103;
constexpr int kIdCharsetGroup = 206;

// The two character set radios need neighbouring ids, because checkRadioButton is given the first
// and last id of the run.
constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "&Text File:", 0, 0, 0, QRect(10, 12, 70, 20)},
    {kIdTextFilePath, ControlKind::Edit, "", 0, 0, kPathLimit, QRect(82, 10, 260, 24)},
    {-1, ControlKind::Static, "&Alias:", 0, 0, 0, QRect(10, 44, 70, 20)},
    {kIdTextFileAlias, ControlKind::Edit, "", 0, 0, kAliasLimit, QRect(82, 42, 100, 24)},
    {kIdCharsetGroup, ControlKind::GroupBox, "Character Set", 0, 0, 0, QRect(10, 76, 332, 56)},
    {kIdTextFileAnsi, ControlKind::RadioButton, "&Windows (ANSI)", kCtlGroupStart, kIdCharsetGroup, 0, QRect(22, 100, 150, 22)},
    {kIdTextFileOem, ControlKind::RadioButton, "D&OS (PC)", 0, kIdCharsetGroup, 0, QRect(184, 100, 150, 22)},
    {kIdOk, ControlKind::DefPushButton, "OK", kCtlGroupStart, 0, 0, QRect(354, 10, 110, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(354, 42, 110, 26)},
    {kIdTextFileSelect, ControlKind::PushButton, "&Select File...", 0, 0, 0, QRect(354, 74, 110, 26)},
    {kIdTextFileDetach, ControlKind::PushButton, "&Detach File", 0, 0, 0, QRect(354, 106, 110, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(354, 138, 110, 26)},
};
const DialogTemplate kTemplate{"DTextFile", 0, "Text File", kControls, QSize(474, 172)};
const DialogTemplateRegistration kRegistration(kTemplate);

class TextFileDialog : public Dialog {
 public:
  // Dereferences the composite, so the document must have one; RunTextFileDialog tests that before
  // it builds the dialog.
  explicit TextFileDialog(CKesDoc& doc) : Dialog(kTemplate), m_doc(doc), m_c(*doc.composite()) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    TextFileSettings settings;
    m_c.GetTextFileSettings(settings);
    setText(kIdTextFilePath, settings.path);
    setText(kIdTextFileAlias, settings.alias);
    // Depends on the file attached when the dialog opened; a file merely picked with Select File
    // does not enable Detach.
    enable(kIdTextFileDetach, !settings.path.empty());
    // Charset 1 shows as ANSI and any other value as OEM; charset() gives back 1 or 0.
    checkRadioButton(kIdTextFileAnsi, kIdTextFileOem, settings.charset == 1 ? kIdTextFileAnsi : kIdTextFileOem);
    setFocus(kIdTextFilePath);
    const int end = int(settings.path.size());
    setSel(kIdTextFilePath, end, end);
    return false;
  }

  void onCommand(int id, Notify code) override {
    if (code != Notify::Clicked) return Dialog::onCommand(id, code);
    switch (id) {
      case kIdTextFileSelect: return selectFile();
      case kIdTextFileDetach: {
        TextFileSettings settings;
        // Path and alias stay empty in the request, which is what detaches the file. OK with an
        // emptied path box sends the same kind of request.
        settings.charset = charset();
        setText(kIdTextFilePath, "");
        setText(kIdTextFileAlias, "");
        carryOut(settings);
        return;
      }
      case kIdDialogHelp:
        showHelpTopic(m_doc.dialogs().HelpFile(), kHelpTextFile);
        return;
      default: Dialog::onCommand(id, code);
    }
  }

  void onOK() override {
    TextFileSettings settings;
    settings.path = text(kIdTextFilePath);
    if (!settings.path.empty()) {
      if (setFileExtension(settings.path, kDefaultTextExtension, false)) setText(kIdTextFilePath, settings.path);
      // The name in any case: "notes" finds notes.txt as well as NOTES.TXT.
      if (!pathExists(settings.path)) {
        // A bare file name has no folder part, so the search then runs in the current folder.
        const std::string folder(folderPart(settings.path));
        const std::string found = findFileNoCase(folder.empty() ? "." : folder, fileNamePart(settings.path));
        if (!found.empty()) settings.path = found;
      }
      // Tested again because the search above may have replaced the path. A folder also exists as
      // a path, so it is refused separately.
      if (!pathExists(settings.path) || isDirectory(settings.path)) {
        m_doc.messages().ShowErrorOwnedFormat(dialogWindow(*this), resourceString(kStrCannotOpenFile),
                                              settings.path);
        setFocus(kIdTextFilePath);
        return;
      }
      // Made absolute so that the stored path does not depend on the current folder.
      settings.path = absolutePath(settings.path);
    }
    settings.alias = text(kIdTextFileAlias, kAliasLimit);
    // An alias is made up just when there is a file to name; with an empty path it must stay
    // empty.
    if (settings.alias.empty() && !settings.path.empty()) {
      settings.alias = m_c.TextFileAlias(settings.path);
      setText(kIdTextFileAlias, settings.alias);
    }
    settings.charset = charset();
    carryOut(settings);
  }

 private:
  int charset() const { return isChecked(kIdTextFileAnsi) == 1 ? 1 : 0; }

  // A file chosen in the report's folder, with an alias no table uses.
  void selectFile() {
    const std::string& report = m_doc.pathName();
    // Cuts the file name off the report's path: "/rep/sales.rpt" has 14 characters and its name 9,
    // which leaves "/rep/".
    const std::string folder = report.substr(0, report.size() - TablePaths::FileNamePart(report).size());
    if (!m_doc.fileDialogs().PromptOpenFileName(dialogWindow(*this), nullptr, folder, kFilterTextFile,
                                                kDefaultTextExtension, kTitleTextFile, kHelpSelectTextFile)) {
      setFocus(kIdTextFilePath);
      return;
    }
    // Fills the controls and attaches nothing; the choice takes effect through onOK.
    const std::string path = m_doc.fileDialogs().ChosenPath();
    setText(kIdTextFilePath, path);
    setText(kIdTextFileAlias, m_c.TextFileAlias(path));
    setFocus(kIdTextFileAlias);
    setSel(kIdTextFileAlias, 0, -1);
  }

  // Prepares the change, asks about the fields it removes, commits it.
  void carryOut(TextFileSettings& settings) {
    int lost = 0;
    m_doc.dialogs().SetWaitCursor(true);
    const int status = m_c.AttachTextFile(settings, &lost);
    m_doc.dialogs().SetWaitCursor(false);
    if (status != 0) {
      m_c.ShowEngineMessageFor(dialogWindow(*this), status);
      // The engine names the control at fault in settings: 1 is the path, anything else puts the
      // focus on the alias.
      setFocus(settings.errorControl == 1 ? kIdTextFilePath : kIdTextFileAlias);
      return;
    }
    if (lost > 0) {
      // Cleared so that the dependents dialog works from kDependentsTextFile and not from a
      // subject left by an earlier use.
      m_doc.m_pDependentsSubject = nullptr;
      m_doc.m_pDependentsFunction = nullptr;
      if (RunDependentsDialog(m_doc, kDependentsTextFile) < 1) {
        m_c.MarkTextFileFields();
        setFocus(kIdOk);
        return;
      }
    }
    // The point of commit. The reading order is rebuilt before the views and the field list are
    // told, so they refresh from the finished state.
    m_c.ApplyTextFileAlias(settings);
    m_c.BuildReadingOrder(true);
    m_doc.SetModifiedFlag();
    m_doc.UpdateViewsWithHint(kHintFieldsChanged);
    m_doc.dialogs().NotifyFieldList(-1);
    endDialog(kIdOk);
  }

  CKesDoc& m_doc;
  CKesComposite& m_c;
};

}  // namespace

int RunTextFileDialog(CKesDoc& doc, QWidget* owner) {
  // Without a composite there is nothing to attach to, and the dialog's constructor could not bind
  // its reference.
  if (!doc.composite()) return 0;
  TextFileDialog dlg(doc);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(owner ? owner : doc.dialogs().MainWindow());
  doc.dialogs().EndModalDialog();
  return result == kIdOk ? 1 : 0;
}

}  // namespace kes
