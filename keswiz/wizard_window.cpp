/*
 * Shows the wizard's dialog and turns the user's ticks into a written script. The constructor
 * fills the list and the sample table from m_input, one list row per field in the same order, so a
 * row number serves directly as the field index for BuildColumnReportScript. Every change of a
 * tick goes through updateFinish, which opens or closes the Finish button. Finish collects the
 * ticked rows, writes the script and accepts the dialog only once the file is written. StandOver
 * is optional and belongs before the dialog is run, as it sets the window's parent and position.
 */
#include "keswiz/wizard_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>

#include <xcb/xcb.h>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/screen_room.h"

namespace kes {

namespace {

// The title a table's name suggests: its last part, without quotes and
// extension.
QString suggestedTitle(std::string master) {
  master.erase(std::remove(master.begin(), master.end(), '"'), master.end());
  // The path goes before the extension, so that a dot in a directory's name is not taken for one:
  // "C:\data.old\orders" gives orders.
  if (size_t cut = master.find_last_of("\\/"); cut != std::string::npos) master.erase(0, cut + 1);
  // A dot at the very start is kept, or a name such as ".tmp" would leave an empty title.
  if (size_t dot = master.rfind('.'); dot != std::string::npos && dot > 0) master.erase(dot);
  return toQString(master);
}

}  // namespace

// The parameters are moved into the members here, so the body must read m_input and m_master, not
// input and master. The widgets are made without a parent; the layout hands them to the dialog,
// which then deletes them.
WizardWindow::WizardWindow(WizardInput input, std::string outputPath, std::string master, QWidget* parent)
    : QDialog(parent), m_input(std::move(input)), m_outputPath(std::move(outputPath)), m_master(std::move(master)) {
  setWindowTitle("Report Wizard");
  auto* layout = new QVBoxLayout(this);

  auto* titleRow = new QHBoxLayout;
  auto* titleLabel = new QLabel("Report &title:");
  m_title = new QLineEdit(suggestedTitle(m_master));
  m_title->setMaxLength(250);
  titleLabel->setBuddy(m_title);
  titleRow->addWidget(titleLabel);
  titleRow->addWidget(m_title, 1);
  layout->addLayout(titleRow);

  auto* fieldsLabel = new QLabel("&Fields to print, left to right:");
  m_fields = new QListWidget;
  fieldsLabel->setBuddy(m_fields);
  for (const WizardField& f : m_input.fields) {
    // The width of a number includes its decimals: 8 integers and 2 decimals show as 10.2.
    QString text = toQString(f.name) + "  (" + WizardKindName(f.kind) + ", " + QString::number(f.width);
    if (f.kind == 1 && f.decimals > 0) text += "." + QString::number(f.decimals);
    auto* item = new QListWidgetItem(text + ")", m_fields);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Needed although Unchecked looks like the default: an item without a check state is drawn
    // without a box.
    item->setCheckState(Qt::Unchecked);
  }
  if (m_fields->count()) m_fields->setCurrentRow(0);
  layout->addWidget(fieldsLabel);
  layout->addWidget(m_fields, 1);

  auto* samplesLabel = new QLabel("Sample records:");
  m_samples = new QTableWidget(int(m_input.rows.size()), int(m_input.fields.size()));
  m_samples->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_samples->setSelectionMode(QAbstractItemView::NoSelection);
  // The samples are only to look at, so the Tab key passes them by.
  m_samples->setFocusPolicy(Qt::NoFocus);
  QStringList headers;
  for (const WizardField& f : m_input.fields) headers << toQString(f.name);
  m_samples->setHorizontalHeaderLabels(headers);
  for (size_t r = 0; r < m_input.rows.size(); ++r)
    for (size_t c = 0; c < m_input.rows[r].size(); ++c)
      m_samples->setItem(int(r), int(c), new QTableWidgetItem(toQString(m_input.rows[r][c])));
  m_samples->resizeColumnsToContents();
  layout->addWidget(samplesLabel);
  layout->addWidget(m_samples, 2);
  if (m_input.rows.empty()) samplesLabel->setText("Sample records: the table holds none.");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_finish = new QPushButton("&Finish");
  m_cancel = new QPushButton("Cancel");
  m_finish->setDefault(true);
  buttons->addWidget(m_finish);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);

