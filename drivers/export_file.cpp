/*
 * Writes an export through a handle kept in the job record. Opening takes the file that handle
 * already names, or else creates one and registers it in the shared handle table, so both kinds
 * are found by the same lookup. Failed writes set a flag, which closing reports.
 */
#include "drivers/export_file.h"

#include <QFileInfo>
#include <cstring>

#include "output/job_record.h"
#include "platform/handles.h"

namespace kes {

namespace {
constexpr int32_t kCannotOpenFile = 620;
constexpr int32_t kFileReadOnly = 1161;
}  // namespace

QFile* ExportFile::file(const uint8_t* job) const {
  return handleTable().get<QFile>(uint32_t(jobInt(job, handleField_)));
}

int32_t ExportFile::open(uint8_t* job, size_t handleField, size_t nameField, size_t nameSize) {
  // Closing comes first because it needs the old handle field and may set the failure flag, which
  // is then cleared for the new document.
  close(job);
  handleField_ = handleField;
  failed_ = false;
  const char* name = reinterpret_cast<const char*>(job + nameField);
  path_.assign(name, strnlen(name, nameSize));
  if (QFile* given = file(job)) {
    if (path_.empty()) path_ = given->fileName().toStdString();
    return 0;
  }
  if (path_.empty()) return kCannotOpenFile;
  const QString path = QString::fromStdString(path_);
  auto f = std::make_unique<QFile>(path);
  if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && !info.isWritable() ? kFileReadOnly : kCannotOpenFile;
  }
  own_ = std::move(f);
  ownId_ = handleTable().add(own_.get());
  setJobInt(job, handleField_, int32_t(ownId_));
  return 0;
}

void ExportFile::write(const uint8_t* job, const char* data, size_t length) {
  if (length == 0) return;
  QFile* f = file(job);
  if (!f || f->write(data, qint64(length)) != qint64(length)) failed_ = true;
}

bool ExportFile::close(uint8_t* job) {
  if (handleField_ == 0) return !failed_;
  if (QFile* f = file(job))
    if (!f->flush()) failed_ = true;
  if (own_) {
    own_->close();
    if (own_->error() != QFileDevice::NoError) failed_ = true;
    handleTable().remove(ownId_);
    // The field is zeroed only while it still holds this file's id, so a handle put there since is
    // kept.
    if (uint32_t(jobInt(job, handleField_)) == ownId_) setJobInt(job, handleField_, 0);
    own_.reset();
    ownId_ = 0;
  }
  return !failed_;
}

}  // namespace kes
