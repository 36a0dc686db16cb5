/*
 * Runs a paged sheet as a small state machine that a back end shows through SheetView. The Qt host
 * attaches its view and calls start(), which opens the start page through activate(); clicks then
 * arrive through the user* calls, and endSheet() records the result and tells the view, after
 * which the host calls finish(). m_open and m_ended gate the user* calls, so a click outside a run
 * changes nothing. m_active is an index into m_pages and has to be corrected when a page is taken
 * out.
 */
#include "platform/ui/property_sheet.h"

#include "platform/ui/host.h"

namespace kes {

// ---- pages ---------------------------------------------------------------

PropertyPage::PropertyPage(const DialogTemplate& t, std::string_view caption)
    : Dialog(t), m_pageCaption(caption.empty() ? t.caption : caption) {}

void PropertyPage::setPageModified(bool modified) {
  m_pageModified = modified;
  if (m_sheet) m_sheet->pageModifiedChanged();
}

bool PropertyPage::onSetActive() { return true; }
bool PropertyPage::onKillActive() { return true; }
bool PropertyPage::onApply() {
  onOK();
  return true;
}
void PropertyPage::onReset() {}
bool PropertyPage::onQueryCancel() { return true; }
void PropertyPage::onCommandHelp() {}
void PropertyPage::onOK() {}
void PropertyPage::onCancel() {}

void PropertyPage::onCommand(int id, Notify code) {
  if (!m_sheet || code != Notify::Clicked) return;
  if (id == kIdOk) m_sheet->userOk();
  else if (id == kIdCancel) m_sheet->userCancel();
}

// ---- the sheet -------------------------------------------------------------

PropertySheet::PropertySheet(std::string_view caption, QWidget* parent, int startPage)
    : m_caption(caption), m_parent(parent), m_startPage(startPage) {}

PropertySheet::~PropertySheet() {
  // Pages belong to the caller and may live on, so their back pointers are cleared; each page
  // still listed must therefore be alive at this point.
  for (PropertyPage* p : m_pages) p->m_sheet = nullptr;
}

void PropertySheet::addPage(PropertyPage* page) {
  page->m_sheet = this;
  m_pages.push_back(page);
  if (m_open && m_view) m_view->pageAdded(pageCount() - 1);
}

void PropertySheet::removePage(int index) {
  PropertyPage* p = page(index);
  if (!p) return;
  // The page is closed and unlinked before the view hears of the removal, because the Qt view then
  // destroys the page's view and its tab.
  p->finish();
  p->attachView(nullptr);
  p->m_sheet = nullptr;
  p->m_pageModified = false;
  m_pages.erase(m_pages.begin() + index);
  if (m_open && m_view) m_view->pageRemoved(index);
  // Keeps m_active on the same page: with page 2 active, taking out page 0 makes it 1.
  if (m_active > index) {
    --m_active;
  } else if (m_active == index) {
    // With no old page recorded, activate() has nothing to fall back to, so the neighbour opens
    // even if its onSetActive() declines. Of three pages with 2 active, removing 2 leaves a count
    // of 2 and opens page 1.
    m_active = -1;
    if (m_open && !m_pages.empty()) activate(index < pageCount() ? index : pageCount() - 1);
  }
  pageModifiedChanged();
}

int PropertySheet::pageIndex(const PropertyPage* p) const {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i] == p) return int(i);
  return -1;
}

void PropertySheet::enableOk(bool on) {
  if (m_okEnabled == on) return;
  m_okEnabled = on;
  if (m_view) m_view->sheetChanged();
}

void PropertySheet::setOkText(std::string_view text) {
  m_okText = std::string(text);
  if (m_view) m_view->sheetChanged();
}

PropertyPage* PropertySheet::page(int index) const {
  return index >= 0 && index < pageCount() ? m_pages[size_t(index)] : nullptr;
}

void PropertySheet::setCaption(std::string_view caption) {
  m_caption = std::string(caption);
  if (m_view) m_view->sheetChanged();
}

void PropertySheet::hideApplyButton(bool hide) {
  m_applyHidden = hide;
  if (m_view) m_view->sheetChanged();
}

int PropertySheet::doModal() { return dialogHost().runSheet(*this, m_parent); }

