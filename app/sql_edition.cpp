/*
 * Makes the SQL data layer when the edition callback runs, links it to the composite and the
 * document's dialogs, and undoes those links on destruction.
 */
#include "app/sql_edition.h"

#include "data/sql/composite_sql.h"
#include "data/sql/join_dialogs.h"
#include "document/kes_doc.h"

namespace kes {

SqlDataLayer::SqlDataLayer() = default;

SqlDataLayer::~SqlDataLayer() {
  // Still null when the set-up callback never ran.
  if (!m_composite) return;
  // The document outlives the layer: its Database dialogs go with it.
  ReportDialogLinks& links = m_data->doc().m_reportDialogs;
  links.masterTable = links.joins = links.joinCount = nullptr;
  // m_data is freed after this body, so the layer still exists while the model is emptied.
  m_composite->ClearDataModel();
  m_composite->SetDataAccess(nullptr);
}

EditionSetup SqlDataLayer::setup() {
  return [this](CKesDoc& doc) {
    m_composite = doc.composite();
    m_data = std::make_unique<KesCompositeSql>(doc, *m_composite);
    m_composite->SetDataAccess(m_data.get());
    KesCompositeSql* data = m_data.get();
    doc.m_reportDialogs.masterTable = [data](CKesDoc&) { return RunMasterTableDialog(*data); };
    doc.m_reportDialogs.joins = [data](CKesDoc&) { return RunJoinsDialog(*data); };
    doc.m_reportDialogs.joinCount = [](CKesDoc& d) { return CountReportJoins(*d.composite()); };
  };
}

}  // namespace kes
