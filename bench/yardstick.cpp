// A yardstick as a program of its own, for timing whole processes against `kiv run`: prints
// the workload's output points as a table (time and values) on stdout.
#include <cstdio>
#include <cstring>

#include "yardsticks.h"

namespace {

struct Printer {
    template <typename... V> void store(float t, V... values) {
        std::printf("%11.4g:", double(t));
        ((std::printf(" %10.4g", double(values))), ...);
        std::printf("\n");
    }
};

} // namespace

int main(int argc, char** argv) {
    Printer printer;
    const char* workload = argc > 1 ? argv[1] : "";
    if (std::strcmp(workload, "w1") == 0) {
        yardstick::van_der_pol(printer);
    } else if (std::strcmp(workload, "w2") == 0) {
        yardstick::lag_chain(printer);
    } else if (std::strcmp(workload, "w3") == 0) {
        yardstick::pi_motor(printer);
    } else {
        std::fprintf(stderr, "usage: yardstick w1|w2|w3\n");
        return 2;
    }
    return 0;
}
