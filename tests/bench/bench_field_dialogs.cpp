// The field dialogs over a large report: Select Field and the Insert
// Field window filled with 10,000 fields (target: under 100 ms each), one
// Go To keystroke in the Insert Field window that changes which of the
// 10,000 rows show (target: under 10 ms), and the Properties sheet over
// 1,000 selected numeric fields loaded and applied (target: under 20 ms).
// The shared field lists over 10,000 fields of two tables: a list box
// filled in each arrangement (by table, flat and sorted, by kind), and
// the list view filled again and sorted by a column's heading (target:
// under 200 ms each).
//
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "composite/composite.h"
#include "dialogs/fields/field_lists.h"
#include "dialogs/fields/field_sheet.h"
#include "dialogs/fields/insert_field.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/scripted_host.h"
#include "tests/dialogs/fields/field_lists_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

constexpr int kFieldCount = 10000, kSelectedCount = 1000;

// The one dialog host of the process: the last one made answers.
ScriptedDialogHost& dialogHost() {
  static ScriptedDialogHost host;
  return host;
}

struct FieldDialogsSetup {
  ScriptedDialogHost& host = dialogHost();
  CKesDoc doc;
  FieldDialogsSetup() {
    setEdition(Edition::Sql);
    test::ensureApp();
    doc.CreateReportObjects();
    CKesComposite& c = *doc.composite();
    for (int i = 0; i < kFieldCount; ++i) {
      FieldRecord* f = c.NewFieldRecord();
      char name[16];
      std::snprintf(name, sizeof name, "F%05d", i);
      f->name = name;
      const bool numeric = i < kSelectedCount;
      f->kind = numeric ? int(kKindNumeric) : 0;
      f->tableSlot = kSlotReportLevel;
      f->format = numeric ? kFormatNumeric : kFormatCharacter;
      f->width = 10;
      f->flags |= kFlagNewField;
      if (numeric) {
        f->itemFlags = kItemField | kItemUntrimmed;
        f->left = i;
        c.InsertReadingOrder(f);
      }
    }
    doc.m_rowUnit = 2000;
    for (int i = 0; i < 3; ++i) doc.bandLine(i).kind = kBandRecord;
    doc.RecountBandLines();
    doc.m_bReportLoaded = true;
  }
  ~FieldDialogsSetup() {
    doc.dialogs().DropInsertFieldWindow();
    doc.composite()->ClearReadingOrder();
  }
};

FieldDialogsSetup& setup() {
  static FieldDialogsSetup s;
  return s;
}

void BM_SelectFieldFill10000(benchmark::State& state) {
  FieldDialogsSetup& s = setup();
  int rows = 0;
  s.host.onDialog("#10099", [&rows](Dialog& d) {
    rows = d.rowCount(1241);
    d.userClick(kIdCancel);
  });
  for (auto _ : state) {
    SelectFieldDialog dlg(s.doc);
    dlg.m_filter = fieldFilterDefault;
    benchmark::DoNotOptimize(dlg.DoModal());
  }
  if (rows != kFieldCount) state.SkipWithError("Select Field did not list every field");
}
BENCHMARK(BM_SelectFieldFill10000)->Unit(benchmark::kMillisecond);

void BM_InsertFieldWindowFill10000(benchmark::State& state) {
  FieldDialogsSetup& s = setup();
  int rows = 0;
  for (auto _ : state) {
    OpenInsertFieldWindow(s.doc);
    Dialog* w = s.doc.dialogs().InsertFieldWindow();
    rows = w ? w->rowCount(1241) : 0;
    s.doc.dialogs().DropInsertFieldWindow();
  }
  if (rows != kFieldCount) state.SkipWithError("Insert Field did not list every field");
}
BENCHMARK(BM_InsertFieldWindowFill10000)->Unit(benchmark::kMillisecond);

// Each step is one keystroke: "F00" narrows the list to 1,000 rows (the
// names run F00000-F09999), the next brings all 10,000 back with "F0".
void BM_InsertFieldGoToKeystroke(benchmark::State& state) {
  FieldDialogsSetup& s = setup();
  OpenInsertFieldWindow(s.doc);
  Dialog* w = s.doc.dialogs().InsertFieldWindow();
  if (!w) return state.SkipWithError("the window did not open");
  w->userType(1268, "F");
  bool narrow = true;
  for (auto _ : state) {
    w->userType(1268, narrow ? "F00" : "F0");
    narrow = !narrow;
  }
  w->userType(1268, "F00");
  const int narrowed = w->rowCount(1241);
  s.doc.dialogs().DropInsertFieldWindow();
  if (narrowed != kFieldCount / 10) state.SkipWithError("Go To did not narrow the list");
}
BENCHMARK(BM_InsertFieldGoToKeystroke)->Unit(benchmark::kMillisecond);

