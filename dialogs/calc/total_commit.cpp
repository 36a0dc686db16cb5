/*
** Storing a total: the checks in their order (target, name, reset level,
** record selection, frequency), the new field, its type, format and
** width derived from the target, the condition compiled as an edit of
** the total, the comment, a rename carried into every expression and
** duplicate. With an Auto Total count one total is made per selected
** layout field, on a new band line under them, named from the automatic
** numbers. A failure undoes only the total being made.
*/
#include <algorithm>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "composite/compile_request.h"
#include "dialogs/calc/compile_errors.h"
#include "dialogs/calc/total_sheet.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "platform/edition.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrAutoTotalName = 614, kStrResetInconsistent = 657, kStrInvalidFrequency = 658,
                   kStrPageNumberTarget = 1144, kStrSelectField = 631, kStrNoBandLine = 1149;
constexpr int kHintTotalChanged = 103;
constexpr uint32_t kTargetTypeBits = kKindNumeric | kKindLogical | kKindDate | kKindDateTime | kKindTime;
constexpr int kSumWidthLimit = 20;

bool isCountOrSum(int type) { return type == kTotalCount || type == kTotalSum; }
bool isMinOrMax(int type) { return type == kTotalMinimum || type == kTotalMaximum; }

// The band line an Auto Total's reset prints on.
uint8_t autoTotalBandKind(int resetCode) {
  if (resetCode == kLevelGrand) return kBandSummary;
  if (resetCode == kLevelPage) return kBandPageFooter;
  return uint8_t(kBandGroupFooter1 + resetCode);
}

// The field a duplicate stands for (itself when it is none).
FieldRecord* originalOf(const CKesComposite& c, FieldRecord* field) {
  for (int guard = 0; field && field->isDuplicate() && guard <= c.fieldCount(); ++guard)
    field = c.FieldByIndex(uint32_t(field->linkedField));
  return field;
}

// Opens the Auto Total's band line: -1 when the table has no room.
int openAutoTotalLine(CKesDoc& doc, int resetCode) {
  const uint8_t kind = autoTotalBandKind(resetCode);
  int position = 0;
  if (doc.bandLine(kMaxBandLines - 1).kind != kBandEnd || !doc.FindBandLinePosition(kind, &position, true) ||
      position >= kMaxBandLines)
    return -1;
  if (doc.bandLine(0).kind != kBandEnd) doc.InsertBandLine(position);
  else position = 0;
  doc.bandLine(position).kind = kind;
  doc.ClearBandLine(position);
  doc.bandLine(position).conditionField = -1;
  doc.RecountBandLines();
  doc.RecalcLinePositions(false, -1);
  doc.RefreshAllPanes();
  return position;
}

// Type bits, format, decimals and width of a total from its target.
void deriveTotalFormat(FieldRecord& total, int type, const FieldRecord& target) {
  const uint32_t typeBits = isMinOrMax(type) ? (target.type() & kTargetTypeBits) | kKindNotColumn
                                             : uint32_t(kKindNumeric | kKindNotColumn);
  total.kind = (total.kind & ~(kKindTypeMask | kKindNotColumn)) | typeBits;
  if (type == kTotalCount || (target.type() == kKindLogical && !isMinOrMax(type))) {
    total.format = kFormatNumeric;
    total.decimals = 0;
    total.width = kCountTotalWidth;
    return;
  }
  total.format = target.format;
  total.decimals = target.decimals;
  total.width = target.width;
  // A sum has room for the sum of as many records as a table holds (the
  // digits of a count, as a count total has them), within the width a
  // number may have.
  if (type == kTotalSum)
    total.width = std::max(target.width, std::min(target.width + kCountTotalWidth, kSumWidthLimit - total.decimals));
}

}  // namespace

void UndoTotalCommit(CKesDoc& doc, TotalCommitUndo& undo) {
  CKesComposite* c = doc.composite();
  if (c && undo.pending) {
    std::vector<FieldRecord*> doomed;
    bool from = false;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
      if (f == undo.pending) from = true;
      if (from) doomed.push_back(f);
    }
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) c->DeleteField(*it);
  }
  undo.pending = nullptr;
  if (undo.countersCopied) doc.setAutoTotalNumbers(undo.counters);
}

