#include "document/rep_io.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "document/file_properties.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "reportfile/report_files.h"
#include "resources/strings.h"

namespace kes {

namespace {
constexpr uint32_t kMsgLibraryOverflow = 1150;
constexpr uint32_t kMsgWritingReport = 735;
constexpr uint32_t kMsgRecordTooLong = 65001;
constexpr uint32_t kMaxRecordLength = 0xFFFF;
}  // namespace

std::string currentUserName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = std::getenv("USER")) return u;
  return {};
}

void RecordBuffer::put(const void* data, size_t n) {
  if (full_ || n > cap_ - n_) {
    full_ = true;
    return;
  }
  if (n) std::memcpy(p_ + n_, data, n);
  n_ += n;
}

void RecordBuffer::zeros(size_t n) {
  if (full_ || n > cap_ - n_) {
    full_ = true;
    return;
  }
  std::memset(p_ + n_, 0, n);
  n_ += n;
}

CKesRepIO::CKesRepIO(CKesDoc* doc) : m_pDoc(doc) {
  m_summary.lastAuthor = currentUserName();
}

void CKesRepIO::ResetSummaryInfo() {
  m_summary.title = std::string(resourceString(120));
  m_summary.author = currentUserName();
  m_summary.keywords.clear();
  m_summary.subject.clear();
  m_summary.comments.clear();
}

bool CKesRepIO::EditProperties() {
  CFilePropertiesDlg dlg(*m_pDoc);
  dlg.m_name = m_pDoc->title();
  dlg.m_comments = m_summary.comments;
  dlg.m_author = m_summary.author;
  dlg.m_keywords = m_summary.keywords;
  dlg.m_title = m_summary.title;
  dlg.m_subject = m_summary.subject;
  m_pDoc->BeginModalDialog();
  int result = dlg.doModal(m_pDoc->MainWindow());
  m_pDoc->EndModalDialog();
  if (result != kIdOk) return false;
  m_summary.comments = dlg.m_comments;
  m_summary.author = dlg.m_author;
  m_summary.keywords = dlg.m_keywords;
  m_summary.title = dlg.m_title;
  m_summary.subject = dlg.m_subject;
  m_pDoc->SetModifiedFlag(true);
  return true;
}

ReportFiles& CKesRepIO::reportFile() {
  return m_pDoc->reportFiles();
}

// ---- Record stream ----

int CKesRepIO::writeBytes(const void* data, size_t n) {
  if (n == 0) return 0;
  if (IsFileForm()) return m_pStreamFile->Write(data, n) ? 0 : 1;
  ReportFiles& rf = reportFile();
  return rf.WriteLibraryEntry(rf.m_pReportLibrary, uint32_t(n), data, false, false);
}

uint16_t CKesRepIO::Narrow16(int64_t value, bool allowMinusOne) {
  if (!IsFileForm() && !(allowMinusOne && value == -1) && (value < 0 || value > 0xFFFF)) m_nOverflow = 1;
  return uint16_t(value);
}

uint8_t CKesRepIO::Narrow8(int64_t value) {
  if (!IsFileForm() && (value < 0 || value > 0xFF)) m_nOverflow = 1;
  return uint8_t(value);
}

int CKesRepIO::yxput(uint32_t type, uint32_t length, const void* data) {
  RecordPiece pieces[] = {{length, data}, {0, nullptr}};
  return yxMultiPut(type, pieces);
}

int CKesRepIO::yxMultiPut(uint32_t type, const RecordPiece* pieces) {
  uint64_t total = 0;
  for (const RecordPiece* p = pieces; p->length; ++p) total += p->length;
  if (IsFileForm()) {
    // The length field cannot say more: refuse rather than write a record
    // that no reader can find the end of.
    if (total > kMaxRecordLength) {
      m_bRecordTooLong = true;
      return 1;
    }
  } else if (type > 0xFFFF || total > kMaxRecordLength) {
    m_nOverflow = 1;
  }
  uint8_t head[4] = {uint8_t(type), uint8_t(type >> 8), uint8_t(total), uint8_t(total >> 8)};
  if (writeBytes(head, 2) || writeBytes(head + 2, 2)) return 1;
  for (const RecordPiece* p = pieces; p->length; ++p)
    if (writeBytes(p->data, p->length)) return 1;
  return 0;
}

void CKesRepIO::PutString(RecordBuffer& b, std::string_view text) {
  b.bytes(text.data(), text.size());
  if (IsFileForm()) b.u8(0);
}

void CKesRepIO::PutCountedString(RecordBuffer& b, std::string_view text) {
  // A count byte cannot hold more than 255: the save is refused instead of
  // writing a count that does not match the text.
  if (!IsFileForm()) b.u8(Narrow8(int64_t(text.size())));
  PutString(b, text);
}

int CKesRepIO::PutStringRecord(uint32_t type, std::string_view text) {
  if (IsFileForm()) {
    RecordPiece pieces[3] = {};
    int n = 0;
    if (!text.empty()) pieces[n++] = {uint32_t(text.size()), text.data()};
    pieces[n] = {1, "\0"};
    return yxMultiPut(type | kRecordTextFlag, pieces);
  }
  return yxput(type, uint32_t(text.size()), text.data());
}

int CKesRepIO::PutRecord(uint32_t type, const RecordBuffer& b) {
  if (b.full()) {
    m_bRecordTooLong = true;
    return 1;
  }
  return yxput(type, uint32_t(b.size()), b.data());
}

int CKesRepIO::WriteVerdict(int result, int32_t chain) {
  if (IsFileForm()) {
    if (m_bRecordTooLong) m_pDoc->ShowError(resourceString(kMsgRecordTooLong));
    return result;
  }
  ReportFiles& rf = reportFile();
  LibraryHandle* h = rf.m_pReportLibrary;
  // A flush that fails is a failed save, never a success.
  if (rf.WriteLibraryEntry(h, 0, nullptr, true, false) != 0 && result == 0) result = 1;
  if (m_nOverflow || m_bRecordTooLong) result = 1;
  if (result == 0) return 0;
  if (m_nOverflow || m_bRecordTooLong) {
    std::string text(resourceString(kMsgLibraryOverflow));
    if (isXbase()) {
      size_t at = text.find(".KSQ");
      if (at != std::string::npos) text.replace(at + 1, 3, editionNames().reportExt);
    }
    m_pDoc->ShowError(text);
  } else {
    m_pDoc->ShowErrorFormat(resourceString(kMsgWritingReport), rf.LibraryErrorText());
  }
  rf.FreeLibraryChain(h, chain);
  return result;
}

}  // namespace kes
