#include "platform/module.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

#include "platform/char_case.h"

namespace kes {

namespace {
thread_local std::string g_error;
std::atomic<uint64_t> g_generation{0};
}  // namespace

uint64_t moduleGeneration() { return g_generation.load(std::memory_order_relaxed); }

std::string nativeLibraryName(const std::string& name) {
  if (name.size() > 4) {
    std::string ext = toLowerAscii(name.substr(name.size() - 4));
    if (ext == ".dll") {
      std::string stem = toLowerAscii(name.substr(0, name.size() - 4));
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
  ++g_generation;
  if (!h) {
    const char* e = dlerror();
    g_error = e ? e : "cannot load " + path;
  }
  return h;
}

void freeModule(ModuleHandle module) {
  if (!module) return;
  dlclose(module);
  ++g_generation;
}

void* moduleOrdinal(ModuleHandle module, int ordinal) {
  if (!module) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "kes_ordinal_%d", ordinal);
  return dlsym(module, name);
}

void* moduleSymbol(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

std::string lastModuleError() { return g_error; }

}  // namespace kes
