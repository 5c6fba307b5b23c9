// Transfer Optimal Values: the variables' values written into their PAR statements of the
// Text_model, so that the model text keeps the optimum.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "optim/optimisation_data.h"

namespace kiv {

// Why a transfer cannot start; the front end checks before calling.
inline constexpr std::string_view kNoCompiledModelText = "There is no compiled model present";
inline constexpr std::string_view kNoOpenDocumentText =
    "No open document produced the current KIV model";
inline constexpr std::string_view kNotCompiledText = "The model is not compiled successfully";

struct TransferResult {
    std::string text;                  // the Text_model with the new numbers
    std::vector<std::string> messages; // one per variable whose value was not written
};

// Writes the current value of every slot's variable over the number of its PAR statement in
// text, the Text_model the model was compiled from. The positions of model's names follow the
// edits, so that a later transfer finds its statements. Variables whose statements lie in an
// include file or a superblock definition are not written (their positions count from another
// text); each is reported by name.
TransferResult transfer_optimal_values(std::string_view text, Model& model,
                                       const OptimisationData& data);

} // namespace kiv
