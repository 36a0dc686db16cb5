/*
 * Runs the modal editor with which a relation between two Xbase tables is created or changed. The
 * two entry functions pass a relation number to runEditor, 0 for a new relation and list row plus
 * one for a stored one, and runEditor refills the owner's list after OK. The dialog keeps its
 * choices in members that the click handlers update, and settings gathers them for the engine.
 * Record number link, key index and ordinary index exclude each other, so their handlers enable
 * and clear one another's controls. onOK checks the input, then adds the relation, or edits and
 * tests it.
 */
#include "dialogs/xbase/relation_editor.h"

#include <QPainter>
#include <QPainterPath>
#include <cctype>
#include <cstring>

#include "composite/composite.h"
#include "data/files/plain_table.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/doc_xbase.h"
#include "data/xbase/link_key_index.h"
#include "dialogs/fields/link_key_fields.h"
#include "dialogs/fields/select_field.h"
#include "dialogs/xbase/relations_dialog.h"
#include "dialogs/xbase/index_tag_dialog.h"
#include "dialogs/xbase/xbase_dialog_common.h"
#include "document/kes_doc.h"
#include "platform/gdi/metafile.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

// The ids 201 to 203 and 206 to 208 must stay consecutive and in this order: the stored relation
// type and failure action are offsets from kReExact and kReBlank.
enum : int {
  kReLinkField = 200, kReExact = 201, kReApprox = 202, kReScan = 203, kReFull = 204, kRePartial = 205,
  kReBlank = 206, kReSkip = 207, kReTerminate = 208, kReTableName = 209, kReAlias = 210, kReLength = 211,
  kReKeyIndex = 213, kReRecordLink = 214, kReIndexName = 215, kReTableButton = 217, kReIndexButton = 218,
  kReTags = 219, kReTagLabel = 220, kReThroughGroup = 221, kReKey = 222, kReKeyLabel = 223,
  kReIndexLabel = 224, kReLinkTable = 225, kReEditKey = 1027, kReCalcField = 1028, kRePickField = 1267,
  kReJoinHelp = 301,
};
// The small pictures beside the groups and options, numbered as their
// resources.
enum : int {
  // Each number is at once the control's id and the argument of relationPicture, so onInitDialog
  // can fill the pictures with one loop over kPictures.
  kPicRelateFrom = 10063, kPicRelateTo = 10064, kPicExact = 10066, kPicScan = 10067, kPicApprox = 10068,
  kPicThrough = 10069, kPicMatch = 10070, kPicFailure = 10071, kPicKey = 10072,
};
constexpr int kPictures[] = {kPicRelateFrom, kPicRelateTo, kPicExact, kPicScan, kPicApprox,
                             kPicThrough,    kPicMatch,    kPicFailure, kPicKey};
// The relation list in the owner's dialog, not a control of this one; it shares the value 200 with
// kReLinkField without a clash because they live in different dialogs.
constexpr int kReListId = 200;
constexpr uint32_t kHelpEditRelation = 1049, kHelpNewRelation = 1030, kHelpLinkField = 1175;
constexpr uint32_t kHelpRelatedTable = 1057, kHelpRelatedIndex = 1056;
constexpr uint32_t kFilterTables = 1192, kFilterIndexes = 207, kTitleRelatedTable = 148, kTitleRelatedIndex = 180;
// Link fields offered: no duplicate, delete mark, logical, record or page
// number, memo or time field, nor one missing from its table.
constexpr uint32_t kLinkKindsRefused = 0x22D22;
// A character field is recognised by having none of these bits; there is no positive test for it
// here.
constexpr uint32_t kNotCharacter = kKindNumeric | kKindDate | kKindDateTime | kKindTime;
// Text limits of the two edits. The alias is cut again in takeAlias and chooseTable, and three
// digits keep a partial length at 999 or below.
constexpr int kAliasLimit = 8, kLengthLimit = 3;

