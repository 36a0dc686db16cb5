// The Joins and Join dialogs (see join_dialogs.h).
#include "data/sql/join_dialogs.h"

#include <algorithm>
#include <vector>

#include "composite/composite.h"
#include "data/sql/composite_sql.h"
#include "data/sql/join_routines.h"
#include "data/sql/select_to_field_dialog.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

// ---- "DRel" -------------------------------------------------------------------
enum : int { kJlList = 200, kJlDelete = 201, kJlNew = 202, kJlEdit = 203, kJlDescription = 205 };
constexpr uint32_t kHelpJoins = 1029;

// Edit and Delete start disabled because they act on a selected row; enableRowButtons turns them
// on once the list has a selection.
constexpr ControlDecl kJoinsControls[] = {
    {-1, ControlKind::Static, "&Joins:", 0, 0, 0, QRect(10, 8, 200, 18)},
    {kJlList, ControlKind::ListBox, "", 0, 0, 0, QRect(10, 28, 310, 130)},
    {kIdCancel, ControlKind::DefPushButton, "&Close", 0, 0, 0, QRect(332, 28, 88, 26)},
    {kJlNew, ControlKind::PushButton, "&New...", 0, 0, 0, QRect(332, 60, 88, 26)},
    {kJlEdit, ControlKind::PushButton, "&Edit...", kCtlDisabled, 0, 0, QRect(332, 92, 88, 26)},
    {kJlDelete, ControlKind::PushButton, "&Delete", kCtlDisabled, 0, 0, QRect(332, 124, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(332, 156, 88, 26)},
    {400, ControlKind::GroupBox, "Description", 0, 0, 0, QRect(10, 188, 410, 84)},
    {kJlDescription, ControlKind::Static, "", 0, 400, 0, QRect(20, 206, 390, 60)},
};
const DialogTemplate kJoinsTemplate{"DRel", 0, "Joins", kJoinsControls, QSize(430, 282)};
const DialogTemplateRegistration kJoinsRegistration(kJoinsTemplate);

// ---- "Join" (10144) -------------------------------------------------------------
enum : int {
  // The radio ids of a set run consecutively (206 to 207, 208 to 209, 210 to 212), since
  // checkRadioButton is given a set as its first and last id.
  kJnFromTable = 202, kJnToTable = 203, kJnAlias = 204,
  kJnExact = 206, kJnApprox = 207, kJnHigh = 208, kJnLow = 209,
  kJnOnLeft = 210, kJnNone = 211, kJnOnRight = 212,
  kJnOptions = 214, kJnFromList = 215, kJnToList = 216, kJnDeletePair = 217, kJnPairsLabel = 218,
  kJnFromAlias = 219, kJnFromAliasLabel = 220, kJnJoinHelp = 301,
  kJnFromField = 1015, kJnToField = 1016, kJnChooseFrom = 1027, kJnChooseTo = 1028, kJnChooseTable = 1289,
  kJnTypeGroup = 401, kJnUnmatchedGroup = 402,
};
constexpr uint32_t kHelpEditJoin = 1049, kHelpNewJoin = 1030, kHelpSelectFrom = 1189, kHelpTableFile = 1044;
constexpr uint32_t kRelatedTableTitle = 148;
constexpr int kJnCompactBelow = 12;  // pixels kept below Join Help in the compact form
// This text doubles as state: chooseToTable compares the From table control with it to learn
// whether a from-table is known, so the template's initial text must stay identical, leading space
// included.
constexpr std::string_view kNoTable = " (None)";
constexpr std::string_view kMultiTable = "Multi-table";
constexpr std::string_view kNoMatchingTypes = "<<no matching types>>";

// The pair lists and the radio buttons start disabled; showJoinOptions shows and enables them when
// the dialog takes its full form, and the compact form cuts the window off above them.
constexpr ControlDecl kJoinControls[] = {
    {403, ControlKind::GroupBox, "From", 0, 0, 0, QRect(10, 6, 262, 108)},
    {kJnFromTable, ControlKind::Static, " (None)", 0, 403, 0, QRect(20, 26, 240, 18)},
    {kJnFromAliasLabel, ControlKind::Static, "Alias:", 0, 403, 0, QRect(20, 50, 50, 18)},
    {kJnFromAlias, ControlKind::Static, "", 0, 403, 0, QRect(76, 50, 180, 18)},
    {-1, ControlKind::Static, "&Field:", 0, 403, 0, QRect(20, 78, 50, 18)},
    {kJnFromField, ControlKind::Edit, "", kCtlReadOnly | kCtlDisabled, 403, 0, QRect(76, 76, 150, 22)},
    {kJnChooseFrom, ControlKind::PushButton, "...", 0, 403, 0, QRect(230, 76, 32, 22)},
    {404, ControlKind::GroupBox, "To", 0, 0, 0, QRect(282, 6, 268, 108)},
    {-1, ControlKind::Static, "Table", 0, 404, 0, QRect(292, 26, 50, 18)},
    {kJnToTable, ControlKind::Edit, "", kCtlReadOnly | kCtlDisabled, 404, 0, QRect(346, 24, 160, 22)},
    {kJnChooseTable, ControlKind::PushButton, "...", 0, 404, 0, QRect(510, 24, 32, 22)},
    {-1, ControlKind::Static, "&Alias:", 0, 404, 0, QRect(292, 52, 50, 18)},
    {kJnAlias, ControlKind::Edit, "", kCtlDisabled, 404, 8, QRect(346, 50, 100, 22)},
    {-1, ControlKind::Static, "F&ield:", 0, 404, 0, QRect(292, 78, 50, 18)},
    {kJnToField, ControlKind::Edit, "", kCtlReadOnly | kCtlDisabled, 404, 0, QRect(346, 76, 160, 22)},
    {kJnChooseTo, ControlKind::PushButton, "...", kCtlDisabled, 404, 0, QRect(510, 76, 32, 22)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(10, 122, 84, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(100, 122, 84, 26)},
    {kJnOptions, ControlKind::PushButton, "&Options >>", 0, 0, 0, QRect(190, 122, 84, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(280, 122, 84, 26)},
    {kJnJoinHelp, ControlKind::PushButton, "&Join Help", 0, 0, 0, QRect(370, 122, 84, 26)},
    {kJnPairsLabel, ControlKind::Static, "______________Join Fields_______________", 0, 0, 0, QRect(10, 160, 540, 18)},
    {kJnFromList, ControlKind::ListBox, "", kCtlDisabled, 0, 0, QRect(10, 180, 266, 110)},
    {kJnToList, ControlKind::ListBox, "", kCtlDisabled, 0, 0, QRect(284, 180, 266, 110)},
    {kJnTypeGroup, ControlKind::GroupBox, "Join Type", 0, 0, 0, QRect(10, 298, 266, 70)},
    {kJnExact, ControlKind::RadioButton, "&Exact", kCtlDisabled | kCtlGroupStart, kJnTypeGroup, 0, QRect(20, 316, 110, 20)},
    {kJnApprox, ControlKind::RadioButton, "Appro&ximate", kCtlDisabled, kJnTypeGroup, 0, QRect(20, 340, 110, 20)},
    {kJnHigh, ControlKind::RadioButton, "Hi&gh Match", kCtlDisabled | kCtlGroupStart, kJnTypeGroup, 0, QRect(140, 316, 120, 20)},
    {kJnLow, ControlKind::RadioButton, "Lo&w Match", kCtlDisabled, kJnTypeGroup, 0, QRect(140, 340, 120, 20)},
    {kJnUnmatchedGroup, ControlKind::GroupBox, "Include Unmatched Records", 0, 0, 0, QRect(284, 298, 266, 70)},
    {kJnNone, ControlKind::RadioButton, "&None", kCtlDisabled | kCtlGroupStart, kJnUnmatchedGroup, 0, QRect(294, 316, 110, 20)},
    {kJnOnRight, ControlKind::RadioButton, "On &Right", kCtlDisabled, kJnUnmatchedGroup, 0, QRect(294, 340, 110, 20)},
    {kJnOnLeft, ControlKind::RadioButton, "On &Left", kCtlDisabled, kJnUnmatchedGroup, 0, QRect(414, 316, 110, 20)},
    {kJnDeletePair, ControlKind::PushButton, "&Delete", kCtlDisabled, 0, 0, QRect(10, 376, 84, 26)},
};
const DialogTemplate kJoinTemplate{"", 10144, "Join", kJoinControls, QSize(560, 412)};
const DialogTemplateRegistration kJoinRegistration(kJoinTemplate);

// State 0 is On Left, 1 None and 2 On Right, the same numbers onCommand stores in
// m_unmatchedState, so the order here and there must change together.
constexpr int kUnmatchedRadios[] = {kJnOnLeft, kJnNone, kJnOnRight};  // by unmatched state

bool dictionaryOn(CKesDoc& doc) { return doc.m_settings.dictionary != 0; }

// The result is an index into m_slots, the same numbering that FieldRecord::tableSlot uses, so the
// two can be compared directly.
int slotOf(const CKesComposite& c, const TableSlot* t) {
  for (int s = 0; s < int(c.m_slots.size()); ++s)
    if (c.m_slots[size_t(s)] == t) return s;
  return -1;
}

// The buffer takes 260 characters and a terminator, matching the 260 to which chooseToTable cuts a
// path. It is zeroed first, so the result is an empty string if nothing is written.
std::string bareName(KesCompositeSql& sql, const std::string& path) {
  char out[261] = {0};
  sql.BareTableName(path.c_str(), out, sizeof out);
  return out;
}

// Slots can be null, so the size of m_slots is not the number of tables.
int reportTableCount(const CKesComposite& c) {
  int n = 0;
  for (const TableSlot* t : c.m_slots) n += t != nullptr;
  return n;
}

bool isOuterJoined(const TableSlot& t) {
  return (t.relationFlags & kRelationUnmatchedMask) != kRelationInner;
}

// The table slot the first key of a joined table comes from, -1 none.
int firstFromSlot(CKesComposite& c, TableSlot& t) {
  int from = -1;
  forEachJoinPair(t, [&](JoinPair& p) {
    // parentKey is an index into the report's fields, not a pointer; a key that finds no field
    // leaves from unchanged.
    if (const FieldRecord* f = c.FieldByIndex(uint32_t(p.parentKey))) from = f->tableSlot;
    return true;
  });
  return from;
}

// No outer-joined table takes its first key from table slot.
bool noOuterJoinBelow(CKesComposite& c, int slot) {
  // Slot 0 is the master table, which is not joined to anything, so the search for joined tables
  // starts at 1.
  for (int s = 1; s < int(c.m_slots.size()); ++s) {
    TableSlot* t = c.m_slots[size_t(s)];
    if (t && s != slot && isOuterJoined(*t) && firstFromSlot(c, *t) == slot) return false;
  }
  return true;
}

// Whether a join from table slot from may be an outer join, the edited
// join's own table (edited, -1 none) set aside.
bool canOuterJoinFrom(CKesComposite& c, int from, int edited) {
  // An unknown from-table forbids nothing yet; the answer is worked out again when chooseFromField
  // gets a field.
  if (from < 0 || from >= int(c.m_slots.size()) || !c.m_slots[size_t(from)]) return true;
  // A table that is itself outer-joined cannot be the start of another outer join. Slot 0 is
  // exempt because it has no join of its own.
  if (from != 0 && isOuterJoined(*c.m_slots[size_t(from)])) return false;
  // One outer join may hang from a table. If slot 1 is outer-joined from slot 0, a new join from
  // slot 0 gets false, but editing the join of slot 1 itself (edited = 1) skips that table and
  // gets true.
  for (int s = 1; s < int(c.m_slots.size()); ++s) {
    TableSlot* t = c.m_slots[size_t(s)];
    if (t && s != edited && isOuterJoined(*t) && firstFromSlot(c, *t) == from) return false;
  }
  return true;
}

// Edits one join, new or existing. All changes go to the working copy m_join and reach the report
// in onOK, so Cancel has no join to undo. The compact form handles a single pair; the full form,
// opened by Options or by a join with several pairs, shows the pairs as two parallel lists whose
// row number is the index in m_join.pairs, plus one empty row for the next pair.
class JoinDialog : public Dialog {
 public:
  // The composite is dereferenced here, so the document must have one before the dialog is built.
  // A relation of 0 means a new join; other values are relation numbers counted from 1.
  JoinDialog(KesCompositeSql& sql, int relation)
      : Dialog(kJoinTemplate), m_sql(sql), m_doc(sql.doc()), m_c(*sql.doc().composite()), m_relation(relation) {}
  ~JoinDialog() override { m_toTexts.clear(); }

  // Read by runJoin after the dialog has ended, which works because close() empties the pairs but
  // leaves the alias in place.
  const std::string& alias() const { return m_join.alias; }

  // Reads what the data source can do, loads the join or sets up an empty one, and only then
  // chooses the compact or the full form, since that choice depends on the number of pairs.
  bool onInitDialog(intptr_t) override {
    m_approxAllowed = m_sql.IsApproxDataSource();
    const int style = m_sql.GetOuterJoinStyle();
    // Style 7 withholds outer joins, and styles 1 and 2 offer them whatever the other joins are.
    // With other styles outerOffered also looks at the tables on both sides of this join.
    m_outerPossible = style != 7;
    m_fullOuter = style == 1 || style == 2;
    m_approxState = 0;
    m_unmatchedState = 1;
    m_join = JoinDefinition{};
    // JoinFromFieldFilter rejects fields that carry the delete mark, so marks left from earlier
    // work would hide usable from-fields.
    for (FieldRecord* f = m_c.firstField(); f; f = f->nextInList) f->kind &= ~uint32_t(kKindDeleteMark);
    if (m_relation != 0) {
      if (CountJoinPairs(m_c, m_relation) > kMaxJoinPairs) return fail("Too many join pairs");
      if (GetJoinDefinition(m_c, m_join, m_relation) != 0) return fail("Error getting join");
      TableSlot* t = m_c.GetRelation(m_relation);
      m_editedSlot = slotOf(m_c, t);
      m_noOuterBelow = noOuterJoinBelow(m_c, m_editedSlot);
      // The first pair stands for the whole join here; without a from-field there is nothing to
      // restrict.
      m_fromAllowsOuter = m_join.pairs.empty() || !m_join.pairs[0].fromField ||
                          canOuterJoinFrom(m_c, m_join.pairs[0].fromField->tableSlot, m_editedSlot);
      m_approxState = m_join.approximateKind;
      m_unmatchedState = m_join.unmatchedKind;
      m_toTableKnown = true;
      m_trialAttach = false;
      // Several pairs cannot be shown in the compact form, and an approximate match exists only
      // for a single pair, so its state falls back to exact.
      if (m_join.pairs.size() > 1) {
        m_optionsShown = true;
        m_approxState = 0;
      }
      updateOkButton();
      enable(kJnAlias);
      enable(kJnJoinHelp, dictionaryOn(m_doc));
      if (!m_join.pairs.empty() && m_join.pairs[0].fromField) setText(kJnFromField, m_join.pairs[0].fromField->name);
      if (m_optionsShown) {
        // With no current from-field, the to-field list built below is not filtered by type; it is
        // filtered again when a row is selected.
        m_fromField = nullptr;
        for (const JoinPairEdit& p : m_join.pairs) {
          addString(kJnFromList, p.fromField ? JoinFieldListText(*p.fromField) : std::string());
          // A to-field that is not found in the joined table is still listed, by its stored name,
          // so that the row count stays equal to the pair count.
          const FieldRecord* to = findInSlot(p.toField, m_editedSlot);
          addString(kJnToList, to ? JoinFieldListText(*to) : p.toField);
        }
        showFromTable();
      } else if (!m_join.pairs.empty() && m_join.pairs[0].fromField) {
        m_fromField = m_join.pairs[0].fromField;
        showTableOf(*m_fromField);
      }
      // The table is already in the report, so its fields are read from m_editedSlot without
      // attaching it. m_fromField has to be set before this call because it is the type filter.
      buildToFieldList(false, m_join.pairs.empty() ? std::string() : m_join.pairs[0].toField);
      setText(kJnToTable, bareName(m_sql, m_join.path));
      setText(kJnAlias, m_join.alias);
      setCaption("Edit Join");
      m_oldAlias = m_join.alias;
      m_helpContext = kHelpEditJoin;
      enable(kJnChooseTo);
    } else {
      m_fromAllowsOuter = m_noOuterBelow = true;
      // The related table of a new join is not in the report, so its fields exist only while
      // buildToFieldList has it attached for a moment.
      m_trialAttach = true;
      m_fromField = nullptr;
      setText(kJnToTable, kNoTable);
      setText(kJnFromTable, kNoTable);
      show(kJnFromAliasLabel, false);
      enable(kJnToField, false);
      enable(kJnJoinHelp, false);
      setCaption("New Join");
      // With a single table there is no doubt where the join starts, so it is shown at once;
      // otherwise the from-table appears when a from-field is chosen.
      if (reportTableCount(m_c) == 1 && m_c.m_slots[0]) {
        show(kJnFromAliasLabel);
        setText(kJnFromAlias, m_c.m_slots[0]->alias);
        setText(kJnFromTable, bareName(m_sql, m_c.m_slots[0]->path));
      }
      m_helpContext = kHelpNewJoin;
      m_oldAlias.clear();
      enable(kIdOk, false);
      m_join.dataSourceIndex = m_c.m_slots[0] ? m_c.m_slots[0]->dataSource : 0;
    }
    m_fullSize = QSize(kJoinTemplate.size);
    if (m_optionsShown) {
      // The full form is not reduced again, so the button has no further use.
      enable(kJnOptions, false);
      m_doc.dialogs().CenterDialog(*this);
      showJoinOptions(true);
      addEmptyRows();
      // The row after the last pair is selected, ready for a new one: three pairs fill rows 0 to
      // 2, and row 3 is empty.
      selectRow(int(m_join.pairs.size()));
      setText(kJnFromField, "");
      setText(kJnToField, "");
      // Building the list marked the first pair's to-field as current; the selected row is empty,
      // so that choice must not carry over to it.
      m_toFields.current = -1;
      updateDeletePairButton();
    } else {
      showJoinOptions(false);
      compactSize();
    }
    return true;
  }

  // Selection changes in the two pair lists are handled first; everything after that test reacts
  // to clicks alone.
  void onCommand(int id, Notify code) override {
    if ((id == kJnFromList || id == kJnToList) && code == Notify::SelChange) return pairRowChanged(id);
    if (code != Notify::Clicked) return Dialog::onCommand(id, code);
    switch (id) {
      case kJnChooseFrom: return chooseFromField();
      case kJnChooseTo: return chooseToField();
      case kJnChooseTable: return chooseToTable();
      case kJnOptions: return showOptions();
      case kJnDeletePair: return deletePair();
      case kJnExact:
        enable(kJnHigh, false);
        enable(kJnLow, false);
        checkButton(kJnHigh, 0);
        checkButton(kJnLow, 0);
        m_approxState = 0;
        // An exact match can be combined with unmatched records, so those radios come back,
        // subject to outerOffered.
        enableUnmatched();
        return;
      case kJnApprox:
        enable(kJnHigh);
        enable(kJnLow);
        // State 1 is high and 2 is low. A state already chosen is kept, while coming from Exact,
        // which set 0, gives high.
        if (m_approxState == 0) m_approxState = 1;
        checkRadioButton(kJnHigh, kJnLow, m_approxState == 1 ? kJnHigh : kJnLow);
        // An approximate match does not include unmatched records, so the choice is reset to None
        // and the radios are switched off.
        m_unmatchedState = 1;
        checkRadioButton(kJnOnLeft, kJnOnRight, kJnNone);
        for (int r : kUnmatchedRadios) enable(r, false);
        return;
      case kJnHigh: m_approxState = 1; return;
      case kJnLow: m_approxState = 2; return;
      case kJnOnLeft: m_unmatchedState = 0; return;
      case kJnNone: m_unmatchedState = 1; return;
      case kJnOnRight: m_unmatchedState = 2; return;
      case kIdDialogHelp: m_doc.dialogs().ShowDialogHelp(*this, m_helpContext); return;
      case kJnJoinHelp:
        if (m_doc.messages().ShowMessageDialog(
                nullptr, "Do you want to view a report showing how these tables have been linked in other reports?",
                "Join Help", kMsgOkCancel) == kIdOk)
          m_c.ShowTableLinksViewer(text(kJnFromTable), text(kJnToTable));
        return;
      default: return Dialog::onCommand(id, code);
    }
  }

  // Checks the pairs and completes the definition, then changes the report. A failure or a refused
  // question returns before close(), so the dialog stays open with the entries intact.
  void onOK() override {
    if (!checkPairs()) return;
    if (m_join.path.empty()) return error("You must select a related table");
    m_join.alias = text(kJnAlias, 8);
    // A blank alias is allowed; one is then made from the table's path.
    if (m_join.alias.empty()) m_c.MakeTableAlias(m_join.path, m_join.alias);
    m_join.approximateKind = uint8_t(m_approxState);
    m_join.unmatchedKind = uint8_t(m_unmatchedState);
    m_doc.BeforeTableChange();
    int slot = -1;
    if (m_relation != 0) {
      int lost = 0;
      JoinEdit edit;
      // The last run's value buffers belong to the fields the edit may
      // replace.
      m_c.FreeValueBuffers();
      // An existing join changes in two steps, because other parts of the report may depend on it:
      // the trial counts what would be lost, then either EndJoinTest drops it or CommitJoinEdit
      // carries it out. A new join has no dependents to ask about and goes straight to AddJoin.
      if (const int status = TryJoinEdit(m_sql, m_join, m_relation, &lost, edit)) return engineFailure(status);
      if (lost > 0 && !confirmDependents(2)) {
        EndJoinTest(m_sql, edit);
        setFocus(kIdOk);
        return;
      }
      slot = edit.slot;
      if (CommitJoinEdit(m_sql, m_join, edit)) m_doc.DropPendingTempFile();
    } else {
      if (const int status = AddJoin(m_sql, m_join)) return engineFailure(status);
      slot = m_join.slot;
      m_doc.DropPendingTempFile();
    }
    // The first to-field and both aliases are used here and in the next call, ahead of close(),
    // which empties the pairs.
    m_c.DumpTableFields(slot, m_join.pairs.empty() ? std::string_view() : std::string_view(m_join.pairs[0].toField));
    m_doc.AfterTableChange(m_oldAlias, m_join.alias);
    close(1);
  }
  void onCancel() override { close(0); }

 private:
  // Returns false so that onInitDialog can report, end the dialog with 0 and leave in one
  // statement.
  bool fail(std::string_view message) {
    error(message);
    endDialog(0);
    return false;
  }
  void error(std::string_view message) { m_doc.messages().ShowErrorOwned(nullptr, message); }
  void engineFailure(int status) {
    m_c.ShowEngineMessage(status);
    // The focus goes to the alias when the error concerns it, so the user can correct it at once;
    // otherwise it goes to OK.
    setFocus(m_join.errorControl == kJoinErrorAlias ? kJnAlias : kIdOk);
  }
  bool confirmDependents(int mode) {
    // Without an installed dependents dialog the question cannot be asked, and that counts as a
    // refusal: nothing that others depend on is changed unasked.
    return m_doc.m_reportDialogs.dependentsDialog && m_doc.m_reportDialogs.dependentsDialog(m_doc, mode) >= 1;
  }
  // Drops the pairs and m_fromField, which point at field records the dialog does not own.
  // m_join.alias must survive for runJoin.
  void close(int result) {
    m_join.pairs.clear();
    m_optionsShown = m_toTableKnown = m_trialAttach = false;
    m_fromField = nullptr;
    m_toTexts.clear();
    prompt("");
    endDialog(result);
  }
  void prompt(const std::string& text) {
    if (m_doc.m_setStatusPrompt) m_doc.m_setStatusPrompt(text);
  }

  // A linear search through the report's fields, ignoring case by code page 1252. A slot of -1
  // gives null straight away.
  FieldRecord* findInSlot(const std::string& name, int slot) const {
    if (slot < 0) return nullptr;
    for (FieldRecord* f = m_c.firstField(); f; f = f->nextInList)
      if (f->tableSlot == slot && equalNoCase1252(f->name, name)) return f;
    return nullptr;
  }
  // The to-table's own field of a name while it is in the report.
  FieldRecord* findToField(const std::string& name) const {
    // After a trial attachment the table has been closed again, so m_editedSlot is either -1 or
    // still the table from before the change, and looking there would be wrong.
    return m_trialAttach ? nullptr : findInSlot(name, m_editedSlot);
  }

  // A slot outside m_slots, or an empty one, shows an empty alias and the no-table text.
  void showTableOf(const FieldRecord& f) {
    const TableSlot* t = f.tableSlot < m_c.m_slots.size() ? m_c.m_slots[size_t(f.tableSlot)]
                                                                                   : nullptr;
    show(kJnFromAliasLabel);
    setText(kJnFromAlias, t ? t->alias : "");
    setText(kJnFromTable, t ? bareName(m_sql, t->path) : std::string(kNoTable));
  }
  // Three outcomes: no from-field gives the no-table text, one table gives its name and alias, and
  // several give "Multi-table" with the alias hidden. Comparing each pair with the first is
  // enough, as any second table must differ from it.
  void showFromTable() {
    const FieldRecord* first = nullptr;
    bool several = false;
    for (const JoinPairEdit& p : m_join.pairs) {
      if (!p.fromField) continue;
      if (!first) first = p.fromField;
      else if (std::string_view(m_c.m_slots[size_t(first->tableSlot)]->alias) !=
               std::string_view(m_c.m_slots[size_t(p.fromField->tableSlot)]->alias))
        several = true;
    }
    if (first && !several) return showTableOf(*first);
    show(kJnFromAliasLabel, false);
    setText(kJnFromAlias, "");
    setText(kJnFromTable, first ? kMultiTable : kNoTable);
  }

  // The connection's style can settle it alone; otherwise the join must neither start at a table
  // that rules outer joins out nor have an outer join hanging from its own table.
  bool outerOffered() const { return m_fullOuter || (m_outerPossible && m_fromAllowsOuter && m_noOuterBelow); }
  // None is enabled whatever the source allows, and refreshOuterJoinRadios relies on that: it
  // takes an enabled None as the sign that the set is already in use.
  void enableUnmatched() {
    enable(kJnNone);
    enable(kJnOnRight, outerOffered());
    enable(kJnOnLeft, outerOffered());
    checkRadioButton(kJnOnLeft, kJnOnRight, kUnmatchedRadios[m_unmatchedState]);
  }

  // approximateHere is false once there are two or more pairs. The method sets only the controls;
  // m_approxState is left to the caller, and pairAt resets it itself.
  void setJoinTypeRadios(bool approximateHere) {
    const bool approx = approximateHere && m_approxState != 0;
    enable(kJnExact);
    checkRadioButton(kJnExact, kJnApprox, approx ? kJnApprox : kJnExact);
    enable(kJnApprox, approximateHere && m_approxAllowed);
    enable(kJnHigh, approx);
    enable(kJnLow, approx);
    if (approx) checkRadioButton(kJnHigh, kJnLow, m_approxState == 1 ? kJnHigh : kJnLow);
    else {
      checkButton(kJnHigh, 0);
      checkButton(kJnLow, 0);
    }
  }
  void showJoinOptions(bool on) {
    for (int id : {kJnPairsLabel, kJnFromList, kJnToList, kJnDeletePair, kJnTypeGroup, kJnUnmatchedGroup, kJnExact,
                   kJnApprox, kJnHigh, kJnLow, kJnOnLeft, kJnNone, kJnOnRight})
      show(id, on);
    if (!on) return;
    enable(kJnFromList);
    enable(kJnToList);
    const int pairs = int(m_join.pairs.size());
    if (pairs > 0) {
      setJoinTypeRadios(pairs < 2);
      checkRadioButton(kJnOnLeft, kJnOnRight, kUnmatchedRadios[m_unmatchedState]);
    } else {
      // Without a pair there is nothing a join type could apply to; refreshOuterJoinRadios enables
      // the radios after the first choice.
      enable(kJnExact, false);
      enable(kJnApprox, false);
    }
    if (pairs == 0 || m_approxState != 0) {
      for (int r : kUnmatchedRadios) enable(r, false);
    } else {
      enable(kJnNone);
      enable(kJnOnRight, outerOffered());
      enable(kJnOnLeft, outerOffered());
    }
  }
  void refreshOuterJoinRadios() {
    // Acts just the first time the radios become usable. Later calls stop here, so picking another
    // field does not reset the user's join type and unmatched choice.
    if (isEnabled(kJnNone) || !m_optionsShown) return;
    enable(kJnExact);
    enable(kJnApprox, m_approxAllowed && m_join.pairs.size() < 2);
    if (isChecked(kJnApprox)) return;
    m_approxState = 0;
    m_unmatchedState = 1;
    enableUnmatched();
    checkRadioButton(kJnExact, kJnApprox, kJnExact);
  }
  // Cuts the window just under the Join Help button. By the template that button starts at 122 and
  // is 26 high, so bottom() is 147 and the height becomes 147 + 1 + 12 = 160, exactly where the
  // pairs label begins.
  void compactSize() {
    const QRect r = windowRect();
    const int height = controlRect(kJnJoinHelp).bottom() + 1 + kJnCompactBelow;
    // The full width is the fallback when the window has no size yet.
    moveWindow(QRect(r.topLeft(), QSize(r.isEmpty() ? m_fullSize.width() : r.width(), height)));
    m_doc.dialogs().CenterDialog(*this);
  }

  // OK needs at least one pair, and every pair must be whole: both fields named, neither marked
  // doubtful, and a calculated from-field only if it has SQL text. One half-filled row among
  // several good ones is enough to disable it.
  void updateOkButton() {
    bool ok = !m_join.pairs.empty();
    for (const JoinPairEdit& p : m_join.pairs) {
      if (!p.fromField || (p.fromField->options & kOptDoubtfulRelation) || p.toField.empty() || p.toFieldMissing)
        ok = false;
      else if (p.fromField->isCalculated() && p.fromField->sqlText.empty())
        ok = false;
    }
    enable(kIdOk, ok);
  }
  int selectedRow() const { return curSel(kJnFromList); }
  // The empty last row has no pair behind it, and a pair with neither field filled has nothing to
  // delete.
  void updateDeletePairButton() {
    const int row = selectedRow();
    const bool filled = row >= 0 && row < int(m_join.pairs.size()) &&
                        (m_join.pairs[size_t(row)].fromField || !m_join.pairs[size_t(row)].toField.empty());
    enable(kJnDeletePair, filled);
  }
  // Keeps each list at one row more than there are pairs. With two pairs and two rows a third is
  // added; a repeated call finds three rows and adds none. It adds a single row, so the lists must
  // already hold one per pair.
  void addEmptyRows() {
    if (count(kJnFromList) <= int(m_join.pairs.size())) addString(kJnFromList, "");
    if (count(kJnToList) <= int(m_join.pairs.size())) addString(kJnToList, "");
  }
  void selectRow(int row) {
    setCurSel(kJnFromList, row);
    setCurSel(kJnToList, row);
  }

  // ---- the to-field list ----
  int buildToFieldList(bool attach, const std::string& currentName) {
    // Returns 0 on success and 1 if the table cannot be attached, in which case the old entries
    // are already gone. With attach set, the table joins the report just long enough for its
    // fields to be copied.
    m_toFields.entries.clear();
    m_toFields.current = -1;
    m_toTexts.clear();
    int slot = m_editedSlot;
    if (attach) {
      slot = -1;
      if (const int status = m_c.AttachTable(m_join.path.c_str(), &slot, true, nullptr, 0, false, 0, nullptr)) {
        m_c.ShowEngineMessage(status);
        return 1;
      }
    }
    // Names and display texts are copied as strings, because the field records are not to be used
    // once the trial table is closed below.
    collectToFields(slot, currentName);
    if (m_toFields.entries.empty()) {
      // An empty list means no field fits the type of the from-field, so the join cannot be
      // completed and OK goes off.
      setText(kJnToField, kNoMatchingTypes);
      enable(kIdOk, false);
    } else {
      setText(kJnToField, m_toFields.current >= 0 ? m_toFields.entries[size_t(m_toFields.current)].name : "");
    }
    if (attach) {
      // This undoes the trial attachment; skipping it would leave a table in the report that no
      // join uses.
      m_c.ClearDependencyMarks();
      m_c.CloseTableSlot(slot, true);
    }
    enable(kJnToField);
    enable(kJnChooseTo);
    return 0;
  }
  // Keeps the fields of one slot that pass JoinToFieldFilter against the current from-field. The
  // entry that equals name, case included, becomes current; if none does, current stays -1.
  void collectToFields(int slot, const std::string& name) {
    for (FieldRecord* f = m_c.firstField(); f; f = f->nextInList) {
      if (f->tableSlot != slot || !JoinToFieldFilter(*f, m_fromField)) continue;
      m_toTexts.emplace_back(f->name, JoinFieldListText(*f));
      if (m_toFields.current < 0 && f->name == name) m_toFields.current = int(m_toFields.entries.size());
      m_toFields.entries.push_back({f->name, typeOrder(*f)});
    }
  }
  // The first matching flag decides, so the order of the tests matters for a record with several
  // of them; a field with none of these flags gets 0.
  static int typeOrder(const FieldRecord& f) {
    if (f.kind & kKindMemo) return 4;
    if (f.kind & kKindLogical) return 3;
    if (f.kind & kKindDateTime) return 2;
    if (f.kind & kKindDate) return 1;
    if (f.kind & kKindTime) return 6;
    if (f.kind & kKindNumeric) return 5;
    return 0;
  }
  // Answers from the copied texts, so it works after a trial table is closed. An unknown name
  // gives an empty string.
  std::string toFieldDescription(const std::string& name) const {
    for (const auto& [n, text] : m_toTexts)
      if (equalNoCase1252(n, name)) return text;
    return {};
  }

  // A pair at row, the list grown by one when row is the empty last row:
  // false past ten pairs.
  bool pairAt(int row) {
    // A row that already has a pair needs nothing. Otherwise the empty last row becomes a real
    // pair and a new empty row follows it.
    if (row < int(m_join.pairs.size())) return true;
    if (m_join.pairs.size() >= size_t(kMaxJoinPairs)) {
      error("Too many join pairs");
      return false;
    }
    m_join.pairs.emplace_back();
    addEmptyRows();
    // With the second pair the join can no longer be approximate: going from one pair to two sets
    // the state to exact and disables Approximate.
    if (m_join.pairs.size() > 1) {
      m_approxState = 0;
      setJoinTypeRadios(false);
    }
    return true;
  }

  // The to-field named, put in the pair of row, looked up and checked.
  void setToField(size_t row, const std::string& name) {
    JoinPairEdit& pair = m_join.pairs[row];
    // The name is stored even when it cannot be looked up, cut to 129 characters.
    pair.toField = name.substr(0, 129);
    const FieldRecord* to = findToField(name);
    prompt(to ? to->name : std::string());
    // Only a field that was found and carries the doubtful mark counts as missing. During a trial
    // attachment the lookup gives null, so the pair is accepted.
    pair.toFieldMissing = to && (to->options & kOptDoubtfulRelation);
    if (pair.toFieldMissing) m_doc.messages().ShowError("To-field is no longer in table");
  }
  // The current to-field of the list taken as the user would choose it.
  void toFieldChange() {
    // With no current entry the pair is left as it is and only the controls are brought up to
    // date.
    if (m_toFields.current < 0) return finishToFieldChange();
    const std::string name = m_toFields.entries[size_t(m_toFields.current)].name;
    setText(kJnToField, name);
    if (m_optionsShown) {
      const int row = curSel(kJnToList);
      if (row >= 0 && pairAt(row)) {
        // The row first receives the plain name, and the pair behind it is filled right after;
        // pairAt has made sure that this pair exists.
        setRowTextOf(kJnToList, row, name);
        setToField(size_t(row), name);
        updateDeletePairButton();
      }
    } else {
      if (m_join.pairs.empty()) m_join.pairs.emplace_back();
      // The compact form works with exactly one pair.
      m_join.pairs.resize(1);
      setToField(0, name);
    }
    finishToFieldChange();
  }
  void finishToFieldChange() {
    refreshOuterJoinRadios();
    updateOkButton();
  }
  // The text is replaced by deleting and inserting the row, which can disturb the selection, so
  // the selection is saved first and put back.
  void setRowTextOf(int id, int row, const std::string& text) {
    const int selected = curSel(id);
    deleteString(id, row);
    insertString(id, row, text);
    setCurSel(id, selected);
  }

  // ---- the buttons ----
  void chooseFromField() {
    SelectFieldRequest request;
    request.title = std::string(resourceString(2694));
    request.helpContext = int(kHelpSelectFrom);
    request.filter = [](const FieldRecord& f) { return JoinFromFieldFilter(f); };
    // The current from-field is the row the list opens at.
    if (m_fromField) request.initialField = m_c.IndexOfField(m_fromField);
    const int position = RunSelectFieldDialog(m_doc, request, nullptr);
    FieldRecord* chosen = position >= 0 ? m_c.FieldByIndex(uint32_t(position)) : nullptr;
    if (!chosen) return;
    // Must be worked out before m_fromField is overwritten. A change within the same type leaves
    // the list of possible to-fields valid, so it is not rebuilt.
    const bool typeChanged = !m_fromField || m_fromField->type() != chosen->type();
    m_fromField = chosen;
    setText(kJnFromField, chosen->name);
    // A doubtful field is shown and reported, but no pair is changed.
    if (chosen->options & kOptDoubtfulRelation) return error("From-field is no longer in table");
    if (m_optionsShown) {
      const int row = selectedRow();
      if (row >= 0 && pairAt(row)) {
        m_join.pairs[size_t(row)].fromField = chosen;
        setRowTextOf(kJnFromList, row, JoinFieldListText(*chosen));
        showFromTable();
        // A new type makes the old to-fields unsuitable. The list is rebuilt looking for a field
        // with the same name as the from-field, and a match is taken as if the user had chosen it.
        if (m_toTableKnown && typeChanged &&
            buildToFieldList(m_trialAttach, chosen->name) == 0)
          toFieldChange();
      }
      updateOkButton();
      updateDeletePairButton();
    } else {
      showTableOf(*chosen);
      if (m_join.pairs.empty()) m_join.pairs.emplace_back();
      m_join.pairs.resize(1);
      m_join.pairs[0].fromField = chosen;
      if (m_toTableKnown) {
        enable(kJnJoinHelp, dictionaryOn(m_doc));
        if (typeChanged) buildToFieldList(m_trialAttach, chosen->name);
      }
      updateOkButton();
    }
    // The new field may come from another table, so the outer-join rule is worked out again before
    // the radios are refreshed.
    m_fromAllowsOuter = canOuterJoinFrom(m_c, chosen->tableSlot, m_editedSlot);
    refreshOuterJoinRadios();
  }

  void chooseToField() {
    const int chosen = RunSelectToFieldDialog(m_doc, nullptr, m_toFields);
    if (chosen < 0) return;
    m_toFields.current = chosen;
    toFieldChange();
  }

  // Picks the related table from a file or from the source's table list. A cancelled choice
  // changes nothing; a new one clears the to-fields, proposes an alias and lists the new table's
  // fields.
  void chooseToTable() {
    if (ChoosesTableFiles(m_sql)) {
      // A file source's table is a file: it joins on the master table's
      // source, and nothing changes when the same file is chosen again.
      std::string folder;
      m_doc.fileDialogs().GetReportFolder(folder);
      if (m_doc.fileDialogs().PromptOpenFileName(nullptr, m_join.path.c_str(), folder, m_sql.DataSourceFileFilterId(),
                                                 m_sql.DataSourceFileExtension(), kRelatedTableTitle,
                                                 kHelpTableFile) != kIdOk)
        return;
      const std::string chosen = m_doc.fileDialogs().ChosenPath().substr(0, 260);
      if (chosen.empty()) return;
      m_join.dataSourceIndex = m_c.m_slots[0] ? m_c.m_slots[0]->dataSource : 0;
      const bool changed = chosen != m_join.path;
      m_join.path = chosen;
      setText(kJnToTable, bareName(m_sql, m_join.path));
      if (!changed) return;
    } else {
      KesCompositeSql::TableListRequest request;
      request.table = m_join.path;
      request.listMode = m_relation == 0 ? 3 : 4;
      // An existing join asks for the tables of its own data source; a new join leaves the source
      // open and takes the one returned.
      if (m_relation != 0) request.requestedDataSource = m_sql.DataSourceName(m_join.dataSourceIndex);
      if (m_sql.RunTableListDialog(request) != kIdOk || request.table.empty()) return;
      m_join.path = request.table.substr(0, 260);
      m_join.dataSourceIndex = request.dataSourceIndex;
      setText(kJnToTable, bareName(m_sql, m_join.path));
    }
    // The old to-fields do not belong to the new table, so OK stays off until updateOkButton finds
    // whole pairs again.
    enable(kIdOk, false);
    if (text(kJnFromTable) != kNoTable) enable(kJnJoinHelp, dictionaryOn(m_doc));
    // The to-fields go; pairs left without a from-field close up.
    const int row = m_optionsShown ? selectedRow() : 0;
    // The selection follows its pair as earlier rows vanish. With three pairs, the middle one
    // lacking a from-field, and row 2 selected, pairs 0 and 2 are kept and the selected row
    // becomes 1.
    int newRow = row;
    std::vector<JoinPairEdit> kept;
    for (size_t i = 0; i < m_join.pairs.size(); ++i) {
      if (m_join.pairs[i].fromField) kept.push_back({m_join.pairs[i].fromField, {}, false});
      else if (int(i) < row) --newRow;
    }
    const bool moved = kept.size() != m_join.pairs.size();
    m_join.pairs = std::move(kept);
    if (m_optionsShown) {
      resetContent(kJnToList);
      for (size_t i = 0; i < m_join.pairs.size(); ++i) addString(kJnToList, "");
      // The from-list needs refilling only when pairs were dropped; otherwise its rows still
      // match.
      if (moved) {
        resetContent(kJnFromList);
        for (const JoinPairEdit& p : m_join.pairs) addString(kJnFromList, JoinFieldListText(*p.fromField));
      }
      if (m_join.pairs.size() < 2) setJoinTypeRadios(true);
      addEmptyRows();
      // The upper limit is the pair count, not one less, because the empty last row may be
      // selected too.
      selectRow(std::clamp(newRow, 0, int(m_join.pairs.size())));
      updateDeletePairButton();
    }
    std::string alias;
    m_c.MakeTableAlias(m_join.path, alias);
    setText(kJnAlias, alias);
    // Set before the list is built and kept afterwards: even for an edited join, the chosen table
    // is now one the report does not hold.
    m_trialAttach = true;
    const FieldRecord* first = m_join.pairs.empty() ? nullptr : m_join.pairs[0].fromField;
    // The name of the first from-field is offered as the likely to-field. If attaching fails, the
    // method stops here and the join has no to-field.
    if (buildToFieldList(true, first ? first->name : std::string()) != 0) return;
    toFieldChange();
    m_toTableKnown = true;
    updateOkButton();
    enable(kJnAlias);
  }

  void showOptions() {
    enable(kJnOptions, false);
    const QRect r = windowRect();
    if (!r.isEmpty()) {
      moveWindow(QRect(r.topLeft(), m_fullSize));
      m_doc.dialogs().CenterDialog(*this);
      const QRect full = windowRect();
      // Centring the full-size window may move it in both directions; its new left edge is kept,
      // and the top goes back to where the compact window stood.
      moveWindow(QRect(QPoint(full.left(), r.top()), m_fullSize));
    }
    m_optionsShown = true;
    showJoinOptions(true);
    resetContent(kJnFromList);
    resetContent(kJnToList);
    m_fromField = m_join.pairs.empty() ? nullptr : m_join.pairs[0].fromField;
    if (!m_join.pairs.empty()) {
      JoinPairEdit& p = m_join.pairs[0];
      // The to-field shown in the compact form may come from the list without having been stored
      // in the pair, so it is taken over now.
      if (m_toFields.current >= 0) p.toField = m_toFields.entries[size_t(m_toFields.current)].name;
      if (p.fromField || !p.toField.empty()) {
        addString(kJnFromList, p.fromField ? JoinFieldListText(*p.fromField) : std::string());
        const std::string described = toFieldDescription(p.toField);
        addString(kJnToList, described.empty() ? p.toField : described);
      } else {
        // A pair with neither field would show as a blank row of its own ahead of the empty one,
        // so it is removed.
        m_join.pairs.clear();
      }
    }
    addEmptyRows();
    const bool complete = !m_join.pairs.empty() && m_join.pairs[0].fromField && !m_join.pairs[0].toField.empty();
    // A complete pair is left alone and row 1 is selected for the next; an unfinished one is
    // selected at row 0 so it can be completed.
    selectRow(complete ? int(m_join.pairs.size()) : 0);
    pairRowChanged(kJnFromList);
    pairRowChanged(kJnToList);
    // Called a second time because the pair may have been removed since the first call, which
    // changes which radios are enabled.
    showJoinOptions(true);
  }

  // Keeps both lists on the same row and loads that row's pair into the edit fields. The empty
  // last row acts as a pair with no fields, which clears them.
  void pairRowChanged(int id) {
    const int row = curSel(id);
    setCurSel(id == kJnFromList ? kJnToList : kJnFromList, row);
    const bool filled = row >= 0 && row < int(m_join.pairs.size());
    const JoinPairEdit empty;
    const JoinPairEdit& pair = filled ? m_join.pairs[size_t(row)] : empty;
    m_fromField = pair.fromField;
    setText(kJnFromField, pair.fromField ? pair.fromField->name.str() : "");
    if (id == kJnFromList) prompt(pair.fromField ? pair.fromField->name : std::string());
    // The to-fields depend on the type of this row's from-field. The pair's own to-field is then
    // shown even if the filtered list does not hold it.
    if (m_toTableKnown && buildToFieldList(m_trialAttach, pair.toField) == 0 && !pair.toField.empty())
      setText(kJnToField, pair.toField);
    if (id == kJnToList) prompt(pair.toField);
    updateDeletePairButton();
  }

  void deletePair() {
    const int row = selectedRow();
    if (row < 0 || row >= int(m_join.pairs.size())) return;
    const JoinPairEdit& p = m_join.pairs[size_t(row)];
    if (!p.fromField && p.toField.empty()) return;
    deleteString(kJnFromList, row);
    deleteString(kJnToList, row);
    m_join.pairs.erase(m_join.pairs.begin() + row);
    // The row above takes over the selection: deleting row 2 selects row 1, and deleting row 0
    // stays at 0, where the next pair has moved up.
    selectRow(row > 0 ? row - 1 : 0);
    pairRowChanged(kJnFromList);
    showFromTable();
    // With fewer than two pairs an approximate match is possible again, if the source allows it.
    if (m_join.pairs.size() < 2) setJoinTypeRadios(true);
    updateOkButton();
    updateDeletePairButton();
  }

  bool checkPairs() {
    // The full form checks for fields that have left their tables; incomplete pairs are the
    // concern of updateOkButton, which disables OK for them.
    if (m_optionsShown) {
      for (const JoinPairEdit& p : m_join.pairs) {
        if (p.fromField && (p.fromField->options & kOptDoubtfulRelation)) {
          error("From-field is no longer in table");
          return false;
        }
        if (p.toFieldMissing) {
          error("To-field is no longer in table");
          return false;
        }
      }
      return true;
    }
    const JoinPairEdit empty;
    const JoinPairEdit& first = m_join.pairs.empty() ? empty : m_join.pairs[0];
    // The tests run in order and the first that applies gives the message, so the null test must
    // come before the one that reads the field's options.
    const char* message = !first.fromField                                     ? "You must select a field name"
                          : (first.fromField->options & kOptDoubtfulRelation) ? "From-field is no longer in table"
                          : first.toField.empty()                              ? "You must select a field name"
                          : first.toFieldMissing                               ? "To-field is no longer in table"
                                                                               : nullptr;
    if (message) error(message);
    return !message;
  }

  KesCompositeSql& m_sql;
  CKesDoc& m_doc;
  CKesComposite& m_c;
  // 0 for a new join, otherwise the relation number, counted from 1.
  int m_relation = 0;
  // The slot of the table being edited, -1 for a new join. It keeps pointing at the original table
  // even after another is chosen, which is why m_trialAttach exists.
  int m_editedSlot = -1;
  // The alias before the edit, empty for a new join; AfterTableChange receives it with the new
  // one.
  std::string m_oldAlias;
  JoinDefinition m_join;
  // The from-field of the selected row, owned by the composite. It also decides which to-fields
  // are listed.
  FieldRecord* m_fromField = nullptr;
  bool m_outerPossible = false, m_fullOuter = false, m_fromAllowsOuter = true, m_noOuterBelow = true;
  // m_toTableKnown says that a to-field list can be built at all; m_trialAttach says that the
  // table must be attached for it.
  bool m_approxAllowed = false, m_optionsShown = false, m_toTableKnown = false, m_trialAttach = false;
  // Match: 0 exact, 1 high, 2 low. Unmatched records: 0 left, 1 none, 2 right. onOK stores both in
  // the definition unchanged.
  int m_approxState = 0, m_unmatchedState = 1;
  QSize m_fullSize;
  uint32_t m_helpContext = kHelpNewJoin;
  ToFieldList m_toFields;
  std::vector<std::pair<std::string, std::string>> m_toTexts;
};

// Any result other than 1 is reported as 0. The alias is handed back in either case, so callers
// should use it only after a 1.
int runJoin(KesCompositeSql& sql, int relation, std::string* alias) {
  JoinDialog join(sql, relation);
  sql.doc().dialogs().BeginModalDialog();
  const int result = join.doModal(nullptr);
  sql.doc().dialogs().EndModalDialog();
  if (alias) *alias = join.alias();
  return result == 1 ? 1 : 0;
}

// Lists the report's joins and starts adding, editing and deleting. Row n is relation n + 1, so
// the list is filled afresh after each change.
class JoinsDialog : public Dialog {
 public:
  explicit JoinsDialog(KesCompositeSql& sql) : Dialog(kJoinsTemplate), m_sql(sql), m_doc(sql.doc()), m_c(*sql.doc().composite()) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    const int joins = fillJoinList();
    if (joins > 0) {
      showDetail(0);
      setCurSel(kJlList, 0);
    }
    enableRowButtons();
    // With nothing to list, the New command is posted, so the join dialog starts after this one
    // has finished opening.
    if (joins == 0) postCommand(kJlNew);
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kJlList && code == Notify::SelChange) {
      showDetail(curSel(kJlList));
      enableRowButtons();
      return;
    }
    if (id == kJlList && code == Notify::DoubleClick) {
      runJoinDialog(false);
      return;
    }
    if (code != Notify::Clicked) return Dialog::onCommand(id, code);
    switch (id) {
      case kJlNew:
        // If the user cancels the new join while the report still has a single table, there is
        // nothing to manage and the dialog closes.
        if (runJoinDialog(true) == 0 && reportTableCount(m_c) <= 1) endDialog(0);
        return;
      case kJlEdit: runJoinDialog(false); return;
      case kJlDelete: deleteJoin(); return;
      case kIdDialogHelp: m_doc.dialogs().ShowDialogHelp(*this, kHelpJoins); return;
      default: return Dialog::onCommand(id, code);
    }
  }
  void onCancel() override { endDialog(0); }

 private:
  // Asks for relations 1, 2 and so on until one cannot be described, at most 99, and returns how
  // many rows were added.
  int fillJoinList() {
    resetContent(kJlList);
    int n = 0;
    for (std::string line; n < 99 && m_c.DescribeRelation(n + 1, line) == 0; ++n, line.clear()) addString(kJlList, line);
    return n;
  }
  // A negative row, or a relation that cannot be described, clears the description.
  void showDetail(int row) {
    std::string text;
    if (row < 0 || m_c.DescribeRelationSentence(row + 1, text) != 0) text.clear();
    setText(kJlDescription, CKesComposite::RelationTextOnScreen(std::move(text)));
  }
  void enableRowButtons() {
    const bool selected = curSel(kJlList) >= 0;
    enable(kJlEdit, selected);
    enable(kJlDelete, selected);
  }

  int runJoinDialog(bool isNew) {
    const int row = curSel(kJlList);
    // Editing with no selection does nothing; the 1 keeps it from looking like a cancelled dialog.
    if (!isNew && row < 0) return 1;
    std::string alias;
    const int result = runJoin(m_sql, isNew ? 0 : row + 1, &alias);
    if (result == 1) {
      fillJoinList();
      // The changed join may stand at another place, so it is found again by alias. The position
      // counts from 1; if it is not found, row 0 is selected.
      const int position = m_c.FindRelationByAlias(alias);
      setCurSel(kJlList, position > 0 ? position - 1 : 0);
      showDetail(curSel(kJlList));
      enableRowButtons();
    }
    setFocus(kJlList);
    return result;
  }

  // Works in two steps: PrepareJoinDelete finds the slot and counts what would be lost, and
  // DeleteJoin acts only after the user agrees. With nothing lost a simple question is enough;
  // otherwise the dependents dialog asks.
  void deleteJoin() {
    setFocus(kJlList);
    const int row = curSel(kJlList);
    if (row < 0) return;
    int lost = 0, slot = -1;
    m_doc.BeforeTableChange();
    if (const int status = PrepareJoinDelete(m_sql, row + 1, &lost, &slot)) {
      m_c.ShowEngineMessage(status);
      return;
    }
    const bool confirmed =
        lost == 0 ? m_doc.messages().ShowMessageDialog(nullptr, "Delete join?", "Delete Join", kMsgYesNo) == 6
                  : (m_doc.m_reportDialogs.dependentsDialog && m_doc.m_reportDialogs.dependentsDialog(m_doc, 3) >= 1);
    if (!confirmed) {
      // The marks of the question go with it: nothing is deleted later.
      m_c.ClearDependencyMarks();
      return;
    }
    // Copied now because the slot's table goes away with DeleteJoin, and AfterTableChange still
    // needs the alias.
    const std::string alias = m_c.m_slots[size_t(slot)]->alias;
    DeleteJoin(m_sql, slot);
    const int left = fillJoinList();
    if (left > 0) {
      // The same row stays selected unless it was the last: deleting row 2 of three leaves two
      // joins and selects row 1.
      setCurSel(kJlList, std::min(row, left - 1));
      showDetail(curSel(kJlList));
    } else {
      showDetail(-1);
      // Edit and Delete are about to be disabled, so the focus moves to the button that still
      // works.
      setFocus(kJlNew);
    }
    enableRowButtons();
    m_doc.DropPendingTempFile();
    m_doc.AfterTableChange(alias, {});
  }

  KesCompositeSql& m_sql;
  CKesDoc& m_doc;
  CKesComposite& m_c;
};

}  // namespace

