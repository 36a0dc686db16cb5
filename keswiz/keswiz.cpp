// The report wizard: keswiz INPUT OUTPUT MASTER. Reads the designer's
// description of the master table from INPUT, lets the user choose the
// fields and the title, and writes the report script to OUTPUT. Ends with
// 0 when the script was written, 1 when cancelled or the input is bad.
#include <cstdio>

#include <QApplication>
#include <QMessageBox>

#include "keswiz/wizard_input.h"
#include "keswiz/wizard_window.h"
#include "platform/codepage.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: keswiz INPUT OUTPUT MASTER\n");
    return 2;
  }
  kes::WizardInput input;
  std::string problem;
  if (!kes::ReadWizardInput(argv[1], input, problem)) {
    QMessageBox::warning(nullptr, "Report Wizard",
                         "Cannot read the table's description\n" + QString::fromLocal8Bit(argv[1]) + "\n" +
                             QString::fromStdString(problem));
    return 1;
  }
  const unsigned long long designer = input.window;
  kes::WizardWindow window(std::move(input), argv[2], argv[3]);
  window.StandOver(designer);
  return window.exec() == QDialog::Accepted ? 0 : 1;
}
