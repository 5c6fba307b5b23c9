// The compiled walks as C source for a native library, and the run of a walk through it.
#pragma once

#include <string>
#include <vector>

#include "blocks/evaluate.h"

namespace kiv {

// What the generated code is handed on every walk: its value slots and the core's callbacks.
// The generated source declares the same record as struct kiv_native_call.
struct NativeCall {
    float* const* value;
    void* core;
    void (*record)(void* core, int position);   // runs one record as the compiled walk does
    float (*apply)(int code, float a, float b); // an operator the core computes
    char* blocks;                               // the model's block records, where most values live
    float* derivative;                          // the model's derivatives
};

// The functions a native library exports for the two walks.
inline constexpr const char* kNativeFullName = "kiv_walk_full";
inline constexpr const char* kNativeStageName = "kiv_walk_stage";

struct NativeSource {
    std::string text;           // C, defining kNativeFullName and kNativeStageName
    std::vector<float*> values; // the slots the text indexes, in its numbering
};

// The C text of the model's compiled walks (build_walk_program first): the same float operations
// in the same order as run_walk_program, the records it does not spell out run by the core. The
// text depends only on the walks' shape and the block records' layout, not on where the values
// live or what they are.
NativeSource generate_native_source(const Model& model);

// Runs the whole of walk through fn, one of the model's native walks: the same results, bit for
// bit, as run_walk_program over the same positions.
void run_native_walk(EvalContext& c, const Walk& walk, NativeWalks::Function fn);

} // namespace kiv
