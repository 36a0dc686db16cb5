/*
** System libraries that a run may not need, loaded on first use: libgsf
** (with GLib's object and I/O libraries it needs) for compound report
** files, and unixODBC's driver manager and installer library for data
** sources. A program that prints a report script over dBASE tables maps
** none of them. The build records each library's file name (its soname)
** and the files that loading it maps, so that a file one of them would
** map is known before it is loaded.
*/
#pragma once

#include <string>
#include <vector>

namespace kes {

enum class OnDemandLibrary { CompoundFiles, OdbcManager, OdbcInstaller };

// The named entry of the library, which is loaded by the first call;
// null when the library cannot be loaded or has no such entry.
void* onDemandSymbol(OnDemandLibrary library, const char* name);

// Every file that loading these libraries may map: each library and the
// libraries it needs, by the paths the build found them at.
const std::vector<std::string>& onDemandLibraryFiles();

// An entry as a function of the type F (null as above).
template <typename F>
F onDemandEntry(OnDemandLibrary library, const char* name) {
  return reinterpret_cast<F>(onDemandSymbol(library, name));
}

}  // namespace kes
