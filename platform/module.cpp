/*
 * Loads shared libraries by path and looks up their entries. loadModule refuses a path without
 * '/', has sharedLibraryProblem compare the ELF headers with the file's real length, and only then
 * calls dlopen. The handle serves moduleOrdinal and moduleSymbol until freeModule. The state kept
 * here is an error text for each thread and one generation counter for the process.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <elf.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/file.h"

namespace kes {

namespace {
// Set when loadModule fails and not cleared by a success, so it is meaningful only right after a
// null result on the same thread.
thread_local std::string g_error;
std::atomic<uint64_t> g_generation{0};
}  // namespace

uint64_t moduleGeneration() { return g_generation.load(std::memory_order_relaxed); }

std::string nativeLibraryName(const std::string& name) {
  // The extension matches in any case and the stem is lowered: "KESATTRIB.DLL" becomes
  // "libkesattrib.so". A bare ".dll" has no stem and stays as it is.
  if (name.size() > 4) {
    std::string ext = toLowerAscii(name.substr(name.size() - 4));
    if (ext == ".dll") {
      std::string stem = toLowerAscii(name.substr(0, name.size() - 4));
      return "lib" + stem + ".so";
    }
  }
  return name;
}

namespace {

// The ELF layout of this process's own class: where the header keeps the
// program headers, and where each program header keeps its segment.
constexpr bool kElf64 = sizeof(void*) == 8;
constexpr size_t kElfHeaderSize = kElf64 ? 64 : 52;
constexpr size_t kProgramHeaderSize = kElf64 ? 56 : 32;

uint64_t loadWord(const uint8_t* p) { return kElf64 ? loadU64(p) : loadU32(p); }

}  // namespace

std::string sharedLibraryProblem(const std::string& path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead)) return file.problem();
  const int64_t length = file.GetLength();
  uint8_t header[kElfHeaderSize] = {};
  if (length < int64_t(kElfHeaderSize) || file.ReadAt(0, header, kElfHeaderSize) != int64_t(kElfHeaderSize) ||
      std::memcmp(header, ELFMAG, SELFMAG) != 0)
    return "it is not a shared library";
  const uint8_t ownData = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  // Must come before the offsets are read: loadWord takes its width from this process's pointers
  // and would misread a header of the other class.
  if (header[EI_CLASS] != (kElf64 ? ELFCLASS64 : ELFCLASS32) || header[EI_DATA] != ownData)
    return "it is not a library of this machine";
  const uint64_t tableAt = loadWord(header + (kElf64 ? 32 : 28));
  const size_t entrySize = loadU16(header + (kElf64 ? 54 : 42));
  const size_t entries = loadU16(header + (kElf64 ? 56 : 44));
  const uint64_t size = uint64_t(length);
  // Subtracting avoids a sum that could wrap, and tableAt > size is tested first so the difference
  // cannot. With size 1000 and 9 entries of 56 bytes (504), a table at 64 fits in the 936 left;
  // one at 600 has only 400 and is refused.
  if (entrySize < kProgramHeaderSize || tableAt > size || entries * entrySize > size - tableAt)
    return "it is cut short: its program headers lie past its end";
  std::vector<uint8_t> table(entries * entrySize);
  if (file.ReadAt(int64_t(tableAt), table.data(), table.size()) != int64_t(table.size())) return file.problem();
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* entry = table.data() + i * entrySize;
    const uint64_t offset = loadWord(entry + (kElf64 ? 8 : 4));
    const uint64_t bytes = loadWord(entry + (kElf64 ? 32 : 16));
    // A segment with no bytes in the file is accepted whatever its offset.
    if (bytes != 0 && (offset > size || bytes > size - offset))
      return "it is cut short: a segment lies past its end";
  }
  return {};
}

ModuleHandle loadModule(const std::string& path) {
  if (path.find('/') == std::string::npos) {
    g_error = "library path without a folder refused: " + path;
    return nullptr;
  }
  if (std::string problem = sharedLibraryProblem(path); !problem.empty()) {
    g_error = "cannot load " + path + ": " + problem;
    return nullptr;
  }
  // RTLD_NOW makes an unresolved function fail the load here instead of at its first call;
  // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ++g_generation;
  if (!h) {
    // Read once into e, because dlerror clears its message when called.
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
  // Ordinal 12 gives "kes_ordinal_12"; even the longest int needs 24 bytes with its NUL, so 32 are
  // enough.
  std::snprintf(name, sizeof name, "kes_ordinal_%d", ordinal);
  return dlsym(module, name);
}

void* moduleSymbol(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

std::string lastModuleError() { return g_error; }

}  // namespace kes
