#include "drivers/text_driver.h"

#include <QFile>
#include <algorithm>
#include <cmath>

#include "output/job_record.h"
#include "output/page_cursor.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/handles.h"

namespace kes {

namespace {

constexpr int32_t kRowHeight = 120;          // a sixth of an inch
constexpr int32_t kDefaultPageHeight = 7920; // eleven inches
constexpr int kRowsKeptAbove = 256;          // rows buffered above the current one
constexpr size_t kPageMarginField = 16;      // page description: left margin

}  // namespace

class TextDriver::Grid : public RunMeasure {
 public:
  Grid(TextDriver& d, int row) : d_(d), row_(row) {}
  double textWidth(const RunStyle&, const uint8_t* text, size_t length) override {
    return double(charCount(std::string_view(reinterpret_cast<const char*>(text), length)));
  }
  double positionX(int x) override { return x * d_.pitch_ / d_.screenDpi_; }
  double blockWidth(int width) override { return width; }
  void draw(const RunPiece& p) override {
    // A baseline offset (screen pixels above the bottom of a line of set
    // height) puts the text on the row of that baseline.
    int row = row_;
    if (p.style.hasBaseline) {
      const int32_t above = int32_t(std::lround(p.style.baseline * 720.0 / d_.screenDpiY_));
      row = std::max(0, (d_.baseline_ - above - 1) / kRowHeight);
    }
    d_.put(row, p.x, p.text, p.length);
  }

