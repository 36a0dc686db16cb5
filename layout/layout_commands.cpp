// The layout view's commands: their menu texts (Edit, View, Insert,
// Format, Options, Database, Calculations menus and the File menu's own
// entries), the filter every command passes first, and the view's message
// map: the keys of the layout, Undo and Redo, Close and Exit, Grid, Field
// Names and Snap To Grid, Align and Properties. Each command's update
// handler enables it under its condition; a command whose action the view
// does not carry out yet stays disabled, its menu text still kept up to
// date.
#include <array>
#include <cstdio>

#include "dialogs/calc/text_file_dialog.h"
#include "dialogs/charts/chart_font_page.h"
#include "dialogs/fields/field_sheet.h"
#include "dialogs/fields/line_box_dialog.h"
#include "dialogs/fields/object_properties.h"
#include "dialogs/fields/paper_sizes.h"
#include "dialogs/fields/picture_dialogs.h"
#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "dialogs/charts/chart_entries.h"
#include "layout/band_view.h"
#include "layout/item_edits.h"
#include "layout/layout_views.h"
#include "layout/system_clipboard.h"
#include "platform/edition.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr CommandInfo kLayoutCommands[] = {
    {30000, "&Close"},
    {32016, "E&xit\bAlt+F4"},
    {30030, "&Print...\bCtrl+P"},
    {30031, "Print"},
    {30040, "Print Pre&view"},
    {32020, "&Preferences..."},
    {32018, "&Default Settings..."},
    {32022, "&File Settings..."},
    {32025, "&Chart Settings..."},
    {30100, "&Undo\bCtrl+Z"},
    {30180, "&Redo\bCtrl+Y"},
    {30101, "Undo &List..."},
    {30110, "Cu&t\bCtrl+X"},
    {30120, "&Copy\bCtrl+C"},
    {30130, "&Paste\bCtrl+V"},
    {30140, "Cle&ar\bDelete"},
    {30150, "&Move Fields\bF7"},
    {30160, "Duplicate &Fields\bShift+F7"},
    {30170, "Paste Clipboard &Image"},
    {57639, "Paste &Special..."},
    {30202, "&Toolbars..."},
    {32829, "&Rulers..."},
    {30214, "&Grid"},
    {30204, "&Field Names"},
    {30400, "&Field...\bInsert"},
    {30410, "Band &Line\bShift+F11"},
    {30420, "&Create Band Line...\bCtrl+F11"},
    {30430, "&Text File..."},
    {30440, "Li&ne"},
    {30450, "&Box"},
    {30460, "&Picture from File"},
    {32812, "P&icture from Field"},
    {57856, "&Object..."},
    {30470, "C&hart"},
    {30502, "&Font...\bF5"},
    {30504, "&Properties...\bF9"},
    {32819, "Left"},
    {32820, "Center"},
    {32821, "Right"},
    {32822, "Top"},
    {32823, "Middle"},
    {32824, "Bottom"},
    {30510, "Band Line &Justify..."},
    {30514, "&Record Layout..."},
    {30206, "R&ulers...\bF8"},
    {20212, "&Snap To Grid\bShift+F8"},
    {30600, "&Master Table..."},
    {30601, "View/Change SQL"},
    {30610, "&Joins..."},
    {30620, "&Sort Order..."},
    {30630, "&Group Order..."},
    {30640, "&Filter..."},
    {30700, "&Calculated Field..."},
    {30710, "&Total Field..."},
    {32808, "Pa&rameter Field..."},
    {30720, "&User Function..."},
    {30740, "&Auto Total..."},
    {30730, "&Purge Calculations..."},
};

// The Xbase edition names the record selection a query.
constexpr CommandInfo kXbaseLayoutCommands[] = {
    {30610, "&Relations..."},
    {30640, "&Query..."},
};

}  // namespace

void registerLayoutCommands() {
  registerCommands(kLayoutCommands);
  if (isXbase()) registerCommands(kXbaseLayoutCommands);
}

}  // namespace kes

