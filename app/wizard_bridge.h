/*
** The report wizard bridge. File New > Report Wizards hands the design of
** the new report to the wizard program (keswiz): the bridge describes the
** master table in an input file (its fields, then up to the record limit
** of sample rows), starts the program with the input path, the path of the
** report script it is to write and the master table's name as separate
** arguments (no shell), and keeps the main frame disabled while it runs,
** polling it every two seconds.
**
** A wizard that ends with 0 after writing a script has finished (also
** one that ended before the bridge first looked): the
** script builds the report (RunReportScript), and a script that fails
** leaves no report. Any other end, a script that is empty or missing
** included, is a cancel, which leaves no report either. The report the
** wizard builds is untitled, as any new report. The input file holds
** report data: it is made owner-only and removed once the wizard ends.
**
** Input file (Windows-1252 text, each line ending CR LF):
**   [System]  Product (1 SQL, 0 Xbase), Pitch, PageWidth, Window
**   [TableDef] name=1,integers,decimals | name=kind,width
**   [Row1] ... name=value, each value cut to 50 characters
*/
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <QTimer>

#include "platform/process.h"

namespace kes {

class CKesDoc;
class CMainFrame;
struct FieldRecord;

class WizardBridge {
 public:
  enum : int { kTimerId = 101, kPollMs = 2000, kDefaultRecordLimit = 20, kValueChars = 50 };
  // The frame to disable while the wizard runs (null: none).
  using FrameSource = std::function<CMainFrame*()>;

  WizardBridge(CKesDoc& doc, FrameSource frame);
  ~WizardBridge();
  WizardBridge(const WizardBridge&) = delete;
  WizardBridge& operator=(const WizardBridge&) = delete;

  // [Special] WizardEXE, else keswiz as the file locator finds it.
  static std::string WizardProgram();
  // True when the wizard program exists as a file.
  static bool IsWizardAvailable();

  // Writes the input file over the open master table and starts the
  // wizard: true when it was started (or had already ended); false after
  // an error that was shown.
  bool RunWizard();
  // Timer 101: once the wizard has ended, finishes (status 0 with a
  // script) or cancels.
  void PollWizard();
  // Runs the wizard's script into the report and enables the frame. The
  // report is untitled, built from no file (the script is deleted, or
  // with [Special] SaveWizScript moved into the temporary folder).
  void OnWizardFinished();
  bool IsRunning() const { return m_running; }
  Process& process() { return m_process; }
  const std::string& inputPath() const { return m_inputPath; }
  const QTimer& pollTimer() const { return m_timer; }

  // Writing over the open input file: false after a write error.
  bool WriteText(std::string_view text);
  bool WriteLineEnd();
  bool WriteKeyValue(std::string_view key, std::string_view value);

 private:
  bool writeInput(int recordLimit);
  bool writeTableDef();
  // The sample rows; false after an error that was shown.
  bool writeRows(int recordLimit, bool& writeFailed);
  std::string valueText(FieldRecord* field, int& status);
  bool closeInput();
  void showWriteError();
  // The wizard's end, finished or not: timer stopped, frame enabled,
  // input file removed.
  void endWizard();
  // No report: what the wizard was to build is gone, the band pane closed.
  void emptyReport();
  void enableFrame(bool enable);

  CKesDoc& m_doc;
  FrameSource m_frame;
  Process m_process;
  QTimer m_timer;
  std::FILE* m_file = nullptr;
  std::string m_inputPath;
  bool m_running = false;
};

}  // namespace kes
