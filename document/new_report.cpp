/*
** A report's definition emptied and given its defaults: ResetDefinition
** before a report is opened or built, ApplyNewReportDefaults after, and
** the upkeep of the field positions the document holds (ReplaceFieldIndex,
** FlagChangedFields). RenumberFieldRefs, the deletion side, is the
** composite's hook (composite.cpp). The SQL edition's choice of a data
** source for a new report or a report read (ChooseDataSource,
** ConnectMasterDataSource) and the Database menu's rebuild after a report
** was made or opened.
*/
#include <cstdio>

#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "composite/new_report_sources.h"
#include "document/rep_io.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "platform/library_manager.h"
#include "platform/profile.h"

namespace kes {

namespace {
constexpr int kLetterLength = 2794, kLetterWidth = 2159;
}  // namespace

void CKesDoc::DropPendingTempFile() {
  if (!m_pendingTempFile.empty()) {
    std::remove(m_pendingTempFile.c_str());
    m_pendingTempFile.clear();
  }
  if (m_pComposite) m_pComposite->SetDataChanged(true);
}

void CKesDoc::ResetDefinition() {
  CKesComposite* c = m_pComposite.get();
  if (c) c->m_criteria.clear();
  m_criteriaChanged = false;
  m_runCounter = 0;
  m_strDesignerPassword.clear();
  m_strRuntimePassword.clear();
  m_pCurrentItem = nullptr;
  m_sortFields.fill(-1);
  m_sortDirections.fill(1);
  // The page block zeroed; its measure switch stays on (U.S.).
  PageSettings zero;
  zero.paperCode = 0;
  zero.paperLength = zero.paperWidth = 0;
  zero.horizontalMeasure = 0;
  zero.measureMode = 1;
  m_page = zero;
  // The print settings of the page block go with it: a report prints all
  // its pages, on the printer it names or the current one, to no file
  // until it says otherwise.
  m_printFileName.clear();
  ClearPageRange();
  m_reportPrinterName.clear();
  for (GroupLevelEntry& g : m_groups) g = GroupLevelEntry{};
  for (BandLine& b : m_bandLines) {
    b.kind = kBandEnd;
    b.conditionField = -1;
    b.flags = 0;
    b.heightMode = 0;
    b.height = 0;
    b.pixelHeight = b.baseline = b.bottom = 0;
  }
  m_page.fieldIndex = -1;
  m_nLinesPerInch = 10;
  m_nPitch = 10;
  // The reading order links the items freed here.
  if (c) c->ClearReadingOrder();
  FreeAllTextItems();
  DeleteAllPictures();
  UnloadChartServer();
  DeleteAllChartEntries();
  DeleteAllClientItems();
  DropPendingTempFile();
  if (c) {
    c->FreeValueBuffers();
    c->DeleteWorkFiles();
  }
  m_outputFlag1 = m_outputFlag2 = true;
  if (m_pExport) m_pExport->ResetDefaults();
  m_printMode = 0;
  SetModifiedFlag(true);
  m_page.modeWord = 0;
  // The record layout, label stock and mail settings are the report's
  // too: a report that stores none has a new report's.
  reportFiles().m_pageRecord = PageRecordSettings{};
  if (m_pRepIO) {
    m_pRepIO->m_summary.comments.clear();
    m_pRepIO->m_kept = CKesRepIO::KeptSettings{};
  }
}

int CKesDoc::ApplyNewReportDefaults(bool loaded, bool oneLine) {
  CKesComposite* c = m_pComposite.get();
  // The report now has content of its own: the texts it gets go with it
  // when another report replaces it.
  m_textItems.m_reportContent = 1;
  for (FieldRecord* f = c ? c->firstField() : nullptr; f; f = f->nextInList)
    f->length = uint8_t(GetFieldWidthChars(f));
  if (c) c->m_pfnFieldDeleted = &CKesComposite::RenumberFieldRefs;
  m_layoutCounters[0] = m_layoutCounters[1] = 0;
  if (!loaded) {
    if (oneLine) {
      m_bandLines[0].kind = kBandRecord;
    } else {
      static constexpr uint8_t kLines[] = {kBandPageHeader, kBandPageHeader, kBandPageHeader,
                                           kBandPageHeader, kBandPageHeader, kBandRecord,
                                           kBandPageFooter, kBandPageFooter};
      for (size_t i = 0; i < std::size(kLines); ++i) m_bandLines[i].kind = kLines[i];
    }
    m_szReportPath.clear();
    if (m_pRepIO) m_pRepIO->m_summary.comments.clear();
    for (FieldRecord* f = c ? c->firstField() : nullptr; f; f = f->nextInList) {
      f->flags |= kFlagNewField;
      f->itemFlags = kItemField | kItemUntrimmed;
      f->typeface = 0;
    }
    if (c) c->BuildReadingOrder(false);
    const SettingsValues& s = m_settings;
    // The margins are copied as the defaults hold them: the report
    // measures in their measure.
    m_page.measureMode = s.defaultMeasure == 1 ? 1 : 0;
    m_page.paperCode = s.defaultPaper;
    m_page.horizontalMeasure = 300;
    m_page.rightMargin = s.rightMargin;
    m_page.pageWord = 6;
    m_page.paperSource = GetDefaultPaperSource();
    m_page.topMargin = s.topMargin;
    m_page.bottomMargin = s.bottomMargin;
    m_page.leftMargin = s.leftMargin;
    m_snapTo = s.snapTo;
    m_recordLimit = 999999999;
    m_nPitch = s.rulerPitch ? s.rulerPitch : 10;
    m_nLinesPerInch = int16_t(s.verticalRulerPitch ? s.verticalRulerPitch : 10);
    for (int i = 0; i < 5; ++i) m_page.switches[i] = 1;
    m_outputFlag3 = true;
    int length = 0, width = 0;
    if (LookupPaperSize(m_page.paperCode, nullptr, &length, &width)) {
      m_page.paperLength = length;
      m_page.paperWidth = width;
    } else {
      m_page.paperCode = 1;
      m_page.paperLength = kLetterLength;
      m_page.paperWidth = kLetterWidth;
    }
    RefreshPageMetrics();
  }
  m_lastPlacedField = -1;
  m_otherFieldRef = -1;
  if (m_page.modeWord == 1) m_page.modeWord = 0;
  m_layoutFlag = true;
  return RecountBandLines();
}

int CKesDoc::ReplaceFieldIndex(int32_t oldIndex, int32_t newIndex) {
  auto put = [&](int32_t& ref) {
    if (ref == oldIndex) ref = newIndex;
  };
  put(m_lastPlacedField);
  put(m_page.fieldIndex);
  for (GroupLevelEntry& g : m_groups) put(g.field);
  for (int32_t& s : m_sortFields) {
    if (s == oldIndex) {
      s = newIndex;
      break;
    }
  }
  for (int i = 0; i <= m_lastBandLine && i < kMaxBandLines; ++i) put(m_bandLines[size_t(i)].conditionField);
  for (HeldBandLine& h : m_cutBandLines) put(h.line.conditionField);
  return int(m_cutBandLines.size());
}

void CKesDoc::FlagChangedFields() {
  CKesComposite* c = m_pComposite.get();
  if (!c) return;
  LayoutItem* forgotten = nullptr;
  if (m_pCurrentItem && (m_pCurrentItem->itemFlags & kItemField)) {
    forgotten = m_pCurrentItem;
    m_pCurrentItem = nullptr;
  }
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
    if (f->keepPrevious != 0) {
      f->flags |= kFlagNewField;
      AttachItemFont(f);
      f->itemFlags |= kItemUntrimmed;
      f->keepPrevious = 0;
    } else if (!(f->flags & kFlagNewField) && f == forgotten) {
      m_pCurrentItem = f;
    }
  }
  if (!isXbase()) return;
  // The options byte of a band line holds the Xbase engine's file slot of
  // a scan in this edition; only a line whose file was closed loses it.
  auto clearClosed = [&](BandLine& b) {
    if (b.options && !c->xbase().fileSlot(b.options)) b.options = 0;
  };
  for (int i = 0; i < kMaxBandLines; ++i) clearClosed(m_bandLines[size_t(i)]);
  for (HeldBandLine& h : m_cutBandLines) clearClosed(h.line);
}

