// The demo's sample reports, built with each program's own code and saved
// as report files (see sample_reports.cpp).
#pragma once

#include <string>

namespace kes::samples {

// Builds the sample reports over the sample data in samplesFolder (as
// kes_samples writes it) for both editions, from the report scripts in
// scriptsFolder, into outFolder/kxb and outFolder/ksq. The SQL edition
// reaches the sample database as the ODBC data source "Samples". 0 when
// every report was built and saved; messages go to stderr.
int buildSampleReports(const std::string& samplesFolder, const std::string& outFolder,
                       const std::string& scriptsFolder);

}  // namespace kes::samples
