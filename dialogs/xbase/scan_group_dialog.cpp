/*
 * Lets the user reorder the scan groups on copies, and touches the composite only on OK.
 * readScanGroups copies each group as aliases; the combo box picks a group, the list shows its
 * files, and the move and radio buttons alter that copy and mark it changed. onOK turns the
 * aliases back into file slots and hands them over group by group. Row i of the combo box is
 * always m_groups[i], so the two must be filled in the same order. A result of 1 tells the caller
 * that its own list is out of date.
 */
#include "dialogs/xbase/scan_group_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

enum : int {
  kSgFiles = 200, kSgUp = 201, kSgDown = 202, kSgContinue = 203, kSgTerminate = 204, kSgParentLabel = 205,
  kSgParent = 206, kSgFilesLabel = 207, kSgFailureGroup = 208,
};
constexpr uint32_t kHelpScanGroup = 1029;

constexpr ControlDecl kScanGroupControls[] = {
    {kSgParentLabel, ControlKind::Static, "For each record &of:", 0, 0, 0, QRect(10, 12, 150, 18)},
    {kSgParent, ControlKind::ComboDropList, "", 0, 0, 0, QRect(164, 8, 140, 24)},
    {kSgFilesLabel, ControlKind::Static, "&Scan these files in this order:", 0, 0, 0, QRect(10, 42, 294, 18)},
    {kSgFiles, ControlKind::ListBox, "", 0, 0, 0, QRect(10, 62, 294, 120)},
    {kSgUp, ControlKind::PushButton, "Move &Up", 0, 0, 0, QRect(316, 62, 96, 26)},
    {kSgDown, ControlKind::PushButton, "Move &Down", 0, 0, 0, QRect(316, 94, 96, 26)},
    {kSgFailureGroup, ControlKind::GroupBox, "If no records are found in the scan group", 0, 0, 0, QRect(10, 192, 402, 70)},
    {kSgContinue, ControlKind::RadioButton, "&Continue the report", kCtlGroupStart, kSgFailureGroup, 0,
     QRect(22, 212, 370, 20)},
    {kSgTerminate, ControlKind::RadioButton, "&Terminate the report", 0, kSgFailureGroup, 0, QRect(22, 236, 370, 20)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(424, 8, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(424, 40, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(424, 72, 88, 26)},
};
const DialogTemplate kScanGroupTemplate{"DScanOrd", 0, "Scan Group", kScanGroupControls, QSize(522, 274)};
const DialogTemplateRegistration kScanGroupRegistration(kScanGroupTemplate);

// One scan group as the dialog edits it: the file whose records it scans
// and its members' aliases in order.
struct ScanGroupEdit {
  std::string parent;
  std::vector<std::string> members;
  bool terminate = false;
  // Set by any move or radio click, without comparing: a file moved down and up again still has
  // its group written on OK.
  bool changed = false;
};

// The report's scan groups in the order the walk reaches them.
std::vector<ScanGroupEdit> readScanGroups(const CKesComposite& c) {
  std::vector<ScanGroupEdit> groups;
  std::vector<const XbaseFileSlot*> parents;
  for (int n = 1; const XbaseFileSlot* s = c.GetFileInRelationOrder(n); ++n) {
    // A group is entered once, at its first scan file. If the order is A under P, B under Q, C
    // under P, then A opens group P, B opens group Q, and C is skipped because P is already
    // listed. A file without a parent is passed over, as the parent's alias is read next.
    if (!s->isScan() || !s->parent || std::find(parents.begin(), parents.end(), s->parent) != parents.end()) continue;
    parents.push_back(s->parent);
    ScanGroupEdit g;
    g.parent = s->parent->alias;
    for (const XbaseFileSlot* m : c.ScanGroupOf(s->number)) {
      g.members.push_back(m->alias);
      // The choice belongs to the whole group, so one member with the flag is enough to show
      // Terminate.
      g.terminate = g.terminate || (m->relationFlags & kRelTerminateEmpty);
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

class ScanGroupDialog : public Dialog {
 public:
  // The composite is dereferenced here, so it must exist; RunScanGroupDialog makes sure through
  // HasScanRelation, which is false without one.
  ScanGroupDialog(CKesDoc& doc, std::string alias)
      : Dialog(kScanGroupTemplate), m_doc(doc), m_c(*doc.composite()), m_alias(std::move(alias)) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    m_groups = readScanGroups(m_c);
    int shown = 0;
    for (size_t i = 0; i < m_groups.size(); ++i) {
      addString(kSgParent, m_groups[i].parent);
      const auto& m = m_groups[i].members;
      // The alias is looked for among the scanned files, not the parents, and without regard to
      // case. When it is empty or in no group, shown stays 0 and the first group appears.
      if (std::any_of(m.begin(), m.end(), [&](const std::string& a) { return equalNoCase1252(a, m_alias); }))
        shown = int(i);
    }
    enable(kSgParent, m_groups.size() > 1);
    setCurSel(kSgParent, shown);
    showGroup(0);
    setFocus(kSgFiles);
    return false;
  }

  void onCommand(int id, Notify code) override {
    if (id == kSgParent && code == Notify::SelChange) return showGroup(0);
    if (id == kSgFiles && code == Notify::SelChange) return enableMoves();
    if (code != Notify::Clicked) return Dialog::onCommand(id, code);
    switch (id) {
      case kSgUp: return move(-1);
      case kSgDown: return move(1);
      case kSgContinue:
      case kSgTerminate:
        if (ScanGroupEdit* g = group()) {
          // Only the copy changes here; Cancel drops it with the dialog.
          g->terminate = id == kSgTerminate;
          g->changed = true;
        }
        return;
      case kIdDialogHelp: return m_doc.dialogs().ShowDialogHelp(*this, kHelpScanGroup);
      default: return Dialog::onCommand(id, code);
    }
  }

  // Every group changed is written, its files found by their aliases.
  void onOK() override {
    bool changed = false;
    for (const ScanGroupEdit& g : m_groups) {
      if (!g.changed) continue;
      std::vector<XbaseFileSlot*> order;
      for (const std::string& alias : g.members)
        if (XbaseFileSlot* s = m_c.GetFileInRelationOrder(m_c.FindRelationByAlias(alias))) order.push_back(s);
      // A group is written whole or not at all: if only 2 of its 3 aliases still lead to a file,
      // the sizes differ and the group keeps its present order. The result becomes 1 once at least
      // one group has been accepted.
      if (order.size() == g.members.size() && m_c.SetScanGroupOrder(order, g.terminate)) changed = true;
    }
    endDialog(changed ? 1 : 0);
  }
  void onCancel() override { endDialog(0); }

 private:
  ScanGroupEdit* group() {
    const int i = curSel(kSgParent);
    return i >= 0 && size_t(i) < m_groups.size() ? &m_groups[size_t(i)] : nullptr;
  }

  // Rebuilds the list and the radio buttons from the copy, so it also serves after a move; row is
  // the file to select.
  void showGroup(int row) {
    resetContent(kSgFiles);
    const ScanGroupEdit* g = group();
    if (!g) return;
    for (const std::string& alias : g->members) addString(kSgFiles, alias);
    setCurSel(kSgFiles, std::clamp(row, 0, int(g->members.size()) - 1));
    checkRadioButton(kSgContinue, kSgTerminate, g->terminate ? kSgTerminate : kSgContinue);
    enableMoves();
  }

  void enableMoves() {
    const int row = curSel(kSgFiles), rows = count(kSgFiles);
    // Of three files, row 0 can only go down, row 2 only up, and row 1 both ways.
    enable(kSgUp, row > 0);
    enable(kSgDown, row >= 0 && row + 1 < rows);
  }

  void move(int by) {
    ScanGroupEdit* g = group();
    const int row = curSel(kSgFiles), to = row + by;
    // Guards the swap itself, whatever state the buttons are in: from row 0, Up gives -1 and
    // nothing happens.
    if (!g || row < 0 || to < 0 || to >= int(g->members.size())) return;
    std::swap(g->members[size_t(row)], g->members[size_t(to)]);
    g->changed = true;
    // The selection follows the moved file, so pressing the same button again carries it further.
    showGroup(to);
    // The button just pressed may now be disabled, when the file has reached the top or bottom, so
    // the focus goes to the list.
    setFocus(kSgFiles);
  }

  CKesDoc& m_doc;
  CKesComposite& m_c;
  const std::string m_alias;
  std::vector<ScanGroupEdit> m_groups;
};

}  // namespace

bool HasScanRelation(CKesDoc& doc) {
  const CKesComposite* c = doc.composite();
  if (!c) return false;
  // Number 0 is the master table, which is no relation; empty entries are passed over.
  for (const XbaseFileSlot* s : c->xbase().usedSlots())
    if (s && s->number > 0 && s->isScan()) return true;
  return false;
}

int RunScanGroupDialog(CKesDoc& doc, Dialog& owner, const char* alias) {
  if (!HasScanRelation(doc)) return 0;
  // A null alias becomes an empty one, which selects the first group.
  ScanGroupDialog dlg(doc, alias ? alias : "");
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(dialogWindow(owner));
  doc.dialogs().EndModalDialog();
  return result == 1 ? 1 : 0;
}

}  // namespace kes