void CKesDoc::ReadDataSourceDefaults() {
  const std::string ini = libraryManager().iniPath();
  m_defaultDataSource = profileString(ini, "Defaults", "DefaultDataSource", "Default", 32);
  m_newReportSameDataSource = getPrivateProfileInt("Defaults", "NewReportAlwaysUseSameDS", 0, ini) != 0;
  m_readReportSameDataSource = getPrivateProfileInt("Defaults", "ReadReportAlwaysUseSameDS", 0, ini) != 0;
}

int CKesDoc::ChooseDataSource(int forMaster) {
  CKesComposite* c = composite();
  NewReportSources* sources = c ? c->dataAccess().newReportSources() : nullptr;
  if (!sources) return 2;
  int result;
  if (sources->ConnectionCount() == 0) {
    result = sources->RunDataSourceListDialog(forMaster, m_listedDataSources);
  } else {
    result = sources->RunCurrentConnectionsDialog(forMaster);
  }
  if (result != 0 && forMaster) sources->SelectDataSource({});
  FormatFrameTitle(m_bReportLoaded && !m_szReportPath.empty());
  return result;
}

bool CKesDoc::ConnectMasterDataSource(const std::string& name) {
  CKesComposite* c = composite();
  NewReportSources* sources = c ? c->dataAccess().newReportSources() : nullptr;
  if (!sources) return false;
  dialogs().SetWaitCursor(true);
  int result = sources->ConnectDataSource(name, {}, false);
  if (result == 0) {
    dialogs().SetWaitCursor(false);
    result = sources->ConnectDataSource(name, {}, true);
  }
  dialogs().SetWaitCursor(false);
  const bool connected = result > 0;
  sources->SelectDataSource(connected ? name : std::string());
  FormatFrameTitle(m_bReportLoaded && !m_szReportPath.empty());
  return connected;
}

void CKesDoc::UpdateDatabaseMenus() {
  if (dialogs().UiLinks().rebuildActionBar) dialogs().UiLinks().rebuildActionBar();
}

}  // namespace kes
