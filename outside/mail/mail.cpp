/*
 * Hands a message with its attachments to xdg-email or to a sendmail program, or writes it out as
 * a MIME file. Both sending paths first get the folder from MailFolder and put numbered files
 * there. OpenInMailProgram copies each attachment and passes the paths of the copies as arguments;
 * SendUnattended lets WriteMimeFile build one message file, gives it to the program as input and
 * removes it. The counter behind the numbers is the only state the calls share.
 */
#include "outside/mail/mail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "platform/process.h"

namespace kes::mail {

namespace {

// xdg-email's exit code when it finds no mail tool to run.
constexpr int kNoToolFound = 3;

std::atomic<unsigned> g_copyNumber{0};

// The number keeps two attachments of the same title apart: with the counter at 4, the title
// "a/b.txt" becomes "5-a_b.txt" in the folder.
std::string numberedName(const std::string& folder, const std::string& title) {
  // A title with a folder in it stays in the mail folder.
  std::string name = title;
  for (char& ch : name)
    if (ch == '/') ch = '_';
  if (name.empty() || name == "." || name == "..") name = "attachment";
  return folder + "/" + std::to_string(++g_copyNumber) + "-" + name;
}

bool copyFile(const std::string& from, const std::string& to) {
  std::FILE* in = kes::openRegularStream(from);
  if (!in) return false;
  std::FILE* out = std::fopen(to.c_str(), "wb");
  bool ok = out != nullptr;
  char buffer[1 << 15];
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
  // fread gives 0 at the end of the file and on a read error alike; only ferror tells them apart.
  ok = ok && !std::ferror(in);
  std::fclose(in);
  // Closing writes out what is still buffered, so a full disk may show only here. The partial copy
  // is then removed.
  if (out && std::fclose(out) != 0) ok = false;
  if (!ok) std::remove(to.c_str());
  return ok;
}

// A header's text: line breaks would start headers of their own.
std::string headerText(std::string_view text) {
  std::string out;
  for (char ch : text) out += (ch == '\r' || ch == '\n') ? ' ' : ch;
  return out;
}

// Texts other than plain ASCII go as an encoded word (Windows-1252).
std::string encodedHeader(std::string_view text) {
  bool plain = true;
  for (unsigned char ch : text) plain = plain && ch >= 0x20 && ch < 0x7F;
  if (plain) return std::string(text);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "=?windows-1252?Q?";
  // A blank is written as "_", so a real "_" must go as hex, like "=" and "?", which have a
  // meaning of their own in the encoded word. The bytes 41 F1 5F become "A=F1=5F".
  for (unsigned char ch : text) {
    if (ch == ' ') out += '_';
    else if (ch >= 0x21 && ch < 0x7F && ch != '=' && ch != '?' && ch != '_') out += char(ch);
    else out += {'=', kHex[ch >> 4], kHex[ch & 15]};
  }
  return out + "?=";
}

void putBase64(std::FILE* out, const unsigned char* p, size_t n, int& column) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < n; i += 3) {
    // Three bytes make 24 bits, read off as four 6-bit digits; missing bytes count as zero and
    // their digits become "=". The single byte 4D gives the digits 19 and 16, so "TQ==".
    const unsigned v = unsigned(p[i]) << 16 | (i + 1 < n ? unsigned(p[i + 1]) << 8 : 0u) | (i + 2 < n ? p[i + 2] : 0u);
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], i + 1 < n ? kDigits[(v >> 6) & 63] : '=',
                          i + 2 < n ? kDigits[v & 63] : '='};
    std::fwrite(quad, 1, 4, out);
    // A line is full at 76 characters, 19 groups or 57 bytes. The column belongs to the caller, so
    // a line carries on from one buffer to the next.
    if ((column += 4) >= 76) {
      std::fputs("\r\n", out);
      column = 0;
    }
  }
}

bool putAttachment(std::FILE* out, const Attachment& a, const char* boundary) {
  std::FILE* in = kes::openRegularStream(a.path);
  if (!in) return false;
  const std::string title = headerText(a.title);
  std::fprintf(out,
               "--%s\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: attachment; filename=\"%s\"\r\n\r\n",
               boundary, encodedHeader(title).c_str());
  // Whole groups of three bytes at a time, so the lines run on.
  unsigned char buffer[3 * 8192];
  int column = 0;
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) putBase64(out, buffer, n, column);
  const bool ok = !std::ferror(in);
  std::fclose(in);
  // A last line of exactly 76 characters already has its line break.
  if (column) std::fputs("\r\n", out);
  return ok;
}

}  // namespace

