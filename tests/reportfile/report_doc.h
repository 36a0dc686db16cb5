// The document as the program will make it.
#pragma once

#include "document/kes_doc.h"

namespace kes::test {

struct ReportDoc : CKesDoc {};

}  // namespace kes::test
