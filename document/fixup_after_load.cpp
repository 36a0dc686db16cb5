/*
** The fix-ups after a report's records are read. While reading, records
** refer to fields by the ids they carried in the file; here those ids
** become list positions, duplicates and totals are tied to the fields
** they use, calculations left uncompiled are compiled strictly (a needed
** field that cannot be used offers to stop the read), the positions of
** older reports or of reports saved on another screen are converted, and
** the user is told what must be edited (charts, calculated join fields,
** joins).
*/
#include <algorithm>

#include "charts/chart_upkeep.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "resources/message_format.h"
#include "expr/criteria_stream.h"
#include "reportfile/report_reader.h"
#include "platform/edition.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kStrChartMustBeEdited = 356,
  kStrFilterMustBeEdited = 607,
  kStrCalculationMustBeEdited = 728,
  kStrTotalCannotBeEvaluated = 729,
  kStrConditionMustBeEdited = 778,
  kStrValidationMustBeEdited = 2630,
  kStrJoinNoLongerTranslatable = 928,
  kStrJoinMustBeEdited = 2551,
};

constexpr int kAnswerCancel = 2;
// The field's link (duplicate, total) still holds a stored id.
constexpr uint32_t kOptUnresolved = 0x80;

// A field that stands for a join column missing from its table.
constexpr uint32_t kOptPlaceholder = 0x100;
constexpr uint32_t kTypeBits = kKindTypeMask;

// An older report of the Xbase edition implied band lines that the layout
// now keeps. A label layout (a label stock, or labels across) implied its
// record line; the others a line after the record and summary bands (the
// record-lines and summary settings 0), after each group footer its
// settings byte asks for, and after the title.
void addImpliedBandLines(CKesDoc& d) {
  const PageRecordSettings& pr = d.reportFiles().m_pageRecord;
  if (!pr.labelStockName.empty() || pr.labelColumns > 1) {
    d.AddImpliedRecordLine();
    return;
  }
  uint8_t settings[10];
  for (size_t g = 0; g < 8; ++g) settings[g] = d.m_groups[g].settings;
  settings[8] = pr.recordLines != 0 ? 1 : 0;
  settings[9] = pr.summary != 0 ? 1 : 0;
  d.AddImpliedBandLines(settings);
}

}  // namespace

int CKesRepIO::FieldIndexOfStoredId(int32_t storedId) const {
  if (storedId == -1) return -1;
  int i = 0;
  for (const FieldRecord* f = m_pDoc->composite()->firstField(); f; f = f->nextInList, ++i)
    if (f->storedId == storedId) return i;
  return -1;
}

int CKesRepIO::ResolveDuplicateOf(FieldRecord* field) {
  if (!(field->options & kOptUnresolved)) return 0;
  const int i = FieldIndexOfStoredId(field->linkedField);
  if (i < 0) return 1;
  field->linkedField = i;
  field->options &= ~kOptUnresolved;
  return 0;
}

void CKesRepIO::OnFieldDeleted(CKesComposite& c, int deleted) {
  if (uint32_t(deleted) >= 0xFFFFFF00u) return;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
    if (f->options & kOptUnresolved) continue;
    const bool follows = f->isDuplicate() || ((f->kind & kKindCalculated) && (f->kind & kKindOnTotal)) || f->isTotal();
    if (follows && f->linkedField > deleted && uint32_t(f->linkedField) < 0xFFFFFF00u) --f->linkedField;
  }
}

bool CKesRepIO::OfferStopReading(uint32_t messageId, FieldRecord* field, bool deleteField) {
  bool stop = false;
  if (field->isNeeded()) {
    const std::string text = formatMessageText(resourceString(messageId), {field->name.str()});
    stop = m_pDoc->messages().ShowMessageDialog(m_pDoc->dialogs().MainWindow(), text, m_pDoc->dialogs().ProgramTitle(),
                                                kMsgOkCancel) == kAnswerCancel;
  }
  if (deleteField) m_pDoc->composite()->DeleteField(field, 0x4);
  return stop;
}

