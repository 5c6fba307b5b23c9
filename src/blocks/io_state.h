// What block files and user blocks keep between the calls of a run: open data files and loaded
// user-block libraries.
#pragma once

namespace kiv {

struct IoState {};

} // namespace kiv
