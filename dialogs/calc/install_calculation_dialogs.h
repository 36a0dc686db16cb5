#pragma once

namespace kes {

class CKesDoc;

// The calculation dialogs the document and the layers below reach through
// its report-dialog links: the expression editor and the dependents dialog.
void InstallCalculationDialogs(CKesDoc& doc);

}  // namespace kes
