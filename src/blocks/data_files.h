// Where a DAI or DAO block's data file lies: a name without extension gets ".ASC"; a relative
// name is taken in the model's folder.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

// The full path of a block data file name; "" when it cannot be formed.
std::string data_file_path(const std::string& model_folder, std::string_view name);

} // namespace kiv
