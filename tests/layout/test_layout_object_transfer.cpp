// Objects in and out of the layout view: the clipboard's file or data
// pasted as an object (Paste Clipboard Image, Paste Special, Paste Link),
// Esc closing an object open in its program, the drag of an object (moved
// inside the view, taken by another program), drops of files and data
// with their dotted rectangle and scrolling, and the picture from a field.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "document/object_items.h"
#include "layout/object_transfer.h"
#include "platform/compound_file.h"
#include "platform/paths.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

constexpr uint32_t kOtPasteImage = 30170, kOtPasteSpecial = 57639, kOtPasteLink = 57638, kOtEscape = 20045;
constexpr uint32_t kOtFieldPicture = 32812;
constexpr int kOtPasteEmbed = 302, kOtPasteLinkRadio = 303, kOtPasteAs = 304;

struct LayoutObjectTransfer : test::LayoutViewFixture {
  std::string dir;
  void SetUp() override {
    LayoutViewFixture::SetUp();
    lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
    doc.m_settings.showGrid = 0;
    doc.m_bReportLoaded = true;
    dir = test::scratchDir("layout_object_transfer");
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    doc.DeleteAllClientItems();
    LayoutViewFixture::TearDown();
  }
  std::string png(const char* name, QColor colour, int w = 60, int h = 40) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
  std::string pdf() {
    const std::string path = dir + "/notes.pdf";
    test::writeFile(path, "%PDF-1.4\n%%EOF\n");
    return path;
  }
  static QMimeData* filesData(std::initializer_list<std::string> paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data->setUrls(urls);
    return data;
  }
  bool enabled(uint32_t id) {
    CommandUpdate u(id);
    u.enable();
    view->GetMessageMap().runUpdate(u);
    return u.enabled();
  }
  CKesCntrItem* last() { return doc.m_clientItems.empty() ? nullptr : doc.m_clientItems.back().get(); }
  QPoint centreOf(const LayoutItem& i) {
    const CKesDocView::Rect r = doc.ToScrolledRect(&i);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // A drag from outside: enter, move to the point, and drop there.
  Qt::DropAction dropOn(QMimeData* data, QPoint at, Qt::KeyboardModifiers keys = {},
                        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(view.get(), &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(view.get(), &move);
    QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(view.get(), &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }
};

}  // namespace

// The clipboard's one file becomes an object, embedded by Paste Clipboard
// Image and linked by Paste Link; an image stays a picture; data without
// a file cannot be linked (10006). Enabling follows what is offered.
TEST_F(LayoutObjectTransfer, TheClipboardsFileOrDataBecomesAnObject) {
  open();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  EXPECT_FALSE(enabled(kOtPasteImage));
  EXPECT_FALSE(enabled(kOtPasteSpecial));
  EXPECT_FALSE(enabled(kOtPasteLink));

  const std::string notes = pdf();
  clipboard->setMimeData(filesData({notes}));
  EXPECT_TRUE(enabled(kOtPasteImage));
  EXPECT_TRUE(enabled(kOtPasteLink));
  doc.m_cursor.x = 40, doc.m_cursor.line = 1;
  ASSERT_TRUE(view->SendCommand(kOtPasteImage));
  ASSERT_EQ(doc.m_clientItems.size(), 1u);
  EXPECT_TRUE(doc.m_pictures.empty());
  EXPECT_EQ(last()->objectType, CKesCntrItem::kEmbedded);
  EXPECT_EQ(last()->fileName, "notes.pdf");
  EXPECT_EQ(last()->bytes, "%PDF-1.4\n%%EOF\n");
  EXPECT_EQ(doc.m_cursor.current, &last()->item);

  doc.m_cursor.x = 300;
  ASSERT_TRUE(view->SendCommand(kOtPasteLink));
  ASSERT_EQ(doc.m_clientItems.size(), 2u);
  EXPECT_EQ(last()->objectType, CKesCntrItem::kLinked);
  EXPECT_EQ(last()->linkPath, notes);
  EXPECT_TRUE(last()->bytes.empty());
  const QImage grabbed = shot();
  EXPECT_GT(inked(grabbed, QRect(QPoint(doc.ToScrolledRect(&last()->item).left, doc.ToScrolledRect(&last()->item).top),
                                 QPoint(doc.ToScrolledRect(&last()->item).right,
                                        doc.ToScrolledRect(&last()->item).bottom))),
            20);
  grabbed.save(QString(KES_BINARY_DIR) + "/layout_pasted_objects.png");

  // Data of a media type: embedded as a file of that type, never linked.
  auto* csv = new QMimeData;
  csv->setData("text/csv", "a,b\n1,2\n");
  clipboard->setMimeData(csv);
  EXPECT_TRUE(enabled(kOtPasteImage));
  EXPECT_FALSE(enabled(kOtPasteLink));
  messages.clear();
  EXPECT_EQ(InsertObjectFromData(doc, *csv, ObjectMake::Linked), nullptr);
  EXPECT_EQ(doc.m_clientItems.size(), 2u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], kObjectCreationFailed);
  ASSERT_TRUE(view->SendCommand(kOtPasteImage));
  ASSERT_EQ(doc.m_clientItems.size(), 3u);
  EXPECT_EQ(last()->mediaType, "text/csv");
  EXPECT_EQ(last()->bytes, "a,b\n1,2\n");
  EXPECT_EQ(last()->fileName, "Object.csv");

  // An image is a picture, as before.
  QImage red(20, 10, QImage::Format_RGB32);
  red.fill(Qt::red);
  clipboard->setImage(red);
  ASSERT_TRUE(view->SendCommand(kOtPasteImage));
  EXPECT_EQ(doc.m_clientItems.size(), 3u);
  EXPECT_EQ(doc.m_pictures.size(), 1u);
  for (const auto& p : doc.m_pictures) std::filesystem::remove(p->path);
}

// Paste Special lists the file, each media type and the picture; Paste
// Link offers only the file. Each choice makes its kind of object.
TEST_F(LayoutObjectTransfer, PasteSpecialEmbedsOrLinksWhatWasChosen) {
  open();
  QClipboard* clipboard = QGuiApplication::clipboard();
  const std::string green = png("green.png", Qt::green);
  auto* data = filesData({green});
  QFile file(QString::fromStdString(green));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  data->setData("image/png", file.readAll());
  data->setData("text/plain", "green");
  clipboard->setMimeData(data);

  struct Case {
    const char* entry;  // in the As list's line
    bool link;
    uint8_t type;
    const char* mediaType;
  } cases[] = {
      {"File green.png", false, CKesCntrItem::kEmbedded, "image/png"},
      {"File green.png", true, CKesCntrItem::kLinked, "image/png"},
      {"(text/plain)", false, CKesCntrItem::kEmbedded, "text/plain"},
      {"Picture", false, CKesCntrItem::kStatic, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.entry) + (k.link ? " linked" : ""));
    std::vector<std::string> offered;
    host->onDialog("DPasteSpecial", [&](Dialog& d) {
      EXPECT_TRUE(d.isEnabled(kOtPasteLinkRadio));
      if (k.link) d.userClick(kOtPasteLinkRadio);
      else d.userClick(kOtPasteEmbed);
      for (int i = 0; i < d.count(kOtPasteAs); ++i) offered.push_back(d.itemText(kOtPasteAs, i));
      for (int i = 0; i < d.count(kOtPasteAs); ++i)
        if (d.itemText(kOtPasteAs, i).find(k.entry) != std::string::npos) d.userSelect(kOtPasteAs, i);
      d.userClick(kIdOk);
    });
    const size_t before = doc.m_clientItems.size();
    ASSERT_TRUE(view->SendCommand(kOtPasteSpecial));
    ASSERT_EQ(doc.m_clientItems.size(), before + 1);
    EXPECT_EQ(last()->objectType, k.type);
    EXPECT_EQ(last()->mediaType, k.mediaType);
    if (k.link) EXPECT_EQ(offered, std::vector<std::string>{"File green.png"});
    else EXPECT_EQ(offered.size(), 4u);
  }
  // Cancelled: nothing.
  host->onDialog("DPasteSpecial", [](Dialog& d) { d.userClick(kIdCancel); });
  const size_t before = doc.m_clientItems.size();
  view->SendCommand(kOtPasteSpecial);
  EXPECT_EQ(doc.m_clientItems.size(), before);
}

