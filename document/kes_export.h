/*
** CKesExport: the export settings of the document, made once with it.
** The type table names each export format.
*/
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <string>

namespace kes {

class CKesDoc;

struct ExportTypeEntry {
  uint32_t type;
  const char* name;  // null: no such type
};

class CKesExport {
 public:
  explicit CKesExport(CKesDoc* doc);
  // Every export setting back to its value as constructed.
  void ResetDefaults();
  // Exports the report with the current settings (without the sheet,
  // asking before overwriting): 0 when it was exported. The export layer
  // installs the run; without one nothing is exported (1).
  int RunExport();
  std::function<int(CKesExport&)> m_runExport;
  // The band of the worksheet export's one line.
  uint8_t m_worksheetBand = 60;

  static constexpr std::array<ExportTypeEntry, 11> kTypes{{{0, "Text"},
                                                            {1, "Xbase"},
                                                            {2, "Worksheet"},
                                                            {3, nullptr},
                                                            {4, nullptr},
                                                            {5, "Rich Text Format (RTF)"},
                                                            {6, "Text Data File"},
                                                            {7, "Word Merge File"},
                                                            {8, "HTML"},
                                                            {9, "ActiveX Viewer File"},
                                                            {10, "Result Set (.dbf)"}}};

  CKesDoc* m_pDoc;
  int m_flag = 1;
  // Two option blocks: left and top margin styles 60, a flag 1.
  std::array<uint8_t, 14> m_options1{60, 1, 0};
  std::array<uint8_t, 14> m_options2{60, 1, 0};
  uint8_t m_exportType = 0;
  uint8_t m_option1 = 60, m_option2 = 60;
  uint8_t m_flagByte = 1;
  int m_flagC = 0, m_flagD = 1;
  std::string m_strings[5];
};

}  // namespace kes
