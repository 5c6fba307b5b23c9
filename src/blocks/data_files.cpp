// Data file names of DAI and DAO blocks.
#include "blocks/data_files.h"

#include <filesystem>
#include <system_error>

namespace kiv {

std::string data_file_path(const std::string& model_folder, std::string_view name) {
    if (name.empty()) return {};
    std::filesystem::path path{std::string(name)};
    if (!path.has_extension()) path += ".ASC";
    if (path.is_relative()) path = std::filesystem::path(model_folder) / path;
    // Made absolute first: the canonical form of a relative path none of whose folders exist
    // stays relative.
    std::error_code error;
    path = std::filesystem::absolute(path, error);
    if (error) return {};
    const std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
    if (error || full.filename().empty()) return {};
    return full.string();
}

} // namespace kiv
