// Shared Host behaviour: temporary-file names, the clock, libraries and the memory status.
#include "host/host.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace kiv {

// A value outside the enumerators gets an empty view.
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

// RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than at its
// first call; RTLD_LOCAL keeps the library's symbols out of lookups made for libraries loaded
// later.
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

// The child reads /dev/null as stdin, and its stdout and stderr share the temporary file, so both
// streams land in one file in the order they were written; at most kMaxProgramOutput characters
// come back, and the file is removed.
int Host::run_program(const std::vector<std::string>& arguments, std::string& output) {
    output.clear();
    if (arguments.empty()) return -1;
    const std::string log = make_temp_file("kivprog");
    if (log.empty()) {
        output = "no temporary file for its output";
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // No O_CREAT is needed because make_temp_file has already created the file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // argv[0] is taken as a path: posix_spawn does not search PATH.
    const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (started == 0) {
        // The wait is retried when a signal interrupts it, such as the console host's Ctrl-C
        // handler, so the child is reaped and its status read.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::ifstream in(log, std::ios::binary);
    for (char c; output.size() < kMaxProgramOutput && in.get(c);) output += c;
    // The file is read and removed even when the spawn failed; output is then replaced by the
    // reason.
    std::remove(log.c_str());
    if (started != 0) {
        output = std::strerror(started);
        return -1;
    }
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Host::make_temp_file(std::string_view prefix) {
    std::string dir;
    // A non-empty TMP wins, then the system's temporary directory, then the current directory.
    if (const char* tmp = std::getenv("TMP"); tmp != nullptr && *tmp != '\0') {
        dir = tmp;
    } else {
        std::error_code error;
        dir = std::filesystem::temp_directory_path(error).string();
        if (error) dir = ".";
    }
    std::string pattern = dir + "/" + std::string(prefix) + "XXXXXX";
    // mkstemp replaces the trailing XXXXXX in place and creates the file exclusively; only the
    // name is needed, so the descriptor is closed.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

MemoryStatus Host::memory_status() {
    // Available memory counts as free: the page cache gives way when a program asks.
    unsigned long total = 0, available = 0, free = 0, swap_total = 0, swap_free = 0;
    if (std::FILE* file = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            char key[64];
            unsigned long kb = 0;
            // Lines are read as "Name: number" with the number in kB; a line that does not match
            // is skipped.
            if (std::sscanf(line, "%63[^:]: %lu", key, &kb) != 2) continue;
            const std::string_view name(key);
            if (name == "MemTotal") total = kb;
            if (name == "MemAvailable") available = kb;
            if (name == "MemFree") free = kb;
            if (name == "SwapTotal") swap_total = kb;
            if (name == "SwapFree") swap_free = kb;
        }
        // A file that cannot be read to its end is not believed.
        if (std::ferror(file) != 0) total = 0;
        std::fclose(file);
    }
    // Without a MemAvailable line, MemFree stands in.
    if (available == 0) available = free;
    struct sysinfo info {};
    // sysinfo is used when /proc/meminfo gave no total. Its counts are in units of mem_unit bytes
    // (0 is taken as 1): totalram 2097152 with mem_unit 4096 gives 2097152 * 4096 / 1024 = 8388608
    // kB.
    if (total == 0 && ::sysinfo(&info) == 0) {
        const unsigned long long unit = info.mem_unit != 0 ? info.mem_unit : 1;
        const auto kb = [unit](unsigned long count) {
            return static_cast<unsigned long>(count * unit / 1024);
        };
        total = kb(info.totalram);
        available = kb(info.freeram);
        swap_total = kb(info.totalswap);
        swap_free = kb(info.freeswap);
    }
    MemoryStatus status;
    status.total_physical_kb = total;
    // Clamping free memory to the total keeps the load from going below zero. With total 8000000
    // and available 2000000, load is 6000000 * 100 / 8000000 = 75.
    status.free_physical_kb = std::min(available, total);
    status.total_virtual_kb = total + swap_total;
    status.free_virtual_kb = status.free_physical_kb + std::min(swap_free, swap_total);
    // A total of 0 leaves the load at 0.
    if (total != 0) status.load_percent = (total - status.free_physical_kb) * 100 / total;
    return status;
}

} // namespace kiv