int CKesRepIO::CompileLoaded(FieldRecord* field, int what, bool strict) {
  CKesComposite& c = *m_pDoc->composite();
  const bool condition = what == kStrConditionMustBeEdited;
  const std::string& text = condition ? field->conditionText
                            : what == kStrValidationMustBeEdited ? field->validationText
                                                                 : field->expressionText;
  const std::vector<uint8_t>& code = condition ? field->conditionCode
                                     : what == kStrValidationMustBeEdited ? field->validationCode
                                                                          : field->code;
  if (!code.empty() || text.find_first_not_of(' ') == std::string::npos) return 0;
  int rejected = 0;
  if (what == kStrValidationMustBeEdited) {
    int position = 0, length = 0, kind = 0, linked = -1;
    uint8_t slot = 0;
    rejected = c.expr().ParseExpression(text, &position, &length, &kind, &slot, &linked, nullptr, nullptr, 2);
    if (!rejected) field->validationCode.assign(c.expr().compileBuffer(), c.expr().compileBuffer() + length);
  } else {
    rejected = c.CompileFieldExpression(field, 1);
  }
  if (rejected == 24) return m_reader->EndRead(1, 0, 1);
  if (!rejected || !strict) return 0;
  return OfferStopReading(uint32_t(what), field, false) ? m_reader->EndRead(1, 0, 0) : 0;
}

int CKesRepIO::ResolveTotalTable(FieldRecord* total, bool strict, bool* deleted) {
  *deleted = false;
  if (total->tableSlot == kSlotTotalFromFile) {
    const bool missing = ResolveDuplicateOf(total) != 0;
    const FieldRecord* totalled = missing ? nullptr : m_pDoc->composite()->FieldByIndex(uint32_t(total->linkedField));
    if (!totalled || (totalled->options & kOptPlaceholder)) {
      if (!strict) return 0;
      *deleted = true;
      return OfferStopReading(kStrTotalCannotBeEvaluated, total, true) ? m_reader->EndRead(1, 0, 0) : 0;
    }
    total->tableSlot = totalled->tableSlot == kSlotReportLevel ? uint8_t(kSlotPageLevel) : totalled->tableSlot;
  }
  return CompileLoaded(total, kStrConditionMustBeEdited, strict);
}

