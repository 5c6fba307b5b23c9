// The file of a run to file: a heading with the names of the recorded blocks, then one record
// of their outputs for every pass of the time loop in which the trigger block is on.
#pragma once

#include <string>
#include <vector>

#include "files/output_file.h"

namespace kiv {

struct Model;
struct RunFileSetup;

class RunFileWriter {
  public:
    // Starts the file setup names and writes the heading: the variables whose index is a block
    // of model, in list order. False with why in problem when the file cannot be made.
    bool open(const RunFileSetup& setup, Model& model, std::string& problem);
    bool is_open() const { return file_.is_open(); }

    // Writes a record when the trigger block is on; allocates nothing.
    void record();

    // Ends the file: it replaces the old one only when every write succeeded. False with why in
    // problem otherwise.
    bool close(std::string& problem);

  private:
    OutputFile file_;
    const float* trigger_ = nullptr;
    std::vector<const float*> outputs_;
    std::string line_;
    std::string number_;
};

} // namespace kiv