bool JoinToFieldFilter(const FieldRecord& f, const FieldRecord* from) {
  // Memo and logical fields cannot be join targets, nor can fields that are not stored in the
  // table, such as calculated ones.
  if (f.kind & (kKindMemo | kKindLogical | kKindCalculated | kKindDuplicate | kKindRecno | kKindPageNo)) return false;
  if (f.flags & (kFlagTotal | kFlagPreprocessed)) return false;
  if (!from) return true;
  constexpr uint32_t kTypes = kKindNumeric | kKindDate | kKindDateTime | kKindTime | kKindLogical;
  // The type flags must be equal. A numeric field therefore fits a numeric one but not a date, and
  // a field with none of these flags fits only another with none.
  return (from->kind & kTypes) == (f.kind & kTypes);
}

bool JoinFromFieldFilter(const FieldRecord& f) {
  // This option is tested first, so such a field is accepted even if a later test would reject it.
  if (f.options & kOptCallsSqlExp) return true;
  if (f.kind & (kKindMemo | kKindPageNo | kKindRecno | kKindDuplicate)) return false;
  if (f.flags & (kFlagTotal | kFlagPreprocessed)) return false;
  if (f.kind & kKindDeleteMark) return false;
  // A calculated field can be joined only when it has SQL text, the same condition updateOkButton
  // applies.
  if (f.kind & kKindCalculated) return !f.sqlText.empty();
  return true;
}