 private:
  TextDriver& d_;
  int row_;
};

// The job's output file (a QFile the program opened); read back through
// its name when it was opened for writing only.
class TextDriver::FileSink final : public TextFileForm::Sink {
 public:
  FileSink(TextDriver& d, uint8_t* job) : d_(d), job_(job) {}
  void append(const char* data, size_t length) override {
    if (length == 0) return;
    QFile* f = file();
    if (!f || f->write(data, qint64(length)) != qint64(length)) d_.writeFailed_ = true;
  }
  std::string written() override {
    QFile* f = file();
    if (!f || !f->flush()) {
      d_.writeFailed_ = true;
      return {};
    }
    const qint64 size = f->pos();
    QByteArray bytes;
    if (f->isReadable() && f->seek(0)) {
      bytes = f->read(size);
    } else {
      QFile again(f->fileName());
      if (again.open(QIODevice::ReadOnly)) bytes = again.read(size);
    }
    if (bytes.size() != size || !f->seek(size)) d_.writeFailed_ = true;
    return bytes.toStdString();
  }
  void replaceWritten(const std::string& bytes) override {
    QFile* f = file();
    if (!f || !f->seek(0) || f->write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
      d_.writeFailed_ = true;
  }

 private:
  QFile* file() const { return handleTable().get<QFile>(uint32_t(jobInt(job_, kJobTextOutputFile))); }
  TextDriver& d_;
  uint8_t* job_;
};

std::u32string& TextDriver::row(int index) {
  index = std::max(0, index - rowBase_);
  while (rowCount_ <= index) {
    if (size_t(rowCount_) == rows_.size()) {
      rows_.emplace_back();
      joined_.push_back(0);
    }
    rows_[size_t(rowCount_)].clear();
    joined_[size_t(rowCount_)] = 0;
    ++rowCount_;
  }
  return rows_[size_t(index)];
}

void TextDriver::put(int rowIndex, double column, const uint8_t* text, size_t length) {
  std::u32string& r = row(rowIndex);
  long col = std::lround(column);
  const std::string_view s(reinterpret_cast<const char*>(text), length);
  for (size_t at = 0; at < s.size(); ++col) {
    char32_t c = decodeCp1252Char(s, at);
    if (col < 0) continue;
    if (c == hardSpace_ && hardSpace_ != 0) c = U' ';
    if (size_t(col) >= r.size()) r.resize(size_t(col) + 1, U' ');
    r[size_t(col)] = c;
  }
}

void TextDriver::writeBytes(uint8_t* job, const char* data, size_t length) {
  FileSink sink(*this, job);
  form_.write(sink, std::string_view(data, length));
}

void TextDriver::writeRows(uint8_t* job, int count) {
  count = std::min(count, rowCount_);
  char bytes[kLongestCp1252Char];
  auto append = [&](const std::u32string& r, size_t n) {
    for (size_t k = 0; k < n; ++k) out_.append(bytes, encodeCp1252Char(r[k], bytes));
  };
  for (int i = 0; i < count; ++i) {
    std::u32string& r = rows_[size_t(i)];
    size_t end = r.find_last_not_of(U' ');
    size_t n = end == std::u32string::npos ? 0 : end + 1;
    if (oncePerBand_) {
      if (n == 0) continue;
      if (joined_[size_t(i)] && pendingLine_) {
        out_ += ' ';
      } else {
        if (pendingLine_) out_ += "\r\n";
        out_.append(size_t(marginColumns_), ' ');
      }
      append(r, n);
      pendingLine_ = true;
    } else {
      if (n) out_.append(size_t(marginColumns_), ' ');
      append(r, n);
      out_ += "\r\n";
    }
  }
  // Keep the rows' buffers for the next ones.
  std::rotate(rows_.begin(), rows_.begin() + count, rows_.begin() + rowCount_);
  std::rotate(joined_.begin(), joined_.begin() + count, joined_.begin() + rowCount_);
  rowCount_ -= count;
  rowBase_ += count;
  writeBytes(job, out_.data(), out_.size());
  out_.clear();
}

int32_t TextDriver::beginDoc(uint8_t* job, const uint8_t* pageDescription) {
  int32_t pitch = jobInt(job, kJobTextPitch);
  pitch_ = pitch > 0 ? pitch : 10;
  // The screen's resolution is not in a text export's job (the line-draw
  // face lies where the printer job keeps it): the run's own.
  screenDpi_ = gdi::screenDpiX() > 0 ? gdi::screenDpiX() : 96;
  screenDpiY_ = gdi::screenDpiY() > 0 ? gdi::screenDpiY() : screenDpi_;
  // The page description's left margin, hundredths of an inch.
  marginColumns_ = pageDescription
                       ? std::max(0, int(std::lround(int32_t(loadU32(pageDescription + kPageMarginField)) *
                                                     pitch_ / 100.0)))
                       : 0;
  oncePerBand_ = jobInt(job, kJobTextCrOncePerBand) == 2;
  const uint8_t hardSpace = uint8_t(jobInt(job, kJobTextHardSpace));
  hardSpace_ = hardSpace ? cp1252ToUnicode(hardSpace) : 0;
  form_.begin(uint8_t(jobInt(job, kJobTextDriverHardSpace)) != hardSpace, false);
  writeFailed_ = false;
  pendingLine_ = false;
  rowCount_ = 0;
  rowBase_ = 0;
  bandFirstRow_ = -1;
  linePrint_ = false;
  PageCursor::setPosition(job, 0);
  return 0;  // success for a page export driver
}

int32_t TextDriver::endDoc(uint8_t* job) {
  writeRows(job, rowCount_);
  if (pendingLine_) writeBytes(job, "\r\n", 2);
  pendingLine_ = false;
  rowBase_ = 0;
  if (QFile* file = handleTable().get<QFile>(uint32_t(jobInt(job, kJobTextOutputFile)))) file->flush();
  return 1;
}

int32_t TextDriver::newPage(uint8_t* job, int32_t topMargin) {
  // A page that no eject ended (no page breaks) is written as it stands.
  if (rowCount_ > 0) endDoc(job);
  rowBase_ = 0;
  PageCursor::newPage(job, topMargin, 0);
  return 1;
}

int32_t TextDriver::beginLine(uint8_t* job, int32_t height, int32_t print) {
  baseline_ = PageCursor::beginLine(job, height);
  lineRow_ = std::max(0, (baseline_ - 1) / kRowHeight);
  linePrint_ = print != 0;
  // Without page ends the page grows with the report: rows well above the
  // line are written out, as nothing moves back up to them.
  if (lineRow_ - rowBase_ > kRowsKeptAbove) writeRows(job, lineRow_ - rowBase_);
  return 1;
}

int32_t TextDriver::storeRun(uint8_t*, const uint8_t* run, int32_t length) {
  if (!linePrint_ || !run || length <= 0) return 1;
  Grid grid(*this, lineRow_);
  layout_.layout(run, size_t(length), grid);
  return 1;
}

int32_t TextDriver::endLine(uint8_t* job, int32_t descent) {
  if (linePrint_ && oncePerBand_) {
    row(lineRow_);
    if (bandFirstRow_ < 0)
      bandFirstRow_ = lineRow_;
    else if (lineRow_ > bandFirstRow_)
      joined_[size_t(std::max(0, lineRow_ - rowBase_))] = 1;
  }
  PageCursor::endLine(job, baseline_, descent);
  linePrint_ = false;
  return 1;
}

int32_t TextDriver::skip(uint8_t* job, int32_t distance) {
  PageCursor::skip(job, distance);
  return 1;
}

int32_t TextDriver::spaceLeft(uint8_t* job, int32_t bottomMargin) {
  int32_t height = jobInt(job, kJobPageHeight);
  return PageCursor::spaceLeft(job, bottomMargin, height > 0 ? height : kDefaultPageHeight, 0);
}

int32_t TextDriver::eject(uint8_t* job, int32_t print) {
  if (print) {
    writeRows(job, rowCount_);
    if (pendingLine_) out_ += "\r\n";
    pendingLine_ = false;
    out_ += '\f';
    writeBytes(job, out_.data(), out_.size());
    out_.clear();
  } else {
    rowCount_ = 0;  // a page laid out only, before the starting page
  }
  rowBase_ = 0;
  bandFirstRow_ = -1;
  return writeFailed_ ? -1 : 1;
}

int32_t TextDriver::endBand() {
  bandFirstRow_ = -1;
  return 1;
}

int32_t TextDriver::measureWidth(int32_t width) const {
  return int32_t(std::lround(width * pitch_ / 100.0));
}

}  // namespace kes
