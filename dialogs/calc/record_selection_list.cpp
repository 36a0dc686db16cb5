/*
** The record selection list (template DQList, "Filter", in the Xbase
** edition "Query"): one line per condition, with Insert, Append, Edit and
** Delete through the condition editor, Verify, and OK, which has the
** composite check the conditions and write them as the new selection.
**
** The clause array is the state's and lives for one run; the report's
** selection changes only on OK, in one step.
*/
#include <new>
#include <string>

#include "composite/composite.h"
#include "dialogs/calc/condition_text.h"
#include "dialogs/calc/record_selection.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kIdLabel = 199, kIdList = 200, kIdInsert = 201, kIdAppend = 202, kIdEdit = 203, kIdDelete = 204,
              kIdVerify = 206;
constexpr int kHelpTopic = 1027;
constexpr uint32_t kStrEditCaption = 246, kStrInsertCaption = 247, kStrAppendCaption = 248, kStrOkay = 300,
                   kStrVerify = 146, kStrListNoMemory = 619;

constexpr ControlDecl kControls[] = {
    {kIdLabel, ControlKind::Static, "I&nclude All Records Where:", 0, 0, 0, QRect(10, 8, 300, 18)},
    {kIdList, ControlKind::ListBox, "", 0, 0, 0, QRect(10, 28, 470, 180)},
    {kIdInsert, ControlKind::PushButton, "&Insert...", 0, 0, 0, QRect(10, 218, 84, 26)},
    {kIdEdit, ControlKind::PushButton, "&Edit...", 0, 0, 0, QRect(100, 218, 84, 26)},
    {kIdAppend, ControlKind::PushButton, "&Append...", 0, 0, 0, QRect(190, 218, 84, 26)},
    {kIdDelete, ControlKind::PushButton, "&Delete", 0, 0, 0, QRect(280, 218, 84, 26)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(10, 256, 84, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(100, 256, 84, 26)},
    {kIdVerify, ControlKind::PushButton, "&Verify...", 0, 0, 0, QRect(190, 256, 84, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(280, 256, 84, 26)},
};
const DialogTemplate kTemplate{"DQList", 0, "Filter", kControls, QSize(490, 292)};
const DialogTemplateRegistration kRegistration(kTemplate);

// Edits the clause array of a RecordSelectionState through the list box, where line i stands for
// clauses[i]. m_state.current is the index that Insert, Edit and Delete act on, so every change to
// the array has to bring both the lines and current back in step.
class RecordSelectionListDialog : public Dialog {
 public:
  // Dereferences the composite, so the caller must have checked that the document has one.
  RecordSelectionListDialog(CKesDoc& doc, RecordSelectionState& state)
      : Dialog(kTemplate), m_doc(doc), m_c(*doc.composite()), m_state(state) {}

  bool onInitDialog(intptr_t) override {
    if (isXbase()) {
      setCaption("Query");
      setText(kIdLabel, "I&nclude all records where:");
    }
    m_doc.dialogs().CenterDialog(*this);
    m_state.current = 0;
    m_state.lowestTotalLevel = m_c.LowestTotalLevel();
    if (!m_state.clauses.empty()) {
      FillConditionList();
      setCurSel(kIdList, 0);
    } else {
      EnableConditionButtons(false);
      // An empty selection goes straight to the condition editor. The command is posted rather
      // than called, so this function can finish before the editor opens.
      postCommand(kIdInsert);
    }
    return true;
  }

  void onCommand(int id, Notify code) override {
    const bool clicked = code == Notify::Clicked;
    switch (id) {
      case kIdList:
        if (code == Notify::SelChange || code == Notify::DoubleClick) {
          // A negative selection means no line is selected; current then keeps its last index
          // instead of becoming -1, which would be used to index the array.
          if (curSel(kIdList) >= 0) m_state.current = curSel(kIdList);
          if (code == Notify::DoubleClick) editOrAdd(kIdEdit);
        }
        return;
      case kIdInsert: case kIdAppend: case kIdEdit:
        if (clicked || code == Notify::DoubleClick) editOrAdd(id);
        return;
      case kIdDelete:
        if (clicked) DeleteCondition();
        return;
      case kIdVerify:
        if (clicked) verify(false);
        return;
      case kIdDialogHelp:
        if (clicked) m_doc.dialogs().ShowDialogHelp(*this, kHelpTopic);
        return;
      default: Dialog::onCommand(id, code);
    }
  }
  bool onHelpInfo(int) override {
    showHelpTopic(m_doc.dialogs().HelpFile(), kHelpTopic);
    return true;
  }
  void onOK() override { verify(true); }
  void onCancel() override { endDialog(0); }

 private:
  QWidget* window() const { return dialogWindow(*this); }
  int clauseCount() const { return int(m_state.clauses.size()); }

  // Insert is left out on purpose: it is the one editing button that still makes sense on an empty
  // list.
  void EnableConditionButtons(bool on) {
    for (int id : {kIdEdit, kIdAppend, kIdDelete, kIdVerify}) enable(id, on);
  }

  std::string lineOf(const CriteriaClause& clause) {
    std::string line;
    FormatConditionText(m_c, clause, line);
    return line;
  }

  void FillConditionList() {
    resetContent(kIdList);
    for (const CriteriaClause& clause : m_state.clauses) addString(kIdList, lineOf(clause));
  }

  // Swaps the text by deleting and reinserting the line, so callers follow it with select() to set
  // the selection again.
  void replaceLine(int index) {
    deleteString(kIdList, index);
    insertString(kIdList, index, lineOf(m_state.clauses[size_t(index)]));
  }

  void select(int index) {
    m_state.current = index;
    setCurSel(kIdList, index);
  }

  void editOrAdd(int button) { EditConditionAt(button); }

  // Runs the editor for Insert, Append or Edit and merges what it stored.
  int EditConditionAt(int button) {
    // Edit needs an existing clause at current; Insert and Append do not, and so pass even with an
    // empty array.
    if (button == kIdEdit && m_state.current >= clauseCount()) return 0;
    for (int id : {kIdDialogHelp, kIdOk, kIdCancel, kIdVerify}) enable(id, false);
    // The editor gets a copy, so a cancelled edit leaves the array as it was. The result is merged
    // back below only when the editor returns more than 0.
    m_state.working = button == kIdEdit ? m_state.clauses[size_t(m_state.current)] : CriteriaClause();
    if (button != kIdEdit) m_state.working.op = 0;
    // A connector joins a condition to the one before it. With current at 0, Insert and Edit
    // concern the first condition and get none, while Append still does because its clause lands
    // at the end.
    m_state.connectorAllowed = m_state.current > 0 || button == kIdAppend;
    m_state.captionId = int(button == kIdEdit ? kStrEditCaption : button == kIdInsert ? kStrInsertCaption
                                                                                        : kStrAppendCaption);
    const QRect deleteButton = controlRect(kIdDelete);
    // Lines the editor's top edge up with the Delete button; -1 tells it to ignore the position
    // when the window rectangle is null.
    const int top = windowRect().isNull() ? -1 : windowRect().top() + deleteButton.top();
    const int result = RunConditionEditor(m_doc, m_state, window(), top);
    if (result > 0) {
      if (button == kIdEdit) {
        m_state.clauses[size_t(m_state.current)] = m_state.working;
        replaceLine(m_state.current);
      } else {
        try {
          // Insert on an empty list takes the append path too, which leaves current at 0.
          // Otherwise clauses[1] below would not exist.
          if (button == kIdAppend || m_state.clauses.empty()) {
            m_state.clauses.push_back(m_state.working);
            m_state.current = clauseCount() - 1;
          } else {
            // The new clause goes in front of the current one and current stays put, so it now
            // names the new clause. With current 2 of 5 clauses, the new one gets index 2 and the
            // former third moves to index 3.
            m_state.clauses.insert(m_state.clauses.begin() + m_state.current, m_state.working);
            // The former first condition follows the new one with "and".
            if (m_state.current == 0) m_state.clauses[1].connector = 1;
          }
        } catch (const std::bad_alloc&) {
          m_doc.messages().ShowErrorOwned(window(), resourceString(kStrListNoMemory));
        }
        // Every line is rebuilt, since an insertion at the top changes the connector of the second
        // clause as well as adding a line.
        FillConditionList();
      }
      select(m_state.current);
      EnableConditionButtons(true);
    } else if (m_state.clauses.empty()) {
      // Cancelling the first condition of an empty selection closes the list.
      endDialog(0);
      // Returns before the buttons are enabled again, as the dialog has just been ended. This also
      // happens when the user has deleted every condition and then cancels an Insert: the run ends
      // with 0 and the deletions are not written.
      return result;
    }
    for (int id : {kIdOk, kIdCancel, kIdDialogHelp}) enable(id, true);
    enable(kIdVerify, !m_state.clauses.empty());
    setDefaultButton(kIdOk);
    setFocus(kIdList);
    return result;
  }

  void DeleteCondition() {
    if (m_state.current >= clauseCount()) return;
    m_state.clauses.erase(m_state.clauses.begin() + m_state.current);
    deleteString(kIdList, m_state.current);
    if (!m_state.clauses.empty()) {
      if (m_state.current == 0) {
        // The condition that moves up to first place has nothing before it to join, so its
        // connector is cleared and its line rewritten. Deleting the first of two conditions leaves
        // the second as clause 0 with connector 0.
        m_state.clauses[0].connector = 0;
        replaceLine(0);
      }
    } else {
      m_state.clauses.shrink_to_fit();
      // Focus moves to Insert before EnableConditionButtons(false) disables the other editing
      // buttons, Delete among them.
      setFocus(kIdInsert);
    }
    // After a deletion current already names the clause that followed. Only when the last one went
    // does it step back: with 3 clauses and current 2, two remain and current becomes 1.
    if (m_state.current > 0 && m_state.current >= clauseCount()) --m_state.current;
    if (m_state.clauses.empty()) EnableConditionButtons(false);
    else select(m_state.current);
  }

  // Verify and OK: check every condition; OK then writes the selection.
  void verify(bool ok) {
    // Shared by both buttons: ok is false for Verify, which only reports, and true for OK, which
    // goes on to write the stream and close the dialog. Errors leave the dialog open in either
    // case.
    setFocus(kIdList);
    int code = 0, index = 0;
    if (!m_c.TestCriteria(clauseCount(), m_state.clauses.data(), &code, &index)) {
      // The composite hands back the index of the failing clause, which is selected so the message
      // can be matched to its line. An index outside the list leaves the selection alone.
      if (index < clauseCount()) select(index);
      // Codes 24 and 25 are only warnings: OK shows the message and still writes the selection.
      // Any other code stops here.
      if (code != 24 && code != 25) {
        m_doc.messages().ShowErrorOwned(window(), CriteriaErrorMessage(code));
        return;
      }
      m_doc.messages().ShowWarningOwned(window(), CriteriaErrorMessage(code));
      if (!ok) {
        setDefaultButton(kIdOk);
        return;
      }
    } else if (!ok) {
      m_doc.messages().ShowMessageDialog(window(), resourceString(kStrOkay), resourceString(kStrVerify), 4);
      return;
    }
    bool changed = false;
    // Building can fail even after the test has passed, so it is checked on its own, and the
    // dialog stays open with the user's conditions intact.
    if (!m_c.BuildCriteriaStream(clauseCount(), m_state.clauses.data(), &code, &changed)) {
      // Code -1 is a stream that could not be allocated.
      m_doc.messages().ShowErrorOwned(window(), code == -1 ? resourceString(kStrListNoMemory)
                                                           : std::string_view(CriteriaErrorMessage(code)));
      return;
    }
    // An OK that yields the same selection does not flag the document as modified and keeps its
    // pending temp file, yet the dialog still closes with 1.
    if (changed) {
      m_doc.SetModifiedFlag();
      m_doc.DropPendingTempFile();
    }
    endDialog(1);
  }

  CKesDoc& m_doc;
  CKesComposite& m_c;
  RecordSelectionState& m_state;
};

}  // namespace

int RunRecordSelectionDialog(CKesDoc& doc, QWidget* owner) {
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  RecordSelectionState state;
  const int count = c->CountCriteriaClauses();
  try {
    // The array is sized first because DescribeCriteria fills clauses in place through the raw
    // pointer it is given.
    state.clauses.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    doc.messages().ShowErrorOwned(owner, resourceString(kStrListNoMemory));
    return 0;
  }
  // A damaged stream describes as far as it reads; the rest shows as
  // "???" lines that can be edited or deleted.
  if (count) c->DescribeCriteria(count, state.clauses.data());
  // The dialog holds only a reference to state, which therefore has to live until doModal returns.
  // Unless OK wrote the selection, the edited clauses are dropped with it.
  RecordSelectionListDialog dlg(doc, state);
  const int result = dlg.doModal(owner ? owner : doc.dialogs().LayoutViewWindow());
  return result == 1 ? 1 : 0;
}

}  // namespace kes
