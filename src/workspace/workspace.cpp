// Workspace construction and the lifetime of its temporary files.
#include "workspace/workspace.h"

#include <cstdio>

namespace kiv {

Workspace::Workspace(Host& h) : host(h) {}

Workspace::~Workspace() {
    for (const std::string* file : {&superblock_file_, &continue_file_})
        if (!file->empty()) std::remove(file->c_str());
}

const std::string& Workspace::superblock_file() {
    if (superblock_file_.empty()) superblock_file_ = host.make_temp_file("~kivsup");
    return superblock_file_;
}

const std::string& Workspace::continue_file() {
    if (continue_file_.empty()) continue_file_ = host.make_temp_file("~kivcnt");
    return continue_file_;
}

} // namespace kiv
