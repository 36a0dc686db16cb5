/*
** The total field sheet: the one property sheet that makes and edits a
** total (its name and comment, target and type, reset, accumulation,
** processing and condition), or makes one total per selected layout field
** at once (Auto Total, on a new band line under them). CommitTotal stores
** a total with every check and message; the other total dialogs use it
** too.
**
** The pages share one TotalEditState and write every change into it at
** once, so the Name page's Apply (the commit) sees every page's choices
** whether or not their windows were made. The reset and accumulation
** choices are radio indexes; the stored codes differ (see the
** conversions below).
*/
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "document/kes_doc.h"

class QWidget;

namespace kes {

class Dialog;
struct FieldRecord;

// Reset choice: 0 Grand, 1 Page, 2-9 Group 1-8; stored 255, 254, 0-7.
int ResetCodeOfChoice(int choice);
int ResetChoiceOfCode(int code);
// Accumulation choice: 0 Automatic, 1 Every Composite, 2-9 Group 1-8,
// 10 Once per Page; stored 252, 253, 0-7, 254.
int AccumulationCodeOfChoice(int choice);
int AccumulationChoiceOfCode(int code);

// What a failed commit takes back: the pending new total (with every
// field made after it) and, when copied at the opening of an Auto Total
// sheet, the automatic-name counters.
struct TotalCommitUndo {
  FieldRecord* pending = nullptr;
  bool countersCopied = false;
  CKesDoc::AutoTotalNumbers counters;
};

// The radios first to first + 7 of the group levels that have a group
// field read "%s (Group %d)" with the field's name and the level.
void CaptionGroupRadios(const CKesDoc& doc, Dialog& page, int first);

// One total's settings as stored (codes, not choices).
struct TotalSettings {
  std::string name;
  std::string comment;
  int type = 0;
  FieldRecord* target = nullptr;  // none in Auto Total
  int resetCode = 255;
  int accumulationCode = 253;
  int preprocessed = 0;
  std::string condition;
};

// Stores a total: the edited one (null: a new one), or with autoCount
// above 0 one new total per selected layout field on a new band line.
// 1 when stored; 0 after a message (what was stored before the failing
// total stays).
int CommitTotal(CKesDoc& doc, QWidget* owner, int autoCount, FieldRecord* edited, const TotalSettings& settings,
                TotalCommitUndo& undo);
// Deletes the pending new total and every field after it; restores the
// counters when they were copied.
void UndoTotalCommit(CKesDoc& doc, TotalCommitUndo& undo);

struct TotalEditState {
  std::string name;
  std::string comment;
  int type = 0;
  int targetPosition = -1;
  FieldRecord* target = nullptr;
  int resetChoice = 0;
  int accumulationChoice = 1;
  int preprocessed = 0;
  std::string condition;
  std::string summary;
  FieldRecord* edited = nullptr;
  bool autoTotal = false;
  int autoCount = 0;
  std::array<std::string, 8> groupCaptions;
  TotalCommitUndo undo;
};

// The summary box's text of the state (empty without a target).
std::string TotalSummaryText(const TotalEditState& state);
// Whether a field may be the target of the total being edited.
bool totalTargetFilter(const CKesDoc& doc, const TotalEditState& state, const FieldRecord& field);

// Runs the sheet: the total to edit (or none), a model whose settings a
// new one starts from (or none), a default target (or none), Auto Total.
// 1 after OK, else 0.
int RunTotalFieldSheet(CKesDoc& doc, FieldRecord* edit, FieldRecord* model, FieldRecord* defaultTarget,
                       bool autoTotal);
// Calculations > Auto Total: enabled when at least one item is selected,
// every one a field that is neither memo nor page-number related, as many
// automatic names are free and the band-line table has room for a line.
bool CanAutoTotal(CKesDoc& doc);
int OnAutoTotal(CKesDoc& doc);

}  // namespace kes
