/*
 * Lays out a modal dialog that shows a text for reading and copying, and registers its template.
 * The constructor takes over the text, DoModal opens the dialog on the parent, and onInitDialog
 * fills the box.
 */
#include "export/html_preview.h"

namespace kes {

namespace {

// The box is 281 x 167 dialog units at (3, 7) of an 8-point dialog.
constexpr ControlDecl kHtmlPreviewControls[] = {
    {HtmlPreviewDialog::kIdText, ControlKind::MultiEdit, "", kCtlReadOnly, 0, 0, QRect(5, 11, 422, 271)},
    {HtmlPreviewDialog::kIdTip, ControlKind::Static,
     "Tip: Press Ctrl+C keys to copy the high-lighted text to the clipboard.", 0, 0, 0, QRect(5, 288, 340, 32)},
    {kIdOk, ControlKind::DefPushButton, "&Close", 0, 0, 0, QRect(352, 290, 75, 23)},
};
const DialogTemplate kHtmlPreviewTemplate{"", HtmlPreviewDialog::kTemplate, "Preview HTML Document",
                                          kHtmlPreviewControls, QSize(432, 326)};
// Must stay below the template: objects of one file are constructed in order, and this one takes
// the finished template.
const DialogTemplateRegistration kHtmlPreviewRegistration(kHtmlPreviewTemplate);

}  // namespace

HtmlPreviewDialog::HtmlPreviewDialog(std::string text, QWidget* parent)
    : Dialog(kHtmlPreviewTemplate), m_text(std::move(text)), m_parent(parent) {}

int HtmlPreviewDialog::DoModal() { return doModal(m_parent); }

bool HtmlPreviewDialog::onInitDialog(intptr_t) {
  setText(kIdText, m_text);
  return true;
}

}  // namespace kes