int CKesRepIO::FixUpAfterLoad(int32_t printerMetric1, int32_t printerMetric2) {
  CKesDoc& d = *m_pDoc;
  CKesComposite& c = *d.composite();
  const int revision = m_reader->m_nRevision, minorRevision = m_reader->m_nMinorRevision;

  if (!d.m_charts.empty()) d.LoadChartServer();  // a failure leaves the charts undrawn
  bool& olderGeneration = m_tableRead.olderGeneration;
  if (revision < 7) olderGeneration = true;

  // Fields in list order; the next is taken first, since one may be deleted.
  for (FieldRecord* f = c.firstField(); f;) {
    FieldRecord* next = f->nextInList;
    int r = 0;
    if (f->isDuplicate()) {
      if (ResolveDuplicateOf(f) != 0) {
        c.DeleteField(f, 0x4);
      } else if (const FieldRecord* source = c.FieldByIndex(uint32_t(f->linkedField))) {
        f->tableSlot = source->tableSlot;
        f->name = source->name;
        if (!isXbase()) {
          if ((f->kind & kKindDateTime) && (source->kind & kKindDate)) {
            CKesComposite::DemoteDateTimeToDate(f);
          } else if ((f->kind & kKindDate) && (source->kind & kKindDateTime)) {
            f->kind = (f->kind & ~kTypeBits) | kKindDateTime;
            d.SetDefaultFieldFormat(f, f->format);
          }
        }
      }
    } else if (f->isCalculated()) {
      r = CompileLoaded(f, kStrCalculationMustBeEdited, true);
      if (!r && f->isParameter()) r = CompileLoaded(f, kStrValidationMustBeEdited, true);
    } else if (f->isTotal()) {
      bool deleted = false;
      r = ResolveTotalTable(f, true, &deleted);
    }
    if (r) return r;
    f = next;
  }

  // Stored ids become list positions.
  auto map = [this](int32_t& ref) { ref = FieldIndexOfStoredId(ref); };
  map(m_kept.mail.recipientField);
  map(m_kept.mail.burstGroupField);
  map(m_kept.mail.subjectField);
  map(m_kept.mail.messageField);
  map(c.m_firstRecord);
  map(c.m_lastRecord);
  for (auto& p : d.m_pictures) map(p->fieldIndex);
  // Sort and group lists end at the first field that is gone.
  auto usable = [&](int32_t position) {
    const FieldRecord* f = position < 0 ? nullptr : c.FieldByIndex(uint32_t(position));
    return f && !(f->options & kOptPlaceholder);
  };
  bool cut = false;
  for (int32_t& s : d.m_sortFields) {
    map(s);
    cut = cut || !usable(s);
    if (cut) s = -1;
  }
  cut = false;
  for (GroupLevelEntry& g : d.m_groups) {
    map(g.field);
    cut = cut || !usable(g.field);
    if (cut) g.field = -1;
  }
  for (int i = 0; i < kMaxBandLines && d.bandLine(i).kind != kBandEnd; ++i) map(d.bandLine(i).conditionField);
  if (d.m_page.fieldIndex != -1) {
    map(d.m_page.fieldIndex);
    const FieldRecord* copies = d.m_page.fieldIndex < 0 ? nullptr : c.FieldByIndex(uint32_t(d.m_page.fieldIndex));
    if (copies && !(copies->kind & kKindNumeric)) d.m_page.fieldIndex = -1;
  }

  // The selection criteria's field keys.
  if (!c.m_criteria.empty()) {
    std::vector<int32_t> keys;
    for (const FieldRecord* f = c.firstField(); f; f = f->nextInList)
      keys.push_back(f->storedId);
    d.m_criteriaChanged = c.criteria().ResolveCriteriaAfterLoad(c.m_criteria.data(), c.m_criteria.size(), keys.data());
    if (d.m_criteriaChanged) d.messages().ShowWarning(resourceString(kStrFilterMustBeEdited));
  }

  // The charts' series fields.
  if (!d.m_charts.empty() && !RefreshChartFieldRefs(d.m_charts)) {
    d.m_chartMustBeEdited = 1;
    d.messages().ShowWarning(resourceString(kStrChartMustBeEdited));
  }

  // A dependency cycle: the fields from the first one that cannot be
  // placed on count as uncompiled.
  if (FieldRecord* cycle = c.OrderByDependency()) {
    d.messages().ShowWarningFormat(resourceString(kStrCalculationMustBeEdited), cycle->name.c_str());
    for (FieldRecord* f = cycle; f; f = f->nextInOrder) f->code.clear();
  }
  // The check before a run, for what it marks; its answer is not used.
  c.ValidateForRun(nullptr, false);
  c.MakeFieldNamesUnique(-1);

  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
    f->storedId = 0;
    f->options &= ~kOptUnresolved;
  }
  if (revision < 4) d.NoteSummaryNewPage();
  if (olderGeneration && isXbase()) addImpliedBandLines(d);

  // Positions: reports laid out in columns take them from their columns;
  // later ones were saved on a screen whose resolution may differ.
  if (olderGeneration || (revision == 7 && minorRevision == 0)) {
    auto place = [&d](LayoutItem& item) {
      item.left = d.ColumnsToPixels(item.column);
      item.bottom = d.bandLine(item.bandLine).bottom;
    };
    for (TextItem* t = d.textItems(); t; t = t->nextInList) place(*t);
    for (FieldRecord* f = c.firstField(); f; f = f->nextInList) place(*f);
    if (olderGeneration) {
      // The substitution file's section: the report's printer font text,
      // else the report's own name.
      std::string section = m_tableRead.printerFontText;
      if (section.empty()) {
        section = std::string(TablePaths::FileNamePart(m_readPath));
        section = section.substr(0, section.rfind('.'));
      }
      d.ConvertPrinterFonts(section);
      d.DetectPaperSize();
    }
  } else {
    d.RescaleItemPositions(printerMetric1, printerMetric2);
  }

  if (!isXbase()) {
    c.dataAccess().TranslateAllCalculationsToSql();
    for (const FieldRecord* f = c.firstField(); f; f = f->nextInList)
      if (f->isCalculated() && (f->kind & kKindJoinKey) && f->sqlText.empty())
        d.messages().ShowWarningFormat(resourceString(kStrJoinNoLongerTranslatable), f->name.c_str());
  }
  if (d.FindBrokenJoin()) d.messages().ShowWarning(resourceString(kStrJoinMustBeEdited));
  return 0;
}

}  // namespace kes
