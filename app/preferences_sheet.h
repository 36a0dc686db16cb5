/*
** Options > Preferences: a sheet of the user's preferences, kept in the
** main ini file's [Preferences] and [Defaults] sections and mirrored in
** the document's settings. Four pages: Display, File New, then Data
** Source (SQL edition) or Memo Editor (Xbase edition), then Field Lists.
**
** Each page loads the document's values when it is built and applies them
** on OK; OK applies every page, also one never shown, tells the views
** (hint 103) and marks the document modified. A [Preferences] value goes
** through CKesDoc::StorePreference: the document takes it only when the
** ini file was written, so a setting that cannot be kept is not changed.
**
** Each page stores its number in the layout view's remembered page when
** it becomes active; the next sheet opens on the page of that number.
*/
#pragma once

#include <string>

#include "dialogs/fields/field_sheet.h"

namespace kes {

inline constexpr uint32_t kStrPreferencesCaption = 7051;

class PreferencesPropertyPage : public ReportPropertyPage {
 public:
  PreferencesPropertyPage(CKesDoc& doc, const DialogTemplate& t, int number, int* startPage, int helpTopic);
  bool onInitDialog(intptr_t param) override;
  // A click changes the page's values at once.
  void onCommand(int id, Notify code) override;
  int number() const { return m_number; }

 protected:
  // Shows the page's values in its controls, and reads them back.
  virtual void ShowValues() = 0;
  virtual void ReadValues() = 0;

 private:
  int m_number;
};

class DisplayPrefsPage : public PreferencesPropertyPage {
 public:
  enum : int { kIdScrollHorizontal = 206, kIdScrollVertical = 207, kIdBandColours = 208, kIdTotalColours = 1027 };
  DisplayPrefsPage(CKesDoc& doc, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;

 private:
  void ShowValues() override;
  void ReadValues() override;
  int m_values[4] = {};
};

// The way File New makes a report: 0 the start dialog, 1 report wizard,
// 2 instant report, 3 blank report, 4 template ([Preferences] FileNew). A
// stored mode the page does not offer stays until another is chosen.
class FileNewPrefsPage : public PreferencesPropertyPage {
 public:
  enum : int { kIdDialog = 200, kIdWizards = 201, kIdInstant = 202, kIdBlank = 203, kIdTemplate = 204 };
  FileNewPrefsPage(CKesDoc& doc, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;

 private:
  void ShowValues() override;
  void ReadValues() override;
  int m_mode = 0;
};

class DataSourcePrefsPage : public PreferencesPropertyPage {
 public:
  enum : int { kIdChoiceNew = 1225, kIdAlwaysNew = 1226, kIdSource = 1227, kIdChoiceOpen = 1228, kIdAlwaysOpen = 1229 };
  DataSourcePrefsPage(CKesDoc& doc, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;

 private:
  void ShowValues() override;
  void ReadValues() override;
  int m_newAlwaysSame = 0, m_openAlwaysSame = 0;
  std::string m_source;  // the chosen entry; empty: none chosen
};

class MemoEditorPrefsPage : public PreferencesPropertyPage {
 public:
  enum : int { kIdXbase = 210, kIdOther = 211 };
  MemoEditorPrefsPage(CKesDoc& doc, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;

 private:
  void ShowValues() override;
  void ReadValues() override;
  int m_choice = 0;  // 0 Xbase, 1 Other
};

class FieldListsPrefsPage : public PreferencesPropertyPage {
 public:
  enum : int { kIdDescriptions = 1184, kIdSortNames = 1070 };
  FieldListsPrefsPage(CKesDoc& doc, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;

 private:
  void ShowValues() override;
  void ReadValues() override;
  int m_descriptions = 0, m_sorted = 0;
};

// Runs the sheet on the page startPage names (a page's number): 1 after
// OK; 0 after Cancel, the layout cursor brought up to date.
int RunPreferencesSheet(CKesDoc& doc, int& startPage);

}  // namespace kes
