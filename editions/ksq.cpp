// The SQL edition: data through ODBC.
#include "app/program_main.h"
#include "app/sql_edition.h"
#include "platform/edition.h"

int main(int argc, char** argv) {
  kes::setEdition(kes::Edition::Sql);
  kes::SqlDataLayer data;
  return kes::programMain(argc, argv, data.setup());
}
