#pragma once

#include <functional>

namespace kes {
class CKesDoc;
// The edition's own set-up once the document and its composite exist
// (the SQL edition installs its data layer there).
using EditionSetup = std::function<void(CKesDoc& doc)>;
// The program after main() has set the edition.
int programMain(int argc, char** argv, const EditionSetup& setup = {});
}
