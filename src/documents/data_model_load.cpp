// get_defaults: a file read whole into an image is fitted to the workspace's present sizes in
// copies of its settings, and the copies take the workspace's place in one step. Nothing that
// can fail comes after the first change.
#include <algorithm>
#include <new>
#include <optional>
#include <unordered_map>

#include "blocks/categories.h"
#include "documents/data_model_file.h"
#include "model/limits.h"
#include "model/sorter.h"

namespace kiv {

namespace {

// Block names compared exactly, as the files store them: the first block of a name wins.
class ExactNames {
  public:
    explicit ExactNames(const Model& model) {
        index_.reserve(model.names.size());
        for (int b = 0; b < model.block_count(); ++b)
            index_.emplace(model.names[size_t(b)].name, b);
    }
    int find(const std::string& name) const {
        const auto it = index_.find(name);
        return name.empty() || it == index_.end() ? -1 : it->second;
    }

  private:
    std::unordered_map<std::string, int> index_;
};

// A memory without contents: no stored block, an empty ring.
void empty_contents(MemoryRecord& m) {
    m.stored_name.clear();
    m.stored_block = -1;
    m.start_index = 0;
    m.write_index = -1;
    m.wrapped = false;
    m.last_time = 0.0f;
    m.storage_interval = 0.0f;
    std::fill(m.values.begin(), m.values.end(), 0.0f);
}

void copy_memory_settings(const MemoryRecord& from, MemoryRecord& m) {
    m.window = from.window;
    m.minimum = from.minimum;
    m.maximum = from.maximum;
    m.colour = from.colour;
    m.hold = from.hold;
    m.legend_time = from.legend_time;
    m.legend_xy = from.legend_xy;
    m.xy_role = from.xy_role;
    m.line_style = from.line_style;
}

// The memories of the file over the present ones: the first of them take the file's settings;
// names and contents come from the file where it has them, every other memory is emptied.
Memories fitted_memories(const Memories& present, const DataModelImage& image,
                         const ExactNames* names) {
    Memories memories = present;
    const int from_file = std::min(int(image.memories.size()), memories.count());
    for (int i = 0; i < memories.count(); ++i) {
        MemoryRecord& m = memories.records[size_t(i)];
        if (i < from_file) copy_memory_settings(image.memories[size_t(i)], m);
        m.assigned_name.clear();
        if (names != nullptr && i < from_file)
            m.assigned_name = image.memories[size_t(i)].assigned_name;
        m.assigned_block = names == nullptr ? -1 : names->find(m.assigned_name);
        if (!image.contents || i >= image.contents_count) {
            empty_contents(m);
            continue;
        }
        copy_memory_contents(image.memories[size_t(i)], m);
        fit_memory_buffer(m, memories.memory_size);
        m.stored_block = names->find(m.stored_name);
    }
    // Room for any block name, which a copy does not keep: a run's stores never allocate.
    for (MemoryRecord& m : memories.records) m.stored_name.reserve(kMaxNameLength);
    memories.axis = TimeAxis{};
    for (const MemoryRecord& m : memories.records) {
        if (m.assigned_block < 0) continue;
        memories.axis = {m.start_index, m.write_index, m.wrapped, m.storage_interval};
        break;
    }
    return memories;
}

TimerTable fitted_timers(const TimerTable& present, const DataModelImage& image) {
    TimerTable timers = present;
    timers.base_step = image.timers.base_step;
    const size_t from_file = std::min(image.timers.slots.size(), timers.slots.size());
    for (size_t k = 0; k < from_file; ++k) timers.slots[k].ratio = image.timers.slots[k].ratio;
    return timers;
}

OptimisationData fitted_optimisation(const OptimisationData& present, const DataModelImage& image,
                                     const ExactNames* names) {
    OptimisationData data = present;
    const OptimisationData& file = image.optimisation;
    data.step_size = file.step_size;
    data.accuracy = file.accuracy;
    data.max_iterations = file.max_iterations;
    data.method = file.method;
    const size_t from_file = std::min(image.variables.size(), data.variables.size());
    std::copy_n(image.variables.begin(), from_file, data.variables.begin());
    for (OptVariable& v : data.variables) {
        const int block = names == nullptr ? -1 : names->find(v.name);
        v.block = block < 0 ? kNoVariableBlock : std::uint16_t(block);
    }
    data.criterion_name = names == nullptr ? std::string() : file.criterion_name;
    data.criterion_index = names == nullptr ? -1 : names->find(data.criterion_name);
    return data;
}

// Names that are no block of the Model are emptied; slots beyond the file's are empty.
RunFileSetup fitted_run_file(const RunFileSetup& present, const DataModelImage& image,
                             const ExactNames* names) {
    RunFileSetup setup;
    setup.variables.resize(present.variables.size());
    if (names == nullptr) return setup;
    const auto look_up = [&](const std::string& name, std::string& kept, int& index) {
        index = names->find(name);
        if (index >= 0) kept = name;
    };
    const RunFileSetup& file = image.run_file;
    for (size_t k = 0; k < std::min(file.variables.size(), setup.variables.size()); ++k)
        look_up(file.variables[k].name, setup.variables[k].name, setup.variables[k].index);
    look_up(file.trigger_name, setup.trigger_name, setup.trigger_index);
    setup.file_name = file.file_name;
    setup.defined = file.defined && setup.trigger_index >= 0;
    return setup;
}

Options fitted_options(const Options& present, const DataModelImage& image) {
    Options options = image.options;
    options.auto_save_includes = present.auto_save_includes;
    options.number_of_memories = present.number_of_memories;
    options.memory_size = present.memory_size;
    options.number_of_timers = present.number_of_timers;
    options.number_of_rf_blocks = present.number_of_rf_blocks;
    return options;
}

void apply_image(Workspace& ws, DataModelImage& image) {
    const bool with_model = image.option != kFileSettings;
    std::optional<ExactNames> names;
    if (with_model) names.emplace(image.model);
    const ExactNames* lookup = names ? &*names : nullptr;

    Options options = fitted_options(ws.options, image);
    TimerTable timers = fitted_timers(ws.run.timers, image);
    Memories memories = fitted_memories(ws.memories, image, lookup);
    OptimisationData optimisation = fitted_optimisation(ws.optimisation, image, lookup);
    RunFileSetup run_file = fitted_run_file(ws.run_file, image, lookup);
    ReservedFileFields reserved = image.reserved;
    if (!image.contents) {
        reserved.word5 = ws.reserved_file_fields.word5;
        reserved.legacy_records = ws.reserved_file_fields.legacy_records;
        reserved.legacy_texts = ws.reserved_file_fields.legacy_texts;
    }
    if (with_model) {
        image.model.criterion_block = optimisation.criterion_index;
        resolve_references(image.model, &ws.run.time);
    }

    if (with_model) clear_user_blocks(ws);
    ws.options = std::move(options);
    ws.run.timers = std::move(timers);
    ws.memories = std::move(memories);
    ws.optimisation = std::move(optimisation);
    ws.run_file = std::move(run_file);
    ws.reserved_file_fields = std::move(reserved);
    ws.run.step = image.current_step;
    ws.tables = std::move(image.tables);
    if (with_model) {
        // References now point into the records, which a move of the Model keeps in place.
        ws.model = std::move(image.model);
        ws.run.full_evaluation = image.full_evaluation;
        ws.run.run_done = 0;
    }
}

} // namespace

int get_defaults(Workspace& ws, const std::string& path, int option, std::int32_t checksum) {
    try {
        DataModelImage image;
        std::string message;
        const int result = read_data_model_image(path, option, checksum, image, message);
        if (result != kReadFailed && result != kReadOldVersionFailed) apply_image(ws, image);
        ws.message_buffer = std::move(message);
        return result;
    } catch (const std::bad_alloc&) {
        ws.status = Status::OutOfMemory;
        return kReadOutOfMemory;
    }
}

} // namespace kiv
