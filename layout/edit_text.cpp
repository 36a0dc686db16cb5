/*
 * Edits a text in place on the layout, in a line editor laid over the item or at the cursor.
 * BeginTextEdit takes the item in the document's m_pEditText, or a typed character when that is
 * null, works out font and position, and has CreateTextEditor build the field at editRect. The
 * editor applies the fill character and the limit and follows its text's width, until a key
 * reports the end to the document through OnChildNotify. EndTextEdit passes a kept text to
 * CommitTextEdit, which must happen before the editor is destroyed.
 */
#include "layout/edit_text.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QValidator>

#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "layout/text_commit.h"
#include "platform/codepage.h"
#include "platform/gdi/box_fill.h"
#include "platform/gdi/dc.h"
#include "resources/strings.h"

namespace kes {

namespace {
constexpr int kEditLimit = int(kMaxTextItemChars);
constexpr uint32_t kCmdCursorUp = 20000, kCmdCursorDown = 20001;
constexpr uint32_t kStrEditTextPrompt = 192, kStrUpTo254Characters = 2685;

// The characters of a text: a letter outside the BMP is one, not two.
int characterCount(const QString& s) {
  int n = 0;
  // A surrogate pair is counted by its high half alone: an A followed by one letter outside the
  // BMP is three QChars but counts as 2.
  for (QChar c : s) n += c.isLowSurrogate() ? 0 : 1;
  return n;
}

// Refuses any edit (a paste, an input method's text) that would leave
// the editor more characters than its limit.
class CharacterLimit : public QValidator {
 public:
  CharacterLimit(QObject* parent, int limit) : QValidator(parent), m_limit(limit) {}
  State validate(QString& input, int&) const override {
    return characterCount(input) <= m_limit ? Acceptable : Invalid;
  }

