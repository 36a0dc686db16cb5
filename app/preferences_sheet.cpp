/*
 * Lets the user edit preferences on a property sheet whose pages work on private copies of the
 * document's values. A page's constructor loads the copies, ShowValues puts them into the controls
 * once these exist, and ReadValues takes them back after a command. ApplyToSelection then writes
 * the copies to the ini file and the document, so a cancelled sheet leaves both as they were.
 * RunPreferencesSheet picks the pages for the edition, chooses the opening page and reports
 * whether the user pressed OK.
 */
#include "app/preferences_sheet.h"

#include <memory>
#include <vector>

#include "data/sql/composite_sql.h"
#include "platform/edition.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

namespace {

// The code reaches these boxes by id, through kDisplaySwitches, so their order here does not
// decide which setting a box changes.
constexpr ControlDecl kDisplayControls[] = {
    {DisplayPrefsPage::kIdScrollHorizontal, ControlKind::CheckBox, "Hori&zontal Scroll Bar"},
    {DisplayPrefsPage::kIdScrollVertical, ControlKind::CheckBox, "&Vertical Scroll Bar"},
    {DisplayPrefsPage::kIdBandColours, ControlKind::CheckBox, "Colored Bands/&Preview"},
    {DisplayPrefsPage::kIdTotalColours, ControlKind::CheckBox, "Colored Totals/&Groupings"},
};
const DialogTemplate kDisplayTemplate{{}, 25465, "Display", kDisplayControls};

// The five ids must stay consecutive and in this order: the stored mode is the id less kIdDialog,
// so Blank, 203, is mode 3.
constexpr ControlDecl kFileNewControls[] = {
    {FileNewPrefsPage::kIdDialog, ControlKind::RadioButton, "&Display Dialog", kCtlGroupStart},
    {FileNewPrefsPage::kIdWizards, ControlKind::RadioButton, "&Report Wizards"},
    {FileNewPrefsPage::kIdInstant, ControlKind::RadioButton, "&Instant Report"},
    {FileNewPrefsPage::kIdBlank, ControlKind::RadioButton, "B&lank Report"},
    {FileNewPrefsPage::kIdTemplate, ControlKind::RadioButton, "&Template"},
};
const DialogTemplate kFileNewTemplate{{}, 25466, "File New", kFileNewControls};

constexpr int kIdNewGroup = 100, kIdOpenGroup = 101;
// Each radio pair begins with a group start, so the choice for new reports and the one for opening
// reports are made separately. The list's id, 1227, lies between the two pairs and belongs to
// neither checkRadioButton range.
constexpr ControlDecl kDataSourceControls[] = {
    {kIdNewGroup, ControlKind::GroupBox, "New Reports"},
    {DataSourcePrefsPage::kIdChoiceNew, ControlKind::RadioButton, "&Allow Choice of Data Source", kCtlGroupStart,
     kIdNewGroup},
    {DataSourcePrefsPage::kIdAlwaysNew, ControlKind::RadioButton, "Always &Use Data Source: ", 0, kIdNewGroup},
    {DataSourcePrefsPage::kIdSource, ControlKind::ComboDropList, "", kCtlSort | kCtlSameRow, kIdNewGroup},
    {kIdOpenGroup, ControlKind::GroupBox, "Opening Reports"},
    {DataSourcePrefsPage::kIdChoiceOpen, ControlKind::RadioButton, "Allow &Choice of Data Source", kCtlGroupStart,
     kIdOpenGroup},
    {DataSourcePrefsPage::kIdAlwaysOpen, ControlKind::RadioButton, "Always Use &Report's Data Source", 0,
     kIdOpenGroup},
};
const DialogTemplate kDataSourceTemplate{{}, 10087, "Data Source", kDataSourceControls};

constexpr ControlDecl kMemoEditorControls[] = {
    {MemoEditorPrefsPage::kIdXbase, ControlKind::RadioButton, "&Xbase", kCtlGroupStart},
    {MemoEditorPrefsPage::kIdOther, ControlKind::RadioButton, "&Other"},
};
const DialogTemplate kMemoEditorTemplate{{}, 25467, "Memo Editor", kMemoEditorControls};

constexpr ControlDecl kFieldListsControls[] = {
    {FieldListsPrefsPage::kIdDescriptions, ControlKind::CheckBox, "Show &Dictionary Descriptions"},
    {FieldListsPrefsPage::kIdSortNames, ControlKind::CheckBox, "&Sort Field Names"},
};
const DialogTemplate kFieldListsTemplate{{}, 25468, "Field Lists", kFieldListsControls};

// The numbers each page stores when it becomes active, and its help topic.
constexpr int kDisplayNumber = 0, kFileNewNumber = 1, kDataSourceNumber = 2, kMemoEditorNumber = 2,
              kFieldListsNumber = 3;
constexpr int kHelpDisplay = 1135, kHelpFileNew = 1136, kHelpDataSource = 1137, kHelpMemoEditor = 1138,
              kHelpFieldLists = 1139;

// The Display page's switches, in the order of its controls.
struct DisplaySwitch {
  int id;
  // A pointer to member lets one loop load and store different fields of the document's settings.
  int SettingsValues::*setting;
  const char* key;
};
// A row's index is also its index in m_values, which has four places: a fifth row needs a fifth
// place there.
constexpr DisplaySwitch kDisplaySwitches[] = {
    {DisplayPrefsPage::kIdScrollHorizontal, &SettingsValues::scrollHorizontal, "ScrBarHz"},
    {DisplayPrefsPage::kIdScrollVertical, &SettingsValues::scrollVertical, "ScrBarVt"},
    {DisplayPrefsPage::kIdBandColours, &SettingsValues::bandColours, "BandClr"},
    {DisplayPrefsPage::kIdTotalColours, &SettingsValues::bandColoursTotals, "BandClr1"},
};

// Brings a stored number to 0 or 1, so a value such as 5 from the ini file counts as on.
int asSwitch(int v) { return v != 0 ? 1 : 0; }

}  // namespace

