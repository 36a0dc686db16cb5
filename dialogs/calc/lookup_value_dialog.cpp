/*
 * Lets the user pick one value from an Xbase table and leaves it in the document's lookup result
 * text. The runner fills in the path and the value field first, because onInitDialog opens the
 * table, builds the columns and reads the records into the list before the user sees it. The table
 * is closed again by then, so selection and OK work on the list's rows alone. Column 0 holds the
 * value field, and onOK depends on that.
 */
#include "dialogs/calc/lookup_value_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "composite/composite.h"
#include "data/files/plain_table.h"
#include "dialogs/fields/link_key_fields.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "platform/ui/metrics.h"

namespace kes {

namespace {

constexpr uint32_t kHelpTopic = 1192;
// The least room left of the Insert button.
constexpr int kButtonMargin = 10;

// The report's date order puts the month first.
bool monthFirst(CKesDoc& doc) {
  // Without a composite there is no date order to ask for, and the month goes first.
  CKesComposite* c = doc.composite();
  if (!c) return true;
  char order[6] = {};
  c->expr().GetDateOrderText(order);
  return order[0] == 'm';
}

// A stored date (eight digits, year, month, day) in the date order;
// anything else as stored.
std::string dateText(std::string_view stored, bool monthFirst) {
  // With the month first "20240315" becomes "03/15/2024", otherwise "15/03/2024". A blank date of
  // eight spaces fails the digit test and stays blank.
  if (stored.size() != 8 || !std::all_of(stored.begin(), stored.end(), isDigit)) return std::string(stored);
  std::string_view year = stored.substr(0, 4), month = stored.substr(4, 2), day = stored.substr(6, 2);
  std::string out;
  out.append(monthFirst ? month : day).append("/").append(monthFirst ? day : month).append("/").append(year);
  return out;
}

// The file's local modification time, led by three spaces that set it off from the path; empty
// when the file cannot be examined. Parts are not padded with zeros.
std::string modificationText(const std::string& path, bool monthFirst) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::tm t {};
  localtime_r(&st.st_mtime, &t);
  // tm_mon counts from 0, hence the 1: 5 March has tm_mon 2 and gives "3/5" or "5/3".
  int a = monthFirst ? t.tm_mon + 1 : t.tm_mday, b = monthFirst ? t.tm_mday : t.tm_mon + 1;
  char text[64];
  std::snprintf(text, sizeof text, "   %d/%d/%d %d:%d:%d", a, b, t.tm_year + 1900, t.tm_hour, t.tm_min,
                t.tm_sec);
  return text;
}

}  // namespace

LookupValueDialog::LookupValueDialog(CKesDoc& doc) : Dialog(kInsertDatabaseFieldTemplate), m_doc(doc) {}

bool LookupValueDialog::onInitDialog(intptr_t) {
  const bool mFirst = monthFirst(m_doc);
  const std::string name(fileNamePart(m_tablePath));
  setCaption("Lookup " + name);

  // The table at its path, in the lookup folder, beside the report.
  XbaseTableReader table;
  std::string opened;
  // Tried in this order, and the first place that opens wins. The last two use the bare file name,
  // so a table that moved along with the report is still found.
  const std::string places[] = {m_tablePath, withSlash(m_doc.m_settings.lookupDir) + name,
                                std::string(folderPart(m_doc.pathName())) + name};
  for (const std::string& place : places) {
    if (place.empty() || name.empty()) continue;
    if (table.Open(place)) {
      opened = place;
      break;
    }
  }
  if (opened.empty()) {
    m_doc.messages().ShowErrorOwned(owner(), "Lookup table not available.");
    endDialog(-1);
    return false;
  }
  const auto& fields = table.fields();
  auto value = std::find_if(fields.begin(), fields.end(),
                            [&](const XbaseDescriptor& f) { return f.name == m_valueField; });
  if (value == fields.end()) {
    m_doc.messages().ShowErrorOwned(owner(), "Field not found.");
    endDialog(-1);
    return false;
  }

  // The line names the path the caller gave, but the time is that of the file really opened, which
  // may lie in another folder.
  setText(kIdTableLine, "Table " + m_tablePath + " " + modificationText(opened, mFirst));
  setText(kIdPromptLine, "Select a " + m_valueField + " look up value from the list");
  show(kIdTableLine);
  show(kIdPromptLine);
  placeControls();

  // The value field's column first, the others in table order.
  std::vector<size_t> order{size_t(value - fields.begin())};
  // With fields A, B, C and the value in C the order is 2, 0, 1. The same order drives the
  // headings and the cells, so they cannot drift apart.
  for (size_t i = 0; i < fields.size(); ++i)
    if (i != order[0]) order.push_back(i);
  for (size_t c = 0; c < order.size(); ++c) {
    const XbaseDescriptor& f = fields[order[c]];
    // Wide enough for the heading when the name is longer than the data: a field of 3 bytes named
    // QUANTITY gets 80 pixels, one of 30 bytes gets 240.
    int width = f.length < f.name.size() ? int(10 * f.name.size()) : int(8 * f.length);
    insertColumn(kIdList, int(c), f.name, width);
  }

  // Deleted records are not offered; a record that cannot be read ends
  // the list.
  for (uint32_t n = 1; n <= table.recordCount(); ++n) {
    if (!table.ReadRecord(n)) break;
    if (table.IsDeleted()) continue;
    int row = -1;
    for (size_t c = 0; c < order.size(); ++c) {
      const XbaseDescriptor& f = fields[order[c]];
      std::string_view stored = table.FieldBytes(order[c]);
      std::string text = f.type == 'D' ? dateText(stored, mFirst) : std::string(stored);
      // The first column creates the row and the later ones fill it by the index insertRow
      // returned.
      if (c == 0) row = insertRow(kIdList, rowCount(kIdList), text);
      else setRowText(kIdList, row, int(c), text);
    }
  }
  table.Close();
  m_rowCount = rowCount(kIdList);
  m_selectedRow = -1;
  enable(kIdInsert, false);
  return true;
}