 private:
  int m_limit;
};

// A typed character's code point, 0 for a control (a letter of any
// script is kept in the text).
char32_t typedCharacter(char32_t u) {
  // Turned away are the C0 controls, DEL, the C1 range, surrogates and values past the end of
  // Unicode.
  if (u < 32 || u == 127 || (u >= 0x80 && u < 0xA0) || (u >= 0xD800 && u < 0xE000) || u > 0x10FFFF) return 0;
  return u;
}
// The single character of a key's text, 0 for none or more.
char32_t keyCharacter(const QString& typed) {
  const QList<uint> ucs = typed.toUcs4();
  return ucs.size() == 1 ? typedCharacter(ucs.front()) : 0;
}
}  // namespace

// ---- The editor ----------------------------------------------------------

CEditText::CEditText(CKesView* view, char fill) : QLineEdit(view), m_view(view), m_fill(fill) {
  setObjectName("textEditor");
  setFrame(false);
  setTextMargins(0, 0, 0, 0);
  setContentsMargins(0, 0, 0, 0);
  // textChanged fires for typing, pasting and setText alike, so the width follows each of them.
  connect(this, &QLineEdit::textChanged, this, [this] { FitToText(); });
}

bool CEditText::event(QEvent* e) {
  // Tab ends the edit; it never moves the focus.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Caught here because QWidget's own event handling would use Tab to move the focus before
    // keyPressEvent saw it.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void CEditText::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnChildNotify(kEndKeep);
      return;
    case Qt::Key_Escape:
      OnChildNotify(kEndDrop);
      return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // The view pointer is copied first so that nothing of the editor is needed once the edit has
      // ended; the cursor move follows only after the text has been kept.
      CKesView* view = m_view;
      const uint32_t move = e->key() == Qt::Key_Up ? kCmdCursorUp : kCmdCursorDown;
      OnChildNotify(kEndKeep);
      view->PostCommand(move);
      return;
    }
    case Qt::Key_F3:
      if (e->modifiers() & Qt::ShiftModifier) m_view->PasteTextIntoEditor();
      return;
    default:
      break;
  }
  if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    if (const char32_t u = keyCharacter(e->text())) {
      TypeCharacter(u);
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void CEditText::SetCharacterLimit(int limit) {
  m_limit = limit;
  setValidator(new CharacterLimit(this, limit));
}

bool CEditText::TypeCharacter(char32_t u) {
  if (u == ' ') u = cp1252ToUnicode(static_cast<unsigned char>(m_fill));
  const QString add = QString::fromUcs4(&u, 1);
  QString next = text();
  const int at = hasSelectedText() ? selectionStart() : cursorPosition();
  // The result is built on a copy so that a selection about to be replaced does not count: at a
  // limit of 10, typing over 3 of 10 characters leaves 8 and passes.
  next.replace(at, hasSelectedText() ? selectionLength() : 0, add);
  if (characterCount(next) > m_limit) {
    // The item is full: the program's beep, and the status line says how
    // much a text holds.
    if (CKesDoc* doc = m_view->document()) doc->dialogs().DefaultBeep();
    if (LayoutFrame* frame = m_view->frame()) frame->ShowSimpleText(resourceString(kStrUpTo254Characters).data());
    return false;
  }
  insert(add);
  return true;
}

bool CEditText::OnChildNotify(int command) {
  CKesDoc* doc = m_view->document();
  if (!doc || (command != kEndKeep && command != kEndDrop)) return false;
  doc->EndTextEdit(command == kEndKeep);
  return true;
}

void CEditText::FitToText() {
  const QFontMetrics metrics(font());
  const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
  const int mm = metrics.horizontalAdvance(QStringLiteral("MM"));
  const QRect r = geometry();
  if (r.left() + textWidth + mm >= m_view->clientWidth()) return;  // scrolls its text instead
  // Room for two Ms is kept after the text: 40 pixels of text and 20 for MM ask for 60. Shrinking
  // also repaints the view where the editor stood; growing needs no such step.
  const int wanted = textWidth + mm;
  if (wanted < r.width()) {
    // QRect's right and bottom are the last pixels inside, so 1 is added to get the outer edges:
    // left 10 and width 50 give a right of 59, passed as 60.
    if (CKesDoc* doc = m_view->document())
      doc->UpdateViewsWithRect(106, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    resize(wanted, r.height());
    m_view->repaint(r);
  } else if (wanted > r.width()) {
    resize(wanted, r.height());
  }
}

// ---- The view's side ------------------------------------------------------

bool CKesView::CreateTextEditor(const QFont* font, int limit, std::string_view text, char fill) {
  if (m_textEditor) return false;
  auto* editor = new CEditText(this, fill);
  if (font) editor->setFont(*font);
  editor->SetCharacterLimit(limit);
  editor->setGeometry(editRect);
  // The limit counts characters while the text is held in bytes, so it is turned into a byte
  // length before the cut.
  editor->setText(toQString(text.substr(0, cp1252BytesOfChars(text, size_t(std::max(limit, 0))))));
  editor->setCursorPosition(int(editor->text().size()));
  m_textEditor = editor;
  editor->show();
  editor->setFocus();
  return true;
}

void CKesView::DestroyTextEditor() {
  if (!m_textEditor) return;
  CEditText* editor = m_textEditor;
  // Cleared before the editor is hidden, so that anything the hiding sets off finds no editor and
  // cannot end the edit twice.
  m_textEditor = nullptr;
  editor->hide();
  // The editor may be inside its own key handler.
  editor->deleteLater();
}

bool CKesView::BeginTextEdit(int character) {
  if (!m_doc || !m_doc->m_bReportLoaded || m_textEditor) return false;
  CKesDoc& d = *m_doc;
  TextItem* item = d.m_pEditText;
  const int line = item ? item->bandLine : std::clamp(int(d.m_cursor.line), 0, kLastLayoutLine);
  // The font falls back from the item's to the document's default, then to the stock font, and at
  // last to the widget's own.
  const ScreenFont* sf = d.m_docFonts.Get(item && item->font ? item->font : d.m_docFonts.defaultFont);
  if (!sf) sf = d.m_docFonts.Get(d.m_docFonts.StockFont());
  const QFont qfont = sf ? sf->font : font();
  const QFontMetrics metrics(qfont);
  const int height = sf ? sf->metrics.height + sf->metrics.externalLeading : metrics.height();
  const int descent = item ? item->descent : (sf ? sf->metrics.descent : metrics.descent());
  const char fill = char(d.Pictures().GetTemplateFillChar(item ? item->typeface : d.output().m_defaultFontIndex));

  std::string text;
  if (item) {
    text = item->shownText();
  } else {
    if (character == ' ') {
      text.assign(1, fill);
    } else {
      // A negative character becomes 0 and is refused like any control, before anything has been
      // scrolled.
      const char32_t u = typedCharacter(char32_t(std::max(character, 0)));
      if (!u) return false;
      char one[kLongestCp1252Char];
      text.assign(one, encodeCp1252Char(u, one));
    }
  }
  if (height >= m_clientHeight) {
    QApplication::beep();
    return false;
  }

  // Across: the item's right edge in view, or the cursor an inch clear of
  // the right edge.
  int x;
  if (item) {
    ScrollXIntoView(item->right, true);
    x = item->left - d.m_cursor.scrollX;
  } else {
    x = d.m_cursor.x - d.m_cursor.scrollX;
    if (x < 0 || x >= m_clientWidth - gdi::screenDpiX()) {
      ScrollXIntoView(d.m_cursor.x, false);
      x = d.m_cursor.x - d.m_cursor.scrollX;
    }
  }
  x = std::max(x, 0);

  // Down: the row's baseline plus the descent is the editor's bottom.
  m_caret = QRect();
  ScrollLineIntoView(line, item);
  const int baseline = item ? item->bottom - item->descent : d.m_cursor.y;
  // Baseline 200, descent 4, scroll 50 and height 16 give a top of 138, and so a bottom of 154 in
  // the view.
  int top = baseline + descent - d.m_cursor.scrollY - height;
  if (top <= 0) top = 1;
  // If the bottom is still out of view, the layout scrolls a sixth of an inch more, 16 pixels at
  // 96 dpi, and the top is worked out again because it depends on the scroll position.
  if (baseline + descent - d.m_cursor.scrollY > m_clientHeight) {
    d.m_cursor.scrollY += d.ScreenDpiY() / 6;
    RefreshAllPanes();
    top = std::max(baseline + descent - d.m_cursor.scrollY - height, 1);
  }
  const int textWidth = int(gdi::textWidth(qfont, text) + 0.5);
  const int width = std::min(textWidth + metrics.horizontalAdvance(QStringLiteral("MM")), m_clientWidth - x - 1);

  // Comes before InvalidateItem so that the item's repaint already sees it; a failed
  // CreateTextEditor takes it back.
  m_inPlaceEditor = true;  // no handles while the editor is up
  if (item) InvalidateItem(item);
  editRect = QRect(x, top, std::max(width, 1), height);
  if (!CreateTextEditor(sf ? &qfont : nullptr, kEditLimit, text, fill)) {
    m_inPlaceEditor = false;
    return false;
  }
  d.m_inPlaceEditorOpen = true;
  // The text shows in its own colour (a new one in the default colour)
  // on the window's background.
  const int colour = item ? item->colour : d.m_settings.defaultColour;
  QPalette palette = m_textEditor->palette();
  palette.setColor(QPalette::Base, this->palette().color(QPalette::Base));
  palette.setColor(QPalette::Text, colour == 0 ? this->palette().color(QPalette::WindowText)
                                               : gdi::qColorOfRef(CKesDoc::ColorOfIndex(colour)));
  m_textEditor->setPalette(palette);
  update();
  if (m_layoutFrame) m_layoutFrame->ShowSimpleText(resourceString(kStrEditTextPrompt).data());
  return true;
}

void CKesView::EndTextEdit(bool commit) {
  if (!m_textEditor || !m_doc) return;
  CKesDoc& d = *m_doc;
  int changed = 0;
  if (commit) {
    const std::string text = fromQString(m_textEditor->text());
    // The editor's x is in view coordinates; adding the scroll position gives the layout's: 30 in
    // a view scrolled by 100 is 130.
    CommitTextEdit(d, text, m_textEditor->x() + d.m_cursor.scrollX, m_textEditor->fillChar(), &changed);
  }
  // The view takes the focus while the editor still exists; hiding a focused widget would let Qt
  // pass the focus on elsewhere.
  setFocus();
  DestroyTextEditor();
  // BeginTextEdit reads this as the item to edit, so a leftover pointer would reopen the old item.
  d.m_pEditText = nullptr;
  m_inPlaceEditor = false;
  d.m_inPlaceEditorOpen = false;
  update();
  if (changed) {
    d.UpdateViewsWithHint(108);
    if (d.m_settings.showLeftRuler || d.m_settings.showRightRuler) d.UpdateViewsWithHint(102);
  }
  d.UpdateViewsWithHint(103);
  SyncCursor(0);
  if (m_layoutFrame) {
    // The editor's instruction goes with it: the panes come back with the
    // prompt of the item at the cursor.
    m_layoutFrame->ShowItemPrompt(d.m_cursor.current, true);
    m_layoutFrame->UpdateFormatBar();
  }
}

void CKesView::PasteTextIntoEditor() {
  const QString clip = QApplication::clipboard()->text();
  if (clip.isEmpty()) return;
  const int have = m_textEditor ? characterCount(m_textEditor->text()) : 0;
  int room = int(clip.size());
  // Cuts the paste to what the limit leaves: with 5 characters free and 8 on the clipboard, 5 are
  // sent. Skipped controls do not use up this room.
  if (have + room >= kEditLimit + 1) room = std::max(kEditLimit - have, 0);
  int sent = 0;
  for (uint code : clip.toUcs4()) {
    if (sent >= room) break;
    const char32_t u = typedCharacter(code);
    if (!u) continue;  // line breaks and controls are not typed
    ++sent;
    // Asked anew for each character: without an editor the first one may open it through the
    // document, and the rest are then typed into it.
    if (m_textEditor) {
      if (!m_textEditor->TypeCharacter(u)) break;
    } else if (TypingOpensText(int(u))) {
      m_doc->BeginTextEdit(int(u));
    } else {
      break;
    }
  }
}

void CKesView::keyPressEvent(QKeyEvent* event) {
  if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const char32_t u = keyCharacter(event->text());
    if (u && TypingOpensText(int(u))) {
      m_doc->BeginTextEdit(int(u));
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kes
