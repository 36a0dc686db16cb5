/*
 * Hands the design of a new report to a separate wizard program and takes the result back.
 * RunWizard writes a description of the master table to a temporary file, starts the program and
 * disables the frame; a timer then calls PollWizard until the process has ended. That either runs
 * the script the wizard wrote or empties the report. m_running marks the time between start and
 * end, m_file is open just while the input is written, and the script's path is kept in the
 * document, where the later steps find it.
 */
#include "app/wizard_bridge.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <QGuiApplication>

#include "app/instant_report.h"
#include "app/main_frame.h"
#include "app/report_script.h"
#include "composite/composite.h"
#include "composite/data_access.h"
#include "data/sql/composite_sql.h"
#include "data/xbase/doc_xbase.h"
#include "document/kes_doc.h"
#include "layout/band_view.h"
#include "model/field_record.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/tempfiles.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t { kStrCannotOpenScript = 1148, kStrCannotExecute = 1079, kStrInputNotWritten = 7160 };
// The feed's status for its normal end, which must not be reported as an error.
enum : int { kNoMoreRecords = 3075 };

// The kind written for a field that is not numeric: 0 character, 2 date,
// 3 logical, 4 memo, 5 datetime, 6 time; any other type 0.
int fieldKind(const FieldRecord* f) {
  static constexpr std::pair<uint32_t, int> kKinds[] = {
      {kKindDate, 2}, {kKindLogical, 3}, {kKindMemo, 4}, {kKindDateTime, 5}, {kKindTime, 6}};
  for (auto [type, kind] : kKinds)
    if (f->type() == type) return kind;
  return 0;
}

std::string iniPath() { return libraryManager().iniPath(); }
int iniInt(const char* key, int fallback) { return getPrivateProfileInt("Special", key, fallback, iniPath()); }

void removeFile(const std::string& path) { std::remove(path.c_str()); }

bool hasBytes(const std::string& path) {
  // With the error_code overload a missing file gives false instead of an exception.
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return !error && size > 0;
}

}  // namespace

WizardBridge::WizardBridge(CKesDoc& doc, FrameSource frame) : m_doc(doc), m_frame(std::move(frame)) {
  m_timer.setInterval(kPollMs);
  // The captured pointer stays good because the timer is a member and the class can be neither
  // copied nor assigned.
  QObject::connect(&m_timer, &QTimer::timeout, [this] { PollWizard(); });
}

// The input file holds report data, so it is removed even if the wizard's end was not seen. The
// script's path belongs to the document and is left alone.
WizardBridge::~WizardBridge() {
  if (m_file) std::fclose(m_file);
  if (!m_inputPath.empty()) removeFile(m_inputPath);
}

std::string WizardBridge::WizardProgram() {
  std::string program = profileString(iniPath(), "Special", "WizardEXE", "", 261);
  return program.empty() ? libraryManager().GetWizardPath() : program;
}

bool WizardBridge::IsWizardAvailable() {
  const std::string program = WizardProgram();
  return pathExists(program) && !isDirectory(program);
}

bool WizardBridge::WriteText(std::string_view text) {
  // Without an open file this is false, as after a short write, so callers can chain writes with
  // && and stop at the first failure. Empty text writes a blank line.
  return m_file && std::fwrite(text.data(), 1, text.size(), m_file) == text.size() && WriteLineEnd();
}

bool WizardBridge::WriteLineEnd() { return m_file && std::fwrite("\r\n", 1, 2, m_file) == 2; }

bool WizardBridge::WriteKeyValue(std::string_view key, std::string_view value) {
  std::string line;
  line.reserve(key.size() + value.size() + 1);
  line.append(key).append("=").append(value);
  return WriteText(line);
}

void WizardBridge::showWriteError() {
  m_doc.messages().ShowMessageFormat(resourceString(kStrInputNotWritten), m_inputPath);
}

bool WizardBridge::closeInput() {
  if (!m_file) return true;
  // Buffered data may reach the disk as late as this call, so a full disk can show up first here
  // and the result must count as a write result.
  const bool ok = std::fclose(m_file) == 0;
  m_file = nullptr;
  return ok;
}

bool WizardBridge::writeTableDef() {
  CKesComposite* c = m_doc.composite();
  if (!WriteText("[TableDef]")) return false;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
    std::string value;
    if (f->type() == kKindNumeric) {
      // The integer part is the width less the decimals: width 10 with 2 decimals gives 1,8,2.
      value = "1," + std::to_string(f->width - f->decimals) + "," + std::to_string(f->decimals);
    } else {
      const int kind = fieldKind(f);
      // Datetime and time fields take their width in characters from the document; the others give
      // their own, so a character field of width 30 is written as 0,30.
      const int width = kind == 5 || kind == 6 ? m_doc.GetFieldWidthChars(f) : f->width;
      value = std::to_string(kind) + "," + std::to_string(width);
    }
    if (!WriteKeyValue(f->name, value)) return false;
  }
  return true;
}

