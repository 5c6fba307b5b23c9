// The native walks of a run: the compiled walks as C, built by the system's C compiler into a
// library kept in the user's cache folder under a hash of what it was made from, and loaded
// through the Host.
#pragma once

#include <string>

namespace kiv {

struct RunData;

// When rd.options.native_walk is set, gives the model's compiled walks (build_walk_program
// first) their native functions: from the library the last run loaded, one in the cache, or one
// built now. Anything that stands in the way leaves the interpreter to run the walks, and says so
// once in the Message Window.
void prepare_native_walks(RunData& rd);

// The C compiler native walks are built with: the first cc on PATH, or "" when there is none.
std::string find_c_compiler();

} // namespace kiv
