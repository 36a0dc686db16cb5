// CMailOptionsPage "Mail Options": whether and how the exported file is
// mailed. The page edits only the document's mail settings; what it
// shows comes from them when its tab is first opened, and "Send Via
// MAPI" always starts cleared, so that accepting the page without
// checking it switches mailing off.

#include "composite/composite.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/rep_io.h"
#include "export/export_sheet.h"
#include "model/field_record.h"
#include "outside/mail/mail.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : int { kHelpMailPage = 1142 };
enum : uint32_t { kStrBurstLevelMissing = 61844 };
// Help topics and captions of the field choices.
struct FieldChoice {
  int button;
  uint32_t caption;
  int help;
};
enum : int {
  kIdcSendViaMapi = 1200, kIdcNewMessage = 1206, kIdcAutoSend = 1201, kIdcBurst = 1203, kIdcSubject = 1188,
  kIdcMessage = 1189, kIdcSendTo = 1202, kIdcBurstLevel = 1204, kIdcSendToField = 1017, kIdcSubjectField = 1015,
  kIdcMessageField = 1016, kIdcChooseSubject = 1027, kIdcChooseMessage = 1028, kIdcChooseSendTo = 1029,
};
// ChooseField looks its button up here. The columns are the button, the string number of the
// dialog's caption and the help topic.
constexpr FieldChoice kFieldChoices[] = {
    {kIdcChooseSubject, 2682, 1173}, {kIdcChooseMessage, 2683, 1174}, {kIdcChooseSendTo, 2684, 1172}};
// The settings byte's "Reset Page" option of a group level.
constexpr uint8_t kGroupResetsPage = 0x02;

// ApplyEnabling walks this table, so a control added here follows the Send Via MAPI box with no
// more code. One with a condition of its own, like the Burst Level list, needs a line there as
// well.
constexpr ControlDecl kMailControls[] = {
    {kIdcSendViaMapi, ControlKind::CheckBox, "Send Via MAPI", 0, 0, 0, QRect(8, 8, 200, 22)},
    {1213, ControlKind::GroupBox, "Mail Options", 0, 0, 0, QRect(8, 34, 448, 150)},
    {kIdcNewMessage, ControlKind::RadioButton, "Send Single File to New Email Message", kCtlGroupStart, 0, 0,
     QRect(20, 54, 420, 22)},
    {kIdcAutoSend, ControlKind::RadioButton, "Address and Auto-Send Single File", 0, 0, 0, QRect(20, 78, 250, 22)},
    {1205, ControlKind::Static, "Send\nTo:", 0, 0, 0, QRect(276, 76, 40, 32)},
    {kIdcSendTo, ControlKind::Edit, "", kCtlGroupStart, 0, 0, QRect(318, 78, 130, 24)},
    {kIdcBurst, ControlKind::RadioButton, "Address and Auto-Send Burst Files", kCtlGroupStart, 0, 0,
     QRect(20, 110, 250, 22)},
    {1207, ControlKind::Static, "Burst\nLevel:", 0, 0, 0, QRect(20, 150, 48, 32)},
    {kIdcBurstLevel, ControlKind::ComboDropList, "", 0, 0, 0, QRect(70, 152, 150, 24)},
    {1208, ControlKind::Static, "Send\nTo:", 0, 0, 0, QRect(232, 150, 40, 32)},
    {kIdcSendToField, ControlKind::Edit, "", kCtlReadOnly, 0, 0, QRect(274, 152, 146, 24)},
    {kIdcChooseSendTo, ControlKind::PushButton, "...", 0, 0, 0, QRect(424, 152, 32, 24)},
    {1209, ControlKind::Static, "&Subject:", 0, 0, 0, QRect(8, 194, 70, 18)},
    {kIdcSubject, ControlKind::Edit, "", 0, 0, 255, QRect(80, 190, 170, 24)},
    {1210, ControlKind::Static, "or", 0, 0, 0, QRect(256, 194, 16, 18)},
    {kIdcSubjectField, ControlKind::Edit, "", kCtlReadOnly, 0, 0, QRect(274, 190, 146, 24)},
    {kIdcChooseSubject, ControlKind::PushButton, "...", 0, 0, 0, QRect(424, 190, 32, 24)},
    {1211, ControlKind::Static, "&Message:", 0, 0, 0, QRect(8, 224, 70, 18)},
    {kIdcMessage, ControlKind::MultiEdit, "", kCtlWantReturn, 0, 0, QRect(80, 220, 170, 76)},
    {1212, ControlKind::Static, "or", 0, 0, 0, QRect(256, 224, 16, 18)},
    {kIdcMessageField, ControlKind::Edit, "", kCtlReadOnly, 0, 0, QRect(274, 220, 146, 24)},
    {kIdcChooseMessage, ControlKind::PushButton, "...", 0, 0, 0, QRect(424, 220, 32, 24)},
};
const DialogTemplate kMailTemplate{"", 25471, "Mail Options", kMailControls, QSize(464, 306)};

