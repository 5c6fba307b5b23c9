// Temporary files: their names come from the host, and they go with their owner.
#include "host/temporary_file.h"

#include <cstdio>

namespace kiv {

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) std::remove(path_.c_str());
}

const std::string& TemporaryFile::path() {
    if (path_.empty()) path_ = host_.make_temp_file(prefix_);
    return path_;
}

} // namespace kiv
