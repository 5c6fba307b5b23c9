// Shared Host behaviour: temporary-file names.
#include "host/host.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kiv {

std::string_view compile_phase_text(CompilePhase phase) {
    switch (phase) {
    case CompilePhase::Pass1:
        return "PASS 1";
    case CompilePhase::Pass2:
        return "PASS 2";
    case CompilePhase::Positioning:
        return "POSITIONING";
    case CompilePhase::Sorting:
        return "SORTING";
    case CompilePhase::Ready:
        return "READY";
    }
    return {};
}

std::string_view compile_result_text(CompileResult result) {
    switch (result) {
    case CompileResult::Running:
        return "";
    case CompileResult::Errors:
        return "ERRORS";
    case CompileResult::Success:
        return "SUCCESS";
    }
    return {};
}

std::uint64_t Host::milliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<std::chrono::milliseconds>(steady_clock::now() - created_).count());
}

void* Host::load_library(const std::string& path, std::string& error) {
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : "cannot be loaded";
    }
    return library;
}

void* Host::library_symbol(void* library, const char* name) {
    return ::dlsym(library, name);
}

bool Host::free_library(void* library) {
    return ::dlclose(library) == 0;
}

std::string Host::make_temp_file(std::string_view prefix) {
    std::string dir;
    if (const char* tmp = std::getenv("TMP"); tmp != nullptr && *tmp != '\0') {
        dir = tmp;
    } else {
        std::error_code error;
        dir = std::filesystem::temp_directory_path(error).string();
        if (error) dir = ".";
    }
    std::string pattern = dir + "/" + std::string(prefix) + "XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

} // namespace kiv