PreferencesPropertyPage::PreferencesPropertyPage(CKesDoc& doc, const DialogTemplate& t, int number, int* startPage,
                                                 int helpTopic)
    : ReportPropertyPage(doc, {}, t, number, startPage, helpTopic), m_number(number) {}

// The values were loaded by the constructor, so the controls only have to show them. A page with a
// list to fill must do so before it calls this, as the Data Source page does.
bool PreferencesPropertyPage::onInitDialog(intptr_t) {
  ShowValues();
  return true;
}

// Whatever control sent the command, the whole page is read again. Without the isCreated test, a
// command arriving while the page has no window would replace the loaded values with readings of
// absent controls.
void PreferencesPropertyPage::onCommand(int id, Notify code) {
  ReportPropertyPage::onCommand(id, code);
  if (isCreated()) ReadValues();
}

// ---- Display ----

DisplayPrefsPage::DisplayPrefsPage(CKesDoc& doc, int* startPage)
    : PreferencesPropertyPage(doc, kDisplayTemplate, kDisplayNumber, startPage, kHelpDisplay) {
  // Loading at construction, not at first display, means that applying a page the user did not
  // open stores back what the document had. Called from a constructor, the virtual function
  // resolves to this class's own version.
  LoadFromSelection();
}

void DisplayPrefsPage::LoadFromSelection() {
  for (size_t i = 0; i < std::size(kDisplaySwitches); ++i)
    m_values[i] = asSwitch(m_doc.m_settings.*kDisplaySwitches[i].setting);
}

// The switches are stored one by one and no result is tested, so one that cannot be written does
// not hold back the others.
void DisplayPrefsPage::ApplyToSelection() {
  for (size_t i = 0; i < std::size(kDisplaySwitches); ++i)
    m_doc.StorePreference(m_values[i], m_doc.m_settings.*kDisplaySwitches[i].setting, kDisplaySwitches[i].key);
}

void DisplayPrefsPage::ShowValues() {
  for (size_t i = 0; i < std::size(kDisplaySwitches); ++i) checkButton(kDisplaySwitches[i].id, m_values[i]);
}

void DisplayPrefsPage::ReadValues() {
  for (size_t i = 0; i < std::size(kDisplaySwitches); ++i) m_values[i] = asSwitch(isChecked(kDisplaySwitches[i].id));
}

// ---- File New ----

FileNewPrefsPage::FileNewPrefsPage(CKesDoc& doc, int* startPage)
    : PreferencesPropertyPage(doc, kFileNewTemplate, kFileNewNumber, startPage, kHelpFileNew) {
  LoadFromSelection();
}

