/*
** The run's three small modeless dialogs: the run status dialog (three
** labelled counters while data are read), the progress dialog of a print
** or export run, and the Preview dialog of a current-page print. Each
** Cancel stops the run through the run state (-3) and, for printing,
** through the job's abort flag.
**
** They are fed by private messages, sent (handled at once) or posted
** (handled when the run next pumps the user interface), so that the run
** does not wait for a repaint:
**   0x421 status: show the stored caption, labels and values
**   0x422 progress: value 203 (current page, or records exported)
**   0x423 progress: value 202 (records processed, or records read)
**   0x424 progress: text 206, "Now Printing Copy %d of" the copy number
** A posted message to a dialog that has gone is dropped.
**
** The document owns the dialogs; its pointer is cleared before a dialog
** closes itself, so a later end call finds nothing to close.
*/
#pragma once

#include <QObject>
#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

enum : int { kMsgStatusLines = 0x421, kMsgCurrentPage = 0x422, kMsgRecords = 0x423, kMsgCopy = 0x424 };

// Control ids of the three templates.
enum : int {
  kRunCtl200 = 200,
  kRunCtl201 = 201,
  kRunCtl202 = 202,
  kRunCtl203 = 203,
  kRunCtl204 = 204,
  kRunCtl205 = 205,
  kRunCtl206 = 206,
};

class RunMessageDialog : public Dialog {
 public:
  using Dialog::Dialog;
  void send(int message, uintptr_t wParam, intptr_t lParam) { onMessage(message, wParam, lParam); }
  void post(int message, uintptr_t wParam, intptr_t lParam);

 protected:
  virtual void onMessage(int message, uintptr_t wParam, intptr_t lParam) = 0;

 private:
  QObject m_receiver;
};

class PrintStatusDialog final : public RunMessageDialog {
 public:
  explicit PrintStatusDialog(CKesDoc& doc);
  bool onInitDialog(intptr_t param) override;
  void onCancel() override;
  // The stored lines: string ids (positive sets, negative empties, 0
  // keeps) and value texts (null keeps).
  int m_captionId = 0;
  // A caption given as text (a pass of the run), used when the id is 0.
  const char* m_captionText = nullptr;
  int m_labelIds[3] = {0, 0, 0};
  const char* m_values[3] = {nullptr, nullptr, nullptr};
  void SetLines() { send(kMsgStatusLines, 0, 0); }

 protected:
  void onMessage(int message, uintptr_t wParam, intptr_t lParam) override;

 private:
  CKesDoc& m_doc;
};

class PrintProgressDialog final : public RunMessageDialog {
 public:
  PrintProgressDialog(CKesDoc& doc, int exportFlag);
  bool onInitDialog(intptr_t param) override;
  void onCancel() override;
  // Whether text fits on one line of a control.
  bool TextFits(int id, const std::string& text) const;

 protected:
  void onMessage(int message, uintptr_t wParam, intptr_t lParam) override;

 private:
  CKesDoc& m_doc;
  int m_export;
};

class PreviewPrintDialog final : public Dialog {
 public:
  explicit PreviewPrintDialog(CKesDoc& doc);
  bool onInitDialog(intptr_t param) override;
  void onCancel() override;

 private:
  CKesDoc& m_doc;
};

}  // namespace kes