// Labels with id -1 are not addressed by code. Those of the index group have ids of their own
// because they are enabled and disabled with the kind of link.
constexpr ControlDecl kRelateControls[] = {
    {401, ControlKind::GroupBox, "1) Relate From", 0, 0, 0, QRect(10, 6, 290, 112)},
    {-1, ControlKind::Static, "Table:", 0, 401, 0, QRect(20, 28, 50, 18)},
    {kReLinkTable, ControlKind::Static, "", 0, 401, 0, QRect(74, 28, 180, 18)},
    {kPicRelateFrom, ControlKind::Static, "", 0, 401, 0, QRect(266, 22, 24, 24)},
    {-1, ControlKind::Static, "&Field:", 0, 401, 0, QRect(20, 54, 50, 18)},
    {kReLinkField, ControlKind::Static, "", 0, 401, 0, QRect(74, 54, 176, 18)},
    {kRePickField, ControlKind::PushButton, "...", 0, 401, 0, QRect(254, 51, 34, 24)},
    {kReCalcField, ControlKind::PushButton, "Calc. Field...", 0, 401, 0, QRect(74, 82, 112, 26)},

    {402, ControlKind::GroupBox, "2) Relate To", 0, 0, 0, QRect(310, 6, 290, 112)},
    {kReTableButton, ControlKind::PushButton, "Select Related &Table...", 0, 402, 0, QRect(320, 24, 180, 26)},
    {-1, ControlKind::Static, "Table:", 0, 402, 0, QRect(320, 58, 50, 18)},
    {kReTableName, ControlKind::Static, "", 0, 402, 0, QRect(374, 58, 216, 18)},
    {-1, ControlKind::Static, "&Alias:", 0, 402, 0, QRect(320, 86, 50, 18)},
    {kReAlias, ControlKind::Edit, "", 0, 402, kAliasLimit, QRect(374, 84, 100, 22)},
    {kPicRelateTo, ControlKind::Static, "", 0, 402, 0, QRect(566, 22, 24, 24)},

    {403, ControlKind::GroupBox, "3) Relation Type", 0, 0, 0, QRect(10, 124, 290, 96)},
    {kReExact, ControlKind::RadioButton, "&Exact Lookup (one to one)", kCtlGroupStart, 403, 0, QRect(20, 144, 236, 20)},
    {kReScan, ControlKind::RadioButton, "&Scan (one to many)", 0, 403, 0, QRect(20, 168, 236, 20)},
    {kReApprox, ControlKind::RadioButton, "Approxi&mate (one to one)", 0, 403, 0, QRect(20, 192, 236, 20)},
    {kPicExact, ControlKind::Static, "", 0, 403, 0, QRect(266, 142, 24, 24)},
    {kPicScan, ControlKind::Static, "", 0, 403, 0, QRect(266, 166, 24, 24)},
    {kPicApprox, ControlKind::Static, "", 0, 403, 0, QRect(266, 190, 24, 24)},

    {kReThroughGroup, ControlKind::GroupBox, "4) Relate Through", 0, 0, 0, QRect(310, 124, 290, 194)},
    {kReIndexButton, ControlKind::PushButton, "Select Related &Index...", 0, kReThroughGroup, 0, QRect(320, 142, 180, 26)},
    {kPicThrough, ControlKind::Static, "", 0, kReThroughGroup, 0, QRect(566, 142, 24, 24)},
    {kReIndexLabel, ControlKind::Static, "Index:", 0, kReThroughGroup, 0, QRect(320, 176, 50, 18)},
    {kReIndexName, ControlKind::Static, "", 0, kReThroughGroup, 0, QRect(374, 176, 216, 18)},
    {kReTagLabel, ControlKind::Static, "Ta&g:", 0, kReThroughGroup, 0, QRect(320, 204, 50, 18)},
    {kReTags, ControlKind::ComboDropList, "", 0, kReThroughGroup, 0, QRect(374, 200, 160, 24)},
    {kReKeyLabel, ControlKind::Static, "Key:", 0, kReThroughGroup, 0, QRect(320, 232, 50, 18)},
    {kReKey, ControlKind::Edit, "", kCtlReadOnly, kReThroughGroup, 0, QRect(374, 230, 216, 22)},
    {kReRecordLink, ControlKind::CheckBox, "Re&cord # Link", 0, kReThroughGroup, 0, QRect(320, 260, 130, 20)},
    {kReKeyIndex, ControlKind::CheckBox, "&Vantry Index", 0, kReThroughGroup, 0, QRect(456, 260, 134, 20)},
    {kReEditKey, ControlKind::PushButton, "E&dit Key...", 0, kReThroughGroup, 0, QRect(320, 286, 104, 26)},
    {kPicKey, ControlKind::Static, "", 0, kReThroughGroup, 0, QRect(432, 287, 24, 24)},

    {405, ControlKind::GroupBox, "5) Character Match", 0, 0, 0, QRect(10, 226, 290, 92)},
    {kReFull, ControlKind::RadioButton, "Fu&ll (Field value = Key)", kCtlGroupStart, 405, 0, QRect(20, 248, 236, 20)},
    {kRePartial, ControlKind::RadioButton, "&Partial, Length:", 0, 405, 0, QRect(20, 276, 136, 20)},
    {kReLength, ControlKind::Edit, "", 0, 405, kLengthLimit, QRect(160, 274, 44, 22)},
    {kPicMatch, ControlKind::Static, "", 0, 405, 0, QRect(266, 246, 24, 24)},

    {406, ControlKind::GroupBox, "6) Failure Action (no record match)", 0, 0, 0, QRect(10, 324, 590, 52)},
    {kReBlank, ControlKind::RadioButton, "&Blank", kCtlGroupStart, 406, 0, QRect(20, 346, 140, 20)},
    {kReSkip, ControlKind::RadioButton, "S&kip", 0, 406, 0, QRect(170, 346, 140, 20)},
    {kReTerminate, ControlKind::RadioButton, "Te&rminate", 0, 406, 0, QRect(320, 346, 140, 20)},
    {kPicFailure, ControlKind::Static, "", 0, 406, 0, QRect(566, 344, 24, 24)},

    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(130, 388, 84, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(224, 388, 84, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(318, 388, 84, 26)},
    {kReJoinHelp, ControlKind::PushButton, "&Join Help", 0, 0, 0, QRect(412, 388, 84, 26)},
};
// The caption is a placeholder, as onInitDialog sets it to "New Relation" or "Edit Relation".
const DialogTemplate kRelateTemplate{"DRelate", 0, "Edit Relation", kRelateControls, QSize(610, 426)};
const DialogTemplateRegistration kRelateRegistration(kRelateTemplate);

// A table: a frame with a header row and two row lines.
void drawTable(QPainter& p, QRectF r) {
  // For a rectangle from y 4 with height 16 the header fills a third, down to about 9.3, and the
  // lines at two and three quarters fall on 12 and 16, clear of it.
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() / 3), QColor(0x30, 0x60, 0xA0));
  for (int i = 2; i <= 3; ++i) {
    const double y = r.top() + r.height() * i / 4;
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
}

