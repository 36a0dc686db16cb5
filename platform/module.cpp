#include "platform/module.h"

#include <cctype>
#include <dlfcn.h>

namespace kes {

namespace {
thread_local std::string g_error;
}

std::string nativeLibraryName(const std::string& name) {
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dll") {
      std::string stem = name.substr(0, name.size() - 4);
      for (char& c : stem) c = char(std::tolower(static_cast<unsigned char>(c)));
      return "lib" + stem + ".so";
    }
  }
  return name;
}

ModuleHandle loadModule(const std::string& path) {
  if (path.find('/') == std::string::npos) {
    g_error = "library path without a folder refused: " + path;
    return nullptr;
  }
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    g_error = e ? e : "cannot load " + path;
  }
  return h;
}

void freeModule(ModuleHandle module) {
  if (module) dlclose(module);
}

void* moduleOrdinal(ModuleHandle module, int ordinal) {
  if (!module) return nullptr;
  std::string name = "kes_ordinal_" + std::to_string(ordinal);
  return dlsym(module, name.c_str());
}

void* moduleSymbol(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

std::string lastModuleError() { return g_error; }

}  // namespace kes
