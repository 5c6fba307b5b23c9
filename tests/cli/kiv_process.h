// Runs shell commands with the kiv tool as a user does, keeping what each stream carried.
#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kiv::test {

// The whole file, or "" when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Printed {
    int status = -1; // exit status; -1 when the command did not exit normally
    std::string out; // stdout
    std::string err; // stderr
};

// Runs a command through the shell, so it may quote, redirect, set variables and start jobs.
inline Printed shell(const std::string& command) {
    static std::atomic<int> calls{0};
    const std::filesystem::path err_file =
        std::filesystem::temp_directory_path() /
        ("kiv_stderr_" + std::to_string(::getpid()) + "_" + std::to_string(calls++));
    Printed printed;
    std::FILE* pipe = ::popen(("{ " + command + "; } 2>'" + err_file.string() + "'").c_str(), "r");
    if (pipe == nullptr) return printed;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        printed.out.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    printed.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    printed.err = file_text(err_file);
    std::filesystem::remove(err_file);
    return printed;
}

// The kiv tool of this build with the given arguments.
inline Printed kiv(const std::string& args) {
    return shell(std::string(KIV_CLI) + " " + args);
}

} // namespace kiv::test
