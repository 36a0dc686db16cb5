#pragma once

namespace kes {

class CKesDoc;

// The calculation dialogs the document and the layers below reach through
// its report-dialog links: the expression editor, the dependents dialog
// and the record selection.
void InstallCalculationDialogs(CKesDoc& doc);

}  // namespace kes