// The fields a subject, message or address may come from: character
// fields, no duplicate, none reading previous values or the page number,
// none of a doubtful relation.
bool mailFieldFilter(const FieldRecord& f) {
  return !(f.kind & kKindTypeMask) && !f.isDuplicate() && !(f.kind & (kKindPrevious | kKindPageNo)) &&
         !(f.options & kOptDoubtfulRelation);
}

// Hands out a reference into the kept report settings, so that onApply writes straight into them.
// A document without a repIO gets one shared static record instead: it can be read and written
// like the real one, but it belongs to no document.
ReportMailSettings& mailSettingsOf(CKesDoc& doc) {
  static ReportMailSettings none;
  return doc.repIO() ? doc.repIO()->m_kept.mail : none;
}

}  // namespace

CMailOptionsPage::CMailOptionsPage(CKesDoc& doc) : ExportSheetPage(doc, kMailTemplate, kHelpMailPage) {
  // The mail program is looked up once, when the page is made; ApplyEnabling works with the stored
  // answer.
  m_mapiAvailable = MapiAvailable();
  m_sendViaMapi = 0;
}

bool CMailOptionsPage::MapiAvailable() { return mail::MailProgramAvailable(); }

// A level can burst when it has a field (-1 marks a level without one) and its settings byte has
// the Reset Page bit: settings 0x03 pass, 0x01 do not. The level is used as an index unchecked, so
// callers keep it within 0 to 7.
bool CMailOptionsPage::BurstLevelOffered(int level) const {
  const GroupLevelEntry& g = doc().m_groups[size_t(level)];
  return g.field != -1 && (g.settings & kGroupResetsPage);
}

// An empty result stands for no usable field: no composite, a negative index, or an index without
// a record. onInitDialog and FillBurstLevels rely on this to turn a stale stored index into -1.
std::string CMailOptionsPage::FieldName(int field) const {
  CKesComposite* c = doc().composite();
  const FieldRecord* f = c && field >= 0 ? c->FieldByIndex(uint32_t(field)) : nullptr;
  return f ? f->name : std::string();
}

// Loads the members from the stored mail settings, then the controls from the members.
// m_burstPossible must be known before the mode is chosen, and the controls must be filled before
// ApplyEnabling, which reads the Send Via MAPI box back.
bool CMailOptionsPage::onInitDialog(intptr_t param) {
  PropertyPage::onInitDialog(param);
  const ReportMailSettings& mail = mailSettingsOf(doc());
  // A stored field wins over a stored text. Index 7 with a record keeps m_subjectField at 7 and
  // leaves the text empty; if that record is gone, the index becomes -1 and the stored text is
  // shown.
  m_subjectField = FieldName(mail.subjectField).empty() ? -1 : mail.subjectField;
  m_subject = m_subjectField >= 0 ? std::string() : mail.subject;
  m_messageField = FieldName(mail.messageField).empty() ? -1 : mail.messageField;
  m_message = m_messageField >= 0 ? std::string() : mail.message;
  m_sendTo = mail.address;
  m_burstPossible = BurstPossible();
  if (m_burstPossible) FillBurstLevels();
  // onApply stores autoSend together with burst, so a stored burst that the present type cannot do
  // comes back as mode 1.
  m_mode = m_burstPossible && mail.burst ? 2 : mail.autoSend ? 1 : 0;
  ShowValues();
  ApplyEnabling();
  return true;
}

// Lists the levels that can burst and reselects the one whose field was stored; the recipient
// field, used for bursting alone, is loaded here too. FollowType may call this again after
// onInitDialog, so the list is emptied first.
void CMailOptionsPage::FillBurstLevels() {
  const ReportMailSettings& mail = mailSettingsOf(doc());
  resetContent(kIdcBurstLevel);
  CKesComposite* c = doc().composite();
  for (int level = 0; level < 8; ++level) {
    if (!BurstLevelOffered(level)) continue;
    const int field = doc().m_groups[size_t(level)].field;
    const FieldRecord* f = c ? c->FieldByIndex(uint32_t(field)) : nullptr;
    const int line = addString(kIdcBurstLevel, f ? doc().FieldListLine(f) : std::string("  "));
    setItemData(kIdcBurstLevel, line, level);
    // If no offered level has the stored field, no line is selected here, and onApply refuses a
    // burst until the user picks one.
    if (field == mail.burstGroupField) setCurSel(kIdcBurstLevel, line);
  }
  m_sendToField = FieldName(mail.recipientField).empty() ? -1 : mail.recipientField;
}

