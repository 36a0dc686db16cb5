/*
** The band choice dialog (templates 10129 "Create Band" and 10132 "Paste
** Lines"): where new or pasted band lines go, above or below the current
** line in its band or in a band chosen from the list, and for Create Band
** how many. It answers through the document: the chosen band kind (-1 on
** Cancel), the number to create and the line-properties request.
** The Band Line Properties sheet (band_line_sheet.cpp) edits the selected
** band lines: new page, no-records title lines, height and condition.
*/
#pragma once

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

class BandChoiceDialog : public Dialog {
 public:
  enum : int {
    kIdAbove = 65,
    kIdBelow = 66,
    kIdSelectBand = 67,
    kIdTitle = 60,
    kIdSummary = 61,
    kIdRecord = 62,
    kIdHeader = 63,
    kIdFooter = 64,
    kIdBandList = 1186,
    kIdProperties = 1184,
    kIdCount = 1261,
    kIdCountArrows = 1263,
  };
  BandChoiceDialog(CKesDoc& doc, int templateId);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;
  void onDrawItem(DrawItemInfo& draw) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  // The answer: 0 Cancel, 256 a band chosen, else the line index.
  int answer() const { return m_answer; }

 private:
  void enableControls();
  void restoreLineDefaults();
  int placement() const;
  int lineType() const;

  CKesDoc& m_doc;
  bool m_paste;
  int m_defaultType = 0, m_defaultBand = -1;
  int m_answer = 0;
};

// The modal dialog as the document's band choice link.
int RunBandChoiceDialog(CKesDoc& doc, int templateId);

// The Band Line Properties sheet over the selected band lines (the first
// one the document's current band line): 1 after OK, 0 after Cancel.
int RunBandLineProperties(CKesDoc& doc);

// Installs the band-line dialogs of this folder on a document.
void InstallBandLineDialogs(CKesDoc& doc);

}  // namespace kes