  // Connected only after the list is filled and the buttons exist: setting the check states above
  // also emits itemChanged, and updateFinish uses m_finish.
  QObject::connect(m_fields, &QListWidget::itemChanged, this, [this] { updateFinish(); });
  QObject::connect(m_finish, &QPushButton::clicked, this, [this] { finish(); });
  QObject::connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Nothing is ticked yet, so this starts the dialog with Finish disabled.
  updateFinish();
  resize(640, 480);
}

namespace {

// Where the X server has a window of another program (Qt does not follow
// the geometry of a window it did not make): empty when it cannot tell.
QRect nativeWindowRect(WId id) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return {};
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(id)), nullptr);
  if (!g) return {};
  // The geometry reply is relative to the window's parent, which may be a window manager's frame.
  // Translating the window's own corner 0,0 to the root gives its place on the screen.
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, xcb_window_t(id), g->root, 0, 0), nullptr);
  const QRect r = t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
  // The replies belong to the caller; t may be null here, which free accepts.
  std::free(t);
  std::free(g);
  return r;
}

}  // namespace

void WizardWindow::StandOver(unsigned long long window) {
  // Only a window system with native windows can name the designer's.
  if (!window || QGuiApplication::platformName() != "xcb") return;
  // Only a wrapper around the foreign window. The member keeps it alive as long as the wizard,
  // since the transient parent set below points to it.
  m_designer.reset(QWindow::fromWinId(WId(window)));
  if (!m_designer) return;
  winId();  // the wizard's own native window, to be made transient
  windowHandle()->setTransientParent(m_designer.get());
  const QRect over = nativeWindowRect(WId(window));
  // Without a known place the wizard stays transient and is left where the window system puts it.
  if (over.isEmpty()) return;
  const QScreen* screen = QGuiApplication::screenAt(over.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  move(CentredOver(over, size(), room).topLeft());
}

// Over a window at 100,100 of 800 by 600, a size of 640 by 480 gets its corner at 180,160, before
// keptInRoom has its say.
QRect WizardWindow::CentredOver(const QRect& over, const QSize& size, const QRect& screen) {
  QRect r(QPoint(0, 0), size);
  r.moveCenter(over.center());
  r.moveTopLeft(keptInRoom(r.topLeft(), size, screen));
  return r;
}

// Defined here, where QWindow is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
WizardWindow::~WizardWindow() = default;

void WizardWindow::updateFinish() {
  bool any = false;
  for (int i = 0; i < m_fields->count(); ++i) any = any || m_fields->item(i)->checkState() == Qt::Checked;
  m_finish->setEnabled(any);
}

void WizardWindow::finish() {
  std::vector<int> chosen;
  // Goes down the list, so the columns follow the table's field order and not the order of
  // ticking.
  for (int i = 0; i < m_fields->count(); ++i)
    if (m_fields->item(i)->checkState() == Qt::Checked) chosen.push_back(i);
  if (chosen.empty()) return;
  // In UTF-8 with its byte-order mark, so that the designer reads every
  // letter of the title and the field names as itself (a script of
  // Windows-1252 bytes holds no letter beyond that code page).
  const std::string script = BuildColumnReportScript(m_input, chosen, fromQString(m_title->text().trimmed()), m_master);
  // Created with access for the owner only. On failure the dialog stays open with its choices, so
  // the user can try again or cancel.
  if (!writeWholeFile(m_outputPath, "\xEF\xBB\xBF" + cp1252ToUtf8(script), 0600)) {
    QMessageBox::warning(this, windowTitle(), "The report cannot be written to\n" + toQString(m_outputPath));
    return;
  }
  accept();
}

}  // namespace kes
