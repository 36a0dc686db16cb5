/*
** Options > Default Settings ("DGlobDef"): the paper, margins, logical
** texts, ruler spacing, snap to grid, typeface, point size and colour new
** reports start from, and in the Xbase edition whether other users may
** update the tables in use.
**
** OK checks the entries in order (margins, margins against the paper's
** length, point size, ruler spacing), each refusal named with the focus
** on its entry; nothing is stored until all pass. The document then takes
** the values, which are written to [Defaults] of the main ini file; when
** the ini file does not take them the document keeps its old values.
*/
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

// The values the dialog edits, in the settings' own units: margins in
// hundredths of the defaults' measure, the point size in tenths.
struct DefaultSettingsValues {
  int paperCode = 1;
  int topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;
  int rulerPitch = 10, verticalRulerPitch = 10;
  int points = 120;
  int snapTo = 0, colour = 0, allowW = 0;
  std::string faceName, trueText, falseText;
};

class DefaultSettingsDialog : public Dialog {
 public:
  enum : int {
    kIdPaper = 200, kIdTop = 201, kIdTopArrows = 202, kIdBottom = 203, kIdBottomArrows = 204, kIdLeft = 205,
    kIdLeftArrows = 206, kIdRight = 207, kIdRightArrows = 208, kIdMargins = 209, kIdPaperSize = 210,
    kIdRuler = 211, kIdRulerArrows = 212, kIdTrue = 215, kIdFalse = 216, kIdFace = 217, kIdPoints = 218,
    kIdAllowW = 219, kIdVerticalRuler = 220, kIdVerticalRulerArrows = 221, kIdSnapTo = 222, kIdColour = 223,
  };
  DefaultSettingsDialog(CKesDoc& doc, DefaultSettingsValues values);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  void onDrawItem(DrawItemInfo& draw) override;
  void onOK() override;
  void onCancel() override;
  void onDestroy() override;

  const DefaultSettingsValues& values() const { return m_values; }

 private:
  // Shows the error on the control, which takes the focus and selects its
  // text.
  void refuse(int id, const std::string& text);
  // Gives the numeric edits their own handling back and frees the paper
  // table.
  void cleanUp();

  CKesDoc& m_doc;
  DefaultSettingsValues m_values;
};

// Runs the dialog over the document's defaults; on OK the document takes
// the values and writes them. 1 after OK and a write that went through.
int RunDefaultSettingsDialog(CKesDoc& doc);

}  // namespace kes