namespace kes {

namespace {

// Conditions of the commands' update handlers: A a report is open and no
// text is edited in place; B also no mode at all; NoMouseMode also no
// mouse mode; NoEditor only no text edited in place.
enum class When { A, B, NoMouseMode, NoEditor };
constexpr uint32_t kCmdToolbars = 30202;
constexpr uint32_t kCmdPreferences = 32020, kCmdDefaultSettings = 32018, kCmdFileSettings = 32022;
constexpr uint32_t kCmdChartSettings = 32025, kCmdTextFile = 30430;

struct Enabling {
  uint32_t first, last;
  When when;
};
constexpr Enabling kKeyEnabling[] = {
    {20000, 20001, When::A},           {20004, 20009, When::A},           {20045, 20046, When::A},
    {20100, 20100, When::A},           {20104, 20104, When::A},           {20108, 20108, When::A},
    {20112, 20112, When::A},           {20116, 20116, When::A},           {20002, 20003, When::NoMouseMode},
    {20014, 20015, When::NoMouseMode}, {20020, 20031, When::NoMouseMode}, {20050, 20050, When::NoMouseMode},
    {20016, 20017, When::B},           {20032, 20033, When::B},           {20044, 20044, When::B},
    {20078, 20078, When::B},           {30000, 30000, When::A},           {32016, 32016, When::NoEditor},
    {kCmdToolbars, kCmdToolbars, When::A},     {kCmdPreferences, kCmdPreferences, When::NoEditor},
    {kCmdFileSettings, kCmdFileSettings, When::NoEditor}, {kCmdDefaultSettings, kCmdDefaultSettings, When::NoEditor},
    {kCmdChartSettings, kCmdChartSettings, When::NoEditor}, {kCmdTextFile, kCmdTextFile, When::A},
};

constexpr uint32_t kCmdClose = 30000, kCmdExit = 32016, kCmdUndo = 30100, kCmdRedo = 30180, kCmdUndoList = 30101;
constexpr uint32_t kCmdCut = 30110, kCmdCopy = 30120, kCmdPaste = 30130, kCmdClear = 30140;
constexpr uint32_t kCmdGrid = 30214, kCmdFieldNames = 30204, kCmdSnap = 20212, kCmdProperties = 30504;
constexpr uint32_t kCmdAlignFirst = 32819, kCmdAlignLast = 32824;
constexpr uint32_t kCmdShiftSpace = 20050, kCmdSpace = 20017, kCmdCtrlSpace = 20016, kCmdEscape = 20045;
constexpr uint32_t kCmdPasteTyped = 20100;
constexpr uint32_t kCmdPropertiesAtCursor = 20078;
constexpr uint32_t kCmdPointSizeEnter = 20060, kCmdPointSizeEscape = 20062;
constexpr uint32_t kCmdFont = 30502, kCmdRecordLayout = 30514;
constexpr uint32_t kCmdInsertBandLine = 30410, kCmdCreateBandLine = 30420, kCmdBandLineProperties = 30508,
                   kCmdBandLineJustify = 30510;

// Paste by what is held: band lines, objects, or nothing.
constexpr uint32_t kStrPasteLines = 78, kStrPasteObjects = 105, kStrPaste = 76, kStrClearNamed = 115;
// Clear names the one selected object's kind, the last matching kind of
// this order winning; a line has no name.
struct KindName {
  int32_t CKesDoc::SelectionCounts::*count;
  uint32_t text;
};
constexpr KindName kClearNames[] = {
    {&CKesDoc::SelectionCounts::pictures, 176},
    {&CKesDoc::SelectionCounts::boxes, 175},
    {&CKesDoc::SelectionCounts::oleItems, 7001},
    {&CKesDoc::SelectionCounts::charts, 7044},
};

}  // namespace

// What Properties edits, by the selection's counts.
LayoutPropertiesTarget PropertiesTargetOf(const CKesDoc::SelectionCounts& s) {
  if (s.bandLines > 0) return LayoutPropertiesTarget::BandLines;
  if (s.total <= 0) return LayoutPropertiesTarget::None;
  if (s.total != s.oleItems) {
    if (s.pictures == s.total) return LayoutPropertiesTarget::Pictures;
    if (s.charts == s.total) return LayoutPropertiesTarget::Charts;
    if (s.boxes == s.total || s.lines == s.total) return LayoutPropertiesTarget::LinesOrBoxes;
    return LayoutPropertiesTarget::FieldsAndTexts;
  }
  return s.total == 1 ? LayoutPropertiesTarget::OleItem : LayoutPropertiesTarget::None;
}

std::string ClearMenuText(const CKesDoc::SelectionCounts& s) {
  std::string name;
  if (s.total == 1)
    for (const KindName& k : kClearNames)
      if (s.*k.count == 1) name = std::string(resourceString(k.text));
  const std::string format(resourceString(kStrClearNamed));
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format.c_str(), name.c_str());
  return buffer;
}

