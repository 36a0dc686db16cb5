// Walks over every key of an NDX file, by the project's reader and by
// Perl's XBase::Index (an independent reader), for the tests of the files
// the system writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/data/files/reader_harness.h"
#include "tests/support/testsupport.h"

namespace kes::test {

struct NdxWalkEntry {
  std::string text;
  double number = 0;
  uint32_t record = 0;
};

// Every key of the file as our reader walks it from the first.
inline std::vector<NdxWalkEntry> walkOurs(const std::string& path) {
  OpenedIndex o(path);
  EXPECT_EQ(o.openResult, 0);
  std::vector<NdxWalkEntry> out;
  if (o.openResult != 0) return out;
  EXPECT_EQ(o.index->kind, uint32_t(IndexKindNdx));
  // From the lowest key: a seek of nothing (text) or of the lowest number.
  int found = o.numericKey() ? o.seekNumber(-1e300) : o.seekText("");
  if (found != IndexOnKey && found != IndexOnOtherKey) return out;
  for (Step s = o.current(); s.result == IndexOnKey; s = o.next()) out.push_back({s.key, s.number, s.record});
  return out;
}

inline bool perlAvailable() {
  Process probe;
  return probe.start("perl", {"-MXBase::Index", "-e", "1"}) && probe.wait(test::kHangBoundMs) && probe.exitCode() == 0;
}

// Every key as Perl's XBase::Index fetches it: "key|record" lines.
inline std::vector<std::string> walkPerl(const std::string& path, bool numeric) {
  const std::string dir = scratchDir("perlndx");
  writeFile(dir + "/walk.pl",
            "use XBase::Index;\n"
            "my ($file, $numeric, $out) = @ARGV;\n"
            "my $i = XBase::Index->new($file) or die XBase::Index->errstr;\n"
            "$i->prepare_select;\n"
            "open my $fh, '>', $out or die;\n"
            "while (my ($k, $v) = $i->fetch) {\n"
            "  $k = sprintf('%.6f', $k) if $numeric;\n"
            "  print $fh \"$k|$v\\n\";\n"
            "}\n"
            "close $fh;\n");
  Process walk;
  EXPECT_TRUE(walk.start("perl", {dir + "/walk.pl", path, numeric ? "1" : "0", dir + "/keys.txt"}));
  EXPECT_TRUE(walk.wait(test::kHangBoundMs));
  EXPECT_EQ(walk.exitCode(), 0);
  std::vector<std::string> lines;
  std::string listed = readFile(dir + "/keys.txt");
  for (size_t at = 0; at < listed.size();) {
    size_t end = listed.find('\n', at);
    if (end == std::string::npos) end = listed.size();
    lines.push_back(listed.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

inline std::string perlLine(const NdxWalkEntry& e, bool numeric) {
  char buf[64];
  if (numeric) {
    std::snprintf(buf, sizeof buf, "%.6f|%u", e.number, e.record);
    return buf;
  }
  return e.text + "|" + std::to_string(e.record);
}

}  // namespace kes::test