// The value as output formats it, cut to 50 characters; a memo's window
// is filled with the start of its text first. status: the memo's read
// error, else 0.
std::string WizardBridge::valueText(FieldRecord* f, int& status) {
  status = 0;
  CKesComposite& c = *m_doc.composite();
  if (f->isMemo() && f->value && c.memoSource()) {
    status = c.FillMemoWindow(f, f->value, -1, false);
    if (status == 0) status = c.FillMemoWindow(f, f->value, 0, false);
    if (status != 0) {
      // Status 1 gives way to the composite's own code when it has one, so that writeRows reports
      // that code.
      if (status == 1 && c.status()) status = c.status();
      return {};
    }
  }
  // A whole number of width 6 has room for every value of its column.
  const bool widened = !isXbase() && f->type() == kKindNumeric && f->width == 6 && f->decimals == 0;
  // Widened just for this one call and put back at once, because the record is the document's own
  // and its width matters elsewhere.
  if (widened) f->width = 20;
  std::string text = m_doc.FormatChartValue(f, f->value);
  if (widened) f->width = 6;
  if (text.size() > size_t(kValueChars)) text.resize(size_t(kValueChars));
  // A line break would end the key line early.
  std::replace_if(text.begin(), text.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, ' ');
  return text;
}

// Tells two failures apart: an engine error is shown here and returns false with writeFailed still
// false, while a file error sets writeFailed and is left for writeInput to show.
bool WizardBridge::writeRows(int recordLimit, bool& writeFailed) {
  CKesComposite& c = *m_doc.composite();
  // The SQL edition's statement selects every column, not only those the
  // layout uses.
  auto* sql = dynamic_cast<KesCompositeSql*>(&c.dataAccess());
  if (sql) sql->SetReadAllFields(true);
  int status = c.BeginRecordFeed();
  // Switched off before the status is looked at, so a failed start does not leave the data access
  // reading all columns.
  if (sql) sql->SetReadAllFields(false);
  if (status != 0) {
    c.ReportEngineError(status);
    return false;
  }
  char section[32];
  for (int n = 1; n <= recordLimit; ++n) {
    status = c.NextFeedRecord();
    if (status == kNoMoreRecords) break;
    if (status != 0) break;
    std::snprintf(section, sizeof section, "[Row%u]", unsigned(n));
    // The line end first gives the blank line between sections.
    if (!WriteLineEnd() || !WriteText(section)) {
      writeFailed = true;
      break;
    }
    for (FieldRecord* f = c.firstField(); f && !writeFailed; f = f->nextInList) {
      const std::string text = valueText(f, status);
      if (status != 0) break;
      writeFailed = !WriteKeyValue(f->name, text);
    }
    if (status != 0 || writeFailed) break;
  }
  // Reached from all exits of the loop, so a feed that was begun is closed before an error is
  // shown.
  c.EndRecordFeed();
  if (status != 0 && status != kNoMoreRecords) {
    c.ReportEngineError(status);
    return false;
  }
  return !writeFailed;
}

bool WizardBridge::writeInput(int recordLimit) {
  // 120 stands in for a missing or negative setting and gives a pitch of 1200 / 120 = 10.
  const int points = m_doc.m_settings.defaultPoints > 0 ? m_doc.m_settings.defaultPoints : 120;
  std::string width;
  // Tenths times ten are hundredths. The clamp keeps the cast to 16 bits from wrapping: 70000
  // becomes 65535 and not 4464.
  intToStr(uint16_t(std::clamp(PrintableWidthTenths(m_doc) * 10, 0, 65535)), width, 2, '.');
  CMainFrame* frame = m_frame ? m_frame() : nullptr;
  // Offscreen there is no window a wizard could address.
  const bool native = frame && QGuiApplication::platformName() != "offscreen";
  const unsigned long long window = native ? static_cast<unsigned long long>(frame->winId()) : 0;
  bool writeFailed = !(WriteText("[System]") && WriteKeyValue("Product", isXbase() ? "0" : "1") &&
                       WriteKeyValue("Pitch", std::to_string(1200u / unsigned(points))) &&
                       WriteKeyValue("PageWidth", width) && WriteKeyValue("Window", std::to_string(window)) &&
                       WriteLineEnd() && writeTableDef());
  // Rows that failed without a write error have had their message shown, so the file is closed and
  // no second message follows.
  if (!writeFailed && !writeRows(recordLimit, writeFailed) && !writeFailed) {
    closeInput();
    return false;
  }
  if (!closeInput()) writeFailed = true;
  if (writeFailed) showWriteError();
  return !writeFailed;
}