// The mode is taken unchecked, so that a number without a button here survives until the user
// picks another.
void FileNewPrefsPage::LoadFromSelection() { m_mode = m_doc.m_settings.fileNewMode; }

void FileNewPrefsPage::ApplyToSelection() { m_doc.StorePreference(m_mode, m_doc.m_settings.fileNewMode, "FileNew"); }

// Mode 3 checks button 203. A mode outside 0 to 4 leaves all five buttons clear.
void FileNewPrefsPage::ShowValues() {
  if (m_mode >= 0 && m_mode <= kIdTemplate - kIdDialog) checkRadioButton(kIdDialog, kIdTemplate, kIdDialog + m_mode);
}

// With no button checked the loop assigns nothing, which is what keeps an unoffered mode through a
// read.
void FileNewPrefsPage::ReadValues() {
  for (int id = kIdDialog; id <= kIdTemplate; ++id)
    if (isChecked(id)) m_mode = id - kIdDialog;
}

// ---- Data Source (SQL edition) ----

DataSourcePrefsPage::DataSourcePrefsPage(CKesDoc& doc, int* startPage)
    : PreferencesPropertyPage(doc, kDataSourceTemplate, kDataSourceNumber, startPage, kHelpDataSource) {
  LoadFromSelection();
}

void DataSourcePrefsPage::LoadFromSelection() {
  m_newAlwaysSame = m_doc.m_newReportSameDataSource ? 1 : 0;
  m_openAlwaysSame = m_doc.m_readReportSameDataSource ? 1 : 0;
  // Empty stands for no choice made: ApplyToSelection then falls back on the document's default
  // source.
  m_source.clear();
}

bool DataSourcePrefsPage::onInitDialog(intptr_t param) {
  // The list stays empty without a composite, with a data layer that is not the SQL one, or when
  // the query library does not start; the page still opens.
  if (CKesComposite* c = m_doc.composite())
    if (auto* sql = dynamic_cast<KesCompositeSql*>(&c->dataAccess()); sql && sql->StartQueryLibrary())
      while (const char* name = sql->NextDataSourceName()) addString(kIdSource, name);
  if (m_newAlwaysSame) {
    // The search needs the filled list, so it follows the loop above. A default source missing
    // from the list gives -1: nothing is selected, m_source stays empty, and OK keeps the old
    // name.
    const int at = findStringExact(kIdSource, -1, m_doc.m_defaultDataSource);
    setCurSel(kIdSource, at);
    if (at >= 0) m_source = itemText(kIdSource, at);
  }
  return PreferencesPropertyPage::onInitDialog(param);
}

void DataSourcePrefsPage::ShowValues() {
  checkRadioButton(kIdChoiceNew, kIdAlwaysNew, m_newAlwaysSame ? kIdAlwaysNew : kIdChoiceNew);
  checkRadioButton(kIdChoiceOpen, kIdAlwaysOpen, m_openAlwaysSame ? kIdAlwaysOpen : kIdChoiceOpen);
  enable(kIdSource, m_newAlwaysSame != 0);
}

void DataSourcePrefsPage::ReadValues() {
  m_newAlwaysSame = isChecked(kIdAlwaysNew) ? 1 : 0;
  m_openAlwaysSame = isChecked(kIdAlwaysOpen) ? 1 : 0;
  // The list is enabled or disabled at once as the user moves between the two radio buttons.
  enable(kIdSource, m_newAlwaysSame != 0);
  // No selection gives -1, and the name held before is kept.
  const int at = curSel(kIdSource);
  if (at >= 0) m_source = itemText(kIdSource, at);
}

void DataSourcePrefsPage::ApplyToSelection() {
  const std::string source = m_source.empty() ? m_doc.m_defaultDataSource : m_source;
  // The document keeps the values only when the ini file took them all.
  const std::string ini = libraryManager().iniPath();
  // The chain stops at the first write that fails, and the document's three members then keep
  // their old values.
  const bool written =
      writePrivateProfileString("Defaults", "DefaultDataSource", source.c_str(), ini) &&
      writePrivateProfileString("Defaults", "NewReportAlwaysUseSameDS", m_newAlwaysSame ? "1" : "0", ini) &&
      writePrivateProfileString("Defaults", "ReadReportAlwaysUseSameDS", m_openAlwaysSame ? "1" : "0", ini);
  if (!written) return;
  m_doc.m_defaultDataSource = source;
  m_doc.m_newReportSameDataSource = m_newAlwaysSame != 0;
  m_doc.m_readReportSameDataSource = m_openAlwaysSame != 0;
}

