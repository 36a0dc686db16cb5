/*
** Page Setup over the report printer's papers: the paper (the document's
** paper table, a user-defined paper's size shown below it), the paper
** source, the orientation and the four margins in the report's own
** measure (hundredths of an inch, or of a centimetre in a metric report,
** so 2.50 cm stays 250). OK writes the choice; a margin that is no
** number with two decimals, or margins that leave no room on the paper,
** are refused with a message and the dialog stays. Answers 1 after OK,
** 0 after Cancel; File > Page Setup (paper_sizes.h) runs it.
*/
#pragma once

#include <cstdint>

namespace kes {

class CKesDoc;

// What Page Setup edits: paper, source, orientation and the margins in
// hundredths of the report's measure.
struct PageSetupChoice {
  int paperCode = 1;
  int paperSource = 7;
  bool landscape = false;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

int RunPageSetup(CKesDoc& doc, PageSetupChoice& choice);

}  // namespace kes
