// Workspace construction and the lifetime of its temporary files.
#include "workspace/workspace.h"

#include <cstdio>

namespace kiv {

Workspace::Workspace(Host& h) : host(h) {}

Workspace::~Workspace() {
    if (!superblock_file_.empty()) std::remove(superblock_file_.c_str());
}

const std::string& Workspace::superblock_file() {
    if (superblock_file_.empty()) superblock_file_ = host.make_temp_file("~kivsup");
    return superblock_file_;
}

} // namespace kiv
