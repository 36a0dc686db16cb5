/*
 * Steps the number in a dialog edit up or down within bounds, and filters what is typed into
 * numeric edits. The steppers read the edit's text, change the value and write it back, leaving
 * the edit alone at a bound. The filter is installed per edit, but the handler it replaces goes
 * into one slot shared by the program, to which accepted characters are passed on.
 */
#include "document/numeric_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/helpers.h"

namespace kes {

namespace {
// The handling the numeric-only edits had before (one slot for all).
DialogControl::CharProc g_savedEditProc = nullptr;
// Tells a saved null handler from nothing saved yet.
bool g_saved = false;
}  // namespace

char KesDocNumericEdits::DecimalChar() const {
  return m_links.decimalChar ? m_links.decimalChar() : '.';
}

void KesDocNumericEdits::SpinEditByOne(Dialog& dlg, int editId, int lowest, int highest,
                                       int direction) {
  bool ok = false;
  // Text that is not a number counts as 0.
  long v = dlg.intValue(editId, &ok, false);
  if (!ok) v = 0;
  if (direction == kSpinDown) {
    if (v > lowest) dlg.setInt(editId, v - 1, false);
  } else if (v < highest) {
    dlg.setInt(editId, v + 1, false);
  }
}

// Works in hundredths: "1.25" is read as 125 and steps up to 135, "1.35". A step past a bound
// stops on it. The result is written through a 16-bit unsigned cast, so bounds must lie within 0
// to 65535.
void KesDocNumericEdits::SpinEditByTen(Dialog& dlg, int editId, int lowest, int highest,
                                       int direction) {
  std::string text = dlg.text(editId).substr(0, 5);
  size_t lead = text.find_first_not_of(' ');
  text.erase(0, lead == std::string::npos ? text.size() : lead);
  const char dp = DecimalChar();
  int value = 0;
  if (strToInt(text, &value, 2, dp) < 0) return;  // not a number: left alone
  int next;
  if (direction == kSpinDown) {
    if (value <= lowest) return;
    next = std::max(value - 10, lowest);
  } else {
    if (value >= highest) return;
    next = std::min(value + 10, highest);
  }
  std::string out;
  intToStr(static_cast<uint16_t>(next), out, 2, dp);
  dlg.setText(editId, out);
}

void KesDocNumericEdits::SpinEditUnsigned(Dialog& dlg, int editId, unsigned long lowest,
                                          unsigned long highest, int direction) {
  std::string text = dlg.text(editId).substr(0, 9);
  unsigned long v = 0;
  // "%lu": blanks skipped, the digits up to the first other character; an
  // empty text reads as 0.
  size_t i = text.find_first_not_of(" \t");
  if (i != std::string::npos && text[i] >= '0' && text[i] <= '9') v = std::strtoul(text.c_str() + i, nullptr, 10);
  else if (i != std::string::npos) return;
  if (direction == kSpinDown) {
    if (v <= lowest) return;
    --v;
  } else {
    if (v >= highest) return;
    ++v;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%lu", v);
  dlg.setText(editId, buf);
}

void KesDocNumericEdits::SubclassNumericEdit(Dialog& dlg, int editId) {
  if (!dlg.hasControl(editId)) return;
  DialogControl::CharProc before = dlg.setCharProc(editId, numericEditProc);
  // Installing the filter twice must not save the filter itself, or numericEditProc would call
  // itself without end.
  if (before != numericEditProc) {
    g_savedEditProc = before;
    g_saved = true;
  }
}

void KesDocNumericEdits::UnsubclassNumericEdit(Dialog& dlg, int editId) {
  if (!dlg.isOpen() || !dlg.hasControl(editId) || !g_saved) return;
  dlg.setCharProc(editId, g_savedEditProc);
}

bool numericEditProc(Dialog& dlg, int id, char32_t ch) {
  KesDocDialogs* doc = KesDocDialogs::ActiveDocument();
  auto* numeric = dynamic_cast<KesDocNumericEdits*>(doc);
  const char dp = numeric ? numeric->DecimalChar() : '.';
  if (ch >= 32 && !(ch >= '0' && ch <= '9') && ch != cp1252ToUnicode(static_cast<unsigned char>(dp))) {
    if (doc) doc->DefaultBeep();
    return false;
  }
  return g_savedEditProc ? g_savedEditProc(dlg, id, ch) : true;
}

}  // namespace kes
