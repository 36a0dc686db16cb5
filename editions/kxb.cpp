// The Xbase edition: dBASE, FoxPro and Clipper tables read directly.
#include "platform/edition.h"
#include "app/program_main.h"

int main(int argc, char** argv) {
  kes::setEdition(kes::Edition::Xbase);
  return kes::programMain(argc, argv);
}