// Esc while an object is open in its program closes it: the copy's last
// change is taken and the private copy removed. Without an open object
// Esc deselects as before.
TEST_F(LayoutObjectTransfer, EscClosesAnOpenObjectKeepingItsChange) {
  open();
  const std::string bin = dir + "/bin";
  std::filesystem::create_directories(bin);
  // A program that notes the file it was given and leaves it open.
  test::writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + dir + "/opened'\n");
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);
  doc.m_cursor.x = 40, doc.m_cursor.line = 1;
  CKesCntrItem* o = InsertObjectFile(doc, png("green.png", Qt::green), false);
  ASSERT_TRUE(o);
  ASSERT_TRUE(doc.OpenObject(*o));
  std::string copy;
  ASSERT_TRUE(test::waitUntil([&] { return readWholeFile(dir + "/opened", copy) && !copy.empty(); }));
  // The program saved a wider picture; Esc comes before the watcher.
  QImage blue(90, 40, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(QString::fromStdString(copy), "PNG"));
  doc.SetModifiedFlag(false);
  ASSERT_TRUE(view->SendCommand(kOtEscape));
  EXPECT_TRUE(doc.m_objectSessions.empty());
  EXPECT_EQ(o->natural[0], 90);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy).parent_path()));
  EXPECT_EQ(rgb(shot(), centreOf(o->item).x(), centreOf(o->item).y()), 0x0000FFu);
  qputenv("PATH", path);
}

