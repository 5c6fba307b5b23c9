// What block files and user blocks keep between the calls of a run: open data files and loaded
// user-block libraries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kiv/user_block.h"

#include "model/status.h"

namespace kiv {

class Host;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The open file of one DAI or DAO block.
struct DataFile {
    int block = -1;
    std::string path;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::uintmax_t budget = 0; // bytes a DAI block may still read from it
};

struct UserLibrary {
    std::string path;
    void* handle = nullptr;
    kiv_user_block_function entry = nullptr;
};

// A USR block bound to its library. Its outputs are the first cells of its real scratch; the
// user's real storage follows them.
struct UserBlock {
    int block = -1;
    int library = -1; // index in IoState::libraries, -1 while unbound
    int outputs = 0;
    std::vector<float> values;     // inputs in, outputs out
    std::vector<float> parameters; // the user's own parameters
};

struct IoState {
    IoState() = default;
    IoState(const IoState&) = delete;
    IoState& operator=(const IoState&) = delete;
    ~IoState();

    std::vector<DataFile> files; // open between run initialisation and the end of the run
    std::vector<UserLibrary> libraries;
    std::vector<UserBlock> user_blocks;
    std::vector<int> file_slot; // per block: its entry in files, -1 for none
    std::vector<int> user_slot; // per block: its entry in user_blocks, -1 for none
    std::vector<char> line;     // the line a DAI block reads
    Host* host = nullptr;       // the host that loaded the libraries
};

} // namespace kiv
