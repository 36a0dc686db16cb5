/*
** When a stored report was last saved: the date and time of a library
** entry's save header, shown in two controls of a library dialog or as
** the status bar's prompt with the saver's ID and, in the SQL edition,
** the entry's data source.
*/
#include "document/last_saved.h"

#include <cstdio>

#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/dialog.h"
#include "reportfile/library_file.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrLastSaved = 143, kStrSavedId = 226, kStrLastSavedUnknown = 227, kStrDataSource = 264;

std::string twoDigits(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

std::string formatted(std::string_view format, const std::string& a, const std::string& b = {},
                      const std::string& c = {}, const std::string& d = {}) {
  const std::string f(format);
  const int n = std::snprintf(nullptr, 0, f.c_str(), a.c_str(), b.c_str(), c.c_str(), d.c_str());
  if (n <= 0) return {};
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), f.c_str(), a.c_str(), b.c_str(), c.c_str(), d.c_str());
  out.resize(size_t(n));
  return out;
}

// The save date as month/day/year and the time's three parts.
struct SavedStamp {
  std::string date, hour, minute, second;
};

SavedStamp stampOf(const LibraryEntryInfo& info) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", int(info.year));
  return {twoDigits(info.month) + "/" + twoDigits(info.day) + "/" + year, twoDigits(info.hour),
          twoDigits(info.minute), twoDigits(info.second)};
}

}  // namespace

std::string LastSavedText(const LibraryEntryInfo& info, const char* dataSource) {
  if (info.year == -1) return std::string(resourceString(kStrLastSavedUnknown));
  const SavedStamp s = stampOf(info);
  std::string text = formatted(resourceString(kStrLastSaved), s.date, s.hour, s.minute, s.second);
  if (!info.userId.empty()) text += formatted(resourceString(kStrSavedId), info.userId);
  if (dataSource && !isXbase()) text += formatted(resourceString(kStrDataSource), dataSource);
  return text;
}

void ShowLastSaved(CKesDoc& doc, const LibraryEntryInfo& info, Dialog* dlg, int dateControl, int idControl,
                   const char* dataSource) {
  if (!dlg) {
    if (doc.m_setStatusPrompt) doc.m_setStatusPrompt(LastSavedText(info, dataSource));
    return;
  }
  if (info.year == -1) return;
  const SavedStamp s = stampOf(info);
  dlg->setText(dateControl, formatted("%s  %s:%s:%s", s.date, s.hour, s.minute, s.second));
  if (!info.userId.empty()) dlg->setText(idControl, info.userId);
}

}  // namespace kes
