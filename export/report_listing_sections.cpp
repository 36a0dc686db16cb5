// The listing's sections of system and report facts, the SELECT
// statement, the data and the filter, the sort and group levels and the
// regional settings.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "composite/composite.h"
#include "composite/data_access.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/file_slot.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "document/rep_io.h"
#include "export/report_listing.h"
#include "model/table_slot.h"
#include "output/driver_api.h"
#include "output/field_picture.h"
#include "output/kesdoc_output.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

// ---- System information ----

void ReportListing::ListingSystemInformation() {
  // When m_destination is 0 the driver is asked for its new-page entry before the call, so a
  // driver without that entry is passed over. For other destinations it is not asked at all.
  if (m_destination == 0 && m_doc.output().DriverEntry(kOrdNewPage)) m_doc.output().CallDriver<kOrdNewPage>(360, 1);
  ListingIndent(5);
  ListingPutString(listingString(2105));
  ListingNewLine();
  // The program's own version, as the About box gives it.
  ListingIndent(5);
  ListingPrintf("%s %s", listingString(2106).c_str(), listingString(838).c_str());
  ListingPrintf("  %s: %s", listingString(842).c_str(), "12.0.001");
  ListingNewLine();
  for (const std::string& line : m_facts.SystemLines()) {
    ListingIndent(5);
    ListingPutString(line);
    ListingNewLine();
  }
  // One reading of the clock serves both the date and the time, so the two cannot fall on
  // different sides of midnight.
  const std::tm now = m_facts.Now();
  ListingIndent(5);
  // std::tm counts months from 0 and years from 1900, so tm_mon 0 with tm_year 100 prints as month
  // 1 of 2000. No new line follows, which keeps the time on the same line.
  ListingPrintf("%s %s", listingString(2101).c_str(), ListingDateText(now.tm_mon + 1, now.tm_mday, now.tm_year + 1900).c_str());
  ListingIndent(5);
  ListingPrintf("%s %2d:%02d", listingString(2102).c_str(), now.tm_hour, now.tm_min);
  ListingNewLine();

  char nameBuffer[261] = {0};
  // The name counts only if the call answers nonzero and the buffer is not empty. The flag also
  // decides below whether the loaded revision is used.
  const bool named = m_doc.GetReportDisplayName(nameBuffer, sizeof nameBuffer) != 0 && nameBuffer[0];
  const std::string name = named ? std::string(nameBuffer) : listingString(kListingNone);
  const std::string label = listingString(2100);
  const std::string& path = m_doc.pathName();
  const bool compound = !path.empty() && CKesDoc::IsCompoundFile(path);
  // A compound file gets its name and its path in one entry, which is why the path row further
  // down is left out for it.
  if (compound)
    ListingWriteLabelValue(label, name, false, nullptr, true, &path);
  else
    ListingWriteWrapped(&label, name, 8, false, 12, true);
  const std::string comments = m_doc.repIO() ? m_doc.repIO()->m_summary.comments : std::string();
  if (!comments.empty()) ListingWriteWrapped(nullptr, comments, 0, true, 8, true);
  ListingNewLine();
  ListingIndent(8);
  // Without a display name, a repIO or a loaded revision above 0 these defaults stand, and the row
  // reads 8.02.
  int revision = 8, minor = 2;
  if (named && m_doc.repIO() && m_doc.repIO()->m_loadedRevision > 0) {
    revision = m_doc.repIO()->m_loadedRevision;
    minor = m_doc.repIO()->m_loadedMinorRevision;
  }
  ListingPrintf("%s %d.%02d", listingString(2104).c_str(), revision, minor);
  ListingNewLine();
  if (!compound) {
    ListingWriteLabelValue(listingString(2103), path, false, nullptr, true);
    ListingNewLine();
  }
  // The passwords are never printed: a set password shows as stars.
  if (!m_doc.m_strDesignerPassword.empty()) {
    ListingIndent(8);
    // The stars are a constant, so the row does not show the password's length either.
    ListingPrintf("Designer Password: %s", "********");
    ListingNewLine();
  }
  if (!m_doc.m_strRuntimePassword.empty()) {
    ListingIndent(8);
    ListingPrintf("Runtime Password: %s", "********");
    ListingNewLine();
  }
}

// ---- SELECT statement ----

void ReportListing::ListingSelectStatement() {
  ListingNewLine();
  ListingNewLine();
  ListingLine(listingString(2112));
  // A failed compile shows a message but does not end the section: every case leaves only the
  // switch, and the statement is still fetched and written.
  switch (m_c->criteria().CompileCriteria()) {
    case 0: break;
    case 1: m_doc.messages().ShowError(listingString(742)); break;
    case 3: m_doc.messages().ShowError(listingString(741)); break;
    default: m_doc.messages().ShowError(listingString(627)); break;
  }
  const std::string statement = m_c->dataAccess().ListingStatement();
  ListingWriteWords(statement, 8, 10);
}

