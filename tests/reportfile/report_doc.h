// The document as the program will make it: CKesDoc with the report-file
// members as a base.
#pragma once

#include "document/kes_doc.h"
#include "reportfile/doc_report_file.h"

namespace kes::test {

struct ReportDoc : CKesDoc {};

}  // namespace kes::test
