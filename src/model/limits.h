// Capacities of the model language. Block indices are 16-bit, which bounds the rest.
#pragma once

#include <cstddef>

namespace kiv {

inline constexpr int kMaxBlocks = 32766; // 0x7FFE: 0xFFFF and -16 are order-number marks
// Every name fits the 121-byte name fields of the files (memories, run file, criterion).
inline constexpr int kMaxNameLength = 120;
inline constexpr int kMaxInputs = 64;        // inputs of a variable-input block
inline constexpr int kMaxParameters = 32;    // parameters of a variable-parameter block
inline constexpr int kMaxUsers = kMaxBlocks; // blocks that may read one block's output: all
inline constexpr int kMaxUsrBlocks = 100;    // slots of the user-block table
inline constexpr int kMaxTokens = 512;       // tokens of one input expression (and stack depth)
inline constexpr int kMaxOperators = 256;    // operators and functions of one input expression
inline constexpr int kMaxNestedFunctions = 10;
inline constexpr int kMaxParenthesisDepth =
    256; // parentheses and function calls, inside each other
inline constexpr int kMaxMessages = 100;
inline constexpr int kMaxSuperblocks = 200; // superblock definitions per compilation
inline constexpr int kMaxSuperFormals = 20; // formal inputs, and formal parameters, each
inline constexpr int kMaxSuperInner = 100;  // blocks inside one superblock definition
inline constexpr int kMaxSuperNesting = 32; // instances inside instances
// Characters the superblock expansions of one compilation may write.
inline constexpr std::size_t kMaxExpansionText = std::size_t{32} << 20;

} // namespace kiv
