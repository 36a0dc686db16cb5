/*
** The report wizard's one window: the master table's fields with a tick
** each, the sample rows beneath, and the report's title. Finish writes
** the column report's script to the output path and accepts; Cancel
** rejects. The program's exit status follows: 0 finished, 1 cancelled.
*/
#pragma once

#include <memory>
#include <string>

#include <QDialog>
#include <QRect>

#include "keswiz/wizard_input.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QWindow;

namespace kes {

class WizardWindow : public QDialog {
 public:
  WizardWindow(WizardInput input, std::string outputPath, std::string master, QWidget* parent = nullptr);
  ~WizardWindow() override;

  QListWidget* fieldList() const { return m_fields; }
  QTableWidget* sampleTable() const { return m_samples; }
  QLineEdit* titleEdit() const { return m_title; }
  QPushButton* finishButton() const { return m_finish; }
  QPushButton* cancelButton() const { return m_cancel; }
  // Stands over the designer's window (its native id from the input):
  // transient for it, so the window system keeps the wizard in front of
  // it and brings it up with it, and centred on it. Nothing without one.
  void StandOver(unsigned long long window);
  // Where a window of this size stands centred over another, kept on
  // the screen.
  static QRect CentredOver(const QRect& over, const QSize& size, const QRect& screen);

 private:
  void finish();
  void updateFinish();

  WizardInput m_input;
  std::string m_outputPath, m_master;
  QListWidget* m_fields = nullptr;
  QTableWidget* m_samples = nullptr;
  QLineEdit* m_title = nullptr;
  QPushButton* m_finish = nullptr;
  QPushButton* m_cancel = nullptr;
  std::unique_ptr<QWindow> m_designer;
};

}  // namespace kes
