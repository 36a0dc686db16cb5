// The SQL edition: data through ODBC.
#include "platform/edition.h"
#include "app/program_main.h"

int main(int argc, char** argv) {
  kes::setEdition(kes::Edition::Sql);
  return kes::programMain(argc, argv);
}
