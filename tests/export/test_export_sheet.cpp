// The Export sheet driven through the scripted host: the third tab by
// type, the Export button, the type page's names and browse, the mail
// page's enabling and what it stores, the export options page's bands,
// levels and flags, and the level combos' colours.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include "document/kes_export.h"
#include "document/rep_io.h"
#include "export/export_run.h"
#include "export/export_sheet.h"
#include "export/html_preview.h"
#include "platform/char_case.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/scripted_host.h"
#include "tests/document/doc_run_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct ExportSheetTest : DocRun {
  CKesExport* e = nullptr;
  void SetUp() override {
    DocRun::SetUp();
    e = doc.exportSettings();
    InstallExportSheet(doc);
    writeProfileString("MAIL", "MAPI", "1");
    exportSheetState() = ExportSheetState{};
  }
  void TearDown() override {
    writeProfileString("MAIL", "MAPI", nullptr);
    DocRun::TearDown();
  }
  // Runs the sheet with a script; the value ShowExportSheet answers.
  int runSheet(std::function<void(CExportSheet&)> script) {
    host->onSheet("Export", [script](PropertySheet& s) { script(static_cast<CExportSheet&>(s)); });
    return doc.ShowExportSheet();
  }
  // A group level on a field of the report, with its settings byte.
  void group(int level, FieldRecord* f, uint8_t settings) {
    doc.m_groups[size_t(level)] = GroupLevelEntry{f ? c->IndexOfField(f) : -1, settings, 0};
  }
  ReportMailSettings& mail() { return doc.repIO()->m_kept.mail; }
};

std::vector<std::string> sheetTabs(const PropertySheet& s) {
  std::vector<std::string> tabs;
  for (int i = 0; i < s.pageCount(); ++i) tabs.push_back(s.page(i)->pageCaption());
  return tabs;
}

const std::vector<std::string> kThreeTabs{"Export Type", "Mail Options", "Export Options"};
const std::vector<std::string> kTwoTabs{"Export Type", "Mail Options"};

}  // namespace

// The third tab follows the type chosen; the radio and the name edit show
// what the stored settings allow.
TEST_F(ExportSheetTest, ThirdTabAndNameFollowTheType) {
  struct Case {
    const char* what;
    uint8_t stored;
    int click;  // a radio the user clicks, 0 none
    std::vector<std::string> tabs;
    int swapKind;
    int checkedRadio;  // 0: none checked
    bool nameEnabled;
  };
  const Case cases[] = {
      {"text", 0, 0, kThreeTabs, kSwapExportOptions, 1192, true},
      {"text to RTF", 0, 1193, kThreeTabs, kSwapExportOptions, 1193, true},
      {"text to HTML", 0, 1194, kThreeTabs, kSwapHtmlOptions, 1194, true},
      {"HTML back to Xbase", 8, 1196, kThreeTabs, kSwapExportOptions, 1196, true},
      {"stored 3", 3, 0, kTwoTabs, kSwapNone, 0, false},
      {"stored 4", 4, 0, kTwoTabs, kSwapNone, 0, false},
      {"stored 12", 12, 0, kTwoTabs, kSwapNone, 0, false},
      {"merge shown as text data", 7, 0, kThreeTabs, kSwapExportOptions, 1198, true},
      {"result set", 10, 0, kThreeTabs, kSwapExportOptions, 1175, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    e->m_exportType = k.stored;
    std::vector<std::string> tabs;
    int checked = 0;
    bool nameEnabled = false;
    runSheet([&](CExportSheet& s) {
      Dialog& type = *s.page(0);
      if (k.click) EXPECT_TRUE(type.userClick(k.click));
      tabs = sheetTabs(s);
      for (int id : {1192, 1196, 1181, 1193, 1198, 1194, 1195, 1175})
        if (type.isChecked(id)) checked = id;
      nameEnabled = type.isEnabled(1197) && type.isEnabled(1027);
      EXPECT_EQ(s.swapKind(), k.swapKind);
      if (k.swapKind == kSwapExportOptions) EXPECT_EQ(s.page(2), &s.optionsPage());
      if (k.swapKind == kSwapHtmlOptions) EXPECT_EQ(s.page(2), &s.htmlPage());
      s.userCancel();
    });
    EXPECT_EQ(tabs, k.tabs);
    EXPECT_EQ(checked, k.checkedRadio);
    EXPECT_EQ(nameEnabled, k.nameEnabled);
  }
}

// The delimiter radios of text data: the stored kind is checked and
// chooses the browse filter; kind 0 checks none and leaves no name to
// type until a delimiter is chosen.
TEST_F(ExportSheetTest, DelimiterKindChoosesFilterAndName) {
  struct Case {
    uint8_t storedKind;
    int checked;  // delimiter radio, 0 none
    bool nameEnabled;
    std::string filter;
  };
  const Case cases[] = {{1, 1176, true, "Comma-separated Files (*.csv)"},
                        {2, 1178, true, "Tab-separated Files (*.txt)"},
                        {3, 1180, true, "Fixed-Width Text Files (*.sdf, *.txt)"},
                        {4, 1179, true, "Tab-separated Files (*.txt)"},
                        {0, 0, false, ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.storedKind));
    e->m_exportType = kExportTypeText;
    e->m_textData.kind = k.storedKind;
    e->FileOfType(kExportTypeTextData) = "/tmp/data";
    int checked = 0;
    bool nameEnabled = false;
    host->cancelFile();
    const size_t requests = host->fileRequests().size();
    runSheet([&](CExportSheet& s) {
      Dialog& type = *s.page(0);
      type.userClick(1198);
      for (int id : {1176, 1178, 1180, 1179})
        if (type.isChecked(id)) checked = id;
      nameEnabled = type.isEnabled(1197);
      type.userClick(1027);
      if (k.storedKind == 0) {
        // A delimiter chosen makes the name usable.
        type.userClick(1178);
        EXPECT_TRUE(type.isEnabled(1197));
        EXPECT_TRUE(type.isChecked(1178));
      }
      s.userCancel();
    });
    EXPECT_EQ(checked, k.checked);
    EXPECT_EQ(nameEnabled, k.nameEnabled);
    if (k.filter.empty()) {
      EXPECT_EQ(host->fileRequests().size(), requests);
    } else {
      ASSERT_EQ(host->fileRequests().size(), requests + 1);
      const FileDialogRequest& r = host->fileRequests().back();
      EXPECT_TRUE(r.save);
      EXPECT_EQ(r.title, "Export To:");
      EXPECT_EQ(r.fileName, "/tmp/data");
      EXPECT_TRUE(r.flags & kOfnHideReadOnly);
      ASSERT_EQ(r.filters.size(), 2u);
      EXPECT_EQ(r.filters[0].first, k.filter);
      EXPECT_EQ(r.filters[1], (std::pair<std::string, std::string>{"All Files (*.*)", "*.*"}));
    }
  }
}

