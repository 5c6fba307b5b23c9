// Saving by temporary file and rename.
#include "files/output_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "files/file_io.h"
#include "files/text_input.h"

namespace kiv {

namespace fs = std::filesystem;

OutputFile::~OutputFile() {
    abandon();
}

bool OutputFile::open(const std::string& path, std::string& problem) {
    // Reopening drops a save still in progress, removing its temporary file, and clears an earlier
    // failure.
    abandon();
    failed_ = false;
    if (path.empty()) {
        problem = "no file name";
        return false;
    }
    std::error_code error;
    // A symbolic link is followed, so the rename replaces its target and leaves the link in place;
    // if resolving fails the path is used as given.
    const fs::path resolved =
        fs::is_symlink(path, error) ? fs::canonical(path, error) : fs::path(path);
    target_ = error ? path : resolved.string();
    problem = output_file_problem(target_);
    if (!problem.empty()) return false;
    // Recorded now so commit knows whether to carry over the old file's permissions or give the
    // new file default ones.
    existed_ = fs::exists(target_, error);
    temporary_ = target_ + ".XXXXXX";
    // mkstemp replaces the six X characters in place and creates the file in the target's folder,
    // so the rename later moves it within one file system.
    const int fd = io_fails(IoStep::Open) ? -1 : ::mkstemp(temporary_.data());
    if (fd < 0) {
        problem = std::strerror(errno);
        temporary_.clear();
        return false;
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        problem = std::strerror(errno);
        ::close(fd);
        std::remove(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    return true;
}

void OutputFile::write(const void* data, std::size_t size) {
    if (file_ == nullptr || failed_ || size == 0) return;
    if (!io_write(data, size, file_)) failed_ = true;
}

void OutputFile::write(std::string_view bytes) {
    write(bytes.data(), bytes.size());
}

void OutputFile::print(const char* format, ...) {
    if (file_ == nullptr || failed_) return;
    if (io_fails(IoStep::Write)) {
        failed_ = true;
        return;
    }
    va_list args;
    va_start(args, format);
    if (std::vfprintf(file_, format, args) < 0) failed_ = true;
    va_end(args);
}

bool OutputFile::commit(std::string& problem) {
    if (file_ == nullptr) {
        problem = "not open";
        return false;
    }
    errno = 0;
    // errno is cleared so a flush or fsync error can be told from a later close or rename error;
    // fsync puts the data on disk before the rename makes it visible.
    bool good = ok() && io_flush(file_) && ::fsync(::fileno(file_)) == 0;
    const int write_error = errno;
    good = io_close(file_) && good;
    file_ = nullptr;
    std::error_code error;
    // A new file gets the permissions a plain create would give it, an old one keeps its own.
    if (good && existed_) {
        fs::permissions(temporary_, fs::status(target_, error).permissions(), error);
    } else if (good) {
        // The umask can only be read by setting it, so it is set to 0 and put straight back; a
        // mask of 022 gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temporary_.c_str(), 0666 & ~mask);
    }
    if (good && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        return true;
    }
    // An error from writing takes precedence over one from close or rename; with no errno at all
    // the generic text is used.
    const int reason = write_error != 0 ? write_error : errno;
    problem = reason != 0 ? std::strerror(reason) : "write failed";
    std::remove(temporary_.c_str());
    temporary_.clear();
    return false;
}

void OutputFile::abandon() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    // The temporary file is removed whether or not anything was written to it.
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
}

std::string save_text_file(const std::string& path, std::string_view text) {
    OutputFile out;
    std::string problem;
    if (!out.open(path, problem)) return problem;
    out.write(text);
    return out.commit(problem) ? "" : problem;
}

} // namespace kiv