void drawArrow(QPainter& p, QPointF from, QPointF to) {
  p.drawLine(from, to);
  // The two barbs point back along the line. An arrow ending at (22, 12) from the left has dir -1,
  // so they end at (18, 9) and (18, 15).
  const double dir = to.x() >= from.x() ? -1 : 1;
  p.drawLine(to, to + QPointF(dir * 4, -3));
  p.drawLine(to, to + QPointF(dir * 4, 3));
}

// One record joined to others: a dot on the left, lines to dots on the right.
void drawJoin(QPainter& p, std::initializer_list<double> rightRows, bool wavy) {
  // The dots have a radius of 3, so the connecting lines start and end 3 units from the centres,
  // running from x 8 to x 16.
  const QPointF left(5, 12);
  p.setBrush(QColor(0x30, 0x60, 0xA0));
  p.drawEllipse(left, 3, 3);
  for (double y : rightRows) {
    const QPointF right(19, y);
    if (wavy) {
      QPainterPath path(left + QPointF(3, 0));
      path.cubicTo(QPointF(10, y - 6), QPointF(13, y + 6), right - QPointF(3, 0));
      // The curve is open, and a brush would fill the area under it. The colour is set again
      // afterwards for the dot on the right.
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
      p.setBrush(QColor(0x30, 0x60, 0xA0));
    } else {
      p.drawLine(left + QPointF(3, 0), right - QPointF(3, 0));
    }
    p.drawEllipse(right, 3, 3);
  }
}

// The picture of a resource number, drawn on a 24 by 24 frame.
std::shared_ptr<const gdi::Metafile> relationPicture(int resource) {
  // Shared ownership lets the control keep the picture after this function returns. An unknown
  // number yields an empty picture with the same frame.
  auto mf = std::make_shared<gdi::Metafile>();
  mf->frame = QRect(0, 0, 24, 24);
  QPainter p(&mf->picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
  switch (resource) {
    case kPicRelateFrom:
      drawTable(p, QRectF(2, 4, 12, 16));
      drawArrow(p, QPointF(15, 12), QPointF(22, 12));
      break;
    case kPicRelateTo:
      drawArrow(p, QPointF(2, 12), QPointF(9, 12));
      drawTable(p, QRectF(10, 4, 12, 16));
      break;
    case kPicExact: drawJoin(p, {12}, false); break;
    case kPicScan: drawJoin(p, {5, 12, 19}, false); break;
    case kPicApprox: drawJoin(p, {12}, true); break;
    case kPicThrough:
      // An index: a card of sorted lines with a tab.
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4, 3, 14, 18));
      p.fillRect(QRectF(18, 6, 3, 5), QColor(0x30, 0x60, 0xA0));
      // The lines grow longer downwards, 2.4, 4.8 and 7.2 units for y 8, 12 and 16, to suggest
      // sorted entries.
      for (double y : {8.0, 12.0, 16.0}) p.drawLine(QPointF(7, y), QPointF(7 + (y - 4) * 0.6, y));
      break;
    case kPicMatch: {
      // Two letters over an equals sign.
      QFont font = p.font();
      font.setPixelSize(11);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRectF(0, 0, 24, 13), Qt::AlignCenter, "Ab");
      p.drawLine(QPointF(6, 16), QPointF(18, 16));
      p.drawLine(QPointF(6, 20), QPointF(18, 20));
      break;
    }
    case kPicFailure:
      // No match: a circle struck through.
      p.setPen(QPen(QColor(0xB0, 0x20, 0x20), 2));
      p.drawEllipse(QPointF(12, 12), 8, 8);
      p.drawLine(QPointF(6.5, 17.5), QPointF(17.5, 6.5));
      break;
    case kPicKey:
      p.setBrush(QColor(0xD0, 0xA0, 0x20));
      p.drawEllipse(QPointF(7, 12), 5, 5);
      p.drawLine(QPointF(12, 12), QPointF(22, 12));
      p.drawLine(QPointF(18, 12), QPointF(18, 16));
      p.drawLine(QPointF(21, 12), QPointF(21, 15));
      break;
    default: break;
  }
  // Finishes the recording before the picture is handed out; the painter itself lives until the
  // function returns.
  p.end();
  return mf;
}

// Not the opposite of isNumericField: a date field is neither, so it allows neither a partial
// match nor a record number link.
bool isCharacterField(const FieldRecord& f) { return (f.kind & kNotCharacter) == 0; }
bool isNumericField(const FieldRecord& f) { return (f.kind & kKindNumeric) != 0; }