std::string MailFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrin-mail-" + std::to_string(unsigned(::getuid()));
  // A folder left from an earlier call is no failure; the checks below decide whether it can
  // serve.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Only a real folder of this user, closed to others, is used.
  struct stat st {};
  // lstat does not follow a symbolic link, so a link under this name fails the directory test.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder;
}

bool MailProgramAvailable() {
  // The profile entry wins whenever it is present: a value of 0 answers false without a look at
  // the PATH.
  if (auto v = profileValue(kWinIni, "MAIL", "MAPI")) return profileIntFromText(*v) != 0;
  return !QStandardPaths::findExecutable("xdg-email").isEmpty();
}

Result OpenInMailProgram(const Message& message) {
  const std::string folder = MailFolder();
  if (folder.empty()) return Result::Failed;
  std::vector<std::string> args = {"--utf8"};
  // Subject and text are held in Windows-1252, while --utf8 announces UTF-8 arguments, so both are
  // converted.
  if (!message.subject.empty()) args.insert(args.end(), {"--subject", cp1252ToUtf8(message.subject)});
  if (!message.text.empty()) args.insert(args.end(), {"--body", cp1252ToUtf8(message.text)});
  for (const Attachment& a : message.attachments) {
    const std::string copy = numberedName(folder, a.title);
    if (!copyFile(a.path, copy)) return Result::Failed;
    args.insert(args.end(), {"--attach", copy});
  }
  args.insert(args.end(), message.recipients.begin(), message.recipients.end());
  Process p;
  if (!p.start("xdg-email", args)) return Result::NoMailProgram;
  p.wait(-1);
  if (p.exitCode() == 0) return Result::Sent;
  return p.exitCode() == kNoToolFound ? Result::NoMailProgram : Result::Failed;
}

bool WriteMimeFile(const Message& message, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  static const char kBoundary[] = "=_kestrin_part_boundary_7c1d";
  std::string to;
  for (const std::string& r : message.recipients) to += (to.empty() ? "" : ", ") + headerText(r);
  if (!to.empty()) std::fprintf(out, "To: %s\r\n", to.c_str());
  std::fprintf(out, "Subject: %s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"%s\"\r\n\r\n",
               encodedHeader(headerText(message.subject)).c_str(), kBoundary);
  std::fprintf(out, "--%s\r\nContent-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: 8bit\r\n\r\n",
               kBoundary);
  // Lines end in CR LF.
  std::string text;
  for (size_t i = 0; i < message.text.size(); ++i) {
    const char ch = message.text[i];
    // A bare LF gains a CR, while an existing CR LF passes unchanged.
    if (ch == '\n' && (i == 0 || message.text[i - 1] != '\r')) text += '\r';
    text += ch;
  }
  std::fwrite(text.data(), 1, text.size(), out);
  // The line break before a boundary counts as part of the boundary, so the text needs one after
  // it.
  std::fputs("\r\n", out);
  bool ok = true;
  // Once an attachment fails, the later ones are skipped, but the file is still ended and closed.
  for (const Attachment& a : message.attachments) ok = ok && putAttachment(out, a, kBoundary);
  std::fprintf(out, "--%s--\r\n", kBoundary);
  // The single writes go unchecked because the stream remembers an error until it is asked here.
  if (std::ferror(out)) ok = false;
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

Result SendUnattended(const Message& message, const std::string& sendmail) {
  const std::string folder = MailFolder();
  if (folder.empty()) return Result::Failed;
  const std::string file = numberedName(folder, "message.eml");
  if (!WriteMimeFile(message, file)) {
    // A failed write can leave a partial file behind.
    std::remove(file.c_str());
    return Result::Failed;
  }
  // The message copy holds the whole export: it goes whatever sendmail
  // made of it.
  Process p;
  p.setInputFile(file);
  const bool started = p.start(sendmail, {"-t", "-i"});
  if (started) p.wait(-1);
  std::remove(file.c_str());
  if (!started) return Result::NoMailProgram;
  return p.exitCode() == 0 ? Result::Sent : Result::Failed;
}

}  // namespace kes::mail