// ---- Database or file information ----

void ReportListing::ListingMasterTable(const std::string& aliasNote) {
  DataAccess& data = m_c->dataAccess();
  const std::string source = data.DataSourceName(-1);
  // Without a data source name nothing is written for the master, not even its table path.
  if (source.empty()) return;
  ListingWriteLabelValue(listingString(2003), source, false, nullptr, false);
  const std::string driverLabel = listingString(2271), dbmsLabel = listingString(2272);
  ListingWriteWrapped(&driverLabel, data.ConnectionInfoText(1), 8, false, 12, true);
  const std::string dbms = data.ConnectionInfoText(2) + "  Version: " + data.ConnectionInfoText(3);
  ListingWriteWrapped(&dbmsLabel, dbms, 8, false, 12, true);
  if (const TableSlot* master = m_c->m_slots[0])
    ListingWriteLabelValue(listingString(2001), master->path, false, &aliasNote, false);
}

void ReportListing::ListingDatabaseInformation() {
  ListingNewLine();
  ListingNewLine();
  ListingLine(listingString(2090));
  const TableSlot* master = m_c->m_slots[0];
  const XbaseFileSlot* masterFile = m_c->xbase().fileSlot(0);
  // An empty slot 0 gives an empty alias, so the note can be formatted without a null test later.
  const char* alias = m_xbase ? (masterFile ? masterFile->alias : "") : (master ? master->alias : "");
  const std::string aliasNote = formatMessageText(resourceString(2019), {FormatArg(alias)});
  if (m_xbase)
    ListingMasterFileBlock(aliasNote);
  else
    ListingMasterTable(aliasNote);
  ListingNewLine();
  int open = 0;
  for (int slot = 0; slot < 100; ++slot) open += (m_xbase ? m_c->xbase().fileSlot(slot) != nullptr : m_c->m_slots[size_t(slot)] != nullptr) ? 1 : 0;
  // The master alone counts as 1, so a report on a single table or file ends here, with neither
  // related tables nor relations.
  if (open <= 1) return;
  if (m_xbase) {
    ListingRelatedFiles();
    // The relation texts below mark the files matched on part of a key.
    m_c->xbase().MarkPartialKeyFiles();
  } else {
    // The related tables by their order byte, equal bytes by slot.
    bool first = true;
    // Two plain loops do the sorting: the outer one walks the order values, the inner one the
    // slots. With slot 2 at level 2 and slots 3 and 5 at level 1, the order written is 3, 5, 2.
    // Slot 0 is left out because the master is already listed.
    for (int order = 0; order < 100; ++order)
      for (int slot = 1; slot < 100; ++slot) {
        const TableSlot* s = m_c->m_slots[size_t(slot)];
        if (!s || s->joinLevel != order) continue;
        const std::string note = formatMessageText(resourceString(2019), {FormatArg(std::string_view(s->alias))});
        if (first) {
          ListingNewLine();
          ListingIndent(8);
          ListingPutString(listingString(2005));
          first = false;
        }
        ListingNewLine();
        ListingWriteLabelValue(listingString(2003), m_c->dataAccess().DataSourceName(s->dataSource), false, nullptr, false);
        ListingWriteLabelValue(listingString(2004), s->path, false, &note, false);
      }
  }
  ListingNewLine();
  ListingNewLine();
  ListingIndent(8);
  ListingPutString(listingString(2006));
  ListingNewLine();
  std::string relation;
  // Relations are numbered from 1, and the first nonzero answer ends the list. The text is emptied
  // before each call so that nothing of the previous relation can remain.
  for (int n = 1; n < 100; ++n) {
    relation.clear();
    if (m_c->DescribeRelation(n, relation) != 0) break;
    std::replace(relation.begin(), relation.end(), '\t', ' ');
    ListingNewLine();
    ListingIndent(10);
    ListingPutString(relation);
  }
  ListingNewLine();
  ListingNewLine();
  ListingIndent(8);
  if (m_xbase) {
    ListingPutString(listingString(2020));
    ListingScanGroups(m_c->xbase().fileSlot(0), 0);
  }
}

// ---- Filter or query information ----

