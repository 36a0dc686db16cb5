// The summary information of a saved report file as libgsf reads it, in
// a process of its own (python3 over libgsf's bindings): one line per
// property, "dc:title=...", "dc:creator=...", "dc:subject=...",
// "dc:keywords=...", "dc:description=...".
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <string>

#include "tests/support/testsupport.h"

namespace kes::test {

inline std::string reportSummaryText(const std::string& report) {
  QProcess gsf;
  gsf.start("/usr/bin/python3", {"-c", R"(
import sys, gi
gi.require_version('Gsf', '1')
from gi.repository import Gsf
ole = Gsf.InfileMSOle.new(Gsf.InputStdio.new(sys.argv[1]))
meta = Gsf.DocMetaData.new()
meta.read_from_msole(ole.child_by_name('\x05SummaryInformation'))
for name in ('dc:title', 'dc:creator', 'dc:subject', 'dc:keywords', 'dc:description'):
    prop = meta.lookup(name)
    print(name + '=' + (str(prop.get_val()) if prop else ''))
)",
                                     QString::fromStdString(report)});
  EXPECT_TRUE(gsf.waitForFinished(kHangBoundMs)) << report;
  EXPECT_EQ(gsf.readAllStandardError().toStdString(), "") << report;
  return gsf.readAllStandardOutput().toStdString();
}

}  // namespace kes::test
