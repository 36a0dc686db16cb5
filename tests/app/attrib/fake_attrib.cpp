// A stand-in attribute library for the tests: each entry point appends its
// name and arguments to the file named by KES_FAKE_ATTRIB_LOG and answers
// 1. Built once with all four entry points and once without CloseStartup.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void note(const char* what) {
  const char* path = std::getenv("KES_FAKE_ATTRIB_LOG");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int ShowAboutBox(int flag, void*) {
  note(flag == 1 ? "ShowAboutBox 1" : "ShowAboutBox ?");
  return 1;
}
__attribute__((visibility("default"))) int ShowStartup(int) {
  note("ShowStartup");
  return 1;
}
__attribute__((visibility("default"))) int GetAttrInfo(int, char* title, char* about, char* help) {
  std::strcpy(title, "Fake Title");
  std::strcpy(about, "&About Fake...");
  std::strcpy(help, "&Help Topics for Fake... F1");
  note("GetAttrInfo");
  return 1;
}
#ifndef FAKE_ATTRIB_NO_CLOSE
__attribute__((visibility("default"))) int CloseStartup() {
  note("CloseStartup");
  return 1;
}
#endif
}