int CommitTotal(CKesDoc& doc, QWidget* owner, int autoCount, FieldRecord* edited, const TotalSettings& s,
                TotalCommitUndo& undo) {
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  const bool autoTotal = autoCount > 0;
  const bool xbase = isXbase();
  int line = -1;
  if (autoTotal) {
    // The typed name is checked before the line opens: a refused name
    // would leave one more empty line at every try.
    if (!doc.ValidateFieldName(owner, s.name, edited)) return 0;
    line = openAutoTotalLine(doc, s.resetCode);
    if (line < 0) {
      doc.messages().ShowErrorOwned(owner, resourceString(kStrNoBandLine));
      return 0;
    }
  }
  auto fail = [&](bool undoIt) {
    if (undoIt) UndoTotalCommit(doc, undo);
    return 0;
  };

  LayoutItem* item = nullptr;
  FieldRecord* last = edited;
  bool listChanged = false;
  const int count = autoTotal ? autoCount : 1;
  for (int n = 0; n < count; ++n) {
    // The target.
    FieldRecord* target = s.target;
    if (autoTotal) {
      item = doc.NextSelectedItem(item);
      if (!item || item->shape != LayoutItem::Shape::Field) break;
      target = originalOf(*c, static_cast<FieldRecord*>(item));
    } else if (target && (target->kind & kKindPageNo)) {
      doc.messages().ShowErrorOwned(owner, resourceString(kStrPageNumberTarget));
      return 0;
    }
    // A target gone from the report (a multi-edit row whose field was
    // deleted) stores nothing.
    target = originalOf(*c, target);
    if (!target) {
      doc.messages().ShowErrorOwned(owner, resourceString(kStrSelectField));
      return 0;
    }

    // The name.
    std::string name;
    if (n == 0) {
      if (!autoTotal && !doc.ValidateFieldName(owner, s.name, edited)) return 0;
      name = s.name;
    } else {
      name = formatMessageText(resourceString(kStrAutoTotalName), {long(doc.NextAutoTotalNumber())});
    }

    // The reset must not be deeper than that of a total the target uses.
    if (!c->IsAtOrBelowLevel(s.resetCode, target)) {
      doc.messages().ShowErrorOwnedFormat(owner, resourceString(kStrResetInconsistent), target->name.c_str());
      return fail(true);
    }

    int accumulation = s.accumulationCode;
    if (autoTotal && !xbase) accumulation = c->TableSlotOfField(target);

    // A running total the record selection filters on.
    const bool wasPre = edited && (edited->flags & kFlagPreprocessed);
    if (edited && !(wasPre && s.preprocessed) && !(s.resetCode == kLevelGrand && isCountOrSum(s.type))) {
      const std::vector<uint8_t>& stream = c->criteriaStream();
      const std::string_view refused = c->criteria().CheckTotalFilterChange(edited, stream.data(), stream.size());
      if (!refused.empty()) {
        doc.messages().ShowErrorOwned(owner, refused);
        return 0;
      }
    }

    // Whether the target is a total or depends on one.
    const bool targetOnTotal = target->isTotal() || (target->kind & kKindOnTotal);

    // Once per page needs a total that depends on a total.
    const bool perPage = accumulation == kLevelPage;
    if (perPage && ((edited && !(edited->kind & kKindOnTotal)) || (xbase && !edited && !targetOnTotal))) {
      doc.messages().ShowErrorOwned(owner, resourceString(kStrInvalidFrequency));
      return fail(true);
    }

    FieldRecord* f = edited;
    const bool isNew = !edited;
    uint32_t previousTargetType = 0;
    int previousType = kTotalCount;
    if (f) {
      const FieldRecord* previous = c->FieldByIndex(uint32_t(f->linkedField));
      previousTargetType = previous ? previous->type() : 0;
      previousType = f->totalType;
    } else {
      f = doc.AddTempField();
      if (!f) return fail(true);
      if (!undo.pending) undo.pending = f;
      f->flags = kFlagNewField | kFlagTotal;
      f->itemFlags = kItemField | kItemUntrimmed;
      f->kind = kKindNotColumn;
    }

    // Accumulation code 0 (Group 1, or a master-table Auto Total): the
    // SQL edition keeps such totals per composite record, the Xbase
    // edition keeps the level and tests every-record totals instead.
    const int testedCode = xbase ? kLevelEveryRecord : 0;
    if (accumulation == testedCode && targetOnTotal) {
      doc.messages().ShowErrorOwned(owner, resourceString(kStrInvalidFrequency));
      return fail(true);
    }
    if (accumulation == 0 && !xbase) accumulation = kLevelEveryRecord;
    f->accumulation = uint8_t(accumulation);

    if (s.preprocessed) {
      f->flags |= kFlagPreprocessed;
      c->m_dataChanged = true;
    } else {
      f->flags &= uint8_t(~kFlagPreprocessed);
    }

    if (isNew || (previousType == kTotalCount) != (s.type == kTotalCount) || target->type() != previousTargetType)
      deriveTotalFormat(*f, s.type, *target);
    if (isNew) {
      f->fixedWidth = 0;
      f->style = 0;
      doc.AttachItemFont(f);
    }
    f->length = uint8_t(doc.GetFieldWidthChars(f));
    f->totalType = uint8_t(s.type);
    f->linkedField = c->IndexOfField(target);
    f->resetLevel = uint8_t(s.resetCode);
    f->tableSlot = target->tableSlot;
    if (f->font) doc.FitItemToText(f);
    if (targetOnTotal) f->kind |= kKindOnTotal;
    else f->kind &= ~uint32_t(kKindOnTotal);

    // The condition, compiled as an edit of the total.
    CompileRequest request;
    request.kind = kCompileTotalCondition;
    request.field = f;
    request.text = s.condition;
    int dependants = 0;
    if (const int error = c->CompileExpression(&request, &dependants)) {
      ShowTotalConditionError(doc, owner, error);
      return fail(true);
    }
    c->CommitExpressionEdit(owner, &request);

    // The comment, compared in every letter.
    if (f->comment != s.comment) doc.SetModifiedFlag();
    f->comment = s.comment;

    const int position = c->IndexOfField(f);
    if (!isNew) {
      if (f->name != name) c->expr().RenameInExpressions(1, position, 0, f->name, name.c_str());
      for (FieldRecord* g = c->firstField(); g; g = g->nextInList) {
        if (!g->isDuplicate() || g->linkedField != position) continue;
        g->tableSlot = f->tableSlot;
        g->format = f->format;
        g->decimals = f->decimals;
        g->width = f->width;
        g->length = uint8_t(doc.GetFieldWidthChars(g));
        if (g->font) doc.FitItemToText(g);
      }
    } else {
      if (n == 0) doc.m_lastPlacedField = position;
      if (autoTotal) {
        // Placed under its target on the new line.
        f->flags &= uint8_t(~kFlagNewField);
        f->itemFlags &= ~uint32_t(kItemSelected);
        f->left = item->left;
        f->right = item->right;
        f->column = item->column;
        f->bandLine = uint8_t(line);
        doc.AttachItemFont(f);
        const BandLine& b = doc.bandLine(line);
        f->bottom = b.bottom;
        if (f->font) doc.FitItemToText(f);
      }
    }

    const bool renamed = f->name != name;
    f->name = name;
    if (renamed) c->RefreshDuplicateNames();
    listChanged = listChanged || renamed || isNew;
    if (FieldRecord* cycle = c->OrderByDependency()) c->ReportEvalOrderError(cycle);
    last = f;
    // Stored: a later failure leaves this total in place.
    undo.pending = nullptr;
  }

  c->ValidateForRun(owner, true);
  if (last) c->FieldChangeNeedsResort(last);
  // A new or renamed total shows in the Insert Field window.
  if (listChanged) doc.dialogs().NotifyFieldList(last ? c->IndexOfField(last) : -1);
  doc.UpdateViewsWithHint(kHintTotalChanged);
  if (autoTotal) {
    c->BuildReadingOrder(true);
    doc.RecalcLinePositions(false, -1);
  }
  doc.SetModifiedFlag();
  return 1;
}

}  // namespace kes
