// File calls with a test's fault injection in front of them.
#include "files/file_io.h"

#include <cerrno>
#include <cstdarg>

namespace kiv {

namespace {

// The innermost armed injection of this thread; tests arm one around the call they probe.
thread_local IoFaultInjection* armed = nullptr;

// When the armed injection picks this call, errno is set to EIO so callers that report
// strerror(errno) show a system-like message; the real call is then skipped.
bool injected(IoStep step) {
    if (armed == nullptr || !armed->fails(step)) return false;
    errno = EIO;
    return true;
}

} // namespace

// Saves the injection armed before it and takes its place, so nested injections stack per thread
// and only the innermost is asked; destruction restores the outer one.
IoFaultInjection::IoFaultInjection(IoStep step, long nth) : step_(step), nth_(nth), outer_(armed) {
    armed = this;
}

IoFaultInjection::~IoFaultInjection() {
    armed = outer_;
}

bool IoFaultInjection::fails(IoStep step) {
    if (step != step_) return false;
    // Only calls of this step count; with nth 2 the first returns false, the second true and any
    // later one false, so exactly one call fails.
    return ++calls_ == nth_;
}

bool io_fails(IoStep step) {
    return injected(step);
}

std::FILE* io_open(const char* path, const char* mode) {
    if (injected(IoStep::Open)) return nullptr;
    return std::fopen(path, mode);
}

bool io_read(void* data, std::size_t size, std::FILE* file, std::size_t& got) {
    got = 0;
    if (injected(IoStep::Read)) return false;
    got = std::fread(data, 1, size, file);
    return std::ferror(file) == 0;
}

bool io_write(const void* data, std::size_t size, std::FILE* file) {
    if (size == 0) return true;
    if (injected(IoStep::Write)) return false;
    return std::fwrite(data, 1, size, file) == size;
}

bool io_print(std::FILE* file, const char* format, ...) {
    if (injected(IoStep::Write)) return false;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(file, format, args);
    va_end(args);
    return written >= 0;
}

bool io_flush(std::FILE* file) {
    if (injected(IoStep::Flush)) return false;
    return std::fflush(file) == 0;
}

bool io_close(std::FILE* file) {
    // Decided before fclose, so the stream is still closed even when the close is made to fail.
    const bool fault = injected(IoStep::Close);
    return std::fclose(file) == 0 && !fault;
}

} // namespace kiv