bool CKesView::reportOpen() const { return m_doc && m_doc->m_bReportLoaded; }

void CKesView::LeaveBandSelection() {
  if (m_layoutFrame) m_layoutFrame->LeaveBandSelection();
  uint16_t& mode = modeWord();
  if (mode & kModeBandSelectKeys) mode = 0;
}

bool CKesView::OnCommand(uint32_t id) {
  if (!m_doc) return false;
  // Nothing aimed at the layout runs while a print, preview or export
  // does.
  if (m_doc->m_busy) return true;
  // A command ends the typing of a text first, keeping it.
  if (m_textEditor) m_doc->EndTextEdit(true);
  const bool fileOptionsHelp = id >= 32000 && id <= 32999;
  if ((m_doc->m_bReportLoaded || fileOptionsHelp) && (modeWord() & kModeBandSelectKeys) && !(id >= 20000 && id <= 20003)) {
    LeaveBandSelection();
    if (id == kCmdShiftSpace) return true;
  }
  if (!m_doc->m_bReportLoaded && m_layoutFrame) m_layoutFrame->ShowLibraryPrompt();
  return false;
}

bool CKesView::SendCommand(uint32_t id) {
  if (OnCommand(id)) return true;
  CommandUpdate u(id);
  if (m_commandMap.runUpdate(u) && !u.enabled()) return false;
  return m_commandMap.runHandler(id);
}

// The format bar shows the styles of the selection the step leaves.
void CKesView::OnEditUndo() {
  if (!m_doc || !m_doc->UndoLastAction()) return;
  SyncCursor(0);
  if (m_layoutFrame) m_layoutFrame->UpdateFormatBar();
}

void CKesView::OnEditRedo() {
  if (!m_doc || !m_doc->RedoLastAction()) return;
  SyncCursor(0);
  if (m_layoutFrame) m_layoutFrame->UpdateFormatBar();
}

void CKesView::PerformSteps(bool undo, int count) {
  for (; count > 0; --count) undo ? OnEditUndo() : OnEditRedo();
}

