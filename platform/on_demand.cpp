#include "platform/on_demand.h"

#include <dlfcn.h>

#include <mutex>
#include <string_view>

namespace kes {

namespace {

// What the build found (platform/CMakeLists.txt): each library's soname
// and the files loading it maps, separated by ':'.
struct Library {
  const char* soname;
  const char* files;
  // The ODBC libraries are loaded for every library to see, as linking
  // them did: a driver may look up the installer's entries by name.
  int scope;
};

const Library kLibraries[] = {
    {KES_GSF_SONAME, KES_GSF_FILES, RTLD_LOCAL},
    {KES_ODBC_SONAME, KES_ODBC_FILES, RTLD_GLOBAL},
    {KES_ODBCINST_SONAME, KES_ODBCINST_FILES, RTLD_GLOBAL},
};
constexpr int kLibraryCount = int(sizeof kLibraries / sizeof kLibraries[0]);

struct Loaded {
  std::once_flag once;
  void* handle = nullptr;
};

Loaded g_loaded[kLibraryCount];

}  // namespace

void* onDemandSymbol(OnDemandLibrary library, const char* name) {
  const int at = int(library);
  Loaded& l = g_loaded[at];
  std::call_once(l.once, [&l, at] {
    // By soname, searched as the dynamic linker searches for a library
    // the program names.
    l.handle = dlopen(kLibraries[at].soname, RTLD_NOW | kLibraries[at].scope);
  });
  return l.handle && name ? dlsym(l.handle, name) : nullptr;
}

const std::vector<std::string>& onDemandLibraryFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> all;
    for (const Library& l : kLibraries)
      for (std::string_view list = l.files; !list.empty();) {
        const size_t colon = list.find(':');
        const std::string_view file = list.substr(0, colon);
        if (!file.empty()) all.emplace_back(file);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
      }
    return all;
  }();
  return files;
}

}  // namespace kes
