/*
** DocumentUi: the document's user-interface services in one object: the
** modal dialog runner and its helpers (KesDocDialogs), the message boxes
** (KesDocMessages), the file choosers and file tests (KesDocFileDialogs)
** and the numeric edits (KesDocNumericEdits). The document owns one for
** its life and hands out each service by its own accessor; the services
** share one dialog runner (the virtual base), so the frame, the program
** title and the links set through one are seen by all.
*/
#pragma once

#include "document/doc_files.h"
#include "document/numeric_edit.h"

namespace kes {

class DocumentUi : public KesDocFileDialogs, public KesDocNumericEdits {};

}  // namespace kes
