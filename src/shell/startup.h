// What the application does when it starts and before it ends.
#pragma once

namespace kiv {
class Workspace;
}

namespace kiv::shell {

class Prompter;

// Makes the two temporary files (continue state and superblock expansions) now, so that a
// folder that takes no files is told at start; start-up goes on either way.
void create_temporary_files(Workspace& workspace, Prompter& prompter);

} // namespace kiv::shell