void PropertySheet::endSheet(int result) {
  // The first result wins; later calls in the same run are ignored.
  if (m_ended) return;
  m_ended = true;
  m_result = result;
  if (m_view) m_view->ended();
}

bool PropertySheet::start(QWidget* owner) {
  if (m_pages.empty()) return false;
  if (owner) m_parent = owner;
  m_open = true;
  // Clears what an earlier run left, so one sheet can run again; the OK button's state and text
  // and a hidden Apply are kept.
  m_ended = false;
  m_result = 0;
  m_active = -1;
  m_applyEnabled = false;
  for (PropertyPage* p : m_pages) p->m_pageModified = false;
  int first = m_startPage >= 0 && m_startPage < pageCount() ? m_startPage : 0;
  if (!activate(first)) activate(0);
  onInitSheet();
  return true;
}

void PropertySheet::finish() {
  if (!m_open) return;
  for (PropertyPage* p : m_pages) p->finish();
  m_open = false;
}

bool PropertySheet::activate(int index) {
  PropertyPage* p = page(index);
  if (!p) return false;
  if (!p->isOpen()) {
    // The Qt back end attaches the page's view in this call, so it has to come before the page
    // starts.
    if (m_view) m_view->pageCreating(index);
    p->start(m_parent, 0, false);
  }
  int old = m_active;
  // Set before onSetActive(), so the page already finds itself active there; a refusal counts only
  // when there is another page to go back to.
  m_active = index;
  if (!p->onSetActive() && old >= 0 && old != index) {
    m_active = old;  // the page declined: the old one stays
    return false;
  }
  if (m_view) m_view->activeChanged(m_active);
  return true;
}

bool PropertySheet::setActivePage(int index) {
  if (!page(index)) return false;
  if (index == m_active) return true;
  PropertyPage* current = activePage();
  if (current && !current->onKillActive()) return false;
  return activate(index);
}

bool PropertySheet::applyPages() {
  PropertyPage* current = activePage();
  if (current && !current->onKillActive()) return false;
  for (int i = 0; i < pageCount(); ++i) {
    PropertyPage* p = m_pages[size_t(i)];
    if (!p->isOpen()) continue;
    if (!p->onApply()) {
      // Pages before this one have already applied and are not undone. activate() is called
      // directly because the current page has already agreed to let go above.
      if (i != m_active) activate(i);
      return false;
    }
  }
  return true;
}

bool PropertySheet::userSelectPage(int index) {
  if (!m_open || m_ended) return false;
  return setActivePage(index);
}

bool PropertySheet::userOk() {
  if (!m_open || m_ended || !m_okEnabled) return false;
  // onOkPressed() may end the sheet itself, so m_ended is checked again before any page applies.
  if (!onOkPressed() || m_ended) return false;
  if (!applyPages()) return false;
  endSheet(kIdOk);
  return true;
}

bool PropertySheet::userCancel() {
  if (!m_open || m_ended) return false;
  PropertyPage* current = activePage();
  if (current && !current->onQueryCancel()) return false;
  for (PropertyPage* p : m_pages)
    if (p->isOpen()) p->onReset();
  endSheet(kIdCancel);
  return true;
}

bool PropertySheet::userApply() {
  if (!m_open || m_ended || m_applyHidden || !m_applyEnabled) return false;
  if (!applyPages()) return false;
  m_applyEnabled = false;
  if (m_view) m_view->sheetChanged();
  return true;
}

bool PropertySheet::userHelp() {
  if (!m_open || m_ended) return false;
  return onCommand(kIdHelpCommand);
}

void PropertySheet::onInitSheet() {}

bool PropertySheet::onCommand(int id) {
  if (id != kIdHelpCommand) return false;
  if (PropertyPage* p = activePage()) p->onCommandHelp();
  return true;
}

bool PropertySheet::onOkPressed() { return true; }

void PropertySheet::pageModifiedChanged() {
  bool any = false;
  for (PropertyPage* p : m_pages) any = any || p->m_pageModified;
  // A page's mark turns Apply on; Apply goes off when no page is marked.
  bool want = any;
  if (want != m_applyEnabled) {
    m_applyEnabled = want;
    if (m_view) m_view->sheetChanged();
  }
}

}  // namespace kes