std::string cutTo(std::string text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

// Editor for one relation. The members hold the paths, alias, type and action, while matching
// length, tag and the check boxes are read from the controls when OK is pressed. Handlers that
// change a check box must therefore keep the members in step with it.
class RelationEditorDialog : public Dialog {
 public:
  // The document must have a composite, since it is dereferenced here; both entry functions make
  // sure of it.
  RelationEditorDialog(CKesDoc& doc, int relation)
      : Dialog(kRelateTemplate), m_doc(doc), m_c(*doc.composite()), m_relation(relation) {}

  // Read by runEditor after the dialog has closed, to find the row of a relation whose alias may
  // have changed.
  const std::string& editedAlias() const { return m_alias; }

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    for (const int id : kPictures) setMetafile(id, relationPicture(id));
    m_containerMaster = m_doc.xbase().m_containerMode;
    RelationSettings s;
    // A nonzero result means there is no stored relation under this number, and the dialog starts
    // as a new one with the members' defaults.
    if (m_c.GetJoinDefinition(s, m_relation) != 0) {
      checkButton(kReFull, 1);
      enable(kReLength, false);
      enable(kReTags, false);
      enable(kReJoinHelp, false);
      enable(kReEditKey, false);
      setCaption("New Relation");
      // The link table is named in advance only while the master is the report's sole table; with
      // more tables it depends on the field picked.
      if (const XbaseFileSlot* master = m_c.xbase().fileSlot(0); master && m_c.xbase().m_fileSlotCount == 1)
        setText(kReLinkTable, master->alias);
      m_help = kHelpNewRelation;
      m_oldAlias.clear();
    } else {
      m_linkField = s.linkField;
      m_tablePath = s.tablePath;
      m_indexPath = s.indexPath;
      m_type = s.relationType;
      m_action = s.failureAction;
      m_keyIndexFlag = s.keyIndexFlag;
      m_keyExpression = s.keyExpression;
      m_alias = s.alias;
      // Kept as a number, with -1 for none. editKey and onOK use it to find the slot of the
      // relation being edited.
      m_editedSlot = s.editedSlot ? s.editedSlot->number : -1;
      // A stored relation with neither an index file nor a key index links by record number. The
      // three kinds of link are told apart by these two values alone.
      const bool recordLink = m_indexPath.empty() && !m_keyIndexFlag;
      if (m_keyIndexFlag) {
        checkButton(kReKeyIndex, 1);
        enable(kReRecordLink, false);
      }
      if (!recordLink) {
        // A matching length of 0 stands for a full match, so 0 is not shown in the length edit
        // either.
        checkButton(s.matchLength != 0 ? kRePartial : kReFull, 1);
        enable(kReLength, s.matchLength != 0);
        enable(kReIndexButton, !m_keyIndexFlag);
        enable(kReEditKey, m_keyIndexFlag != 0);
      } else {
        checkButton(kReRecordLink, 1);
        checkButton(kReFull, 1);
        // A record number link needs no index, key or partial match and is an exact lookup, so all
        // these inputs are closed.
        for (const int id : {kReApprox, kReScan, kReIndexButton, kReIndexLabel, kReIndexName, kReTagLabel, kReTags,
                             kReKeyLabel, kReKey, kRePartial, kReLength, kReEditKey, kReKeyIndex})
          enable(id, false);
      }
      showLinkField();
      if (m_containerMaster) {
        // The container lookup can give null for a path it does not know; both names are then left
        // empty.
        const char* name = m_doc.xbase().DbcTableNameOfPath(m_tablePath);
        setText(kReTableName, name ? name : "");
        setText(kReIndexName, name && !m_indexPath.empty() ? name : "");
      } else {
        setText(kReTableName, displayNamePart(m_tablePath));
        setText(kReIndexName, m_indexPath.empty() ? std::string() : displayNamePart(m_indexPath));
      }
      setText(kReAlias, m_alias);
      if (s.matchLength != 0) setInt(kReLength, s.matchLength);
      setCaption("Edit Relation");
      // The buffer has to hold the stored tag before FillTagList runs, since that preselects the
      // entry from it and writes the selected text back.
      copyTag(s.tag);
      FillTagList(m_doc, *this, kReTags, kReKey, m_indexPath, m_tag);
      // FillTagList may just have enabled the list, so it is closed again for links that use no
      // tag.
      if (m_keyIndexFlag || recordLink) enable(kReTags, false);
      m_help = kHelpEditRelation;
      m_oldAlias = m_alias;
      enable(kReJoinHelp, joinHelpAllowed());
      // Left out for a stored record number link, because adjustToLinkField would clear the box if
      // the field were not numeric.
      if (!recordLink) adjustToLinkField();
    }
    // While the table comes from a container its index is not picked as a file. chooseTable lifts
    // this once a table file has been chosen.
    if (m_containerMaster) enable(kReIndexButton, false);
    // Type 2 gives id 203, Scan, although the template shows it above Approximate. For a new
    // relation both offsets are 0, hence Exact and Blank.
    checkButton(kReExact + m_type, 1);
    checkButton(kReBlank + m_action, 1);
    return true;
  }

  void onCommand(int id, Notify code) override {
    // Tag list notifications end here, whatever their code, and just a changed selection is acted
    // on.
    if (id == kReTags) {
      if (code == Notify::SelChange) tagChosen();
      return;
    }
    if (code != Notify::Clicked) return Dialog::onCommand(id, code);
    switch (id) {
      case kRePickField: pickLinkField(); return;
      case kReCalcField:
        if (m_doc.m_reportDialogs.calculationList) m_doc.m_reportDialogs.calculationList(m_doc, 1);
        return;
      case kReTableButton: chooseTable(); return;
      case kReIndexButton: chooseIndex(); return;
      case kReKeyIndex: keyIndexToggled(); return;
      case kReRecordLink: recordLinkToggled(); return;
      case kReEditKey: editKey(); return;
      case kReJoinHelp: joinHelp(); return;
      case kIdDialogHelp: m_doc.dialogs().ShowDialogHelp(*this, m_help); return;
      case kReExact:
      case kReApprox:
      // The reverse of the offset used in onInitDialog: Approximate, 202, becomes 1 and Scan, 203,
      // becomes 2.
      case kReScan: m_type = uint8_t(id - kReExact); return;
      case kReBlank:
      case kReSkip:
      case kReTerminate: m_action = uint8_t(id - kReBlank); return;
      case kReFull:
        // A full match has no length, so the old number is removed rather than left in a disabled
        // edit.
        setText(kReLength, "");
        enable(kReLength, false);
        return;
      case kRePartial:
        enable(kReLength, true);
        setFocus(kReLength);
        return;
      default: Dialog::onCommand(id, code);
    }
  }

  // Checks run from the table over the link field to the index, and the first failure ends the
  // attempt with the focus on its input. Nothing in the engine is changed before
  // BeforeTableChange; the members may already hold an absolute path or a completed alias by then.
  void onOK() override {
    if (m_tablePath.empty()) return refuse("You must select a related table", kReTableButton);
    if (!pathExists(m_tablePath)) return refuse("Invalid related table pathname", kReTableButton);
    m_tablePath = absolutePath(m_tablePath);
    if (!m_linkField) return refuse("You must select a field name", kReLinkField);
    if (m_linkField->options & kOptDoubtfulRelation) return refuse("Field is no longer in database", kReLinkField);
    m_keyIndexFlag = isChecked(kReKeyIndex) ? 1 : 0;
    // Must come before the key index check, because the path of that index is derived from the
    // alias.
    takeAlias();
    const std::string keyText = cutTo(text(kReKey), 511);
    int32_t matchLength = 0;
    if (isChecked(kRePartial)) {
      if (!isCharacterField(*m_linkField)) return refuse("Partial match not allowed on numeric field", kRePartial);
      bool ok = false;
      const long length = intValue(kReLength, &ok);
      // An empty edit, text that is no number, zero and negative numbers are all refused; "12"
      // becomes a matching length of 12.
      if (!ok || length <= 0) return refuse("Invalid partial length value", kReLength);
      matchLength = int32_t(length);
    }
    const bool recordLink = isChecked(kReRecordLink) != 0;
    if (m_keyIndexFlag) {
      // The index belongs to one alias. If the alias was changed, or the box was checked without
      // editing a key, the paths differ and the key editor opens now; cancelling it keeps this
      // dialog open.
      if (LinkKeyIndexPath(m_alias) != m_indexPath && !editKey()) return;
      // Catches the case where no index path can be made from the alias: both sides of the
      // comparison above are then empty and equal.
      if (m_indexPath.empty()) return refuse("Must build User Index Expression", kReEditKey);
    }
    const std::string tag = cutTo(text(kReTags), kIndexTagBufferSize - 1);
    // An ordinary index is the one kind whose file the user supplies, so its presence is checked
    // here.
    if (!recordLink && !m_keyIndexFlag) {
      if (m_indexPath.empty()) return refuse("Index file required", kReIndexButton);
      if (!pathExists(m_indexPath)) return refuse("Invalid index file pathname", kReIndexButton);
      m_indexPath = absolutePath(m_indexPath);
    }

    m_doc.BeforeTableChange();
    RelationSettings s = settings();
    s.matchLength = matchLength;
    // settings leaves out the matching length and tag, so they are added here. For a record number
    // link the tag and index path are dropped from this copy.
    s.tag = recordLink ? std::string() : tag;
    if (recordLink) s.indexPath.clear();
    if (m_relation == 0) {
      if (const int status = m_c.AddRelation(s)) return engineRefusal(status, s.errorField);
      m_doc.DropPendingTempFile();
      // Relies on AddRelation having filled in editedSlot, which settings leaves unset. The key
      // text was read earlier, before the tables changed.
      m_c.DumpTableFields(s.editedSlot->number, keyText);
      m_doc.RefreshAfterMasterChange(m_oldAlias, m_alias);
      return endEditor(kIdOk);
    }
    bool lost = false;
    // Besides its status the call reports through lost whether items depend on something the edit
    // removes; that leads to a question, not to an error.
    if (const int status = m_c.EditRelation(s, m_relation, &lost)) return engineRefusal(status, s.errorField);
    if (lost) {
      m_doc.m_pCurrentItem = nullptr;
      const auto& ask = m_doc.m_reportDialogs.dependentsDialog;
      if (!ask || ask(m_doc, 2) < 1) {
        // Ends the pending edit when the user declines or no dependents dialog is installed. The
        // editor stays open with its input.
        m_c.EndJoinTest();
        setFocus(kIdOk);
        return;
      }
    }
    // The slot reported by the engine goes first; the one remembered when the dialog opened serves
    // if there is none.
    const int slot = s.editedSlot ? s.editedSlot->number : m_editedSlot;
    // Fields and views are refreshed only when the join test succeeds, but the editor closes with
    // OK in both cases.
    if (m_c.TestJoin(s)) {
      m_doc.DropPendingTempFile();
      m_c.DumpTableFields(slot, keyText);
      m_doc.RefreshAfterMasterChange(m_oldAlias, m_alias);
    }
    endEditor(kIdOk);
  }

  void onCancel() override { endEditor(0); }

 private:
  void endEditor(int result) {
    // chooseTable puts a table name into the status prompt, so it is emptied on every way out, OK
    // and Cancel alike. The hook is optional.
    if (m_doc.m_setStatusPrompt) m_doc.m_setStatusPrompt({});
    endDialog(result);
  }
  std::string displayNamePart(const std::string& path) { return DisplayNamePart(m_doc, path); }
  void refuse(const char* message, int focus) { RefuseInput(m_doc, *this, message, focus); }
  // The engine's refusal: its message, and the focus on the input at fault.
  void engineRefusal(int status, int errorField) {
    m_c.ShowEngineMessageFor(dialogWindow(*this), status);
    const int focus = focusOfError(errorField);
    setFocus(focus);
    // The whole alias is selected so that typing replaces the refused name.
    if (focus == kReAlias) setSel(kReAlias, 0, -1);
  }
  static int focusOfError(int errorField) {
    switch (errorField) {
      case 1: return kReTableButton;
      case 2: return kReIndexButton;
      case 4: return kReLinkField;
      case 8: return kReLength;
      case 16: return kReAlias;
      default: return kIdOk;
    }
  }
  // Needs a link field and a nonzero dictionary setting. Whether a related table is known is
  // checked separately, in pickLinkField.
  bool joinHelpAllowed() const { return m_linkField && m_doc.m_settings.dictionary != 0; }
  void copyTag(const std::string& tag) {
    const std::string t = cutTo(tag, kIndexTagBufferSize - 1);
    // Copies the terminator too. With the text cut to one byte below the buffer size, size plus
    // one fits exactly.
    std::memcpy(m_tag, t.c_str(), t.size() + 1);
  }

  // The alias typed, else the table's file name up to its first period,
  // cut to eight characters; shown in the edit.
  void takeAlias() {
    m_alias = cutTo(text(kReAlias), kAliasLimit);
    if (m_alias.empty()) {
      std::string name(fileNamePart(m_tablePath));
      // "orders.old.dbf" gives "orders" and "customers.dbf" gives "customer". A name without a
      // period is taken whole before the cut.
      m_alias = cutTo(name.substr(0, name.find('.')), kAliasLimit);
      setText(kReAlias, m_alias);
    }
  }

  // Collects the members for the engine. Matching length, tag and editedSlot are not set here, so
  // a caller that needs them adds them to the returned copy.
  RelationSettings settings() const {
    RelationSettings s;
    s.linkField = m_linkField;
    s.tablePath = m_tablePath;
    s.relationType = m_type;
    s.indexPath = m_indexPath;
    s.keyIndexFlag = m_keyIndexFlag;
    s.keyExpression = m_keyExpression;
    s.failureAction = m_action;
    s.alias = m_alias;
    s.relationSlot = m_relation;
    return s;
  }

  void showLinkField() {
    // Both texts are emptied when there is no link field; a field with a negative fileSlot shows
    // its name but no table.
    setText(kReLinkField, m_linkField ? m_linkField->name : std::string());
    const XbaseFileSlot* table =
        m_linkField && m_linkField->fileSlot >= 0 ? m_c.xbase().fileSlot(m_linkField->fileSlot) : nullptr;
    setText(kReLinkTable, table ? table->alias : "");
  }

  // Partial matching only for a character link, the record number only
  // for a numeric one. The record-number link goes first: a character
  // field that clears it may then match partially.
  void adjustToLinkField() {
    if (!m_linkField) return;
    if (!isNumericField(*m_linkField)) {
      if (isChecked(kReRecordLink)) {
        checkButton(kReRecordLink, 0);
        // Called directly so that the index controls closed by the record number link open again.
        // It does not call back into this function, so there is no recursion.
        recordLinkToggled();
      }
      enable(kReRecordLink, false);
    } else {
      // A numeric field may link by record number unless the key index is chosen, as the two
      // exclude each other.
      enable(kReRecordLink, !isChecked(kReKeyIndex));
    }
    if (!isCharacterField(*m_linkField)) {
      // A partial match left over from an earlier character field is set back to full and its
      // length removed, since onOK would refuse it.
      checkRadioButton(kReFull, kRePartial, kReFull);
      setText(kReLength, "");
      enable(kRePartial, false);
    } else if (!isChecked(kReRecordLink)) {
      enable(kRePartial, true);
    }
    // Comes last because the branches above may have changed the radio it depends on.
    enable(kReLength, isChecked(kRePartial) != 0);
  }

  void pickLinkField() {
    SelectFieldDialog picker(m_doc);
    picker.m_initialField = m_linkField ? m_c.IndexOfField(m_linkField) : -1;
    picker.m_filter = [](const FieldRecord& f) {
      return (f.kind & kLinkKindsRefused) == 0 && (f.options & kOptDoubtfulRelation) == 0;
    };
    picker.m_caption = "Select Link Field";
    picker.m_helpTopic = kHelpLinkField;
    const int chosen = picker.DoModal(dialogWindow(*this));
    FieldRecord* f = chosen >= 0 ? m_c.FieldByIndex(uint32_t(chosen)) : nullptr;
    // Cancelling the picker, or an index that yields no field, leaves the earlier link field in
    // place.
    if (!f) return;
    m_linkField = f;
    showLinkField();
    adjustToLinkField();
    // The picker can be used before a table is chosen, so the table is asked for here as well.
    enable(kReJoinHelp, joinHelpAllowed() && !m_tablePath.empty());
  }

  void chooseTable() {
    if (m_doc.m_setStatusPrompt) m_doc.m_setStatusPrompt(m_tablePath.empty() ? std::string() : displayNamePart(m_tablePath));
    // The folder of the table chosen, else the master table's, where the
    // tables it links to usually lie; the report's folder without either.
    const XbaseFileSlot* master = m_c.xbase().fileSlot(0);
    const std::string base = !m_tablePath.empty() ? m_tablePath : master ? master->path : std::string();
    std::string folder;
    if (!base.empty())
      folder = std::string(folderPart(base));
    else
      m_doc.fileDialogs().GetReportFolder(folder);
    if (!m_doc.fileDialogs().PromptOpenFileName(dialogWindow(*this), nullptr, folder, kFilterTables, "DBF",
                                                kTitleRelatedTable, kHelpRelatedTable))
      return;
    if (m_containerMaster) {
      m_containerMaster = false;
      // A table picked as a file no longer takes its index from the container. The index button
      // opens unless the key index or the record number link rules it out.
      enable(kReIndexButton, !isChecked(kReKeyIndex) && !isChecked(kReRecordLink));
    }
    m_tablePath = m_doc.fileDialogs().ChosenPath();
    enable(kReJoinHelp, joinHelpAllowed());
    setText(kReTableName, displayNamePart(m_tablePath));
    std::string alias;
    m_c.MakeTableAlias(m_tablePath, alias);
    // The alias follows the newly chosen table even if one was typed before, and is selected so
    // that it can be overtyped.
    setText(kReAlias, cutTo(alias, kAliasLimit));
    setSel(kReAlias, 0, -1);
  }

  // The index extension set in the options, else the one the related
  // table's kind usually has; empty while neither is known.
  std::string indexExtension() const {
    const std::string ext = m_c.defaultIndexExtension();
    return !ext.empty() || m_tablePath.empty() ? ext : UsualIndexExtension(m_tablePath);
  }

  void chooseIndex() {
    const std::string known = indexExtension();
    // The pattern serves the file prompt while the index kind is unknown. It is kept apart from
    // known so that it is not appended to a chosen name below.
    const std::string ext = known.empty() ? std::string("??x") : known;
    std::string proposed, folder;
    // With no index chosen yet, one named after the table is proposed: "orders.dbf" and the
    // extension "cdx" give "orders.cdx".
    if (m_indexPath.empty() && !m_tablePath.empty())
      proposed = std::string(fileNamePart(m_tablePath.substr(0, m_tablePath.rfind('.')))) + "." + ext;
    const std::string& base = !m_indexPath.empty() ? m_indexPath : m_tablePath;
    if (!base.empty())
      folder = std::string(folderPart(base));
    else
      m_doc.fileDialogs().GetReportFolder(folder);
    if (!m_doc.fileDialogs().PromptOpenFileName(dialogWindow(*this), proposed.empty() ? nullptr : proposed.c_str(),
                                                folder, kFilterIndexes, ext, kTitleRelatedIndex, kHelpRelatedIndex))
      return;
    m_indexPath = m_doc.fileDialogs().ChosenPath();
    // A name typed without an extension gets the known one; with none known it stays as entered.
    if (fileNamePart(m_indexPath).find('.') == std::string_view::npos && !known.empty()) m_indexPath += "." + known;
    setText(kReIndexName, displayNamePart(m_indexPath));
    // A tag of the previous index must not be preselected in the new one, so the list falls back
    // to its first entry.
    m_tag[0] = 0;
    int32_t admitted = 0;
    int needTag = 0;
    if (const int status = m_c.CheckXbaseKey(m_indexPath, "", &admitted, &needTag)) {
      m_c.ShowEngineMessageFor(dialogWindow(*this), status);
      return;
    }
    // needTag says whether the index has tags to choose from. If not, the null buffer makes
    // FillTagList empty and disable the list.
    FillTagList(m_doc, *this, kReTags, kReKey, m_indexPath, needTag ? m_tag : nullptr);
    for (const int id : {kReThroughGroup, kReIndexLabel, kReIndexName, kReTagLabel, kReKeyLabel, kReKey}) enable(id, true);
  }

  void tagChosen() {
    const std::string tag = cutTo(text(kReTags), kIndexTagBufferSize - 1);
    int32_t admitted = 0;
    int needTag = 0;
    // The tag is checked first and its expression read only if that succeeds. On any error the
    // stored tag and the key shown stay as they were.
    int status = m_c.CheckXbaseKey(m_indexPath, tag, &admitted, &needTag);
    std::string expression;
    if (status == 0) status = m_c.ReadIndexExpression(expression, m_indexPath, tag);
    if (status) {
      m_c.ShowEngineMessageFor(dialogWindow(*this), status);
      return;
    }
    copyTag(tag);
    setText(kReKey, expression);
  }

  void keyIndexToggled() {
    // Choosing the key index closes the other two kinds of link. An ordinary index path may remain
    // in m_indexPath; onOK notices that it does not match the alias and opens the key editor.
    if (isChecked(kReKeyIndex)) {
      resetContent(kReTags);
      enable(kReTags, false);
      checkButton(kReRecordLink, 0);
      enable(kReIndexButton, false);
      enable(kReRecordLink, false);
      enable(kReEditKey, true);
      m_keyIndexFlag = 1;
      return;
    }
    setText(kReIndexName, "");
    setText(kReKey, "");
    m_indexPath.clear();
    enable(kReIndexButton, !m_containerMaster);
    enable(kReEditKey, false);
    m_keyIndexFlag = 0;
    // The record number box was closed while the key index was on; whether it opens again depends
    // on the link field.
    adjustToLinkField();
  }

  // Runs after a click and also from adjustToLinkField, so it goes by the state of the box and not
  // by who called it.
  void recordLinkToggled() {
    const bool on = isChecked(kReRecordLink) != 0;
    if (on) {
      checkRadioButton(kReExact, kReScan, kReExact);
      // Set together with the radio above, because m_type is what settings hands to the engine.
      m_type = 0;
      setText(kReIndexName, "");
      resetContent(kReTags);
      setText(kReKey, "");
      m_indexPath.clear();
      m_keyIndexFlag = 0;
    }
    for (const int id : {kReApprox, kReScan, kReIndexLabel, kReIndexName, kReTagLabel, kReTags, kReKeyLabel, kReKey,
                         kReKeyIndex})
      enable(id, !on);
    enable(kReIndexButton, !on && !m_containerMaster);
    // The loop above enabled the tag list without looking at its content; an empty one is closed
    // again here.
    if (!on) enable(kReTags, count(kReTags) > 0);
  }

  // The key index of the alias: its expression edited and the index made
  // anew. False when the dialog was cancelled or the alias is refused.
  bool editKey() {
    if (m_tablePath.empty()) {
      refuse("You must select a related table", kReTableButton);
      return false;
    }
    takeAlias();
    // Set before settings is called, so that the alias check sees the new index path. It is
    // cleared again if the key editor is cancelled.
    m_indexPath = LinkKeyIndexPath(m_alias);
    RelationSettings s = settings();
    // Slot 0 is the master table and -1 means none, so only a positive number names a relation's
    // own slot.
    s.editedSlot = m_editedSlot > 0 ? m_c.xbase().fileSlot(m_editedSlot) : nullptr;
    if (const int status = m_c.CheckJoinAlias(s)) {
      m_c.ShowEngineMessageFor(dialogWindow(*this), status);
      setFocus(kReAlias);
      setSel(kReAlias, 0, -1);
      return false;
    }
    // The report's own link is left alone (slot -1) until OK commits.
    if (m_indexPath.empty() || !EditLinkKeyExpression(dialogWindow(*this), m_doc, {m_tablePath, m_indexPath, -1})) {
      // With the path empty, the next OK finds it different from the alias's path and offers the
      // key editor again.
      m_indexPath.clear();
      return false;
    }
    std::string expression;
    // Read back from the index just made, so the stored and displayed expression is the one in the
    // file. If reading fails the earlier expression stays.
    if (m_c.ReadIndexExpression(expression, m_indexPath, "") == 0) m_keyExpression = expression;
    setText(kReIndexName, displayNamePart(m_indexPath));
    setText(kReKey, m_keyExpression);
    return true;
  }

  void joinHelp() {
    if (m_doc.messages().ShowMessageDialog(
            dialogWindow(*this), "Do you want to view a report showing how these tables have been linked in other reports?",
            "Join Help", kMsgYesNo) != kIdYes)
      return;
    // Without a link field, or with one that belongs to no table, the viewer gets an empty path
    // for the first table.
    const XbaseFileSlot* from =
        m_linkField && m_linkField->fileSlot >= 0 ? m_c.xbase().fileSlot(m_linkField->fileSlot) : nullptr;
    m_c.ShowTableLinksViewer(from ? from->path : std::string(), m_tablePath);
  }

  CKesDoc& m_doc;
  CKesComposite& m_c;
  // 0 for a new relation, else the position in the relation list counted from 1. onOK chooses
  // between adding and editing by it.
  const int m_relation;
  int m_editedSlot = -1;
  // Points to a record of the composite, which the dialog does not own.
  FieldRecord* m_linkField = nullptr;
  std::string m_tablePath, m_indexPath, m_alias, m_oldAlias, m_keyExpression;
  // Kept as a character buffer because FillTagList reads and rewrites it; copyTag keeps it
  // terminated.
  char m_tag[kIndexTagBufferSize] = {};
  // Offsets from kReExact and kReBlank, not control ids.
  uint8_t m_type = 0, m_action = 0;
  int32_t m_keyIndexFlag = 0;
  // True while the related table is taken from a container; it keeps the index button closed.
  bool m_containerMaster = false;
  uint32_t m_help = kHelpNewRelation;
};

}  // namespace

