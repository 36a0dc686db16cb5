/*
** The pages of the field Properties sheet. Each reads the selection when
** it is built and writes on apply only what the user changed or what all
** selected items held alike: a mixed setting shows as mixed (no list
** entry or radio, an empty edit, an indeterminate box) and stays as each
** item has it unless the user sets it.
*/
#pragma once

#include <string>
#include <string_view>

#include "dialogs/fields/field_sheet.h"

namespace kes {

// Width of character, logical and memo fields (template 10019).
class WidthPage : public ReportPropertyPage {
 public:
  enum : int { kIdWidth = 200, kIdArrows = 201, kIdMeasure = 202, kIdChars = 203, kIdHint = 204 };
  WidthPage(CKesDoc& doc, std::string_view label, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  bool onKillActive() override;
  // Reads the edit into the width value: false (after 625) when it is not
  // 1 to 254 characters or their measure.
  bool CheckWidth();

  int unit() const { return m_unit; }
  int widthValue() const { return m_widthValue; }
  bool charactersMode() const { return m_charsMode; }

 private:
  void ConvertToCharacters();
  void ConvertToMeasure();
  bool inInches() const;

  int m_unit = 1;  // 0 measure, 1 characters, 2 mixed
  std::string m_widthText;
  int m_widthValue = 0;  // 0: no change
  bool m_charsMode = true;
};

// Comment of calculated and total fields (template 10046).
class CommentPage : public ReportPropertyPage {
 public:
  enum : int { kIdComment = 200, kIdDictionaryNote = 201 };
  CommentPage(CKesDoc& doc, std::string_view label, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;

  const std::string& comment() const { return m_comment; }
  bool readOnly() const { return m_readOnly; }

 private:
  std::string m_comment;
  bool m_readOnly = true;
  bool m_edited = false;
  bool m_loading = false;
};

// Number format (template 10024).
class NumberFormatPage : public ReportPropertyPage {
 public:
  enum : int {
    kIdIntegers = 200, kIdIntArrows = 201, kIdDecimals = 202, kIdDecArrows = 203,
    kIdLeadingZeros = 204, kIdShowZero = 205, kIdStyle = 207, kIdSample = 208,
  };
  NumberFormatPage(CKesDoc& doc, std::string_view label, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  bool onKillActive() override;

 private:
  void ShowSample(int integers, int decimals);
  void refreshAfterEdit(bool editChange);

  int m_integers = 0, m_decimals = 0;
  bool m_sizeMixed = false;  // the edits start empty and an empty pair changes nothing
  int m_showZero = 1, m_leadingZeros = 0;
  int m_style = 0;  // -1 none
  bool m_loading = false;
};

// Date format (template 10023), Date/Time (10027) and Time (10028).
class DateFormatPage : public ReportPropertyPage {
 public:
  enum : int { kIdList = 200, kIdSample = 201 };
  DateFormatPage(CKesDoc& doc, std::string_view label, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  int position() const { return m_position; }

 private:
  int m_position = -1;
};

class DateTimePage : public ReportPropertyPage {
 public:
  enum : int { kIdDateList = 200, kIdSample = 201, kIdTimeList = 202, kIdShowDate = 203, kIdShowTime = 204 };
  DateTimePage(CKesDoc& doc, std::string_view label, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  bool onKillActive() override;

 private:
  void OnShowCheck(int id);
  void drawSample();

  int m_datePosition = -1, m_timePosition = -1;
  int m_showDate = 1, m_showTime = 1;
  bool m_showMixed = false;  // the boxes' bits differ and the user left them
};

class TimeFormatPage : public ReportPropertyPage {
 public:
  enum : int { kIdSample = 201, kIdList = 202 };
  TimeFormatPage(CKesDoc& doc, std::string_view label, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;

 private:
  int m_position = -1;
};

// Alignment, word wrap and trim (template 10018).
class AlignmentPage : public ReportPropertyPage {
 public:
  enum : int { kIdLeft = 200, kIdCentre = 201, kIdRight = 202, kIdWordWrap = 203, kIdAtField = 208, kIdAfterPrevious = 209 };
  AlignmentPage(CKesDoc& doc, std::string_view label, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;

  int wordWrap() const { return m_wordWrap; }
  int position() const { return m_position; }
  int trim() const { return m_trim; }

 private:
  void setRadioTexts();
  void readControls();

  int m_wordWrap = 0;   // 2 mixed
  int m_position = -1;  // -1 none
  int m_trim = 0;       // 2 mixed
  bool m_wrapAllowed = false;
};

// Text of a text item (template 10045).
class TextItemPage : public ReportPropertyPage {
 public:
  enum : int { kIdOldText = 200, kIdNewText = 201 };
  TextItemPage(CKesDoc& doc, std::string_view label, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  const std::string& newText() const { return m_newText; }

 private:
  std::string m_newText;
  char m_fill = ' ';
  bool m_loading = false;
};

// The HTML export mark (template 10056).
class FieldExportPage : public ReportPropertyPage {
 public:
  enum : int { kIdRetain = 1153 };
  FieldExportPage(CKesDoc& doc, std::string_view label, int* startPage);
  void LoadFromSelection() override;
  void ApplyToSelection() override;
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  int retain() const { return m_retain; }

 private:
  int m_retain = 0;
};

}  // namespace kes