bool WizardBridge::RunWizard() {
  CKesComposite* c = m_doc.composite();
  // The table description needs a composite, and a second start would replace the paths the
  // running wizard is using.
  if (!c || m_running) return false;
  const std::string program = WizardProgram();
  std::string script = createTempFile("WZO", "tmp");
  m_doc.m_scriptPath = script;
  if (!m_inputPath.empty()) removeFile(m_inputPath);
  m_inputPath = createTempFile("WZI", "tmp");
  int recordLimit = iniInt("WizardRecordLimit", kDefaultRecordLimit);
  if (recordLimit < 1) recordLimit = kDefaultRecordLimit;

  // The file made by the temporary-file service is the owner's alone.
  m_file = m_inputPath.empty() ? nullptr : std::fopen(m_inputPath.c_str(), "wb");
  // For the failures below: removes both temporary files and forgets the input path, so the
  // destructor does not try again.
  auto dropFiles = [&] {
    if (!m_inputPath.empty()) removeFile(m_inputPath);
    if (!script.empty()) removeFile(script);
    m_inputPath.clear();
  };
  if (!m_file) {
    m_doc.messages().ShowMessageFormat(resourceString(kStrCannotOpenScript), m_inputPath);
    dropFiles();
    return false;
  }
  if (!writeInput(recordLimit)) {
    dropFiles();
    return false;
  }

  // Xbase passes the path of the master file. SQL passes the table name, quoted with the data
  // source's own quote character when it has one.
  std::string master = isXbase() ? m_doc.xbase().m_masterFilePath : m_doc.m_masterTablePath;
  if (!isXbase()) {
    const std::string quote = c->dataAccess().GetIdentifierQuote();
    if (!quote.empty()) {
      std::string quoted;
      AppendQuotedIdentifier(quoted, master, quote[0]);
      master = quoted;
    }
  }
  if (!m_process.start(program, {m_inputPath, script, master})) {
    m_doc.messages().ShowMessageFormat(resourceString(kStrCannotExecute),
                                       static_cast<unsigned long>(m_process.errorCode()));
    dropFiles();
    return false;
  }
  m_doc.dialogs().DropInsertFieldWindow();
  // Must be set before PollWizard is called below, which does nothing while this is false.
  m_running = true;
  enableFrame(false);
  m_timer.start();
  // A wizard that has ended already is finished or cancelled at once.
  PollWizard();
  return true;
}

void WizardBridge::enableFrame(bool enable) {
  if (CMainFrame* frame = m_frame ? m_frame() : nullptr) frame->setEnabled(enable);
}

// Shared by finish and cancel. With m_running cleared and the timer stopped, later polls have no
// effect.
void WizardBridge::endWizard() {
  m_timer.stop();
  m_running = false;
  enableFrame(true);
  if (!m_inputPath.empty()) removeFile(m_inputPath);
  m_inputPath.clear();
}

void WizardBridge::PollWizard() {
  if (!m_running || m_process.running()) return;
  // A reference to the document's string, so the file has to be removed before the path is
  // cleared.
  const std::string& script = m_doc.m_scriptPath;
  // All three are needed: a wizard that ends with 0 but leaves its script file empty is treated as
  // cancelled.
  if (m_process.exitCode() == 0 && !script.empty() && hasBytes(script)) return OnWizardFinished();
  // Cancelled: the empty script file goes, and so does the report the
  // wizard was to build.
  endWizard();
  if (!script.empty()) removeFile(script);
  m_doc.m_scriptPath.clear();
  emptyReport();
}

void WizardBridge::emptyReport() {
  m_doc.ResetReport(true);
  CMainFrame* frame = m_frame ? m_frame() : nullptr;
  if (frame && frame->bandPane()) frame->bandPane()->SetPaneWidth(0);
}

void WizardBridge::OnWizardFinished() {
  // Done first, so that the frame is enabled again and the input file gone before the script runs.
  endWizard();
  const bool built = RunReportScript(m_doc);
  // The report was built from no file of the user's: the script goes, or
  // is kept in the temporary folder, outside the program's own folder
  // that goes with the program.
  const std::string script = std::exchange(m_doc.m_scriptPath, std::string());
  // By default the script is deleted; any value but 0 keeps it.
  if (iniInt("SaveWizScript", 0) == 0) {
    if (pathExists(script)) removeFile(script);
  } else if (pathExists(script)) {
    std::error_code error;
    // The error is ignored: if the move fails, the script stays where it was.
    std::filesystem::rename(script, tempFolder() + std::string(fileNamePart(script)), error);
  }
  if (!built) emptyReport();
  if (CMainFrame* frame = m_frame ? m_frame() : nullptr) frame->activateWindow();
}

}  // namespace kes
