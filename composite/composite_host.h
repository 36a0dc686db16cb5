/*
** CompositeHost: what the composite asks of the document that owns it.
** The composite holds the report's fields, tables and engines; the
** document holds the layout, the sort and group tables, the report's
** names and settings, the page counters, the export settings and the
** user's messages. The document implements this interface and hands it to
** the composite it makes; a composite without a host (a bare engine)
** answers every question with its own defaults.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expr/eval_context.h"

class QWidget;

namespace kes {

class CKesComposite;
class ReportFiles;
struct BandLine;
struct ChartEntry;
struct FieldRecord;
class KesDocXbase;
struct LayoutItem;
struct PluginSelection;

// One level of the report's group table.
struct GroupLevelEntry {
  int32_t field = -1;
  uint8_t settings = 0;
  uint8_t runtime = 0;
};

// The document's sort and group tables (field positions, -1 ends a list).
struct SortGroupTables {
  std::array<int32_t, 8>& sortFields;
  std::array<int16_t, 8>& sortDirections;
  std::array<int32_t, 8>& sortFields2;
  std::array<GroupLevelEntry, 8>& groups;
};

// The export settings an export command runs with: the export type, the
// file of each type and the option byte of types 1 and 2.
struct ExportRunSettings {
  uint8_t* type = nullptr;
  std::string* files = nullptr;
  uint8_t* option1 = nullptr;
  uint8_t* option2 = nullptr;
};

// Where the data dictionary's tables are, and the report's user name its
// keys hold.
struct DictionaryFiles {
  std::string table, index, dir, user;
};

class CompositeHost {
 public:
  virtual ~CompositeHost() = default;

  // ---- The report's settings and names, for the expression engine ----
  virtual const LocaleSettings* locale() const = 0;
  virtual const KesDocDateText* dateText() const = 0;
  virtual const KesDocTimeText* timeText() const = 0;
  virtual char decimalChar() const = 0;
  virtual int logicalWidth() const = 0;
  virtual bool userSqlReport() const = 0;
  virtual ReportCounters counters() const = 0;
  // True with the library path when the report was read from a library.
  virtual bool fromLibrary(std::string* path) const = 0;
  virtual std::string reportPath() const = 0;
  virtual int ReportDisplayName(char* buffer, size_t size) = 0;
  virtual int32_t* criteriaDateSlot() = 0;
  // The handle user libraries are given for the report.
  virtual void* userLibraryDocument() = 0;
  // The wildcard and escape characters of text comparisons.
  virtual void wildcards(CompareSwitches& s) const = 0;
  // The name a database container gives the table of path, else null.
  virtual const char* ContainerTableName(const std::string& path) const = 0;
  virtual void SetCriteriaChanged(bool changed) = 0;

  // ---- The layout and the tables that hold field positions ----
  virtual SortGroupTables sortGroupTables() const = 0;
  virtual const std::vector<std::unique_ptr<ChartEntry>>& charts() const = 0;
  virtual int ChartBandKind(const ChartEntry& chart) const = 0;
  virtual bool HasHeaderCharts() const = 0;
  // The charts' series that read field from read field to instead.
  virtual void ReplaceChartFieldRef(int32_t from, int32_t to) = 0;
  // The pixel width of a layout column, for the reading order's keys.
  virtual uint16_t rowUnit() const = 0;
  // Calls place for every layout item other than the fields.
  virtual void ForEachLayoutItem(void (*place)(void* context, LayoutItem* item), void* context) = 0;
  // The field positions the layout holds besides the sort and group
  // tables, each handed to visit to change in place: with all false only
  // those a field deletion renumbers itself (the other-field reference
  // and the pictures' fields), with all true also the band-line
  // conditions, the last placed field and the page's copies field.
  virtual void ForEachLayoutFieldRef(bool all, void (*visit)(void* context, int32_t& position), void* context) = 0;
  // The document's references to field position deleted.
  virtual void RenumberFieldRefs(CKesComposite& composite, int deleted) = 0;

  // ---- Fields in the layout ----
  virtual int GetFieldWidthChars(FieldRecord* field) = 0;
  virtual void SetFieldWidth(FieldRecord* field, int width, bool charsOnly) = 0;
  virtual void SetItemAlignment(LayoutItem* item, int alignment) = 0;
  virtual bool IsBandLineConditionField(int field) const = 0;
  virtual bool ValidateBandLineFields() const = 0;
  virtual bool ValidateSortGroupFields() const = 0;
  virtual void SetCurrentItem(LayoutItem* item) = 0;
  virtual std::string FieldListLine(const FieldRecord* field) const = 0;
  virtual void SetModifiedFlag(bool modified = true) = 0;
  virtual void RefreshRunState(int a, int b) = 0;
  virtual void RefreshXbaseRunState(int a) = 0;
  virtual void MarkFieldsInUse() = 0;

  // ---- The run's preparation ----
  // The band lines (kBandLineRecords of them) with the last one in use;
  // null without a layout.
  virtual const BandLine* bandLineTable(int& last) const {
    last = -1;
    return nullptr;
  }
  // Calls visit with each field position the run reads besides the fields
  // placed: the pictures' fields, the band lines' conditions, the page's
  // copies field and a mailed export's subject, message and burst address
  // fields (-1 for none).
  virtual void ForEachRunFieldRef(void (*visit)(void* context, int32_t position), void* context) {
    (void)visit;
    (void)context;
  }
  // Deletes the sorted record file a changed report has made stale.
  virtual void DropPendingTempFile() {}
  // Empties the data every chart has collected.
  virtual void ClearChartData() {}
  // The message of a string of the string table; the message of a record
  // selection that does not compile (the compiler's code).
  virtual void ShowMessageId(uint32_t id) { (void)id; }
  virtual void ShowSelectionCompileError(int code) { (void)code; }

  // ---- Files the run shares with the document ----
  virtual std::string& componentsFile() = 0;
  virtual std::string& totalsIndexFile() = 0;
  virtual void SetMasterTablePath(const std::string& path) = 0;
  virtual std::string catalogueText() const = 0;
  virtual int dictionary() const = 0;
  virtual DictionaryFiles dictionaryFiles() const { return {}; }
  virtual ReportFiles& reportFiles() = 0;
  virtual KesDocXbase& xbaseState() = 0;

  // ---- The output driver's fonts, for memo codes ----
  // The font table's index of the face, -1 when the table has none.
  virtual int FontIndexOfFace(std::string_view face) const = 0;
  // Selects the font in the driver, when it takes fonts.
  virtual void SelectDriverFont(int typeface, int32_t* style) = 0;

  // ---- The report run's group totals, for the chart pass ----
  virtual void ResetRunGroups() = 0;
  virtual int FinishRunGroups() = 0;
  virtual void AccumulateRunGroups() = 0;

  // ---- Export commands ----
  // False when the document has no export settings.
  virtual bool exportRunSettings(ExportRunSettings& settings) = 0;
  virtual int exportType() const = 0;
  virtual int RunExport() = 0;
  virtual void SaveRunSettings(const std::vector<PluginSelection>& chosen) = 0;
  virtual void RestoreRunSettings(const std::vector<PluginSelection>& chosen) = 0;

  // ---- Messages and the wait cursor ----
  virtual QWidget* MainWindow() const = 0;
  virtual void ShowError(QWidget* owner, std::string_view text) = 0;
  virtual void ShowErrorFormat(QWidget* owner, std::string_view format, const std::string& argument) = 0;
  virtual void ShowWarning(QWidget* owner, std::string_view text) = 0;
  virtual void ShowFatalError(int code) = 0;
  virtual void ShowFatalErrorCodes(int code1, int code2) = 0;
  virtual void ShowEngineText(QWidget* owner, const char* text) = 0;
  virtual bool WaitCursorOn() const = 0;
  virtual void SetWaitCursor(bool on) = 0;
};

}  // namespace kes
