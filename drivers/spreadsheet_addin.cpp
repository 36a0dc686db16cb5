/*
** The spreadsheet add-ins: the pivot table (kesxtab) and the chart
** (kesxchart), export plug-ins started through "KESEXP_InteractiveEntry".
** They work on the report only through its export callbacks: they list
** the report's fields, ask the user which field gives the rows, which
** (if any) the columns and which is summed, and where the workbook goes;
** keep those choices as their command's data; make their command a
** worksheet export of the chosen fields of every record into a file of
** their own and run it; then sum the records by the chosen fields and
** write the workbook: the pivot table sheet (and for the chart add-in a
** chart sheet of the row totals) before the records' sheets.
*/
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

#include "drivers/addin_workbook.h"
#include "output/export_callbacks.h"

#define KES_ADDIN_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kes;
using namespace kes::addin;

namespace {

struct ReportField {
  std::string table, name;  // as the callbacks name it
  QString text;             // as the field lists show it
  bool numeric = false;
};

// What the user chose, as the command's data keeps it.
struct Choices {
  QString rows, columns, values, target;
  bool open = false;
  QByteArray data() const {
    QStringList lines(kAddInLines);
    lines[kAddInRows] = rows;
    lines[kAddInColumns] = columns;
    lines[kAddInValues] = values;
    lines[kAddInTarget] = target;
    lines[kAddInOpen] = open ? "1" : "0";
    return lines.join('\n').toUtf8();
  }
};

constexpr uint32_t kExportedTypes =
    kExpFieldChar | kExpFieldNumeric | kExpFieldLogical | kExpFieldDate | kExpFieldDateTime | kExpFieldTime;

// The report's fields of the types given, in the callbacks' order.
std::vector<ReportField> listFields(const ExportCallbackTable& cb, int slot, uint32_t types) {
  std::vector<ReportField> fields;
  if (cb.setFieldTypes(slot, int(types)) != 0) return fields;
  char table[kPluginTableSize], name[kPluginNameSize], text[kPluginTextSize];
  int position = -1;
  for (int r = cb.firstField(table, name, text, &position); r == 0; r = cb.nextField(table, name, text, &position))
    fields.push_back({table, name, QString::fromLatin1(text), false});
  return fields;
}

const ReportField* fieldNamed(const std::vector<ReportField>& fields, const QString& name, bool numeric = false) {
  for (const ReportField& f : fields)
    if (QString::fromLatin1(f.name.c_str()) == name && (!numeric || f.numeric)) return &f;
  return nullptr;
}

class AddInDialog : public QDialog {
 public:
  AddInDialog(QWidget* parent, const QString& title, const std::vector<ReportField>& fields, const Choices& c)
      : QDialog(parent), m_fields(fields) {
    setWindowTitle(title);
    auto* form = new QFormLayout(this);
    m_rows = combo("rows", false, false, c.rows);
    m_columns = combo("columns", true, false, c.columns);
    m_values = combo("values", false, true, c.values);
    form->addRow("&Rows:", m_rows);
    form->addRow("&Columns:", m_columns);
    form->addRow("&Sum of:", m_values);
    auto* file = new QHBoxLayout;
    m_target = new QLineEdit(c.target, this);
    m_target->setObjectName("target");
    m_target->setMinimumWidth(320);
    auto* browse = new QPushButton("...", this);
    browse->setObjectName("browse");
    file->addWidget(m_target);
    file->addWidget(browse);
    // A label of a row of several widgets takes its key only with a buddy.
    auto* fileLabel = new QLabel("&Workbook:", this);
    fileLabel->setBuddy(m_target);
    form->addRow(fileLabel, file);
    m_open = new QCheckBox("&Open the workbook when it is written", this);
    m_open->setObjectName("open");
    m_open->setChecked(c.open);
    form->addRow(m_open);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] { tryAccept(); });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
      const QString file = QFileDialog::getSaveFileName(this, "Workbook", m_target->text(),
                                                        "Worksheet Files (*.xls);;All Files (*)");
      if (!file.isEmpty()) m_target->setText(file);
    });
    connect(m_target, &QLineEdit::textChanged, this, [this] { follow(); });
    follow();
  }

  Choices choices() const {
    Choices c;
    c.rows = m_rows->currentData().toString();
    c.columns = m_columns->currentData().toString();
    c.values = m_values->currentData().toString();
    c.target = targetPath();
    c.open = m_open->isChecked();
    return c;
  }

 private:
  QComboBox* combo(const char* name, bool none, bool numeric, const QString& chosen) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    if (none) box->addItem("(none)", QString());
    for (const ReportField& f : m_fields)
      if (!numeric || f.numeric) box->addItem(f.text, QString::fromLatin1(f.name.c_str()));
    const int at = box->findData(chosen);
    box->setCurrentIndex(at >= 0 ? at : 0);
    return box;
  }
  // The workbook's path: ".xls" added to a name without an extension.
  QString targetPath() const {
    QString path = m_target->text().trimmed();
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += ".xls";
    return path;
  }
  void follow() {
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(m_rows->count() > 0 && m_values->count() > 0 && !m_target->text().trimmed().isEmpty());
  }
  void tryAccept() {
    const QString path = targetPath();
    if (QFileInfo(path).isDir()) {
      QMessageBox::warning(this, windowTitle(), QString("%1 is a folder.").arg(path));
      return;
    }
    if (QFileInfo::exists(path) &&
        QMessageBox::question(this, windowTitle(), QString("%1 already exists.\nDo you want to replace it?").arg(path),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
    accept();
  }

  const std::vector<ReportField>& m_fields;
  QComboBox *m_rows, *m_columns, *m_values;
  QLineEdit* m_target;
  QCheckBox* m_open;
  QDialogButtonBox* m_buttons;
};

// The choices kept in the command's data, else those the program
// suggested: fields the report does not have fall back to the first
// field, and to the first numeric field for the sum.
Choices initialChoices(const ExportCallbackTable& cb, int slot, const void* suggested,
                       const std::vector<ReportField>& fields) {
  uint16_t length = 0;
  const void* kept = nullptr;
  QString text;
  if (cb.getData(slot, &length, &kept) == 0 && kept && length > 0)
    text = QString::fromUtf8(static_cast<const char*>(kept), length);
  else if (suggested)
    text = QString::fromUtf8(static_cast<const char*>(suggested));
  QStringList lines = text.split('\n');
  while (lines.size() < kAddInLines) lines.append(QString());
  Choices c;
  c.rows = fieldNamed(fields, lines[kAddInRows]) ? lines[kAddInRows] : QString::fromLatin1(fields.front().name.c_str());
  c.columns = fieldNamed(fields, lines[kAddInColumns]) ? lines[kAddInColumns] : QString();
  c.values = lines[kAddInValues];
  if (!fieldNamed(fields, c.values, true))
    for (const ReportField& f : fields)
      if (f.numeric) {
        c.values = QString::fromLatin1(f.name.c_str());
        break;
      }
  c.target = lines[kAddInTarget].isEmpty() ? QDir::home().filePath("Report.xls") : lines[kAddInTarget];
  c.open = lines[kAddInOpen] == "1";
  return c;
}

int runAddIn(bool chart, int slot, void* window, const void* table, int count, const void* data) {
  if (!table || count < kExportCallbackCount) return kExpBadPointer;
  const ExportCallbackTable& cb = *static_cast<const ExportCallbackTable*>(table);
  auto* parent = static_cast<QWidget*>(window);
  const QString title = chart ? "Excel Chart" : "Excel Pivot Table";
  auto refuse = [&](const QString& text, int status) {
    QMessageBox::warning(parent, title, text);
    return status;
  };

  std::vector<ReportField> fields = listFields(cb, slot, kExportedTypes);
  for (const ReportField& n : listFields(cb, slot, kExpFieldNumeric))
    for (ReportField& f : fields) f.numeric = f.numeric || (f.table == n.table && f.name == n.name);
  bool anyNumeric = false;
  for (const ReportField& f : fields) anyNumeric = anyNumeric || f.numeric;
  if (fields.empty() || !anyNumeric) return refuse("The report has no numeric field to sum.", kExpNothing);

  AddInDialog dialog(parent, title, fields, initialChoices(cb, slot, data, fields));
  if (dialog.exec() != QDialog::Accepted) return 0;
  const Choices c = dialog.choices();
  const QByteArray kept = c.data();
  cb.setData(slot, int(kept.size()), kept.constData());
  cb.setOption(slot, 1, 1);

  // The command: the chosen fields of every record into a worksheet of
  // the add-in's own, no program after it.
  QTemporaryDir folder(QDir::temp().filePath("kesaddinXXXXXX"));
  if (!folder.isValid()) return refuse(QString("No temporary folder: %1").arg(folder.errorString()), kExpNothing);
  const std::string records = folder.filePath("records.xls").toStdString();
  const ReportField* row = fieldNamed(fields, c.rows);
  const ReportField* column = c.columns.isEmpty() ? nullptr : fieldNamed(fields, c.columns);
  const ReportField* value = fieldNamed(fields, c.values, true);
  if (!row || !value) return kExpNotFound;
  cb.setFieldTypes(slot, int(kExportedTypes));
  cb.setRunFlags(slot, int(kExpRunType2 | kExpRunFieldSelection));
  int chosen = cb.chooseFieldAnew(slot, row->table.c_str(), row->name.c_str(), 0, 0, -1);
  if (column && chosen == 0) chosen = cb.chooseField(slot, column->table.c_str(), column->name.c_str(), 0, 0, -1);
  if (chosen == 0) chosen = cb.chooseField(slot, value->table.c_str(), value->name.c_str(), 0, 0, -1);
  if (chosen != 0) return chosen;
  cb.setTarget(slot, records.c_str());
  cb.setProgram(slot, "", 0);
  // A failed run has told the user why.
  if (const int ran = cb.run(slot); ran != 0) return ran;

  SourceWorkbook book;
  QString why;
  if (!readWorkbook(records, book, why)) return refuse(why, kExpNotFound);
  PivotTable pivot(QString::fromLatin1(row->name.c_str()), column ? QString::fromLatin1(column->name.c_str()) : QString(),
                   QString::fromLatin1(value->name.c_str()), column != nullptr);
  const size_t valueAt = column ? 2 : 1;
  std::vector<QString> names;
  const CellValue none;
  bool read = forEachRecord(book, names, [&](const std::vector<CellValue>& cells) {
    if (cells.size() <= valueAt) return;
    pivot.add(cells[0], column ? cells[1] : none, cells[valueAt]);
  });
  if (!read || names.size() <= valueAt) return refuse(QString("%1 is damaged").arg(QString::fromStdString(records)), kExpNotFound);
  if (pivot.rows().size() > kMostPivotRows)
    return refuse(QString("%1 has more than %2 values: choose another field for the rows.")
                      .arg(pivot.rowName())
                      .arg(kMostPivotRows),
                  kExpNotFound);
  if (pivot.columns().size() > kMostPivotColumns)
    return refuse(QString("%1 has more than %2 values: choose another field for the columns.")
                      .arg(pivot.columnName())
                      .arg(kMostPivotColumns),
                  kExpNotFound);
  if (!writeAddInWorkbook(c.target.toStdString(), book, pivot, chart, why))
    return refuse(QString("The workbook was not written.\n%1").arg(why), kExpNotFound);
  if (c.open) QDesktopServices::openUrl(QUrl::fromLocalFile(c.target));
  return 0;
}

}  // namespace

KES_ADDIN_EXPORT int KESEXP_InteractiveEntry(int slot, void* window, void*, const void* callbacks, int count,
                                             const void* data) {
#ifdef KES_ADDIN_CHART
  return runAddIn(true, slot, window, callbacks, count, data);
#else
  return runAddIn(false, slot, window, callbacks, count, data);
#endif
}
