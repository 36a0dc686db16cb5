// The key indexes of the linked tables of an Xbase run, built afresh
// before each run: by the outside index builder when it is installed in
// the program's folder, else by the system's own build. Each build runs
// behind the progress window the document's links open (indexBuildWindow),
// which the user can cancel; without the link it runs unseen.
#pragma once

namespace kes {

class CKesDoc;

// Builds the key index of every linked table (slots 1-99), stopping at
// the first failure; each slot's index is open again afterwards. True
// when every build succeeded; false ends the run.
bool BuildLinkedIndexes(CKesDoc& doc);
// Builds one linked table's key index under its slot's index name,
// behind the progress window: true when it was built.
bool BuildLinkedIndex(CKesDoc& doc, int slot);

}  // namespace kes