// ---- Memo Editor (Xbase edition) ----

MemoEditorPrefsPage::MemoEditorPrefsPage(CKesDoc& doc, int* startPage)
    : PreferencesPropertyPage(doc, kMemoEditorTemplate, kMemoEditorNumber, startPage, kHelpMemoEditor) {
  LoadFromSelection();
}

// The senses are opposite: a set memoEditor is choice 0, the first button. ApplyToSelection turns
// it round again when it stores.
void MemoEditorPrefsPage::LoadFromSelection() { m_choice = m_doc.m_settings.memoEditor ? 0 : 1; }

void MemoEditorPrefsPage::ApplyToSelection() {
  m_doc.StorePreference(m_choice == 0 ? 1 : 0, m_doc.m_settings.memoEditor, "MemoEd");
}

void MemoEditorPrefsPage::ShowValues() { checkRadioButton(kIdXbase, kIdOther, m_choice ? kIdOther : kIdXbase); }

void MemoEditorPrefsPage::ReadValues() { m_choice = isChecked(kIdOther) ? 1 : 0; }

// ---- Field Lists ----

FieldListsPrefsPage::FieldListsPrefsPage(CKesDoc& doc, int* startPage)
    : PreferencesPropertyPage(doc, kFieldListsTemplate, kFieldListsNumber, startPage, kHelpFieldLists) {
  LoadFromSelection();
}

void FieldListsPrefsPage::LoadFromSelection() {
  m_descriptions = asSwitch(m_doc.m_settings.fieldListsDictionary);
  m_sorted = asSwitch(m_doc.m_settings.sortFieldNames);
}

void FieldListsPrefsPage::ApplyToSelection() {
  m_doc.StorePreference(m_descriptions, m_doc.m_settings.fieldListsDictionary, "FieldLists");
  m_doc.StorePreference(m_sorted, m_doc.m_settings.sortFieldNames, "SortFieldNames");
}

void FieldListsPrefsPage::ShowValues() {
  checkButton(kIdDescriptions, m_descriptions);
  checkButton(kIdSortNames, m_sorted);
}

void FieldListsPrefsPage::ReadValues() {
  m_descriptions = asSwitch(isChecked(kIdDescriptions));
  m_sorted = asSwitch(isChecked(kIdSortNames));
}

int RunPreferencesSheet(CKesDoc& doc, int& startPage) {
  // The sheet is given plain pointers, so this vector owns the pages; being declared before the
  // sheet, it is destroyed after it.
  std::vector<std::unique_ptr<PreferencesPropertyPage>> pages;
  pages.push_back(std::make_unique<DisplayPrefsPage>(doc, &startPage));
  pages.push_back(std::make_unique<FileNewPrefsPage>(doc, &startPage));
  // These two pages share number 2 and do not meet in one sheet, so a remembered 2 finds the third
  // page in either edition.
  if (isXbase()) pages.push_back(std::make_unique<MemoEditorPrefsPage>(doc, &startPage));
  else pages.push_back(std::make_unique<DataSourcePrefsPage>(doc, &startPage));
  pages.push_back(std::make_unique<FieldListsPrefsPage>(doc, &startPage));
  // The remembered number names a page, not a place in the sheet.
  int start = 0;
  // A number no page has leaves start at 0, the Display page. The search comes before doModal
  // because the pages hold a pointer to startPage and change it as they become active.
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i]->number() == startPage) start = int(i);
  PropertySheet sheet(resourceString(kStrPreferencesCaption), doc.dialogs().MainWindow(), start);
  for (auto& p : pages) sheet.addPage(p.get());
  if (sheet.doModal() == kIdOk) return 1;
  // The link is optional, so it is tested before the call.
  if (doc.dialogs().UiLinks().syncCursor) doc.dialogs().UiLinks().syncCursor(0);
  return 0;
}

}  // namespace kes
