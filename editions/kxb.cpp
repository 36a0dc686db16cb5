// The Xbase edition: dBASE, FoxPro and Clipper tables read directly.
#include "editions/edition.h"
#include "app/program_main.h"

int main(int argc, char** argv) {
  kes::setEdition(kes::Edition::Xbase);
  return kes::programMain(argc, argv);
}
