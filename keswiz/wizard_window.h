/*
** The report wizard's one window: the master table's fields with a tick
** each, the sample rows beneath, and the report's title. Finish writes
** the column report's script to the output path and accepts; Cancel
** rejects. The program's exit status follows: 0 finished, 1 cancelled.
*/
#pragma once

#include <string>

#include <QDialog>

#include "keswiz/wizard_input.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace kes {

class WizardWindow : public QDialog {
 public:
  WizardWindow(WizardInput input, std::string outputPath, std::string master, QWidget* parent = nullptr);

  QListWidget* fieldList() const { return m_fields; }
  QTableWidget* sampleTable() const { return m_samples; }
  QLineEdit* titleEdit() const { return m_title; }
  QPushButton* finishButton() const { return m_finish; }
  QPushButton* cancelButton() const { return m_cancel; }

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
};

}  // namespace kes