// The Export button: relabelled, enabled only with a name, and what the
// sheet answers its caller.
TEST_F(ExportSheetTest, ExportButtonAndTheSheetsAnswer) {
  e->m_exportType = kExportTypeText;
  e->FileOfType(kExportTypeText).clear();
  // No name: Export is disabled until one is typed; a cancelled browse
  // changes nothing.
  host->cancelFile();
  int answer = runSheet([&](CExportSheet& s) {
    EXPECT_EQ(s.okText(), "&Export");
    EXPECT_FALSE(s.okEnabled());
    EXPECT_FALSE(s.userOk());
    Dialog& type = *s.page(0);
    type.userClick(1027);
    EXPECT_EQ(type.text(1197), "");
    EXPECT_FALSE(s.okEnabled());
    type.userType(1197, "/tmp/out.txt");
    EXPECT_TRUE(s.okEnabled());
    EXPECT_TRUE(s.applyEnabled());
    type.userType(1197, "");
    EXPECT_FALSE(s.okEnabled());
    s.userCancel();
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(e->FileOfType(kExportTypeText), "");

  // A browsed name is taken and stored with the type.
  host->answerFile("/tmp/chosen.rtf");
  answer = runSheet([&](CExportSheet& s) {
    Dialog& type = *s.page(0);
    type.userClick(1193);
    type.userClick(1027);
    EXPECT_EQ(type.text(1197), "/tmp/chosen.rtf");
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(e->m_exportType, kExportTypeRtf);
  EXPECT_EQ(e->FileOfType(kExportTypeRtf), "/tmp/chosen.rtf");
  EXPECT_EQ(e->FileOfType(kExportTypeText), "");
  // The sheet state stays for the next sheet.
  EXPECT_EQ(exportSheetState().currentType, kExportTypeRtf);
  EXPECT_EQ(exportSheetState().fileName, "/tmp/chosen.rtf");

  // The viewer file with its page never opened: the caller runs the export.
  answer = runSheet([&](CExportSheet& s) {
    Dialog& type = *s.page(0);
    type.userClick(1195);
    type.userType(1197, "/tmp/view.pdi");
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(e->m_exportType, kExportTypeViewer);
  EXPECT_EQ(e->FileOfType(kExportTypeViewer), "/tmp/view.pdi");
}

// HTML chosen and Export pressed without the HTML tab ever opened: the
// typed name is the HTML file; a delimiter chosen without the options tab
// opened is the one exported.
TEST_F(ExportSheetTest, NamesAndDelimiterChosenOnTheTypePageAreStored) {
  e->m_exportType = kExportTypeText;
  e->m_html.outputName = "/tmp/old.htm";
  runSheet([&](CExportSheet& s) {
    Dialog& type = *s.page(0);
    type.userClick(1194);
    EXPECT_EQ(type.text(1197), "/tmp/old.htm");
    type.userType(1197, "/tmp/new.htm");
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->m_exportType, kExportTypeHtml);
  EXPECT_EQ(e->m_html.outputName, "/tmp/new.htm");

  e->m_textData.kind = kDelimitComma;
  runSheet([&](CExportSheet& s) {
    Dialog& type = *s.page(0);
    type.userClick(1198);
    type.userClick(1180);
    type.userType(1197, "/tmp/fixed");
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->m_exportType, kExportTypeTextData);
  EXPECT_EQ(e->m_textData.kind, kDelimitFixed);
  EXPECT_EQ(e->FileOfType(kExportTypeTextData), "/tmp/fixed");
}

// The mail page: without MAPI all is disabled; the burst radio only for
// text, RTF and HTML with a Reset Page level; what accepting stores.
TEST_F(ExportSheetTest, MailPageEnablingByMapiTypeAndLevels) {
  struct Case {
    const char* what;
    const char* mapi;  // WIN.INI [MAIL] MAPI
    uint8_t type;
    uint8_t settings;  // the first group level's
    bool checkable, burst;
  };
  const Case cases[] = {
      {"no MAPI", "0", kExportTypeText, 0x02, false, false},
      {"text, reset page", "1", kExportTypeText, 0x02, true, true},
      {"RTF, reset page", "1", kExportTypeRtf, 0x02, true, true},
      {"HTML, reset page", "1", kExportTypeHtml, 0x02, true, true},
      {"text, no reset page", "1", kExportTypeText, 0x04, true, false},
      {"CSV", "1", kExportTypeTextData, 0x02, true, false},
      {"DBF", "1", kExportTypeXbase, 0x02, true, false},
      {"worksheet", "1", kExportTypeWorksheet, 0x02, true, false},
      {"viewer", "1", kExportTypeViewer, 0x02, true, false},
  };
  group(0, name, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    writeProfileString("MAIL", "MAPI", k.mapi);
    doc.m_groups[0].settings = k.settings;
    e->m_exportType = k.type;
    e->FileOfType(k.type) = "/tmp/mailed";
    runSheet([&](CExportSheet& s) {
      ASSERT_TRUE(s.setActivePage(1));
      Dialog& m = *s.page(1);
      EXPECT_EQ(m.isChecked(1200), 0);  // always starts cleared
      EXPECT_EQ(m.isEnabled(1200), k.checkable);
      EXPECT_FALSE(m.isEnabled(1188));
      EXPECT_FALSE(m.isEnabled(1206));
      if (k.checkable) {
        m.userClick(1200);
        EXPECT_TRUE(m.isEnabled(1188));
        EXPECT_TRUE(m.isEnabled(1206));
        EXPECT_EQ(m.isEnabled(1203), k.burst);
        EXPECT_EQ(m.count(1204), k.burst ? 1 : 0);
      }
      s.userCancel();
    });
  }
}

// Accepting the mail page: unchecked switches mailing off and keeps the
// rest; auto-send stores the address; burst stores its level and field,
// and without a level chosen the page stays with a message.
TEST_F(ExportSheetTest, MailPageStoresItsMode) {
  group(0, name, 0x02);
  e->m_exportType = kExportTypeText;
  e->FileOfType(kExportTypeText) = "/tmp/mailed.txt";
  mail().subject = "kept";
  doc.m_bMailExport = true;
  runSheet([&](CExportSheet& s) {
    s.setActivePage(1);
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_FALSE(doc.m_bMailExport);
  EXPECT_EQ(mail().subject, "kept");

  runSheet([&](CExportSheet& s) {
    s.setActivePage(1);
    Dialog& m = *s.page(1);
    EXPECT_EQ(m.text(1188), "kept");
    m.userClick(1200);
    m.userClick(1201);
    EXPECT_TRUE(m.isEnabled(1202));
    EXPECT_FALSE(m.isEnabled(1204));
    m.userType(1202, "a@example.org b@example.org");
    m.userType(1188, "Monthly");
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_TRUE(doc.m_bMailExport);
  EXPECT_EQ(mail().autoSend, 1);
  EXPECT_EQ(mail().burst, 0);
  EXPECT_EQ(mail().address, "a@example.org b@example.org");
  EXPECT_EQ(mail().subject, "Monthly");

  // Burst: no level chosen keeps the sheet open and says why.
  mail().burstGroupField = -1;
  host->clearMessages();
  runSheet([&](CExportSheet& s) {
    s.setActivePage(1);
    Dialog& m = *s.page(1);
    m.userClick(1200);
    // Exactly one of the three modes shows chosen, whichever is clicked.
    for (int radio : {1203, 1206, 1201, 1203}) {
      m.userClick(radio);
      for (int other : {1206, 1201, 1203}) EXPECT_EQ(m.isChecked(other), other == radio ? 1 : 0) << radio;
    }
    EXPECT_EQ(m.curSel(1204), -1);
    EXPECT_FALSE(s.userOk());
    EXPECT_FALSE(s.isEnded());
    EXPECT_EQ(s.activeIndex(), 1);
    m.userSelect(1204, 0);
    EXPECT_TRUE(s.userOk());
  });
  ASSERT_EQ(host->messages().size(), 1u);
  EXPECT_NE(host->messages()[0].text.find("burst level"), std::string::npos);
  EXPECT_EQ(mail().burst, 1);
  EXPECT_EQ(mail().autoSend, 1);
  EXPECT_EQ(mail().burstGroupField, c->IndexOfField(name));
  EXPECT_EQ(mail().burstLevel, 10);
  EXPECT_EQ(mail().address, "");

  // Burst chosen, then the type changed to CSV: one file, not a burst.
  runSheet([&](CExportSheet& s) {
    s.setActivePage(1);
    Dialog& m = *s.page(1);
    m.userClick(1200);
    EXPECT_TRUE(m.isChecked(1203));
    s.setActivePage(0);
    s.page(0)->userClick(1198);
    s.page(0)->userType(1197, "/tmp/mailed.csv");
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(mail().burst, 0);
  EXPECT_EQ(mail().autoSend, 1);
}

// A subject or message is typed or taken from a field, never both.
TEST_F(ExportSheetTest, MailSubjectTypedOrFromAField) {
  e->FileOfType(kExportTypeText) = "/tmp/mailed.txt";
  mail().subjectField = c->IndexOfField(name);
  mail().subject = "hidden";
  runSheet([&](CExportSheet& s) {
    s.setActivePage(1);
    Dialog& m = *s.page(1);
    EXPECT_EQ(m.text(1015), "NAME");
    EXPECT_EQ(m.text(1188), "");
    m.userClick(1200);
    m.userType(1188, "Typed");
    EXPECT_EQ(m.text(1015), "");
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(mail().subjectField, -1);
  EXPECT_EQ(mail().subject, "Typed");
}

// The export options page: bands by type, levels brought into the list,
// what is enabled, and what accepting writes.
TEST_F(ExportSheetTest, OptionsPageBandsLevelsAndFlags) {
  // One group level: the stored footer level index 1 comes back to 0.
  group(0, name, 0);
  e->m_exportType = kExportTypeXbase;
  e->FileOfType(kExportTypeXbase) = "/tmp/out.dbf";
  e->m_dbfBand = 71;
  runSheet([&](CExportSheet& s) {
    ASSERT_TRUE(s.setActivePage(2));
    auto& o = static_cast<CExportOptionsPage&>(*s.page(2));
    EXPECT_EQ(o.count(1187), 1);
    EXPECT_EQ(o.itemText(1187, 0), "1 - NAME");
    EXPECT_EQ(o.curSel(1187), 0);
    EXPECT_TRUE(o.isChecked(1218));
    EXPECT_TRUE(o.isEnabled(1187));
    EXPECT_FALSE(o.isEnabled(1186));
    EXPECT_FALSE(o.isEnabled(1190));  // no text options for a DBF
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->m_dbfBand, 70);

  // Band 72 opens Group Footer at level 3; Summary chosen is stored.
  group(1, amount, 0);
  group(2, doubled, 0);
  e->m_exportType = kExportTypeTextData;
  e->FileOfType(kExportTypeTextData) = "/tmp/out.csv";
  e->m_textData = {72, kDelimitCharacter, kDelimQuote, ";"};
  runSheet([&](CExportSheet& s) {
    s.setActivePage(2);
    Dialog& o = *s.page(2);
    EXPECT_TRUE(o.isChecked(1218));
    EXPECT_EQ(o.curSel(1187), 2);
    EXPECT_EQ(o.itemText(1187, 2), "3 - DOUBLED");
    EXPECT_TRUE(o.isEnabled(1015));  // character delimited: the separator
    EXPECT_EQ(o.text(1015), ";");
    EXPECT_TRUE(o.isChecked(1199));
    EXPECT_FALSE(o.isEnabled(1184));
    o.userClick(1215);
    EXPECT_FALSE(o.isEnabled(1187));
    o.userClick(1191);
    o.userClick(1199);
    o.userType(1015, "12345678901234");
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->m_textData.band, 110);
  EXPECT_EQ(e->m_textData.options, kDelimNamesFirst);
  EXPECT_EQ(e->m_textData.separator, "1234567890");
  EXPECT_EQ(e->m_textData.kind, kDelimitCharacter);

  // RTF: every control disabled; only the no-margins flag is written.
  e->m_exportType = kExportTypeRtf;
  e->FileOfType(kExportTypeRtf) = "/tmp/out.rtf";
  doc.repIO()->m_kept.mail.noMargins = 1;
  const uint8_t textFlags = e->m_textFlags;
  runSheet([&](CExportSheet& s) {
    s.setActivePage(2);
    Dialog& o = *s.page(2);
    for (int id : {1214, 1215, 1216, 1217, 1218, 1186, 1187, 1184, 1189, 1190, 1199, 1191, 1015})
      EXPECT_FALSE(o.isEnabled(id)) << id;
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->m_textFlags, textFlags);
  EXPECT_EQ(doc.repIO()->m_kept.mail.noMargins, 1);

  // Text: DOS unchecked sets the Windows character set bit.
  e->m_exportType = kExportTypeText;
  e->FileOfType(kExportTypeText) = "/tmp/out.txt";
  e->m_textFlags = 0;
  runSheet([&](CExportSheet& s) {
    s.setActivePage(2);
    Dialog& o = *s.page(2);
    EXPECT_TRUE(o.isChecked(1190));
    EXPECT_FALSE(o.isEnabled(1214));
    o.userClick(1190);
    o.userClick(1184);
    o.userClick(1189);
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->m_textFlags, kTextWindowsCharset | kTextReturnsOncePerBand);
  EXPECT_EQ(doc.repIO()->m_kept.mail.noMargins, 0);

  // No group fields: the group bands are disabled and the combos empty.
  for (int level = 0; level < 8; ++level) group(level, nullptr, 0);
  e->m_exportType = kExportTypeWorksheet;
  e->FileOfType(kExportTypeWorksheet) = "/tmp/out.xls";
  runSheet([&](CExportSheet& s) {
    s.setActivePage(2);
    Dialog& o = *s.page(2);
    EXPECT_EQ(o.count(1186), 0);
    EXPECT_FALSE(o.isEnabled(1217));
    EXPECT_FALSE(o.isEnabled(1218));
    EXPECT_TRUE(o.isEnabled(1216));
    s.userCancel();
  });
}

// A group band the settings do not name starts at a level the report has
// that band on: with a footer on level 1 only, Group Footer chosen is the
// footer of level 1 (band 70), whose fields the worksheet exports; with
// footers on both levels, level 2 as on a new page.
TEST_F(ExportSheetTest, OptionsPageStartsAtALevelThatHasTheBand) {
  group(0, name, 0);
  group(1, amount, 0);
  e->m_exportType = kExportTypeWorksheet;
  e->FileOfType(kExportTypeWorksheet) = "/tmp/out.xls";
  struct Case {
    std::vector<uint8_t> lines;
    int level;
  } cases[] = {
      {{kBandPageHeader, kBandRecord, kBandGroupFooter1, kBandPageFooter}, 0},
      {{kBandPageHeader, kBandRecord, kBandGroupFooter1 + 1, kBandGroupFooter1, kBandPageFooter}, 1},
  };
  for (const Case& k : cases) {
    setBandLines(doc, k.lines);
    e->m_worksheetBand = kBandRecord;
    runSheet([&](CExportSheet& s) {
      ASSERT_TRUE(s.setActivePage(2));
      Dialog& o = *s.page(2);
      o.userClick(1218);
      EXPECT_EQ(o.curSel(1187), k.level);
      EXPECT_TRUE(s.userOk());
    });
    EXPECT_EQ(e->m_worksheetBand, kBandGroupFooter1 + k.level);
  }
}

// Entering the options tab after the type changed loads that type's values.
TEST_F(ExportSheetTest, OptionsPageReloadsForANewType) {
  group(0, name, 0);
  e->m_exportType = kExportTypeXbase;
  e->FileOfType(kExportTypeXbase) = "/tmp/out.dbf";
  e->FileOfType(kExportTypeWorksheet) = "/tmp/out.xls";
  e->m_dbfBand = 5;
  e->m_worksheetBand = 110;
  runSheet([&](CExportSheet& s) {
    s.setActivePage(2);
    EXPECT_TRUE(s.page(2)->isChecked(1214));
    s.setActivePage(0);
    s.page(0)->userClick(1181);
    s.setActivePage(2);
    EXPECT_TRUE(s.page(2)->isChecked(1215));
    s.page(2)->userClick(1216);
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->m_dbfBand, 5);
  EXPECT_EQ(e->m_worksheetBand, 60);
}

// The level combos' colours: by kind and level with coloured groupings on,
// white for the combo of the band not chosen or with them off; the chosen
// entry framed in the inverse colour.
TEST_F(ExportSheetTest, LevelCombosAreDrawnInTheLevelColours) {
  for (int level = 0; level < 4; ++level) group(level, name, 0);
  e->m_exportType = kExportTypeXbase;
  e->FileOfType(kExportTypeXbase) = "/tmp/out.dbf";
  e->m_dbfBand = 21;
  struct Case {
    bool footer;
    int level;
    int colours;
    uint32_t expected;
  };
  const Case cases[] = {
      {false, 0, 1, 0x80B0FF}, {false, 1, 1, 0x00D0D0}, {false, 2, 1, 0x00FFFF}, {false, 3, 1, 0x00FFFF},
      {true, 0, 1, 0xFFFFFF},  {true, 2, 1, 0xFFFFFF},  {false, 1, 0, 0xFFFFFF},
  };
  for (const Case& k : cases) {
    doc.m_settings.bandColoursTotals = k.colours;
    runSheet([&](CExportSheet& s) {
      s.setActivePage(2);
      auto& o = static_cast<CExportOptionsPage&>(*s.page(2));
      EXPECT_EQ(o.EntryColour(k.footer, k.level), k.expected) << k.footer << k.level << k.colours;
      s.userCancel();
    });
  }
  // Footer colours once Group Footer is chosen, and the painted entry.
  doc.m_settings.bandColoursTotals = 1;
  runSheet([&](CExportSheet& s) {
    s.setActivePage(2);
    auto& o = static_cast<CExportOptionsPage&>(*s.page(2));
    o.userClick(1218);
    EXPECT_EQ(o.EntryColour(true, 0), 0x80A080u);
    EXPECT_EQ(o.EntryColour(true, 1), 0x80D080u);
    EXPECT_EQ(o.EntryColour(true, 5), 0xD0FFD0u);
    EXPECT_EQ(o.EntryColour(false, 0), 0xFFFFFFu);
    QImage img(120, 20, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    DrawItemInfo d;
    d.controlId = 1187;
    d.item = 1;
    d.selected = true;
    d.painter = &p;
    d.rect = QRect(0, 0, 120, 20);
    o.drawItem(d);
    p.end();
    EXPECT_EQ(img.pixel(60, 10) & 0xFFFFFF, 0x80D080u);   // RGB(128,208,128)
    EXPECT_EQ(img.pixel(0, 10) & 0xFFFFFF, 0x7F2F7Fu);    // the inverse frame
    s.userCancel();
  });
}

// The HTML options page: the image folder proposed beside the HTML file,
// the border width's range, a colour of its own shown and stored as Black,
// a typed format kept,
// and accepting copies and applies the options.
TEST_F(ExportSheetTest, HtmlOptionsPage) {
  struct Proposal {
    const char* html;
    const char* folder;
  };
  const Proposal proposals[] = {{"C:\\Web\\Sales.htm", "C:\\Web\\Sales"},
                                {"/srv/web/sales.report.html", "/srv/web/sales.report"},
                                {"/srv/web.d/sales", "/srv/web.d/sales"}};
  for (const Proposal& k : proposals) EXPECT_EQ(CHtmlOptionsPage::ProposedImageDirectory(k.html), k.folder);

  e->m_exportType = kExportTypeHtml;
  e->m_html = HtmlExportOptions{};
  e->m_html.outputName = "C:\\Web\\Sales.htm";
  e->m_html.backgroundColour = 0x030201;  // RGB(1,2,3)
  e->m_html.imageFormat = "png";
  runSheet([&](CExportSheet& s) {
    ASSERT_TRUE(s.setActivePage(2));
    Dialog& h = *s.page(2);
    EXPECT_EQ(h.text(1147), "C:\\Web\\Sales");
    EXPECT_EQ(h.text(1151), "png");
    EXPECT_EQ(h.count(201), 16);
    EXPECT_EQ(h.itemText(201, 12), "Blue");
    EXPECT_EQ(h.curSel(201), 0);
    EXPECT_EQ(h.itemText(201, 0), "Black");
    EXPECT_TRUE(h.isEnabled(201));
    EXPECT_FALSE(h.isEnabled(205));
    // Image chosen: the colour goes, the path takes the focus.
    h.userClick(212);
    EXPECT_FALSE(h.isEnabled(201));
    EXPECT_TRUE(h.isEnabled(202));
    EXPECT_EQ(h.focusId(), 202);
    h.userClick(211);
    h.userClick(204);
    EXPECT_TRUE(h.isEnabled(205));
    for (const char* bad : {"abc", "0", "101"}) {
      host->clearMessages();
      h.userType(205, bad);
      EXPECT_FALSE(s.userOk()) << bad;
      EXPECT_FALSE(s.setActivePage(0)) << bad;
      EXPECT_EQ(s.activeIndex(), 2);
      ASSERT_EQ(host->messages().size(), 2u) << bad;
      for (const auto& m : host->messages()) EXPECT_EQ(m.text, "Please enter an integer between 1 and 100.");
    }
    h.userType(205, "99");
    h.userUpDown(206, true);
    EXPECT_EQ(h.text(205), "100");
    h.userUpDown(206, true);
    EXPECT_EQ(h.text(205), "100");
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->m_html.backgroundColour, 0x000000u);
  EXPECT_EQ(e->m_html.imageFormat, "png");
  EXPECT_EQ(e->m_html.imageDirectory, "C:\\Web\\Sales");
  EXPECT_EQ(e->m_html.outputName, "C:\\Web\\Sales.htm");
  EXPECT_EQ(e->m_html.tableBorder, 1);
  EXPECT_EQ(e->m_html.borderWidth, 100);
  // Applied: the driver's members follow.
  EXPECT_EQ(e->m_html.borderInEffect, 100);
  EXPECT_EQ(e->m_html.backgroundRed, 0);
  EXPECT_EQ(e->m_html.backgroundBlue, 0);

  // A colour picked is stored; the name typed on the first tab is the file.
  runSheet([&](CExportSheet& s) {
    s.page(0)->userType(1197, "/tmp/new.htm");
    ASSERT_TRUE(s.setActivePage(2));
    Dialog& h = *s.page(2);
    h.userSelect(201, 12);
    h.userSelect(1151, 0);
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->m_html.backgroundColour, 0xFF0000u);
  EXPECT_EQ(e->m_html.backgroundBlue, 255);
  EXPECT_EQ(e->m_html.imageFormat, "GIF");
  EXPECT_EQ(e->m_html.outputName, "/tmp/new.htm");
}

// The sheet in the Qt back end: "&Export" on the OK button, the third tab
// swapped by the type, the colour combo painted with its swatches.
// Each page is grabbed (sheet_*.png in the test's scratch folder).
TEST_F(ExportSheetTest, SheetOnScreen) {
  group(0, name, 0x02);
  group(1, amount, 0);
  e->m_exportType = kExportTypeTextData;
  e->FileOfType(kExportTypeTextData) = "/tmp/sales.csv";
  e->m_textData.band = 71;
  const std::string dir = scratchDir("export_sheet");
  setDialogHost(nullptr);
  InstallExportSheet(doc);
  QImage colourList;
  QTimer::singleShot(0, [&] {
    QWidget* win = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Export") win = w;
    ASSERT_NE(win, nullptr);
    auto* tabs = win->findChild<QTabWidget*>();
    auto* ok = win->findChild<QPushButton*>("ctl1");
    ASSERT_TRUE(tabs && ok);
    EXPECT_EQ(ok->text(), "&Export");
    EXPECT_TRUE(ok->isEnabled());
    auto grab = [&](const char* file) {
      QApplication::processEvents();
      win->grab().save(QString::fromStdString(dir + "/" + file));
    };
    grab("sheet_type.png");
    tabs->setCurrentIndex(1);
    static_cast<QCheckBox*>(tabs->widget(1)->findChild<QCheckBox*>("ctl1200"))->click();
    grab("sheet_mail.png");
    tabs->setCurrentIndex(2);
    grab("sheet_options.png");
    tabs->setCurrentIndex(0);
    tabs->widget(0)->findChild<QRadioButton*>("ctl1194")->click();
    ASSERT_EQ(tabs->count(), 3);
    tabs->setCurrentIndex(2);
    QApplication::processEvents();
    auto* colours = tabs->widget(2)->findChild<QComboBox*>("ctl201");
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->count(), 16);
    grab("sheet_html.png");
    colours->showPopup();
    QApplication::processEvents();
    colourList = colours->view()->window()->grab().toImage();
    colourList.save(QString::fromStdString(dir + "/sheet_html_colours.png"));
    colours->hidePopup();
    tabs->setCurrentIndex(0);
    tabs->widget(0)->findChild<QRadioButton*>("ctl1195")->click();
    tabs->setCurrentIndex(2);
    grab("sheet_viewer.png");
    win->findChild<QPushButton*>("ctl2")->click();
  });
  EXPECT_EQ(doc.ShowExportSheet(), 0);
  setDialogHost(host.get());
  // The open list shows the swatches: pure red (Red) and blue (Blue) among them.
  bool red = false, blue = false;
  for (int y = 0; y < colourList.height(); ++y)
    for (int x = 0; x < colourList.width(); ++x) {
      const QRgb p = colourList.pixel(x, y) & 0xFFFFFF;
      red = red || p == 0xFF0000;
      blue = blue || p == 0x0000FF;
    }
  EXPECT_TRUE(red && blue);
}

// The viewer control's page, byte for byte, with and without an image URL.
TEST(ViewerPage, TextIsWrittenAsGiven) {
  const std::string head =
      "<HTML><HEAD>\r\n<TITLE>Report Viewer Control Document</TITLE>\r\n</HEAD><BODY>\r\n"
      "<OBJECT WIDTH=85% HEIGHT=60%\r\n"
      "  CLASSID=\"CLSID:5B2C8E41-9A7D-4C36-8E05-D1F37A6B9C20\"\r\n"
      "  CODEBASE=\"http://web/kesprview.cab#Version=2,0,0,5\">\r\n"
      "  <PARAM NAME=\"LanguageID\" VALUE=\"0409\">\r\n"
      "  <PARAM NAME=\"ReportURL\" VALUE=\"reports/Sales.pdi\">\r\n";
  const std::string embed =
      "<EMBED WIDTH=85% HEIGHT=60%\r\n"
      "  CLASSID=\"CLSID:5B2C8E41-9A7D-4C36-8E05-D1F37A6B9C20\"\r\n"
      "  CODEBASE=\"http://web/kesprview.cab#Version=2,0,0,5\"\r\n"
      "  TYPE=\"application/oleobject\"\r\n"
      "  PARAM_ReportURL=\"reports/Sales.pdi\"";
  const std::string tail = ">\r\n</OBJECT>\r\n</BODY>\r\n</HTML>";
  ViewerPageValues v{"http://web/kesprview.cab", "reports/Sales.pdi", "", 85, 60};
  struct Case {
    const char* image;
    std::string expected;
  };
  const Case cases[] = {
      {"", head + embed + tail},
      {"i", head + embed + tail},  // one character: no image line
      {"img/", head + "  <PARAM NAME=\"ImagePath\" VALUE=\"img/\">\r\n" + embed +
                   "\r\n  PARAM_ImagePath=\"img/\"" + tail},
  };
  for (const Case& k : cases) {
    v.imageUrl = k.image;
    EXPECT_EQ(ViewerPageText(v), k.expected) << k.image;
  }
  // The URL rules.
  EXPECT_TRUE(ViewerControlUrlValid("HTTP://WEB/KESPRVIEW.CAB"));
  EXPECT_FALSE(ViewerControlUrlValid("http://web/kesprview.ocx"));
  const std::pair<const char*, const char*> inputs[] = {{"reports/Sales", "reports/Sales.pdi"},
                                                        {"reports.old/Sales", "reports.old/Sales.pdi"},
                                                        {"reports\\old.d\\Sales", "reports\\old.d\\Sales.pdi"},
                                                        {"reports/Sales.pdi", "reports/Sales.pdi"}};
  for (const auto& [in, out] : inputs) EXPECT_EQ(ViewerInputUrl(in), out);
}

namespace {

void setDefaultsKey(const char* key, const char* value) {
  writePrivateProfileString("Defaults", key, value, libraryManager().iniPath());
}
std::string defaultsKey(const char* key) {
  return profileString(libraryManager().iniPath(), "Defaults", key, "(none)");
}

}  // namespace

// The viewer document page: its names from the viewer file and the ini,
// the percentages read as two characters, Create HTML Document with its
// checks, its file and its ini keys, and accepting runs the viewer export.
TEST_F(ExportSheetTest, ViewerDocumentPage) {
  const std::string dir = scratchDir("viewer_page");
  const char* keys[] = {"PdiDir", "InputLoc", "ControlLoc", "ImageLoc", "HTMLPageDir", "ViewerCtrlWidth",
                        "ViewerCtrlHeight"};
  setDefaultsKey("InputLoc", "http://web/reports/");
  setDefaultsKey("ImageLoc", "");
  setDefaultsKey("ViewerCtrlWidth", "120");
  setDefaultsKey("ViewerCtrlHeight", "9");
  e->m_exportType = kExportTypeViewer;
  e->FileOfType(kExportTypeViewer) = dir + "/Sales.pdi";
  e->m_viewerOptions = 1;
  std::vector<std::string> loads;
  InstallExportRun(doc, [&](const std::string& path, int) -> ModuleHandle {
    loads.push_back(path.substr(path.find_last_of("/\\") + 1));
    return nullptr;
  });
  std::string created;
  const int answer = runSheet([&](CExportSheet& s) {
    ASSERT_EQ(s.pageCount(), 3);
    ASSERT_TRUE(s.setActivePage(2));
    auto& v = static_cast<CViewerDocPage&>(*s.page(2));
    EXPECT_EQ(&v, &s.viewerPage());
    EXPECT_EQ(v.text(200), "kesprview.cab");
    EXPECT_EQ(v.text(201), "http://web/reports/Sales.pdi");
    EXPECT_EQ(v.text(203), dir + "/Sales.htm");
    EXPECT_EQ(v.text(202), "12");
    EXPECT_EQ(v.text(204), "85");
    EXPECT_FALSE(v.isEnabled(1016));  // no embedded objects
    // The checks, each with its message and the focus on the field.
    struct Check {
      int edit;
      const char* value;
      std::string message;
      int focus;
    };
    const Check checks[] = {
        {203, "Sales.txt", "You must specify either .HTM or .HTML extension", 203},
        {203, ".htm", "You must specify either .HTM or .HTML extension", 203},
        {200, "http://web/kesprview.ocx", "The absolute or relative URL address must contain KESPRVIEW.CAB", 200},
        {201, "x", "Absolute or relative URL address required", 201},
    };
    for (const Check& k : checks) {
      const std::string kept = v.text(k.edit);
      host->clearMessages();
      v.userType(k.edit, k.value);
      v.userClick(1018);
      ASSERT_EQ(host->messages().size(), 1u) << k.value;
      EXPECT_EQ(host->messages()[0].text, k.message);
      EXPECT_EQ(v.focusId(), k.focus);
      v.userType(k.edit, kept);
    }
    // The preview shows the text the page would be.
    std::string previewed;
    host->onDialog("#10057", [&](Dialog& d) {
      previewed = d.text(HtmlPreviewDialog::kIdText);
      d.endDialog(kIdCancel);
    });
    v.userClick(25465);
    EXPECT_EQ(previewed, ViewerPageText({"kesprview.cab", "http://web/reports/Sales.pdi", "", 12, 85}));
    // Created: the file, the keys and the message.
    host->clearMessages();
    v.userType(201, "http://web/reports.old/Sales");
    v.userType(203, dir + "/Sales.html");
    v.userClick(1018);
    ASSERT_EQ(host->messages().size(), 1u);
    EXPECT_EQ(host->messages()[0].text, "The HTML document has been created");
    EXPECT_EQ(v.text(201), "http://web/reports.old/Sales.pdi");
    created = readFile(dir + "/Sales.html");
    // Again: the replace question, No keeps the file.
    host->clearMessages();
    v.userType(200, "http://web/KESPRVIEW.CAB");
    host->answer(kIdNo);
    v.userClick(1018);
    ASSERT_EQ(host->messages().size(), 1u);
    EXPECT_EQ(host->messages()[0].text, "The file '" + dir + "/Sales.html' already exists.\r\n\r\nReplace existing file?");
    EXPECT_EQ(v.focusId(), 203);
    EXPECT_TRUE(s.userOk());
  });
  ViewerPageValues expected{"kesprview.cab", "http://web/reports.old/Sales.pdi", "", 12, 85};
  EXPECT_EQ(created, ViewerPageText(expected));
  EXPECT_EQ(readFile(dir + "/Sales.html"), created);
  EXPECT_EQ(defaultsKey("HTMLPageDir"), dir + "/Sales.html");
  EXPECT_EQ(defaultsKey("InputLoc"), "http://web/reports.old/");
  EXPECT_EQ(defaultsKey("ControlLoc"), "kesprview.cab");
  EXPECT_EQ(defaultsKey("ViewerCtrlWidth"), "120");  // read, never written
  // Accepting ran the viewer export (its driver asked for), and the
  // caller runs nothing more; the stored bit stays without objects.
  EXPECT_EQ(answer, 0);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_NE(toLower1252(loads[0]).find("kesviewx"), std::string::npos) << loads[0];
  EXPECT_EQ(e->m_viewerOptions, 1u);
  for (const char* key : keys) setDefaultsKey(key, nullptr);
}

// The text preview: the text in its read-only box, the tip, Close; on the
// Qt back end grabbed to html_preview.png in the build folder.
TEST(HtmlPreview, ShowsTheTextReadOnlyAndClosesWithClose) {
  test::ensureApp();
  const std::string html = "<HTML>\r\n<BODY>\r\n<TABLE><TR><TD>CUSTNO</TD></TR></TABLE>\r\n</BODY>\r\n</HTML>";
  {
    ScriptedDialogHost host;
    host.onDialog("#10057", [&](Dialog& d) {
      EXPECT_EQ(d.caption(), "Preview HTML Document");
      EXPECT_EQ(d.text(HtmlPreviewDialog::kIdText), html);
      EXPECT_TRUE(d.control(HtmlPreviewDialog::kIdText)->flags & kCtlReadOnly);
      EXPECT_EQ(d.text(HtmlPreviewDialog::kIdTip),
                "Tip: Press Ctrl+C keys to copy the high-lighted text to the clipboard.");
      // Typing does not change the text.
      EXPECT_FALSE(d.userType(HtmlPreviewDialog::kIdText, "x"));
      EXPECT_EQ(d.text(HtmlPreviewDialog::kIdText), html);
      d.userClick(kIdOk);
    });
    HtmlPreviewDialog dlg(html, nullptr);
    EXPECT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_TRUE(host.problems().empty());
  }
  QtDialogHost qt;
  setDialogHost(&qt);
  QImage shot;
  test::whenModalShows([&shot](QWidget* w) {
    shot = w->grab().toImage();
    w->close();
  });
  HtmlPreviewDialog dlg(html, nullptr);
  dlg.DoModal();
  setDialogHost(nullptr);
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(shot.width(), 400);
  EXPECT_GT(shot.height(), 280);
  shot.save(QString(KES_BINARY_DIR) + "/html_preview.png");
}
