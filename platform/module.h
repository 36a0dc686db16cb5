/*
** Module loading: a driver, plug-in or user library is a shared library
** loaded by full path. It exports its numbered entries as kes_ordinal_N
** and its named entries by name. Libraries are only ever loaded from a
** path with a folder: a bare name is refused rather than searched for, so
** no library is picked up from the current directory or a search path the
** caller did not choose.
*/
#pragma once

#include <cstdint>
#include <string>

namespace kes {

using ModuleHandle = void*;

// Loads the library at the path; null on failure (lastModuleError tells why).
// The file is checked first (sharedLibraryProblem): a damaged one is
// refused, not handed to the system's loader.
ModuleHandle loadModule(const std::string& path);
// Why the file at the path must not be handed to the system's loader:
// empty when it is a regular file holding an ELF object of this machine's
// class and byte order whose program headers and the segments they
// describe lie within the file. The loader maps each segment as its header
// states it, and touching a page past the end of a file that was cut kills
// the process; a FIFO or a device would keep the open waiting.
std::string sharedLibraryProblem(const std::string& path);
void freeModule(ModuleHandle module);
// Changes whenever a library is loaded or freed: an entry looked up
// earlier in a handle is still good while it stays the same.
uint64_t moduleGeneration();
// Entry kes_ordinal_<ordinal>, or null.
void* moduleOrdinal(ModuleHandle module, int ordinal);
// Named entry, or null.
void* moduleSymbol(ModuleHandle module, const char* name);
std::string lastModuleError();

// The file name a library of the original naming ("kespd.dll") has on this
// platform ("libkespd.so"); other names are returned unchanged.
std::string nativeLibraryName(const std::string& name);

}  // namespace kes
