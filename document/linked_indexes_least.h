// The key indexes of the related tables that a run of the Xbase edition
// reads, built before the run (least form: see the source).
#pragma once

namespace kes {

class CKesDoc;

class CBuildIndexDlg {
 public:
  // True when every related table's index stands; false ends the run.
  static bool BuildLinkedIndexes(CKesDoc& doc);
};

}  // namespace kes