void CMailOptionsPage::ShowValues() {
  checkButton(kIdcSendViaMapi, m_sendViaMapi);
  ShowMode();
  // The texts are set without their change clearing the chosen fields.
  m_showing = true;
  setText(kIdcSubject, m_subject);
  setText(kIdcMessage, m_message);
  setText(kIdcSendTo, m_sendTo);
  setText(kIdcSubjectField, FieldName(m_subjectField));
  setText(kIdcMessageField, FieldName(m_messageField));
  setText(kIdcSendToField, FieldName(m_sendToField));
  m_showing = false;
}

// The mode radios' ids are not in order: each is set.
void CMailOptionsPage::ShowMode() {
  checkButton(kIdcNewMessage, m_mode == 0 ? 1 : 0);
  checkButton(kIdcAutoSend, m_mode == 1 ? 1 : 0);
  checkButton(kIdcBurst, m_mode == 2 ? 1 : 0);
}

// Takes the controls into the members. The chosen subject, message and recipient fields are left
// out, because their edits show names while the members hold the indexes.
void CMailOptionsPage::ReadValues() {
  m_sendViaMapi = isChecked(kIdcSendViaMapi);
  m_mode = isChecked(kIdcBurst) ? 2 : isChecked(kIdcAutoSend) ? 1 : 0;
  m_subject = text(kIdcSubject);
  m_message = text(kIdcMessage);
  m_sendTo = text(kIdcSendTo);
}

// Needs m_mode and m_burstPossible up to date, but takes the Send Via MAPI state from the box
// itself. Without a mail program the box is disabled along with the rest.
void CMailOptionsPage::ApplyEnabling() {
  const bool on = m_mapiAvailable && isChecked(kIdcSendViaMapi);
  enable(kIdcSendViaMapi, m_mapiAvailable);
  // Every control but the box itself, labels and group box included.
  for (const ControlDecl& c : kMailControls)
    if (c.id != kIdcSendViaMapi) enable(c.id, on);
  // These lines narrow what the loop has just set for the whole table; placed before the loop they
  // would be overwritten.
  enable(kIdcBurst, on && m_burstPossible);
  enable(kIdcSendTo, on && m_mode == 1);
  for (int id : {kIdcBurstLevel, kIdcSendToField, kIdcChooseSendTo}) enable(id, on && m_mode == 2);
}

// One path serves the three "..." buttons: the table gives caption and help topic, and a reference
// picks the member to change. An id outside the table does nothing.
void CMailOptionsPage::ChooseField(int button) {
  for (const FieldChoice& choice : kFieldChoices) {
    if (choice.button != button) continue;
    int& field = button == kIdcChooseSubject ? m_subjectField : button == kIdcChooseMessage ? m_messageField
                                                                                            : m_sendToField;
    SelectFieldDialog dlg(doc());
    dlg.m_caption = std::string(resourceString(choice.caption));
    dlg.m_helpTopic = choice.help;
    dlg.m_initialField = field;
    dlg.m_filter = mailFieldFilter;
    const int chosen = dlg.DoModal(owner());
    // A negative result means that no field was chosen; members and controls stay as they were.
    if (chosen < 0) return;
    // The controls are read before the new index is stored, because ShowValues below rewrites the
    // edits from the members and would otherwise undo typed text.
    ReadValues();
    field = chosen;
    // A field replaces the typed text, the reverse of what onCommand does on typing. The recipient
    // has no text to clear: m_sendTo belongs to mode 1, m_sendToField to mode 2.
    if (button == kIdcChooseSubject) m_subject.clear();
    if (button == kIdcChooseMessage) m_message.clear();
    ShowValues();
    NoteChange();
    return;
  }
}