void ReportListing::ListingFilterInformation() {
  // The first new line is also the test whether to go on: a nonzero answer drops the whole
  // section.
  if (ListingNewLine() != 0) return;
  ListingNewLine();
  ListingLine(listingString(2091));
  ListingNewLine();
  ListingIndent(8);
  if (m_c->criteriaStream().empty()) {
    ListingPutString(listingString(kListingNone));
    return;
  }
  const size_t length = m_c->GetCriteriaTextLength();
  // One byte more than the text length leaves room for the terminating zero.
  std::string text(length + 1, '\0');
  m_c->GetCriteriaText(text.data(), text.size());
  char* piece = text.data();
  while (piece && *piece) {
    char saved = 0;
    char* rest = ListingBreakText(piece, 72, &saved);
    ListingPutString(piece);
    ListingNewLine();
    ListingIndent(8);
    if (!rest) break;
    // The character saved at the break goes back only after the piece is written. It is the first
    // one of the next piece, and the loop would end early if a zero stood there.
    if (saved) *rest = saved;
    piece = rest;
  }
}

// ---- Sort and group ----

void ReportListing::ListingSortGroupInformation() {
  if (runState() == kRunDriverRefused) return;
  ListingNewLine();
  ListingNewLine();
  ListingLine(listingString(2093));
  ListingNewLine();
  // A negative field number means unset. If level 0 has neither a sort nor a group field, the
  // section says so and writes no column headings.
  if (m_doc.m_sortFields[0] < 0 && m_doc.m_groups[0].field < 0) {
    ListingIndent(8);
    ListingPutString(listingString(kListingNone));
    return;
  }
  for (uint32_t id : {2230u, 2231u, 2232u}) {
    ListingIndent(5);
    ListingPutString(listingString(id));
    ListingNewLine();
  }
  for (int level = 0; level < 8 && runState() != kRunDriverRefused; ++level) {
    // The first level with neither field ends the list, so levels after a gap are not shown. A
    // level with only one of the two still gets its row.
    if (m_doc.m_sortFields[size_t(level)] < 0 && m_doc.m_groups[size_t(level)].field < 0) break;
    ListingSortGroupLevel(level);
  }
}

void ReportListing::ListingSortGroupLevel(int level) {
  ListingNewLine();
  const int32_t sort = m_doc.m_sortFields[size_t(level)];
  const GroupLevelEntry& group = m_doc.m_groups[size_t(level)];
  if (sort >= 0) {
    ListingIndent(5);
    ListingPrintf("%d ", level + 1);
    ListingFieldName(fieldAt(sort));
    ListingIndent(1);
    ListingPutString(listingString(m_doc.m_sortDirections[size_t(level)] != 0 ? 2220 : 2221));
  }
  if (group.field < 0) return;
  // A group without a sort field is indented across the place of the sort part, which is narrower
  // in the Xbase edition.
  if (sort >= 0)
    ListingIndent(1);
  else
    ListingIndent(m_xbase ? 30 : 40);
  ListingPrintf("%d ", level + 1);
  ListingFieldName(fieldAt(group.field));
  ListingIndent(1);
  const std::string once = listingString((group.settings & 0x04) ? 2223 : 2222);
  ListingPutString(once);
  // The order here is the order of the columns, not of the bit values. Settings of 0x12 give
  // string 2074 in the first two columns and 2075 in the last two.
  const uint8_t bits[] = {0x02, 0x10, 0x08, 0x20};
  for (int i = 0; i < 4; ++i) {
    // The first gap fills the word before it up to 8 places: 6 letters get 2 blanks, 10 letters
    // get none. The cast to int matters, since an unsigned 8 - 10 would wrap to a huge number.
    ListingIndent(i == 0 ? std::max(0, 8 - int(once.size())) : 3);
    ListingPutString(listingString((group.settings & bits[i]) ? 2074 : 2075));
  }
}

// ---- Regional settings ----

void ReportListing::ListingRegionalSettings() {
  ListingNewLine();
  ListingNewLine();
  ListingLine(listingString(2094));
  const LocaleSettings& locale = m_doc.m_settings.locale;
  auto characterName = [](char c) -> std::string {
    switch (c) {
      case '.': return listingString(2127);
      case ',': return listingString(2128);
      case ' ': return listingString(2129);
      case '(': return listingString(2215);
      case '-': return listingString(2216);
      default: return "??";
    }
  };
  auto row = [this](uint32_t label, const std::string& value) {
    ListingNewLine();
    ListingIndent(8);
    ListingPrintf("%s: ", listingString(label).c_str());
    // The value is written as plain text, not as a format, so a percent sign in a currency or a
    // true/false text prints as itself.
    ListingPutString(value);
  };
  row(2160, characterName(locale.decimal));
  row(2161, characterName(locale.thousand));
  row(57, locale.currency + " (" + listingString(locale.currencyBefore ? 2131 : 2132) + ")");
  std::string shortDate;
  m_doc.Pictures().BuildDatePictureText(kDateCodeShortPicture, shortDate, m_fontIndex);
  row(2162, shortDate);
  row(157, m_doc.m_settings.trueText);
  row(158, m_doc.m_settings.falseText);
}

}  // namespace kes
