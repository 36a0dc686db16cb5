/*
** DocCompositeHost: the document's answers to its composite. The document
** owns one and hands it to the composite it makes; the composite's hooks
** the document installs reach the document back through it (docOf).
*/
#pragma once

#include "composite/composite_host.h"

namespace kes {

// Gives the composite a way to question and steer its document through the CompositeHost
// interface, so the composite need not know the document's type. Calls arrive at the virtual
// methods and are answered from the one document reference held here. In the other direction,
// docOf turns a host back into its document. A forward declaration is enough because only a
// reference is kept and the method bodies that look inside the document are defined elsewhere.
class CKesDoc;

// docOf casts without a run-time check, so it may be given only hosts of this class; passing
// another CompositeHost would be undefined behaviour.
class DocCompositeHost final : public CompositeHost {
 public:
  // Stores the reference only, so the document must outlive the host.
  explicit DocCompositeHost(CKesDoc& doc) : m_doc(doc) {}

  // The document of a host the document made (every host a composite of
  // the document's is given).
  static CKesDoc& docOf(CompositeHost& host) { return static_cast<DocCompositeHost&>(host).m_doc; }

  const LocaleSettings* locale() const override;
  const KesDocDateText* dateText() const override;
  const KesDocTimeText* timeText() const override;
  char decimalChar() const override;
  int logicalWidth() const override;
  bool userSqlReport() const override;
  ReportCounters counters() const override;
  bool fromLibrary(std::string* path) const override;
  std::string reportPath() const override;
  int ReportDisplayName(char* buffer, size_t size) override;
  int32_t* criteriaDateSlot() override;
  void* userLibraryDocument() override;
  void wildcards(CompareSwitches& s) const override;
  const char* ContainerTableName(const std::string& path) const override;
  void SetCriteriaChanged(bool changed) override;

  SortGroupTables sortGroupTables() const override;
  // This is the document's own list, not a copy: adding or removing charts can invalidate
  // iterators a caller still holds.
  const std::vector<std::unique_ptr<ChartEntry>>& charts() const override;
  int ChartBandKind(const ChartEntry& chart) const override;
  bool HasHeaderCharts() const override;
  void ReplaceChartFieldRef(int32_t from, int32_t to) override;
  uint16_t rowUnit() const override;
  // The walkers take a plain function and a context pointer, which is passed back unchanged; a
  // caller keeps its own state behind that pointer.
  void ForEachLayoutItem(void (*place)(void* context, LayoutItem* item), void* context) override;
  void ForEachLayoutFieldRef(bool all, void (*visit)(void* context, int32_t& position), void* context) override;
  void RenumberFieldRefs(CKesComposite& composite, int deleted) override;

  int GetFieldWidthChars(FieldRecord* field) override;
  void SetFieldWidth(FieldRecord* field, int width, bool charsOnly) override;
  void SetItemAlignment(LayoutItem* item, int alignment) override;
  bool IsBandLineConditionField(int field) const override;
  bool ValidateBandLineFields() const override;
  bool ValidateSortGroupFields() const override;
  void SetCurrentItem(LayoutItem* item) override;
  std::string FieldListLine(const FieldRecord* field) const override;
  void SetModifiedFlag(bool modified) override;
  void RefreshRunState(int a, int b) override;
  void RefreshXbaseRunState(int a) override;
  void MarkFieldsInUse() override;
  const BandLine* bandLineTable(int& last) const override;
  // Positions are passed by value, so this walk can only report them; ForEachLayoutFieldRef is the
  // one that lets them be changed.
  void ForEachRunFieldRef(void (*visit)(void* context, int32_t position), void* context) override;
  void DropPendingTempFile() override;
  void ClearChartData() override;
  void ShowMessageId(uint32_t id) override;
  void ShowSelectionCompileError(int code) override;

  // Both file names are returned as references, so the composite can set the document's strings
  // through them.
  std::string& componentsFile() override;
  std::string& totalsIndexFile() override;
  void SetMasterTablePath(const std::string& path) override;
  std::string catalogueText() const override;
  int dictionary() const override;
  DictionaryFiles dictionaryFiles() const override;
  ReportFiles& reportFiles() override;
  KesDocXbase& xbaseState() override;

  int FontIndexOfFace(std::string_view face) const override;
  void SelectDriverFont(int typeface, int32_t* style) override;

  void ResetRunGroups() override;
  int FinishRunGroups() override;
  void AccumulateRunGroups() override;

  bool exportRunSettings(ExportRunSettings& settings) override;
  int exportType() const override;
  int RunExport() override;
  void SaveRunSettings(const std::vector<PluginSelection>& chosen) override;
  void RestoreRunSettings(const std::vector<PluginSelection>& chosen) override;

  QWidget* MainWindow() const override;
  void ShowError(QWidget* owner, std::string_view text) override;
  void ShowErrorFormat(QWidget* owner, std::string_view format, const std::string& argument) override;
  void ShowWarning(QWidget* owner, std::string_view text) override;
  void ShowFatalError(int code) override;
  void ShowFatalErrorCodes(int code1, int code2) override;
  void ShowEngineText(QWidget* owner, const char* text) override;
  bool WaitCursorOn() const override;
  void SetWaitCursor(bool on) override;

 private:
  // Being a reference, it can never be null or moved to another document, and const methods can
  // still reach the document's non-const members through it.
  CKesDoc& m_doc;
};

}  // namespace kes