void CMailOptionsPage::onCommand(int id, Notify code) {
  if (code == Notify::Clicked && (id == kIdcSendViaMapi || id == kIdcNewMessage || id == kIdcAutoSend || id == kIdcBurst)) {
    // With burst chosen and Auto-Send clicked, both radios can be checked at this point.
    // ReadValues tests burst first and gives mode 2; the clicked id below corrects it to 1, and
    // ShowMode clears the burst radio.
    ReadValues();
    // The burst radio starts a group of its own: the radio clicked is the
    // mode, and the other two are cleared, so exactly one shows chosen.
    if (id != kIdcSendViaMapi) m_mode = id == kIdcBurst ? 2 : id == kIdcAutoSend ? 1 : 0;
    ShowMode();
    ApplyEnabling();
    return NoteChange();
  }
  if (code == Notify::Clicked && (id == kIdcChooseSubject || id == kIdcChooseMessage || id == kIdcChooseSendTo))
    return ChooseField(id);
  // ShowValues sets the edits with m_showing on. Without this return, putting a subject text on
  // the screen would reset the subject field to -1.
  if (m_showing) return;
  if (code == Notify::Change && (id == kIdcSubject || id == kIdcMessage)) {
    // A typed text and a field are exclusive.
    const bool subject = id == kIdcSubject;
    (subject ? m_subjectField : m_messageField) = -1;
    setText(subject ? kIdcSubjectField : kIdcMessageField, "");
    return NoteChange();
  }
  if ((code == Notify::Change && id == kIdcSendTo) || (code == Notify::SelChange && id == kIdcBurstLevel))
    return NoteChange();
  ExportSheetPage::onCommand(id, code);
}

// Bursting needs one of three file types and at least one level that FillBurstLevels would list.
// The type comes from the sheet's shared state, so the answer can change while another tab is
// shown.
bool CMailOptionsPage::BurstPossible() const {
  const int type = state().currentType;
  if (type != kExportTypeText && type != kExportTypeRtf && type != kExportTypeHtml) return false;
  for (int level = 0; level < 8; ++level)
    if (BurstLevelOffered(level)) return true;
  return false;
}

void CMailOptionsPage::FollowType() {
  const bool possible = BurstPossible();
  // The list is filled on the step from not possible to possible, not on each visit, so a level
  // the user has picked survives a look at another tab.
  if (possible && !m_burstPossible) FillBurstLevels();
  m_burstPossible = possible;
  // A type that cannot be burst sends its one file to the address.
  if (!m_burstPossible && isChecked(kIdcBurst)) {
    m_mode = 1;
    ShowMode();
  }
  ApplyEnabling();
}

bool CMailOptionsPage::onSetActive() {
  FollowType();
  return true;
}

bool CMailOptionsPage::onKillActive() { return true; }

// Checks first and writes afterwards: the one refusal comes before a setting is changed, so
// returning false leaves the stored mail settings as they were.
bool CMailOptionsPage::onApply() {
  // The type may have changed since this tab was left.
  FollowType();
  // FollowType may just have moved the mode radios, so the controls are read after it.
  ReadValues();
  const int line = curSel(kIdcBurstLevel);
  if (m_sendViaMapi && m_mode == 2 && line < 0) {
    // Bursting needs the level whose groups make the files.
    doc().messages().ShowMessageText(resourceString(kStrBurstLevelMissing), owner());
    return false;
  }
  ReportMailSettings& mail = mailSettingsOf(doc());
  doc().m_bMailExport = false;
  // Leaving here switches mailing off but keeps the stored subject, message, fields and address
  // for the next time the page is opened.
  if (!m_sendViaMapi) return true;
  doc().m_bMailExport = true;
  // Flags, recipient field and address go back to neutral values first, so that nothing of an
  // earlier mode remains. Mode 0 leaves it at that, and modes 1 and 2 then set what they need.
  // burstGroupField and burstLevel keep their old values outside mode 2.
  mail.burst = 0;
  mail.autoSend = 0;
  mail.subject = m_subject;
  mail.message = m_message;
  mail.subjectField = m_subjectField;
  mail.messageField = m_messageField;
  mail.recipientField = -1;
  mail.address.clear();
  if (m_mode == 1) {
    mail.autoSend = 1;
    mail.address = m_sendTo;
  } else if (m_mode == 2) {
    // The line is not negative here, since mode 2 without a selection was refused above. If it
    // carries level 2, the field of m_groups[2] is stored, by which FillBurstLevels finds the line
    // again, and burstLevel becomes 12.
    const int level = int(itemData(kIdcBurstLevel, line));
    mail.autoSend = 1;
    mail.burst = 1;
    mail.burstGroupField = doc().m_groups[size_t(level)].field;
    mail.recipientField = m_sendToField;
    mail.burstLevel = level + 10;
  }
  return true;
}

}  // namespace kes
