// Engine status values: 0 success, negative failures, small positive values why a run stopped.
#pragma once

namespace kiv {

inline constexpr int kStatusOk = 0;
inline constexpr int kStatusOutOfMemory = -1;
inline constexpr int kStatusModelCheck = -9;
inline constexpr int kStatusAlgebraicLoop = -16;
inline constexpr int kStatusStatement = -18;
inline constexpr int kStatusCapacity = -19;
inline constexpr int kStatusPreprocessor = -30;
inline constexpr int kStatusDefine = -31;
inline constexpr int kStatusInclude = -32;

} // namespace kiv