std::string JoinFieldListText(const FieldRecord& f) {
  if (f.comment.empty()) return f.name;
  std::string text = f.name;
  // Comments line up at column 32: a name of 10 characters gets 22 spaces. A name of 32 or more
  // gets a single space, so the two never run together.
  if (text.size() < 32) text.resize(32, ' ');
  else text += ' ';
  return text + f.comment;
}

// Takes the part after the last slash of either kind, up to its first dot, and keeps 8 characters:
// "data/customers.dbf" gives "customer". A name that begins with a dot gives an empty alias.
std::string AliasFromFileName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  return std::string(name.substr(0, 8));
}

// Counts by the same rule as the Joins list, stopping at the first relation that cannot be
// described or at 99.
int CountReportJoins(CKesComposite& c) {
  int n = 0;
  for (std::string line; n < 99 && c.DescribeRelation(n + 1, line) == 0; ++n) line.clear();
  return n;
}

// The file prompt needs all three conditions; otherwise the related table comes from the source's
// table list.
bool ChoosesTableFiles(KesCompositeSql& sql) {
  const CKesDoc& doc = sql.doc();
  return sql.IsFileDataSource() && doc.m_bUseCommonDlg && !doc.m_bUserSqlReport;
}

int RunJoinDialog(KesCompositeSql& sql, int relation) { return runJoin(sql, relation, nullptr); }

int RunJoinsDialog(KesCompositeSql& sql) {
  JoinsDialog dlg(sql);
  sql.doc().dialogs().BeginModalDialog();
  const int result = dlg.doModal(sql.doc().dialogs().MainWindow());
  sql.doc().dialogs().EndModalDialog();
  // A negative result from doModal is returned as 0, the same as closing the dialog.
  return result < 0 ? 0 : result;
}

}  // namespace kes