void BM_PropertiesSheetOver1000Fields(benchmark::State& state) {
  FieldDialogsSetup& s = setup();
  for (LayoutItem* i = s.doc.composite()->readingHead(); i; i = i->nextInReading) s.doc.SetItemSelected(i, true);
  bool applied = true;
  s.host.onSheet("Properties", [&applied](PropertySheet& sheet) { applied &= sheet.userOk(); });
  int startPage = 0;
  for (auto _ : state) benchmark::DoNotOptimize(RunSelectionProperties(s.doc, startPage));
  s.doc.DeselectAllItems();
  if (!applied) state.SkipWithError("the sheet refused OK");
}
BENCHMARK(BM_PropertiesSheetOver1000Fields)->Unit(benchmark::kMillisecond);

// Two tables' fields, 10,000 in all, the names in reverse order of their
// making (every sort moves them); one in three belongs to the second table.
struct FieldListSetup {
  ScriptedDialogHost& host = dialogHost();  // made first, gone after the document
  CKesDoc doc;
  TableSlot tables[2];
  FieldListSetup() {
    setEdition(Edition::Sql);
    test::ensureApp();
    doc.CreateReportObjects();
    CKesComposite& c = *doc.composite();
    for (int n = 0; n < 2; ++n) {
      std::strcpy(tables[n].alias, n == 0 ? "CUST" : "ORD");
      c.m_slots[size_t(n)] = &tables[n];
    }
    for (int i = 0; i < kFieldCount; ++i) {
      FieldRecord* f = c.NewFieldRecord();
      f->name = "F" + std::to_string(kFieldCount - 1 - i);
      f->kind = i % 3 == 0 ? int(kKindNumeric) : 0;
      f->tableSlot = uint8_t(i % 3 == 0 ? 1 : 0);
    }
    doc.m_settings.sortFieldNames = 1;
  }
  ~FieldListSetup() {
    for (auto& slot : doc.composite()->m_slots) slot = nullptr;
  }
};

FieldListSetup& fieldListSetup() {
  static FieldListSetup s;
  return s;
}

// Runs work while the host dialog is up.
void withHost(CKesDoc& doc, const std::function<void(test::FieldListsHostDialog&)>& work) {
  test::FieldListsHostDialog dlg(doc);
  fieldListSetup().host.onDialog("FieldListsHost", [&](Dialog& d) {
    work(static_cast<test::FieldListsHostDialog&>(d));
    d.endDialog(kIdCancel);
  });
  dlg.doModal();
}

// The argument is the arrangement: 0 by table, 1 flat and sorted, 2 by kind.
void BM_FieldListBoxFill10000(benchmark::State& state) {
  FieldListSetup& s = fieldListSetup();
  s.doc.m_fieldListSortMode = int(state.range(0));
  int lines = 0;
  withHost(s.doc, [&](test::FieldListsHostDialog& d) {
    for (auto _ : state) lines = FillFieldList(s.doc, d, test::kFlBox, -1, nullptr);
  });
  s.doc.m_fieldListSortMode = 0;
  if (lines != kFieldCount) state.SkipWithError("the list box did not list every field");
}
BENCHMARK(BM_FieldListBoxFill10000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FieldListViewRefill10000(benchmark::State& state) {
  FieldListSetup& s = fieldListSetup();
  int rows = 0;
  withHost(s.doc, [&](test::FieldListsHostDialog& d) {
    d.view.Init(d, test::kFlView, s.doc, nullptr, -1, 4);
    for (auto _ : state) d.view.Refill(nullptr);
    rows = d.rowCount(test::kFlView);
  });
  if (rows != kFieldCount) state.SkipWithError("the list view did not list every field");
}
BENCHMARK(BM_FieldListViewRefill10000)->Unit(benchmark::kMillisecond);

// Each step is one click on the third column's heading: ascending, then
// descending.
void BM_FieldListViewColumnSort10000(benchmark::State& state) {
  FieldListSetup& s = fieldListSetup();
  int rows = 0;
  withHost(s.doc, [&](test::FieldListsHostDialog& d) {
    d.view.Init(d, test::kFlView, s.doc, nullptr, -1, 4);
    for (auto _ : state) d.view.OnColumnClickNotify(2);
    rows = d.rowCount(test::kFlView);
  });
  if (rows != kFieldCount) state.SkipWithError("the list view did not list every field");
}
BENCHMARK(BM_FieldListViewColumnSort10000)->Unit(benchmark::kMillisecond);

}  // namespace