void LookupValueDialog::placeControls() {
  const QRect screen = dialogHost().desktopRect();
  const int w = screen.width(), h = screen.height();
  int left = w / 4, right = 3 * w / 4;
  const int need = 9 * int(caption().size());
  if (need > w / 2) {
    // Widens the window evenly for a long caption. On a screen 1024 wide, 70 characters need 630
    // pixels against 512, so each side moves 59. The left edge stays put if it would leave the
    // screen.
    const int half = (need - w / 2) / 2;
    right += half;
    if (left - half >= 0) left -= half;
  }
  moveWindow(QRect(QPoint(screen.left() + left, screen.top() + h / 4), QSize(right - left, 3 * h / 4 - h / 4)));
  // The rectangles are the dialog's own (its client area from 0, 0): the
  // list above the buttons, the buttons inside the window even when half
  // the screen is narrower than their row.
  setControlRect(kIdList, QRect(0, 45, w / 2 - 15, h / 2 - 115));
  const int top = h / 2 - 63, height = 23;
  // Pushes the whole button row right by what Insert lacks to its margin. A width of 640 puts
  // Insert at -50, so the shift is 60 and the buttons start at 10, 110 and 210; at 1024 the shift
  // is 0.
  const int shift = std::max(0, kButtonMargin - (w / 2 - 370));
  setControlRect(kIdInsert, QRect(w / 2 - 370 + shift, top, 70, height));
  setControlRect(kIdCancel, QRect(w / 2 - 270 + shift, top, 70, height));
  setControlRect(kIdHelp, QRect(w / 2 - 170 + shift, top, 70, height));
  // 6 pixels a character, or wider where the dialog font needs it, so that
  // a line does not wrap out of its 20 pixels.
  auto lineWidth = [&](int id) {
    const std::string t = text(id);
    return std::max(6 * int(t.size()), measureDialogText(t, 100000).width() + 2);
  };
  setControlRect(kIdTableLine, QRect(10, 6, lineWidth(kIdTableLine), 20));
  setControlRect(kIdPromptLine, QRect(10, 25, lineWidth(kIdPromptLine), 20));
}

void LookupValueDialog::onListKey(int key) {
  // The target row is worked out from the recorded selection and row count; a negative one leaves
  // the selection alone.
  const int row = ListKeyTargetRow(key, m_selectedRow, m_rowCount);
  if (row >= 0) userSelectRow(kIdList, row);  // its notification records the row
}

intptr_t LookupValueDialog::onNotify(int id, const NotifyInfo& info) {
  if (id != kIdList) return Dialog::onNotify(id, info);
  switch (info.code) {
    case NotifyCode::ItemChanged:
      if (info.selected) {
        m_selectedRow = info.item;
      } else if (info.item == m_selectedRow) {
        // Forgets the row only if it is the recorded one. When a new row is reported selected
        // before the old one is reported deselected, the new choice survives.
        m_selectedRow = -1;
      }
      enable(kIdInsert, m_selectedRow >= 0);
      break;
    case NotifyCode::DoubleClick:
      if (info.item >= 0 && info.item == m_selectedRow) onOK();
      break;
    default:
      break;
  }
  return 0;
}

void LookupValueDialog::onCommand(int id, Notify code) {
  if (id == kIdHelp) {
    showHelpTopic(m_doc.dialogs().HelpFile(), kHelpTopic, HelpCommand::Context);
    return;
  }
  Dialog::onCommand(id, code);
}

void LookupValueDialog::onOK() {
  // Reached without a selection too, since OK is not tied to the Insert button's state here; the
  // dialog then stays open.
  if (m_selectedRow < 0) return;
  // The value as shown, so a date is handed back as "03/15/2024" and not as the stored digits.
  std::string value = rowText(kIdList, m_selectedRow, 0);
  if (value.size() > kResultMax) value.resize(kResultMax);
  m_doc.lookupResultText = value;
  endDialog(0);
}

int RunLookupValueDialog(CKesDoc& doc, char expectedType, const std::string& tablePath,
                         const std::string& valueField, const std::string& descriptionField) {
  LookupValueDialog dlg(doc);
  dlg.m_expectedType = expectedType;
  dlg.m_tablePath = tablePath;
  dlg.m_valueField = valueField;
  dlg.m_descriptionField = descriptionField;
  doc.dialogs().BeginModalDialog();
  QWidget* owner = doc.dialogs().GetFrameWindowHandle() ? doc.dialogs().GetFrameWindowHandle()
                                                        : doc.dialogs().MainWindow();
  int result = dlg.doModal(owner);
  doc.dialogs().EndModalDialog();
  // onOK ends with 0; every other result, the failures in onInitDialog included, becomes -1.
  return result == 0 ? 0 : -1;
}

}  // namespace kes
