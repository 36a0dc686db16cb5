/*
** Mail for the export: a message with its subject, text, recipients and
** attached files goes either to the user's mail program in a new message
** (xdg-email, which shows it for editing and sending) or, unattended,
** straight to the system's sendmail interface as a MIME message.
**
** xdg-email returns before the mail program has read the attachments, so
** each file is handed over as a numbered copy in an owner-only folder of
** its own, which stays. The MIME message for sendmail is written to a
** file in that folder too and deleted once sendmail has taken it.
*/
#pragma once

#include <string>
#include <vector>

namespace kes::mail {

struct Attachment {
  std::string path;   // the file as it stands
  std::string title;  // the name the message shows
};

struct Message {
  std::string subject, text;
  std::vector<std::string> recipients;  // addresses; none: the user fills them in
  std::vector<Attachment> attachments;
};

enum class Result {
  Sent,           // handed over: the mail program took it, or sendmail accepted it
  NoMailProgram,  // the program is missing or found no mail tool
  Failed,         // anything else
};

// The folder of the copies (created owner-only when missing); empty when
// it cannot be made.
std::string MailFolder();

// Whether the user's mail program can be asked for: WIN.INI [MAIL] MAPI
// when present, else whether the desktop's mail tool (xdg-email) is on
// the PATH.
bool MailProgramAvailable();

// Opens a new message of the user's mail program.
Result OpenInMailProgram(const Message& message);

// Sends the message through the sendmail program given ("-t -i": the
// recipients from its headers).
Result SendUnattended(const Message& message, const std::string& sendmail);

// Writes the MIME form sendmail is given into a file: headers, the text
// and each attachment in base64, read and encoded piece by piece. False
// when the file cannot be written or an attachment cannot be read.
bool WriteMimeFile(const Message& message, const std::string& path);

}  // namespace kes::mail
