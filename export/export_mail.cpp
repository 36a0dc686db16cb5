/*
** The export's file goes further: mailed when the mail settings ask for
** it (into a new message of the user's mail program, or, with auto-send
** or burst, straight to the system's sendmail), or, for HTML, opened in
** the desktop's browser. A viewer file travels with its HTML page.
*/

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/rep_io.h"
#include "export/export_run.h"
#include "export/export_sheet.h"
#include "outside/mail/mail.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "resources/message_format.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t { kStrMailNotLoaded = 61840, kStrMailFailed = 61842 };
constexpr size_t kSubjectLimit = 255;
constexpr std::string_view kPageNotMade =
    "The viewer file's HTML page %s could not be made: the file was not mailed.";

// Every occurrence of from in text replaced by to.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string fileTitle(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The current value of a field as the run prints it, the report's hard
// spaces as blanks; at most limit characters (0: all).
std::string fieldText(CKesDoc& doc, int index, size_t limit) {
  CKesComposite* c = doc.composite();
  FieldRecord* f = c && index >= 0 ? c->FieldByIndex(uint32_t(index)) : nullptr;
  if (!f || !f->value) return {};
  char text[1024];
  const size_t n = doc.FormatInsertValue(f, text, sizeof text);
  std::string out(text, limit ? std::min(n, limit) : n);
  for (char& ch : out)
    if (uint8_t(ch) == c->m_hardSpace) ch = ' ';
  return out;
}

}  // namespace

void CKesExport::PrepareMailTexts() {
  CKesDoc& doc = *m_pDoc;
  if (!doc.repIO()) return;
  ReportMailSettings& mail = doc.repIO()->m_kept.mail;
  if (mail.subjectField >= 0) mail.subject = fieldText(doc, mail.subjectField, kSubjectLimit);
  if (mail.messageField >= 0) mail.message = fieldText(doc, mail.messageField, 0);
}

void CKesExport::SetBurstRecipient() {
  CKesDoc& doc = *m_pDoc;
  const int field = doc.repIO() ? doc.repIO()->m_kept.mail.recipientField : -1;
  std::string recipient = fieldText(doc, field, 0);
  m_burstRecipient = recipient.empty() ? std::string(" ") : std::move(recipient);
}

int CKesExport::MailExport(const std::string& path) {
  CKesDoc& doc = *m_pDoc;
  if (path.empty() || !doc.repIO()) return 0;
  const ReportMailSettings& settings = doc.repIO()->m_kept.mail;
  mail::Message message;
  message.attachments.push_back({path, fileTitle(path)});
  // A viewer file goes with its HTML page, made as the viewer page would
  // make it when no export made it; one that cannot be made is named, and
  // nothing is mailed without it.
  if (path.find(".pdi") != std::string::npos) {
    const std::string page = replaceAll(path, ".pdi", ".html");
    if (!fileReadProblem(page).empty() &&
        !writeWholeFile(page, ViewerPageText(DefaultViewerPageValues(path)))) {
      doc.messages().ShowError(formatMessageText(kPageNotMade, {page}));
      return 0;
    }
    message.attachments.push_back({page, fileTitle(page)});
  }
  doc.dialogs().SetWaitCursor(true);
  // A burst file goes to its group's recipient; one that no record of
  // the run addressed opens in the mail program for the user to address.
  const bool burst = settings.burst != 0;
  const bool unattended = burst ? m_burstRecipient.has_value() : settings.autoSend != 0;
  if (burst || settings.autoSend)
    for (std::string& name : MailRecipients(burst ? m_burstRecipient.value_or("") : settings.address))
      if (!name.empty()) message.recipients.push_back(std::move(name));
  message.subject = settings.subject;
  message.text = settings.message;
  const std::string sendmail =
      profileString(libraryManager().iniPath(), "Mail", "Sendmail", "/usr/sbin/sendmail");
  const mail::Result r = unattended ? mail::SendUnattended(message, sendmail) : mail::OpenInMailProgram(message);
  doc.dialogs().SetWaitCursor(false);
  if (r == mail::Result::Sent) return 1;
  // A burst run says a failure once, not once for every file.
  if (burst && m_burstMailFailureSaid) return 0;
  m_burstMailFailureSaid = burst;
  doc.messages().ShowError(resourceString(r == mail::Result::NoMailProgram ? kStrMailNotLoaded : kStrMailFailed));
  return 0;
}

void CKesExport::OpenInBrowser(const std::string& path) {
  // xdg-open takes a local file by its path; a failed start is silent, and
  // what the browser writes is not this program's output.
  startDetached("xdg-open", {absolutePath(path)});
}

std::vector<std::string> CKesExport::MailRecipients(std::string_view text) {
  std::vector<std::string> names;
  std::string name;
  bool afterSeparator = false;
  // The text is read as if a separator ended it.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char ch = i < text.size() ? text[i] : ';';
    if (ch == ' ' || ch == ',' || ch == ';') {
      if (!afterSeparator) names.push_back(std::move(name));
      name.clear();
      afterSeparator = true;
      continue;
    }
    name += ch;
    afterSeparator = false;
  }
  return names;
}

}  // namespace kes
