// The SQL edition: data through ODBC.
#include <memory>

#include "app/program_main.h"
#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/edition.h"

int main(int argc, char** argv) {
  kes::setEdition(kes::Edition::Sql);
  // The composite's data layer lives as long as the program runs and is
  // taken off the composite before it goes.
  std::unique_ptr<kes::KesCompositeSql> data;
  kes::CKesComposite* composite = nullptr;
  int result = kes::programMain(argc, argv, [&](kes::CKesDoc& doc) {
    composite = doc.composite();
    data = std::make_unique<kes::KesCompositeSql>(doc, *composite);
    composite->SetDataAccess(data.get());
  });
  // The report's fields hold the data layer's fetch buffers: the model
  // goes while the layer that bound them is still there.
  if (composite) {
    composite->ClearDataModel();
    composite->SetDataAccess(nullptr);
  }
  return result;
}