// The one selected object is dragged, not moved: dropped on this view it
// moves (snapped) and stays; taken by another program with move it is
// deleted; copied it stays. The drag carries a copy of its file.
TEST_F(LayoutObjectTransfer, DraggingAnObjectMovesItHereOrHandsItOver) {
  open();
  doc.m_cursor.x = 40, doc.m_cursor.line = 1;
  CKesCntrItem* o = InsertObjectFile(doc, png("green.png", Qt::green), false);
  ASSERT_TRUE(o);
  const std::string kept = o->bytes;
  doc.DeselectAllItems();

  std::string carried;
  QPoint target(400, 60);
  Qt::DropAction answer = Qt::IgnoreAction;
  bool deliver = true;
  view->objectDragRunner = [&](QDrag& drag) {
    const QList<QUrl> urls = drag.mimeData()->urls();
    if (urls.size() == 1) std::ignore = readWholeFile(urls.front().toLocalFile().toStdString(), carried);
    if (deliver) answer = dropOn(drag.mimeData(), target);
    return deliver ? answer : Qt::MoveAction;
  };
  auto dragFrom = [&](QPoint from) {
    QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.get(), from + QPoint(20, 10));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, from + QPoint(20, 10));
  };
  const QPoint grabAt = centreOf(o->item);
  const QPoint offset = grabAt - QPoint(o->item.left, o->item.top);
  dragFrom(grabAt);
  EXPECT_EQ(carried, kept);
  EXPECT_EQ(answer, Qt::IgnoreAction);  // a move here is no move out
  ASSERT_EQ(doc.m_clientItems.size(), 1u);
  const QPoint corner = SnapPlacePoint(doc, target.x() - offset.x(), target.y() - offset.y());
  EXPECT_EQ(o->item.left, corner.x());
  EXPECT_EQ(o->item.top, corner.y());
  EXPECT_EQ(o->item.right - o->item.left, 60);
  EXPECT_EQ(view->modeWord(), 0);

  // Another program takes it with move: it leaves the layout.
  deliver = false;
  dragFrom(centreOf(o->item));
  doc.zapDelete(kItemDeleted);
  EXPECT_TRUE(doc.m_clientItems.empty());
}

// Drops from other programs: one image or PDF file becomes an embedded
// object at the drop point (the PDF an icon with its name), Ctrl+Shift
// links, two files are refused, nothing happens without a report, and
// damaged query data is reported.
TEST_F(LayoutObjectTransfer, DroppedFilesBecomeObjectsAndTwoAreRefused) {
  open();
  const std::string green = png("green.png", Qt::green), notes = pdf();
  std::unique_ptr<QMimeData> one(filesData({green}));
  // What comes from outside is copied, never taken from its owner.
  EXPECT_EQ(dropOn(one.get(), QPoint(100, 30)), Qt::CopyAction);
  ASSERT_EQ(doc.m_clientItems.size(), 1u);
  EXPECT_EQ(last()->objectType, CKesCntrItem::kEmbedded);
  EXPECT_EQ(rgb(shot(), centreOf(last()->item).x(), centreOf(last()->item).y()), 0x00FF00u);

  std::unique_ptr<QMimeData> paper(filesData({notes}));
  EXPECT_EQ(dropOn(paper.get(), QPoint(300, 30), Qt::ControlModifier | Qt::ShiftModifier), Qt::LinkAction);
  ASSERT_EQ(doc.m_clientItems.size(), 2u);
  EXPECT_EQ(last()->objectType, CKesCntrItem::kLinked);
  EXPECT_EQ(last()->linkPath, notes);
  const CKesDocView::Rect r = doc.ToScrolledRect(&last()->item);
  const QImage grabbed = shot();
  EXPECT_GT(inked(grabbed, QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom))), 20);
  grabbed.save(QString(KES_BINARY_DIR) + "/layout_dropped_objects.png");

  std::unique_ptr<QMimeData> two(filesData({green, notes}));
  EXPECT_EQ(dropOn(two.get(), QPoint(500, 30)), Qt::IgnoreAction);
  EXPECT_EQ(doc.m_clientItems.size(), 2u);

  auto query = std::make_unique<QMimeData>();
  query->setData("DrovaneQuery", "not a definition");
  messages.clear();
  EXPECT_EQ(dropOn(query.get(), QPoint(500, 30)), Qt::IgnoreAction);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error in Drovane Query definition");

  doc.m_bReportLoaded = false;
  EXPECT_EQ(dropOn(one.get(), QPoint(500, 30)), Qt::IgnoreAction);
  EXPECT_EQ(doc.m_clientItems.size(), 2u);
}

