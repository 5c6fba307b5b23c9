// The fixed parts of the defaults and Data_model file layout, shared by its writer and reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/model.h"

namespace kiv::data_model_layout {

inline constexpr std::string_view kVersion = "KIV/w version 0.01 -- PC";
inline constexpr std::size_t kVersionField = 25;
// Files of the two earlier versions, which this system does not read.
inline constexpr std::string_view kOldVersions[] = {"KIV/c version 1.00 -- PC",
                                                    "KIV/c version 1.01 -- PC"};

// Opens the model section and the memory contents section.
inline constexpr std::array<std::uint8_t, 10> kSectionMarker = {0x0B, 0x16, 0x21, 0x2C, 0x37,
                                                                0x42, 0x4D, 0x58, 0x63, 0x64};
// Zero bytes that close the settings section and the model section.
inline constexpr std::size_t kPadding = 4000;

// Fixed text fields: the string, its NUL, zeros up to the width.
inline constexpr std::size_t kNameField = 121; // memory, criterion and run-file names
inline constexpr std::size_t kBlockNameField = 122;
inline constexpr std::size_t kVariableNameField = 124;
inline constexpr std::size_t kSuperNameField = 124;
inline constexpr std::size_t kTableNameField = 15;
inline constexpr std::size_t kRunFilePathField = 260;
inline constexpr std::size_t kTitleField = 80;

// Records stored as byte images, with the sizes of the fixed part of each.
inline constexpr std::size_t kMemoryWords = 16;
inline constexpr std::size_t kVariableSlotBytes = 140;
inline constexpr std::size_t kBlockImageBytes = 56;
inline constexpr std::size_t kInputSlotBytes = 8;
inline constexpr std::size_t kOperandBytes = 8;
inline constexpr std::size_t kParamBytes = 8;
inline constexpr std::size_t kReferenceListBytes = 16;
inline constexpr std::size_t kReferenceBytes = 6;
inline constexpr std::size_t kNameEntryBytes = 132;
inline constexpr std::size_t kSuperNameBytes = 128;
inline constexpr std::size_t kTable1Bytes = 12;
inline constexpr std::size_t kTable2Bytes = 16;

// The run regions, two words each, in file order, with the type of the blocks of each.
inline constexpr std::array<StateGroup Model::*, 8> kRunRegions = {
    &Model::inl, &Model::inr, &Model::zzz, &Model::zzl,
    &Model::zdl, &Model::tde, &Model::tdv, &Model::dev};
inline constexpr std::array<BlockTypeCode, 8> kRunRegionTypes = {kInl, kInr, kZzz, kZzl,
                                                                 kZdl, kTde, kTdv, kDev};

} // namespace kiv::data_model_layout
