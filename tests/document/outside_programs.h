// Doubles for the tests of tables opened by path and of outside programs:
// a data layer that opens tables from a list of columns by path, and an
// outside program in the program's folder that records its arguments.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "composite/composite.h"
#include "composite/data_access.h"
#include "model/table_slot.h"
#include "platform/library_manager.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// Tables by path, each a list of columns (name, kind); quote: the
// connection's identifier quote.
struct NamedTables : DataAccess {
  CKesComposite* c = nullptr;
  std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> tables;
  std::string quote;
  int OpenTableSlot(int slot, const char*, int, int, bool) override {
    TableSlot* t = c->m_slots[size_t(slot)];
    auto it = tables.find(t->path);
    if (it == tables.end()) return 1;
    FieldRecord* first = nullptr;
    for (const auto& [name, kind] : it->second) {
      FieldRecord* f = c->NewFieldRecord();
      f->name = name;
      f->kind = kind;
      f->width = 8;
      f->tableSlot = uint8_t(slot);
      if (!first) first = f;
    }
    t->firstField = first;
    t->fieldCount = int32_t(it->second.size());
    return 0;
  }
  std::string GetIdentifierQuote() const override { return quote; }
};

// Outside programs in the program's folder that write their arguments,
// one a line, to "<program>.args". The program's folder is the recorder's
// own for its life: links to everything in the real one, beside the
// recording programs; so no other test, in this process or another, runs
// or hears a recorder's programs, even one started late.
struct ProgramRecorder {
  CExplicitLibraryManager saved = libraryManager();
  std::string folder = scratchDir("programs") + "/";
  ProgramRecorder() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(saved.programDirectory(), ec))
      std::filesystem::create_symlink(e.path(), folder + e.path().filename().string(), ec);
    libraryManager() = CExplicitLibraryManager(folder);
  }
  ProgramRecorder(const ProgramRecorder&) = delete;
  ProgramRecorder& operator=(const ProgramRecorder&) = delete;
  ~ProgramRecorder() { libraryManager() = saved; }
  // The program's path.
  std::string add(const char* name) {
    std::string path = folder + name;
    std::remove(path.c_str());  // a link to the real one
    writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  // The arguments the program recorded, once it has (a loaded machine can
  // take seconds to start a shell).
  static std::string argsOf(const std::string& program) {
    std::string file = program + ".args";
    waitUntil([&file] { return fileExists(file); });
    return readFile(file);
  }
};

}  // namespace kes::test
