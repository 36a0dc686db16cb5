// Objects as files: opening an object hands its file to the desktop's
// program (Insert Object, which takes a file in, is the layout's:
// layout/object_transfer.cpp).
//
// An embedded object opens as a copy in a private folder (0700, the copy
// 0600 under the object's own file name, never a folder of it); a linked
// one opens its own file. A watcher takes each saved change back: the
// kept bytes, the picture, the size by SyncExtent, the modified flag.
// Ending the editing takes the last change and removes the copy.
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "document/kes_doc.h"
#include "document/object_items.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Writes a new file that only its owner may read and write.
bool writePrivateFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return ::close(fd) == 0 && done == bytes.size();
}

}  // namespace

std::string CKesDoc::WriteObjectCopy(const CKesCntrItem& item, std::string* folderOut) {
  folderOut->clear();
  if (item.objectType == CKesCntrItem::kLinked) return item.linkPath;
  const bool embedded = item.objectType == CKesCntrItem::kEmbedded;
  if (!embedded && item.picturePng.empty()) return {};
  std::string folder = QDir::tempPath().toStdString() + "/kes-object-XXXXXX";
  if (!::mkdtemp(folder.data())) return {};
  *folderOut = folder;
  const std::string path =
      folder + "/" + (embedded ? SafeObjectFileName(item.fileName) : ObjectStorageName(item.itemNumber) + ".png");
  if (!writePrivateFile(path, embedded ? item.bytes : item.picturePng)) return {};
  return path;
}

// One object open in the desktop's program.
struct ObjectEditSession {
  uint32_t itemNumber = 0;
  std::string folder;  // the private folder of a copy; empty for a linked file
  std::string path;    // the file the program edits
  QFileSystemWatcher watcher;
  ~ObjectEditSession() {
    if (!folder.empty()) QDir(QString::fromStdString(folder)).removeRecursively();
  }
};

bool CKesDoc::TakeObjectFileBack(CKesCntrItem& item, const std::string& bytes) {
  if (item.objectType == CKesCntrItem::kEmbedded && bytes == item.bytes) return false;
  const QImage picture = ObjectPictureForFile(bytes, item.fileName, item.mediaType);
  if (picture.isNull() || !SetObjectPicture(item, picture)) return false;
  if (item.objectType == CKesCntrItem::kEmbedded) item.bytes = bytes;
  SyncExtent(item, picture.width(), picture.height());
  InvalidateObject(item);
  SetModifiedFlag(true);
  return true;
}

bool CKesDoc::OpenObject(CKesCntrItem& item) {
  for (const auto& s : m_objectSessions)
    if (s->itemNumber == item.itemNumber) return true;  // open already
  auto session = std::make_shared<ObjectEditSession>();
  session->itemNumber = item.itemNumber;
  if (item.objectType == CKesCntrItem::kLinked) {
    session->path = item.linkPath;
  } else if (item.objectType == CKesCntrItem::kEmbedded) {
    session->path = WriteObjectCopy(item, &session->folder);
    if (session->path.empty()) return false;
  } else {
    return false;
  }
  // A program that saves by renaming replaces the file: the folder is
  // watched too, and the file watched again.
  const QString file = QString::fromStdString(session->path);
  session->watcher.addPath(file);
  session->watcher.addPath(QFileInfo(file).absolutePath());
  ObjectEditSession* s = session.get();
  auto changed = [this, s] {
    if (!QFileInfo::exists(QString::fromStdString(s->path))) return;
    if (!s->watcher.files().contains(QString::fromStdString(s->path))) s->watcher.addPath(QString::fromStdString(s->path));
    TakeObjectBack(*s);
  };
  QObject::connect(&session->watcher, &QFileSystemWatcher::fileChanged, changed);
  QObject::connect(&session->watcher, &QFileSystemWatcher::directoryChanged, changed);
  if (!startDetached("xdg-open", {session->path})) {
    messages().ShowMessageText(kObjectCreationFailed);
    return false;
  }
  m_objectSessions.push_back(std::move(session));
  return true;
}

void CKesDoc::TakeObjectBack(ObjectEditSession& s) {
  std::string bytes;
  if (!readWholeFile(s.path, bytes) || bytes.empty()) return;
  for (const auto& c : m_clientItems)
    if (c->itemNumber == s.itemNumber) {
      TakeObjectFileBack(*c, bytes);
      return;
    }
}

void CKesDoc::EndObjectEditing(bool takeBack) {
  std::vector<std::shared_ptr<ObjectEditSession>> sessions;
  sessions.swap(m_objectSessions);
  for (const auto& s : sessions) {
    s->watcher.blockSignals(true);
    if (takeBack) TakeObjectBack(*s);
  }
}

}  // namespace kes