namespace {

// Opens the editor over the owner and brings the owner's list up to date after OK. The modal begin
// and end calls must stay paired around doModal.
int runEditor(CKesDoc& doc, Dialog& owner, int relation) {
  RelationEditorDialog dlg(doc, relation);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(dialogWindow(owner));
  doc.dialogs().EndModalDialog();
  if (result > 0) {
    FillRelationList(doc, &owner, kReListId);
    const int position = doc.composite()->FindRelationByAlias(dlg.editedAlias());
    // The position counts from 1, the list from 0: position 3 selects row 2 and describes relation
    // 3. An alias that is not found falls back to the first row.
    const int row = position > 0 ? position - 1 : 0;
    owner.setCurSel(kReListId, row);
    ShowRelationDescription(doc, owner, row + 1);
  }
  // The focus returns to the list after Cancel as well.
  owner.setFocus(kReListId);
  return result;
}

}  // namespace

// With no row selected or no composite it returns 1 without opening the editor. Row 0 is relation
// 1, as 0 is kept for a new relation.
int RunRelationEditor(CKesDoc& doc, Dialog& owner) {
  const int selected = owner.curSel(kReListId);
  if (selected < 0 || !doc.composite()) return 1;
  return runEditor(doc, owner, selected + 1);
}

// A relation needs a master table to start from, so without one in slot 0 it returns 0 and opens
// nothing.
int RunNewRelationEditor(CKesDoc& doc, Dialog& owner) {
  if (!doc.composite() || !doc.composite()->xbase().fileSlot(0)) return 0;
  return runEditor(doc, owner, 0);
}

}  // namespace kes
