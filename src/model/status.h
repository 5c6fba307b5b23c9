// Engine status values: 0 success, negative failures, small positive values why a run stopped.
#pragma once

namespace kiv {

inline constexpr int kStatusOk = 0;
inline constexpr int kStatusOutOfMemory = -1;
inline constexpr int kStatusUnavailable = -2;  // a data file, table or user library cannot be used
inline constexpr int kStatusFileWrite = -3;    // a DAO line could not be written
inline constexpr int kStatusFileRead = -4;     // a DAI file could not be read
inline constexpr int kStatusContinue = -6;     // the continue state cannot be used
inline constexpr int kStatusFileName = -7;     // a data-file name is invalid or shared by a DAO
inline constexpr int kStatusFilePosition = -8; // a data file cannot be positioned
inline constexpr int kStatusModelCheck = -9;
inline constexpr int kStatusParameter = -9;     // a block parameter has an illegal value
inline constexpr int kStatusTimerSetting = -10; // a used timer has ratio 0 or base step 0
inline constexpr int kStatusStepSetting = -11;  // the integration interval cannot move time on
inline constexpr int kStatusAlgebraicLoop = -16;
inline constexpr int kStatusStatement = -18;
inline constexpr int kStatusCapacity = -19;
inline constexpr int kStatusPreprocessor = -30;
inline constexpr int kStatusDefine = -31;
inline constexpr int kStatusInclude = -32;

} // namespace kiv
