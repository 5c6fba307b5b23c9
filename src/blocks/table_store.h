// The 1- and 2-dimensional tables that function generators read, kept by name.
#pragma once

namespace kiv {

struct TableStore {};

} // namespace kiv
