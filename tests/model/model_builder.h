// Builds small models by hand, as the compiler would leave them before sorting: the time block
// first, then blocks by name, type, inputs (the blocks each input reads, summed) and parameters
// (block names or values). Names may refer to blocks added later.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "model/expression.h"
#include "model/model.h"

namespace kiv::test {

// Records planned blocks with add, then build makes a fresh Model from them on every call, so one
// builder can give several independent copies; build is const and leaves the plan as it was.
class ModelBuilder {
  public:
    using Input = std::vector<std::string>;

    ModelBuilder& add(std::string name, BlockTypeCode type, std::vector<Input> inputs = {},
                      std::vector<std::string> params = {}) {
        planned_.push_back(
            PlannedBlock{std::move(name), type, std::move(inputs), std::move(params)});
        return *this;
    }

    Model build() const {
        Model model;
        // All names are registered before any block is filled, which is what lets an input or
        // parameter name a block added later. Time gets text position -1 and planned blocks get
        // 10, 20, 30 and so on, so the third added block has position 30 and a message can be
        // traced to its block.
        model.add_name(NameEntry{"time", kTime, -1, 0, 0});
        for (size_t i = 0; i < planned_.size(); ++i)
            model.add_name(NameEntry{planned_[i].name, planned_[i].type, int(10 * (i + 1)), 0, 0});

        model.blocks.resize(model.names.size());
        model.references.resize(model.names.size());
        model.blocks[0].type = kTime;
        model.blocks[0].name = "time";
        for (size_t i = 0; i < planned_.size(); ++i) {
            const PlannedBlock& plan = planned_[i];
            // Block i+1 holds planned_[i] because index 0 is time.
            const auto block = std::int16_t(i + 1);
            const BlockTypeInfo& info = block_type_info(plan.type);
            BlockRecord& record = model.blocks[size_t(block)];
            record.type = plan.type;
            record.name = plan.name;
            record.int_scratch.assign(size_t(info.int_scratch), 0);
            record.real_scratch.assign(size_t(info.real_scratch), 0.0f);
            std::vector<Reference>& refs = model.references[size_t(block)].refs;
            for (size_t n = 0; n < plan.inputs.size(); ++n) {
                Postfix postfix;
                for (const std::string& name : plan.inputs[n]) {
                    const int target = find(model, name);
                    postfix.push_back(Operand::reference(target));
                    refs.push_back(Reference{std::int16_t(target), std::int16_t(n), kSourceInput});
                }
                // One add operator follows for each name after the first, so the input {"y", "u"}
                // becomes y u +.
                for (size_t k = 1; k < plan.inputs[n].size(); ++k)
                    postfix.push_back(Operand::op_code(kOpAdd));
                record.inputs.push_back(std::move(postfix));
            }
            for (size_t n = 0; n < plan.params.size(); ++n) {
                ParamEntry param;
                const int target = model.find_name(plan.params[n]);
                // A parameter that is no block name is read as a number; std::stof throws on text
                // that is neither.
                if (target < 0) {
                    param.value = std::stof(plan.params[n]);
                } else {
                    param.kind = kParamReference;
                    param.block = std::int16_t(target);
                    refs.push_back(
                        Reference{std::int16_t(target), std::int16_t(n), kSourceParameter});
                    record.params_all_literal = 0;
                }
                record.params.push_back(param);
            }
            if (plan.type == kAlb || plan.type == kAbp) ++model.alb_count;
        }
        // Users are the inverse of refs: each block that refers to b is added to the users of b.
        for (int b = 0; b < model.block_count(); ++b)
            for (const Reference& ref : model.references[size_t(b)].refs)
                model.references[size_t(ref.block)].users.push_back(std::int16_t(b));
        // Sorting and removing duplicates lists a block once even when it reads the same block
        // through several inputs or parameters.
        for (ReferenceList& list : model.references) {
            std::sort(list.users.begin(), list.users.end());
            list.users.erase(std::unique(list.users.begin(), list.users.end()), list.users.end());
        }
        return model;
    }

  private:
    struct PlannedBlock {
        std::string name;
        BlockTypeCode type;
        std::vector<Input> inputs;
        std::vector<std::string> params;
    };

    static int find(const Model& model, const std::string& name) {
        const int block = model.find_name(name);
        if (block < 0) ADD_FAILURE() << "no block " << name;
        // An unknown name fails the test and is replaced by block 0, time, so build can still
        // finish.
        return std::max(block, 0);
    }

    std::vector<PlannedBlock> planned_;
};

} // namespace kiv::test
