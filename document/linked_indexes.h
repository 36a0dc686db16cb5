// The key indexes of the linked tables of an Xbase run, built afresh
// before each run: by the outside index builder when it is installed in
// the program's folder, else by the system's own build. Each build runs
// behind the progress window the document's links open (indexBuildWindow),
// which the user can cancel; without the link it runs unseen.
#pragma once

#include <string>

namespace kes {

class CKesDoc;

// Builds the key index of every linked table (slots 1-99), stopping at
// the first failure; each slot's index is open again afterwards. True
// when every build succeeded; false ends the run, and unless the user
// cancelled the build *failure holds the message that says why.
bool BuildLinkedIndexes(CKesDoc& doc, std::string* failure = nullptr);
// Builds one linked table's key index under its slot's index name,
// behind the progress window: true when it was built; else as above.
bool BuildLinkedIndex(CKesDoc& doc, int slot, std::string* failure = nullptr);
// The same before a run: when a build fails, says why (or "Report
// canceled" when the user cancelled it) and answers the run state the
// command ends in, kRunFailed or kRunCancelled; kRunGoOn when every index
// was built.
int BuildLinkedIndexesForRun(CKesDoc& doc);
// The message of a key index that cannot be made: its file (none when the
// temporary folder that would hold it cannot be made) and key expression,
// and why when that is known.
std::string KeyIndexFailureText(const std::string& index, const std::string& expression, const std::string& why);

}  // namespace kes
