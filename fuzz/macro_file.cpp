// A macro file of any content played to its end, with the delay of every event in each mode.
// Delays are never negative and wait only where the recording went forward; the placement and
// events read, recorded again, read back the same.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "files/macro_file.h"
#include "fuzz_support.h"

namespace {

bool same_event(const kiv::MacroEvent& a, const kiv::MacroEvent& b) {
    return a.message == b.message && a.first == b.first && a.second == b.second &&
           a.time == b.time && a.window == b.window;
}

bool same_placement(const kiv::WindowPlacement& a, const kiv::WindowPlacement& b) {
    return a.show_command == b.show_command && a.bottom == b.bottom && a.top == b.top &&
           a.left == b.left && a.right == b.right;
}

// The placement and events of the file at path; false when it does not open.
bool play(const std::string& path, kiv::WindowPlacement& placement,
          std::vector<kiv::MacroEvent>& events) {
    kiv::MacroReader reader;
    std::string problem;
    if (!reader.open(path, placement, problem)) {
        if (problem.empty() || reader.is_open()) std::abort();
        return false;
    }
    for (kiv::MacroEvent event; reader.next(event);) events.push_back(event);
    if (reader.is_open()) std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    const std::string path = fuzz::write_scratch("session.mac", fuzz::as_text(data, size));
    WindowPlacement placement;
    std::vector<MacroEvent> events;
    if (!play(path, placement, events)) return 0;
    constexpr int kSpecified = 250;
    for (size_t i = 0; i < events.size(); ++i) {
        const MacroEvent* previous = i == 0 ? nullptr : &events[i - 1];
        const bool forward = previous != nullptr && events[i].time > previous->time;
        const long recorded =
            playback_delay(previous, events[i], PlaybackDelay::Recorded, kSpecified);
        if ((forward ? recorded <= 0 : recorded != 0) ||
            playback_delay(previous, events[i], PlaybackDelay::None, kSpecified) != 0 ||
            playback_delay(previous, events[i], PlaybackDelay::Specified, kSpecified) !=
                (forward ? kSpecified : 0))
            std::abort();
    }
    const std::string again = fuzz::scratch_folder() + "/again.mac";
    MacroWriter writer;
    std::string problem;
    if (!writer.open(again, placement, problem)) std::abort();
    for (const MacroEvent& event : events) writer.record(event);
    WindowPlacement placement_again;
    std::vector<MacroEvent> events_again;
    if (!writer.close(problem) || !play(again, placement_again, events_again) ||
        !same_placement(placement_again, placement) ||
        !std::equal(events.begin(), events.end(), events_again.begin(), events_again.end(),
                    same_event))
        std::abort();
    return 0;
}
