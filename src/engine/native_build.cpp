// Native walks: the cache key, the cache folder, the C compiler's run and the library's checks.
#include "engine/native_build.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "blocks/native_walk.h"
#include "files/output_file.h"
#include "run_data/run_data.h"

namespace kiv {

namespace {

namespace fs = std::filesystem;

// A library from another core may call back with other meanings: it is never loaded.
constexpr std::string_view kCoreVersion = KIV_VERSION "/native-1";

// Where the library records what it was built from.
constexpr const char* kKeySymbol = "kiv_native_key";
constexpr const char* kCoreSymbol = "kiv_native_core";

// This is 64-bit FNV-1a, printed as 16 hex digits plus the terminator that hex has room for. The
// same text always gives the same key, and the key names the cache files.
std::string hash_text(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// The compiler as found on disk: another compiler, or the same one updated, builds anew.
std::string compiler_identity(const std::string& compiler) {
    std::error_code error;
    // When the path cannot be resolved, as with an empty compiler name, the name itself goes into
    // the key. Otherwise the resolved path, size and modification time make a replaced or updated
    // compiler change the key.
    const fs::path real = fs::canonical(compiler, error);
    if (error) return compiler;
    const auto size = fs::file_size(real, error);
    const auto time = fs::last_write_time(real, error).time_since_epoch().count();
    return real.string() + " " + std::to_string(size) + " " + std::to_string(time);
}

std::string cache_folder() {
    // XDG_CACHE_HOME counts only when it is an absolute path; otherwise HOME/.cache/kiv is used.
    // With neither set, the empty result makes obtain refuse.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/kiv";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.cache/kiv";
    return {};
}

// The compiler's first error, or its first line when it names none.
std::string first_error(const std::string& output) {
    size_t start = output.find("error");
    // The search backs up from the first "error" to the start of its line, so "a.c: In f\na.c:3:
    // error: x\n" gives "a.c:3: error: x". With no "error", or one on the first line, start is 0.
    start = start == std::string::npos ? 0 : output.rfind('\n', start);
    start = start == std::string::npos ? 0 : start + 1;
    return output.substr(start, output.find('\n', start) - start);
}

// The string a library records under name, when it is the one expected.
bool records(Host& host, void* library, const char* name, std::string_view expected) {
    const char* value = static_cast<const char*>(host.library_symbol(library, name));
    // Checking the terminator after the match refuses a recorded string that only begins with the
    // expected one.
    return value != nullptr && std::memcmp(value, expected.data(), expected.size()) == 0 &&
           value[expected.size()] == '\0';
}

// It keeps references to the caller's source, compiler and key, so it must not outlive them;
// prepare_native_walks uses it as a temporary within one call.
class NativeBuild {
  public:
    NativeBuild(RunData& rd, const NativeSource& source, const std::string& compiler,
                const std::string& key)
        : rd_(rd), source_(source), compiler_(compiler), key_(key) {}

    // Loads the library into rd's NativeLibrary; "" when done, else why not.
    std::string obtain() {
        const std::string folder = cache_folder();
        if (folder.empty()) return "no cache folder (neither XDG_CACHE_HOME nor HOME is set)";
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) return "the cache folder " + folder + " cannot be made: " + error.message();
        const std::string base = folder + "/walk-" + key_;
        library_path_ = base + ".so";
        source_path_ = base + ".c";
        const bool cached = fs::exists(library_path_, error);
        const bool keep = rd_.options.keep_native_source;
        // The source is written when no library is cached or when it is to be kept. The key and
        // core strings are appended as C definitions so that load can tell which walks and core
        // built the library. A cached library skips the compiler but is still checked by load.
        const bool write_source = !cached || keep;
        if (write_source) {
            const std::string text = source_.text + "\nconst char " + kKeySymbol + "[] = \"" +
                                     key_ + "\";\nconst char " + kCoreSymbol + "[] = \"" +
                                     std::string(kCoreVersion) + "\";\n";
            if (const std::string problem = save_text_file(source_path_, text); !problem.empty())
                return "the cache folder " + folder + " cannot be written: " + problem;
        }
        std::string problem = cached ? "" : build();
        if (write_source && !keep) fs::remove(source_path_, error);
        if (problem.empty()) problem = load();
        if (problem.empty() && keep)
            rd_.host.message_window("The C source of the native walks is kept in " + source_path_ +
                                    ".\n");
        return problem;
    }

  private:
    std::string build() {
        // The process id keeps concurrent builds of the same key from writing one file. The two
        // floating-point flags make each operation round as written, with no fused multiply-adds
        // or reordering.
        const std::string part = library_path_ + "." + std::to_string(::getpid()) + ".part";
        // The core's callbacks may meet an out-of-memory on their way through the walk.
        const std::vector<std::string> command = {
            compiler_,        "-O2",          "-ffp-contract=off",
            "-fno-fast-math", "-fexceptions", "-shared",
            "-fPIC",          "-o",           part,
            source_path_};
        std::string output;
        const int status = rd_.host.run_program(command, output);
        std::error_code error;
        // A negative status means the compiler could not be started, and a positive one means it
        // reported failure; either way the partial file is removed.
        if (status != 0) {
            fs::remove(part, error);
            if (status < 0) return "the C compiler " + compiler_ + " did not run: " + output;
            return "the C compiler failed: " + first_error(output);
        }
        // Renamed whole into place, so no run loads a library half written.
        fs::rename(part, library_path_, error);
        if (error) {
            fs::remove(part, error);
            return "the library cannot be stored in the cache folder: " + error.message();
        }
        return {};
    }

    std::string load() {
        Host& host = rd_.host;
        std::string error;
        void* library = host.load_library(library_path_, error);
        const std::string remedy = "; remove it to build it anew";
        if (library == nullptr)
            return "the cached library " + library_path_ + " cannot be loaded (" + error + ")" +
                   remedy;
        // A library lacking the expected key, the core version or either walk entry point is freed
        // and refused.
        if (!records(host, library, kKeySymbol, key_) ||
            !records(host, library, kCoreSymbol, kCoreVersion) ||
            host.library_symbol(library, kNativeFullName) == nullptr ||
            host.library_symbol(library, kNativeStageName) == nullptr) {
            host.free_library(library);
            return "the cached library " + library_path_ +
                   " was not built from these walks by this core" + remedy;
        }
        // The previous library is freed only after the new one has passed every check, so a
        // refused library leaves the old one in place.
        NativeLibrary& loaded = rd_.native_library;
        if (loaded.handle != nullptr) host.free_library(loaded.handle);
        loaded.handle = library;
        loaded.key = key_;
        return {};
    }

    RunData& rd_;
    const NativeSource& source_;
    const std::string& compiler_;
    const std::string& key_;
    std::string library_path_;
    std::string source_path_;
};

} // namespace

std::string find_c_compiler() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    const std::string_view folders(path);
    // PATH is split on ':' and an empty entry means the current folder, so "/usr/bin::/bin" tries
    // /usr/bin/cc, ./cc and /bin/cc. The <= lets a trailing ':' try ./cc; after the last entry,
    // start becomes size + 1 and the loop ends.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string_view::npos) end = folders.size();
        const std::string_view folder = folders.substr(start, end - start);
        const std::string candidate = std::string(folder.empty() ? "." : folder) + "/cc";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

void prepare_native_walks(RunData& rd) {
    WalkProgram& program = rd.model.program;
    // Both the option and a built walk program are needed.
    if (!rd.options.native_walk || !program.built) return;
    NativeSource source = generate_native_source(rd.model);
    const std::string compiler = find_c_compiler();
    // The key covers the generated source, the compiler's identity and the core version, so a
    // change in any of them gives a new library file.
    const std::string key = hash_text(source.text + '\n' + compiler_identity(compiler) + '\n' +
                                      std::string(kCoreVersion));
    NativeLibrary& loaded = rd.native_library;
    std::string problem;
    // A library already loaded under this key is reused without touching the cache. A key refused
    // before returns at once, which leaves the walks to the interpreter and does not repeat the
    // message.
    if (loaded.handle == nullptr || loaded.key != key) {
        if (loaded.refused_key == key) return;
        problem = compiler.empty() ? "no C compiler (cc) was found on PATH"
                                   : NativeBuild(rd, source, compiler, key).obtain();
    }
    if (!problem.empty()) {
        // Recording the key makes a later run with the same walks skip the attempt and the
        // message.
        loaded.refused_key = key;
        rd.host.message_window("Native walks not used: " + problem +
                               ". The run goes on with the interpreter.\n");
        return;
    }
    Host& host = rd.host;
    program.native.full = reinterpret_cast<NativeWalks::Function>(
        host.library_symbol(loaded.handle, kNativeFullName));
    program.native.stage = reinterpret_cast<NativeWalks::Function>(
        host.library_symbol(loaded.handle, kNativeStageName));
    program.native.values = std::move(source.values);
}

} // namespace kiv