// A dropped report file replaces the open report only after the question
// about its unsaved changes: Cancel keeps it and opens nothing, yet the
// drop is taken (the file is not made an object).
TEST_F(LayoutObjectTransfer, ADroppedReportFileAsksToSaveTheOpenOneFirst) {
  open();
  const std::string report = dir + "/other.rep";
  int error = 0;
  auto writer = CompoundFileWriter::Create(report, &error);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->BeginStream("Contents"));
  ASSERT_TRUE(writer->EndStream());
  ASSERT_TRUE(writer->Commit());
  writer.reset();
  ASSERT_TRUE(CKesDoc::IsCompoundFile(report));
  doc.m_szReportPath = dir + "/mine.rep";
  doc.SetModifiedFlag(true);
  messages.clear();
  host->answer(kIdCancel);
  std::unique_ptr<QMimeData> data(filesData({report}));
  EXPECT_EQ(dropOn(data.get(), QPoint(100, 30)), Qt::CopyAction);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("mine.rep"), std::string::npos);
  EXPECT_EQ(doc.m_szReportPath, dir + "/mine.rep");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.m_bReportLoaded);
  EXPECT_TRUE(doc.m_clientItems.empty());
}

// While data is dragged over the layout a dotted rectangle of its size
// follows the pointer, snapped; leaving erases it. Near the left edge the
// view scrolls left until its offset is 0.
TEST_F(LayoutObjectTransfer, TheDragRectangleFollowsSnappedAndTheViewScrolls) {
  open(600, 300);
  doc.m_snapTo = 1;
  std::unique_ptr<QMimeData> data(filesData({png("green.png", Qt::green, 41, 21)}));
  const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(QPoint(203, 57), all, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(view.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  const QRect shown = view->dropRectShown();
  EXPECT_EQ(shown.size(), QSize(42, 22));
  const QPoint snapped = SnapPlacePoint(doc, 203 - 21, 57 - 11);
  EXPECT_EQ(shown.topLeft(), snapped);
  EXPECT_EQ(shown.left() % doc.ColumnWidthPixels(), 0);
  QImage grabbed = shot();
  EXPECT_GT(inked(grabbed, QRect(shown.left(), shown.top(), shown.width(), 1)), 5);
  QDragLeaveEvent leave;
  QApplication::sendEvent(view.get(), &leave);
  EXPECT_TRUE(view->dropRectShown().isNull());
  EXPECT_LT(inked(shot(), QRect(shown.left(), shown.top(), shown.width(), 1)),
            inked(grabbed, QRect(shown.left(), shown.top(), shown.width(), 1)));

  doc.m_cursor.scrollX = 5 * doc.ColumnsToPixels(2) + 3;
  QApplication::sendEvent(view.get(), &enter);
  int steps = 0;
  while (doc.m_cursor.scrollX > 0 && steps < 20) {
    QDragMoveEvent move(QPoint(2, 150), all, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &move);
    ++steps;
  }
  EXPECT_EQ(doc.m_cursor.scrollX, 0);
  EXPECT_EQ(steps, 6);
  QApplication::sendEvent(view.get(), &leave);
}

// Picture from Field: the tool's click asks for the field and places its
// placeholder "blank.bmp" at its natural size, named by the field.
TEST_F(LayoutObjectTransfer, ThePictureFromAFieldShowsThePlaceholder) {
  slot(0, "CUST");
  field("PHOTO", 0, 0);
  open();
  host->onDialog("DQSelFld", [](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i)
      if (d.itemText(200, i).find("PHOTO") != std::string::npos) d.userSelect(200, i);
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(view->SendCommand(kOtFieldPicture));
  EXPECT_EQ(doc.m_toolMode, uint32_t(CKesDoc::kToolFieldPicture));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(103, 5));
  EXPECT_EQ(doc.m_toolMode, 0u);
  ASSERT_EQ(doc.m_pictures.size(), 1u);
  const PictureItem* p = doc.m_pictures.back().get();
  EXPECT_EQ(p->fieldIndex, c->IndexOfField(c->firstField()));
  EXPECT_EQ(std::filesystem::path(p->path).filename(), "blank.bmp");
  EXPECT_EQ(p->right - p->left + 1, 64);
  EXPECT_EQ(p->bottom - p->top + 1, 48);
  // Cancelled: nothing more.
  host->onDialog("DQSelFld", [](Dialog& d) { d.userClick(kIdCancel); });
  ASSERT_TRUE(view->SendCommand(kOtFieldPicture));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(303, 5));
  EXPECT_EQ(doc.m_pictures.size(), 1u);
}
