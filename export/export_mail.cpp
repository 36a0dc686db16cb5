/*
** The export's file goes further: mailed when the mail settings ask for
** it (into a new message of the user's mail program, or, with auto-send
** or burst, straight to the system's sendmail), or, for HTML, opened in
** the desktop's browser. A viewer file travels with its HTML page.
*/
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
constexpr std::string_view kBurstFileKept = "No address for 1 of the burst files: it was not mailed and is kept as %s.";
constexpr std::string_view kBurstFilesKept =
    "No address for %d of the burst files: they were not mailed and are kept as %s.";
constexpr std::string_view kBurstFileNotKept =
    "The burst file of a group without an address could not be kept as %s: %s";
// The kept files a message names; more are counted.
constexpr size_t kKeptNamesSaid = 10;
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

// The name a burst file is kept under beside the export's: the name
// without its extension, "~~", a number from number on, the extension;
// the first such name that names nothing.
std::string keptBurstName(const std::string& path, int number) {
  const size_t slash = path.rfind('/'), dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  for (int n = std::max(number, 1);; ++n) {
    const std::string name = stem + "~~" + std::to_string(n) + extension;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
  }
}

}  // namespace

bool CKesExport::MailBurstFile(const std::string& path, int number, bool last) {
  // A file no record of the run addressed goes to the mail program.
  bool addressed = !m_burstRecipient.has_value();
  if (!addressed)
    for (const std::string& name : MailRecipients(*m_burstRecipient)) addressed = addressed || !name.empty();
  if (addressed) {
    MailExport(path);
    return true;
  }
  if (last) {
    m_burstKept.push_back(path);
    return false;
  }
  const std::string kept = keptBurstName(path, number);
  if (std::rename(path.c_str(), kept.c_str()) != 0) {
    m_pDoc->messages().ShowErrorFormat2(kBurstFileNotKept, kept, std::string(std::strerror(errno)));
    return true;
  }
  m_burstKept.push_back(kept);
  return false;
}

void CKesExport::SayBurstFilesKept() {
  if (m_burstKept.empty()) return;
  std::string names;
  for (size_t i = 0; i < m_burstKept.size() && i < kKeptNamesSaid; ++i) names += (i ? ", " : "") + m_burstKept[i];
  if (m_burstKept.size() > kKeptNamesSaid) names += " and " + std::to_string(m_burstKept.size() - kKeptNamesSaid) + " more";
  if (m_burstKept.size() == 1) m_pDoc->messages().ShowWarningFormat(kBurstFileKept, names);
  else m_pDoc->messages().ShowWarningFormat2(kBurstFilesKept, int(m_burstKept.size()), names);
  m_burstKept.clear();
}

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
  // The printed form makes a line break a blank: the addresses end where
  // the value's first line does, as MailRecipients reads them.
  const CKesComposite* c = doc.composite();
  const FieldRecord* f = c && field >= 0 ? c->FieldByIndex(uint32_t(field)) : nullptr;
  if (f && f->value && !(f->type() & (kKindNumeric | kKindDate | kKindTime | kKindDateTime | kKindLogical)))
    recipient.resize(std::min(recipient.size(), std::string_view(reinterpret_cast<const char*>(f->value)).find_first_of("\r\n")));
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
  // A line break ends the addresses: what follows it would only be more
  // recipients, or headers, smuggled into a field.
  text = text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
  std::vector<std::string> names;
  std::string part;
  // Whether the part holds a mailbox's own marks: <address>, a quoted
  // name or a comment.
  bool mailbox = false;
  auto endPart = [&] {
    if (mailbox) {
      // "Smith, John" <js@example.org> is one recipient, blanks and all.
      const size_t first = part.find_first_not_of(" \t"), last = part.find_last_not_of(" \t");
      if (first != std::string::npos) names.push_back(part.substr(first, last - first + 1));
    } else {
      // Plain addresses may stand apart by blanks too.
      for (size_t at = 0; at < part.size();) {
        const size_t from = part.find_first_not_of(" \t", at);
        if (from == std::string::npos) break;
        const size_t to = std::min(part.find_first_of(" \t", from), part.size());
        names.push_back(part.substr(from, to - from));
        at = to;
      }
    }
    part.clear();
    mailbox = false;
  };
  // Commas and semicolons separate mailboxes outside a quoted name, a
  // comment and <address>, as in a mail header.
  bool quoted = false, angle = false;
  int comments = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if ((quoted || comments > 0) && ch == '\\' && i + 1 < text.size()) {
      part += ch;
      part += text[++i];
      continue;
    }
    if (quoted) {
      quoted = ch != '"';
    } else if (comments > 0) {
      comments += ch == '(' ? 1 : ch == ')' ? -1 : 0;
    } else if (angle) {
      angle = ch != '>';
    } else if (ch == ',' || ch == ';') {
      endPart();
      continue;
    } else if (ch == '"' || ch == '(' || ch == '<') {
      quoted = ch == '"';
      comments = ch == '(' ? 1 : 0;
      angle = ch == '<';
      mailbox = true;
    }
    part += ch;
  }
  endPart();
  // No address at all is one empty one: a group whose send-to is blank.
  if (names.empty()) names.emplace_back();
  return names;
}

}  // namespace kes