void CKesView::BuildMessageMap() {
  CommandTarget& m = m_commandMap;
  m.setCommandFilter([this](uint32_t id) { return OnCommand(id); });
  auto condition = [this](When when) {
    if (!reportOpen() && when != When::NoEditor) return false;
    if (m_inPlaceEditor) return false;
    const uint16_t mode = modeWord();
    if (when == When::B) return mode == 0;
    if (when == When::NoMouseMode) return (mode & kMouseModes) == 0;
    return true;
  };
  for (const Enabling& e : kKeyEnabling)
    m.onUpdateRange(e.first, e.last, [this, condition, when = e.when](CommandUpdate& u) {
      u.enable(condition(when) && m_commandMap.hasHandler(u.id()));
    });

  // Escape drops the selection; the scroll keys scroll by fixed codes.
  m.onCommand(kCmdEscape, [this] {
    // While an object is open in its program Esc closes it (32768).
    if (CancelInPlaceEdit()) return;
    if (modeWord() & kModeKeyboardMove) return EndMoveItems();
    if (modeWord() != 0 || m_bLeftButtonDown || m_bRightButtonDown) return;
    // An armed tool is disarmed, and the selection goes with it.
    CancelTool();
    DeselectAll();
    // Band lines selected in the band pane are deselected with the objects.
    ClearLineSelection();
    if (m_layoutFrame) m_layoutFrame->UpdateFormatBar();
    SyncCursor(1);
  });
  // Shift+F3: the clipboard's text typed at the cursor.
  m.onCommand(kCmdPasteTyped, [this] { PasteTextIntoEditor(); });
  static constexpr struct {
    uint32_t command;
    bool vertical;
    int code;
  } kScrollKeys[] = {{20026, true, 0},  {20027, true, 1},  {20021, true, 2},  {20020, true, 3},
                     {20022, false, 0}, {20023, false, 1}, {20024, false, 2}, {20025, false, 3},
                     {20028, false, 6}, {20029, false, 7}};
  for (const auto& k : kScrollKeys)
    m.onCommand(k.command, [this, k] {
      if (k.vertical) ScrollVertical(k.code, 0);
      else ScrollHorizontal(k.code, 0);
    });
  // The cursor keys: Up, Down, Left, Right, Home and End with their Alt
  // and Ctrl forms wait while a mouse mode runs and, in a keyboard move,
  // belong to the move of the selection; PgUp, PgDn and Tab always move
  // the cursor.
  static constexpr struct {
    uint32_t command;
    void (*run)(CKesView&);
    bool movesSelection;
  } kCursorKeys[] = {
      {20000, [](CKesView& v) { v.CursorUp(false); }, true},        {20104, [](CKesView& v) { v.CursorUp(true); }, true},
      {20001, [](CKesView& v) { v.CursorDown(false); }, true},      {20108, [](CKesView& v) { v.CursorDown(true); }, true},
      {20006, [](CKesView& v) { v.CursorLeft(false, false); }, true}, {20112, [](CKesView& v) { v.CursorLeft(true, false); }, true},
      {20008, [](CKesView& v) { v.CursorLeft(false, true); }, true},  {20007, [](CKesView& v) { v.CursorRight(false, false); }, true},
      {20116, [](CKesView& v) { v.CursorRight(true, false); }, true}, {20009, [](CKesView& v) { v.CursorRight(false, true); }, true},
      {20004, [](CKesView& v) { v.CursorHome(); }, true},           {20005, [](CKesView& v) { v.CursorEnd(); }, true},
      {20002, [](CKesView& v) { v.CursorPageUp(); }, false},        {20003, [](CKesView& v) { v.CursorPageDown(); }, false},
      {20014, [](CKesView& v) { v.StepCurrentItem(true); }, false}, {20015, [](CKesView& v) { v.StepCurrentItem(false); }, false},
      {20030, [](CKesView& v) { v.CursorTop(); }, false},
      {20031, [](CKesView& v) { v.GoToBandLine(v.document()->lastBandLine() + 1); }, false},
  };
  for (const auto& k : kCursorKeys)
    m.onCommand(k.command, [this, run = k.run, moves = k.movesSelection, id = k.command] {
      if (!reportOpen()) return;
      if (moves && (modeWord() & kModeKeyboardMove)) return MoveKey(id);
      if (moves && (modeWord() & kMouseModes)) return;
      run(*this);
      // Up, Down, PgUp and PgDn carry a band-line selection by keys along.
      if (id <= 20003 && (modeWord() & kModeBandSelectKeys))
        if (auto* pane = dynamic_cast<CBandView*>(m_doc->view(CKesDoc::kBandPane)))
          pane->ExtendLineSelection(m_doc->m_cursor.line);
    });
  // Shift+Space enters band-line selection by keys; while it is on, the
  // command filter has already left it.
  m.onCommand(kCmdShiftSpace, [this] {
    if (auto* pane = dynamic_cast<CBandView*>(m_doc->view(CKesDoc::kBandPane))) pane->EnterLineSelection(true);
  });
  // Space selects the object at the cursor alone or deselects it;
  // Ctrl+Space toggles it keeping the others. Without an object, Space
  // types.
  auto cursorPoint = [this] {
    const CKesDoc::LayoutCursor& c = m_doc->m_cursor;
    return QPoint(c.x - c.scrollX, c.y - c.scrollY - 1);
  };
  m.onCommand(kCmdCtrlSpace, [this, cursorPoint] {
    const QPoint p = cursorPoint();
    ToggleItemSelection(p.x(), p.y(), false);
  });
  m.onCommand(kCmdSpace, [this, cursorPoint] {
    const QPoint p = cursorPoint();
    if (ToggleItemSelection(p.x(), p.y(), true)) return;
    // Without an object there, the space starts a text as typing does.
    if (TypingOpensText(' ')) m_doc->BeginTextEdit(' ');
  });
  m.onCommand(kCmdPointSizeEnter, [this] {
    if (m_layoutFrame) m_layoutFrame->PointSizeNotify(kCmdPointSizeEnter);
  });
  m.onCommand(kCmdPointSizeEscape, [this] {
    if (m_layoutFrame) m_layoutFrame->PointSizeNotify(kCmdPointSizeEscape);
  });

  // ---- Options menu ----
  m.onCommand(kCmdPreferences, [this] { m_doc->RunPreferences(); });
  m.onCommand(kCmdFileSettings, [this] { m_doc->RunFileSettings(); });
  m.onCommand(kCmdDefaultSettings, [this] { m_doc->RunDefaultSettings(); });
  m.onCommand(kCmdChartSettings, [this] { RunChartDefaults(*m_doc); });
  // ---- Insert > Text File ----
  m.onCommand(kCmdTextFile, [this] {
    if (RunTextFileDialog(*m_doc) && m_layoutFrame) m_layoutFrame->UpdateFormatBar();
  });

  // ---- Edit menu ----
  m.onCommand(kCmdUndo, [this] { OnEditUndo(); });
  m.onCommand(kCmdRedo, [this] { OnEditRedo(); });
  m.onCommand(kCmdUndoList, [this] {
    if (m_doc) m_doc->RunUndoListDialog();
  });
  m.onUpdate(kCmdUndo, [this, condition](CommandUpdate& u) {
    u.setText(UndoMenuText(m_stacks.undo.empty() ? nullptr : &m_stacks.undo.back()));
    u.enable(condition(When::B) && !m_stacks.undo.empty());
  });
  m.onUpdate(kCmdUndoList, [this, condition](CommandUpdate& u) {
    u.enable(condition(When::B) && !m_stacks.undo.empty());
  });
  m.onUpdate(kCmdRedo, [this, condition](CommandUpdate& u) {
    u.enable(condition(When::B) && !m_stacks.redo.empty());
  });
  // Cut, Copy, Paste and Clear act through the document's clipboard.
  // A paste keeps the first pasted object current.
  static constexpr struct {
    uint32_t command;
    bool (*run)(CKesDoc&);
    int forgetCurrent;
  } kClipboardCommands[] = {
      {kCmdCut, [](CKesDoc& d) { return d.CutOrCopy(true); }, 1},
      {kCmdCopy, [](CKesDoc& d) { return d.CutOrCopy(false); }, 0},
      {kCmdPaste, [](CKesDoc& d) { return d.Paste(); }, 0},
      {kCmdClear, [](CKesDoc& d) { return d.DeleteSelectedItems(); }, 1},
  };
  // Cut and Copy put the items on the system clipboard too; Paste takes
  // there the items another program start put (none of which fits: the
  // user was told, nothing is pasted).
  for (const auto& k : kClipboardCommands)
    m.onCommand(k.command, [this, run = k.run, forget = k.forgetCurrent, command = k.command] {
      if (command == kCmdPaste && TakeForeignItems(*m_doc) == 0) return;
      if (!run(*m_doc)) return;
      if (command == kCmdCut || command == kCmdCopy) PublishHeldItems(*m_doc);
      if (m_layoutFrame) m_layoutFrame->UpdateFormatBar();
      SyncCursor(forget);
    });
  auto objectsOrLines = [this, condition] {
    const CKesDoc::SelectionCounts& s = m_doc->m_selection;
    return condition(When::A) && ((s.total > 0 && !m_bBandMenuOpen) || (s.bandLines > 0 && !m_bItemMenuOpen));
  };
  for (uint32_t id : {kCmdCut, kCmdCopy})
    m.onUpdate(id, [this, objectsOrLines](CommandUpdate& u) {
      u.enable(objectsOrLines() && m_commandMap.hasHandler(u.id()));
    });
  m.onUpdate(kCmdClear, [this, objectsOrLines](CommandUpdate& u) {
    if (!m_bItemMenuOpen && !m_bBandMenuOpen && m_doc) u.setText(ClearMenuText(m_doc->m_selection));
    u.enable(objectsOrLines() && m_commandMap.hasHandler(u.id()));
  });
  m.onUpdate(kCmdPaste, [this, condition](CommandUpdate& u) {
    if (!m_doc) return;
    // Items of another program start on the system clipboard come first.
    const bool foreign = ForeignItemsOffered();
    const bool lines = !foreign && !m_doc->m_cutBandLines.empty(), objects = foreign || m_doc->m_cutItems > 0;
    if (!m_bItemMenuOpen && !m_bBandMenuOpen)
      u.setText(resourceString(lines ? kStrPasteLines : objects ? kStrPasteObjects : kStrPaste));
    u.enable(condition(When::A) && ((objects && !m_bBandMenuOpen) || (lines && !m_bItemMenuOpen)) &&
             m_commandMap.hasHandler(u.id()));
  });
  for (uint32_t id : {kCmdMoveFields, kCmdDuplicateFields})
    m.onUpdate(id, [this, condition](CommandUpdate& u) {
      u.enable(condition(When::A) && m_doc->m_selection.total > 0 && m_commandMap.hasHandler(u.id()));
    });

  AddMoveCommands();
  AddToolCommands();
  AddFieldCommands();
  AddCalculationCommands();
  AddPictureCommands();
  AddObjectTransferCommands();

  // ---- View ----
  m.onCommand(kCmdToolbars, [this] {
    if (m_layoutFrame) m_layoutFrame->ShowToolbarsDialog();
  });

  // ---- File ----
  m.onCommand(kCmdClose, [this] {
    if (modeWord() & kMouseModes) return;
    if (!m_doc->SaveModified()) return;
    m_doc->ResetReport(true);
    if (!m_doc->m_szPrevAutoSavePath.empty()) std::remove(m_doc->m_szPrevAutoSavePath.c_str());
    m_doc->m_bTitleHeld = false;
    m_stacks.Clear();
  });
  m.onCommand(kCmdExit, [this] {
    const std::string autoSaved = m_doc->m_szPrevAutoSavePath;
    if ((modeWord() & kMouseModes) || !m_doc->SaveModified()) return;
    modeWord() = 0;
    if (m_layoutFrame) m_layoutFrame->DestroyMainWindow();
    if (!autoSaved.empty()) std::remove(autoSaved.c_str());
  });

  // ---- View and Format: switches with check marks ----
  m.onCommand(kCmdGrid, [this] {
    update();
    m_doc->m_settings.showGrid = m_doc->m_settings.showGrid ? 0 : 1;
    repaint();
    SyncCursor(0);
  });
  m.onCommand(kCmdFieldNames, [this] {
    m_doc->m_settings.fieldNames = m_doc->m_settings.fieldNames ? 0 : 1;
    if (m_layoutFrame) m_layoutFrame->SetFieldNamesState(m_doc->m_settings.fieldNames != 0);
    update();
    if (m_layoutFrame) m_layoutFrame->ShowItemPrompt(m_doc->m_cursor.current, false);
  });
  m.onCommand(kCmdSnap, [this] {
    m_doc->m_snapTo = m_doc->m_snapTo ? 0 : 1;
    if (m_layoutFrame) m_layoutFrame->SetSnapState(m_doc->m_snapTo != 0);
    SyncCursor(0);
  });
  struct Switch {
    uint32_t id;
    bool (*on)(const CKesDoc&);
  };
  static constexpr Switch kSwitches[] = {
      {kCmdGrid, [](const CKesDoc& d) { return d.m_settings.showGrid != 0; }},
      {kCmdFieldNames, [](const CKesDoc& d) { return d.m_settings.fieldNames != 0; }},
      {kCmdSnap, [](const CKesDoc& d) { return d.m_snapTo != 0; }},
  };
  for (const Switch& s : kSwitches)
    m.onUpdate(s.id, [this, condition, on = s.on](CommandUpdate& u) {
      u.enable(condition(When::A));
      u.setCheck(m_doc && on(*m_doc) ? 1 : 0);
    });

  // ---- Align ----
  m.onCommandRange(kCmdAlignFirst, kCmdAlignLast, [this](uint32_t id) {
    if (!AlignSelection(*m_doc, int(id - kCmdAlignFirst))) return;
    if (m_layoutFrame) m_layoutFrame->UpdateFormatBar();
    RefreshAllPanes();
    SyncCursor(1);
  });
  m.onUpdateRange(kCmdAlignFirst, kCmdAlignLast, [this](CommandUpdate& u) {
    u.enable(m_doc && CanAlignSelection(*m_doc, int(u.id() - kCmdAlignFirst)));
  });

  // ---- Properties: by what is selected; charts edit here, the others
  // with their dialogs ----
  m.onCommand(kCmdProperties, [this] {
    const LayoutPropertiesTarget target = PropertiesTargetOf(m_doc->m_selection);
    if (target == LayoutPropertiesTarget::BandLines) {
      if (auto* pane = dynamic_cast<CBandView*>(m_doc->view(CKesDoc::kBandPane))) pane->EditSelectedLineProperties();
    }
    if (target == LayoutPropertiesTarget::Charts) chartFormat(*m_doc);
    if (target == LayoutPropertiesTarget::LinesOrBoxes) EditLineBoxProperties(*m_doc);
    if (target == LayoutPropertiesTarget::Pictures)
      if (PictureItem* picture = SelectedPictureItem(*m_doc)) EditPictureProperties(*m_doc, *picture);
    if (target == LayoutPropertiesTarget::OleItem)
      if (CKesCntrItem* object = m_doc->GetSelectedClientItem()) OnEditProperties(*m_doc, *object);
    if (target == LayoutPropertiesTarget::FieldsAndTexts) {
      // The format bar shows the alignment and trim the sheet may have set.
      if (!CanEditProperties(*m_doc)) m_doc->dialogs().DefaultBeep();
      else if (RunSelectionProperties(*m_doc, propertiesStartPage) && m_layoutFrame) m_layoutFrame->UpdateFormatBar();
    }
    modeWord() = 0;
  });
  m.onUpdate(kCmdProperties, [this, condition](CommandUpdate& u) {
    const LayoutPropertiesTarget target = PropertiesTargetOf(m_doc->m_selection);
    const bool handled = target == LayoutPropertiesTarget::BandLines || target == LayoutPropertiesTarget::Charts ||
                         (target == LayoutPropertiesTarget::Pictures && SelectedPictureItem(*m_doc)) ||
                         target == LayoutPropertiesTarget::OleItem ||
                         target == LayoutPropertiesTarget::FieldsAndTexts ||
                         (target == LayoutPropertiesTarget::LinesOrBoxes && m_doc->m_lineBoxDialog);
    u.enable(condition(When::A) && handled &&
             (m_doc->m_selection.bandLines > 0 || CanEditSelectionTogether(*m_doc, true, false, true)));
  });
  // Format > Font over the selected texts and fields.
  m.onCommand(kCmdFont, [this] {
    if (m_doc->OnFormatFont() && m_layoutFrame) m_layoutFrame->UpdateFormatBar();
  });
  m.onUpdate(kCmdFont, [this, condition](CommandUpdate& u) {
    u.enable(condition(When::A) && m_doc->m_fontDialog && CountSelectedTextItems(*m_doc));
  });
  // Format > Record Layout; the format bar shows the page switches it set.
  m.onCommand(kCmdRecordLayout, [this] {
    if (RunRecordLayoutDialog(*m_doc) && m_layoutFrame) m_layoutFrame->UpdateFormatBar();
  });
  m.onUpdate(kCmdRecordLayout, [this, condition](CommandUpdate& u) {
    u.enable(condition(When::A) && m_doc->m_reportDialogs.recordLayout);
  });
  // Band lines opened at the cursor or made by the Create Band dialog, the
  // selected lines' properties and justification: the band pane does them.
  // Here, so that the band-line menu reaches them as the menu bar does.
  auto bandPane = [this] { return dynamic_cast<CBandView*>(m_doc->view(CKesDoc::kBandPane)); };
  m.onCommand(kCmdInsertBandLine, [this, bandPane] {
    CBandView* pane = bandPane();
    if (pane && pane->InsertBandLineAtCursor() && m_layoutFrame)
      m_layoutFrame->ShowItemPrompt(m_doc->m_cursor.current, false);
  });
  m.onCommand(kCmdCreateBandLine, [bandPane] {
    if (CBandView* pane = bandPane()) pane->CreateBandLines();
  });
  for (const uint32_t id : {kCmdInsertBandLine, kCmdCreateBandLine})
    m.onUpdate(id, [this, condition, bandPane](CommandUpdate& u) {
      u.enable(condition(When::A) && bandPane() && m_doc->bandLine(kLastLayoutLine).kind == kBandEnd &&
               m_doc->m_cursor.line < kLastLayoutLine);
    });
  m.onCommand(kCmdBandLineProperties, [bandPane] {
    if (CBandView* pane = bandPane()) pane->EditSelectedLineProperties();
  });
  m.onUpdate(kCmdBandLineProperties, [this, condition, bandPane](CommandUpdate& u) {
    u.enable(condition(When::A) && bandPane() && m_doc->m_selection.bandLines > 0);
  });
  m.onCommand(kCmdBandLineJustify, [bandPane] {
    if (CBandView* pane = bandPane()) pane->JustifyBandLines();
  });
  m.onUpdate(kCmdBandLineJustify, [bandPane](CommandUpdate& u) {
    const CBandView* pane = bandPane();
    u.enable(pane && pane->CanJustifyBandLines());
  });
  // Properties of the object at the layout cursor.
  m.onCommand(kCmdPropertiesAtCursor, [this, cursorPoint] {
    const QPoint p = cursorPoint();
    if (EditPropertiesAtPoint(*m_doc, p.x(), p.y()) && m_layoutFrame) m_layoutFrame->UpdateFormatBar();
  });
}

}  // namespace kes
