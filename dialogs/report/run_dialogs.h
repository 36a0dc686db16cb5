/*
** The run's three small modeless dialogs: the run status dialog (three
** labelled counters while data are read), the progress dialog of a print
** or export run, and the Preview dialog of a current-page print. Each
** Cancel stops the run through the run state (-3) and, for printing,
** through the job's abort flag.
**
** They are fed by the document's private messages (document/report_dialogs.h),
** sent or posted, so that the run does not wait for a repaint. The
** document owns the dialogs; its pointer is cleared before a dialog
** closes itself, so a later end call finds nothing to close.
*/
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

#include "document/report_dialogs.h"
#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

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

class RunMessageDialog : public Dialog, public RunWindow {
 public:
  using Dialog::Dialog;
  bool openModeless(QWidget* owner) override { return createModeless(owner); }
  bool windowOpen() const override { return isOpen(); }
  void closeWindow() override { destroyWindow(); }
  void send(int message, uintptr_t wParam, intptr_t lParam) override { onMessage(message, wParam, lParam); }
  void post(int message, uintptr_t wParam, intptr_t lParam) override;

 protected:
  virtual void onMessage(int message, uintptr_t wParam, intptr_t lParam) = 0;

 private:
  // A counter posted again before the dialog took the last one replaces
  // it: the dialog shows the latest value, and the run queues one event
  // per message and not one per tenth record.
  struct Pending {
    bool queued = false;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
  };
  Pending m_pending[kMsgCopy - kMsgStatusLines + 1];
  QObject m_receiver;
};

class PrintStatusDialog final : public RunMessageDialog {
 public:
  explicit PrintStatusDialog(CKesDoc& doc);
  bool onInitDialog(intptr_t param) override;
  void onCancel() override;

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

// New run dialogs for the document (its run-dialog links), not yet open.
std::shared_ptr<RunWindow> MakeStatusDialog(CKesDoc& doc);
std::shared_ptr<RunWindow> MakeProgressDialog(CKesDoc& doc, int exportFlag);

}  // namespace kes
