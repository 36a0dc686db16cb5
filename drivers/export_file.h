/*
** The output file of a page export driver (RTF, HTML): the file the
** program opened, when the job holds its handle (a QFile), else the job's
** file name, created by the driver at the start of the document, its
** handle kept in the job until the driver closes it at the end. A write
** that fails is remembered until the next open.
*/
#pragma once

#include <QFile>
#include <cstdint>
#include <memory>
#include <string>

namespace kes {

class ExportFile {
 public:
  // 0 when open; else the text for ordinal 9 to answer negated: 620
  // "Cannot open file", 1161 when the file is read only.
  int32_t open(uint8_t* job, size_t handleField, size_t nameField, size_t nameSize);
  void write(const uint8_t* job, const char* data, size_t length);
  void write(const uint8_t* job, const std::string& text) { write(job, text.data(), text.size()); }
  // Flushes; closes a file the driver made and clears its handle. False
  // when a write failed.
  bool close(uint8_t* job);
  bool failed() const { return failed_; }
  // The file's path as the job names it.
  const std::string& path() const { return path_; }

 private:
  QFile* file(const uint8_t* job) const;
  std::unique_ptr<QFile> own_;
  uint32_t ownId_ = 0;
  size_t handleField_ = 0;
  bool failed_ = false;
  std::string path_;
};

}  // namespace kes
