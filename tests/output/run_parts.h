// The pieces a report run is made of, for tests and benchmarks: the value
// formatter with the settings it reads, and the run over a host and a
// composite.
#pragma once

#include <cstdint>

#include "output/field_picture.h"
#include "output/report_run.h"
#include "output/value_format.h"

namespace kes::test {

struct FormatParts {
  LocaleSettings locale;
  uint32_t timeHigh = 0;
  KesDocDateText dates{locale};
  KesDocTimeText times{locale, timeHigh};
  KesDocOutput output;
  ValueFormatSettings settings;
  KesValueFormat format{locale, dates, times, output, settings};
};

struct RunParts : FormatParts {
  RunParts(ReportRunHost& host, CKesComposite& composite) : run(output, host, composite, format, pictures) {}
  KesDocPictures pictures{locale, 0, ' ', output.m_FontTable};
  KesReportRun run;
};

}  // namespace kes::test
