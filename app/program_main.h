#pragma once

namespace kes {
// The program after main() has set the edition.
int programMain(int argc, char** argv);
}
