// Every example model runs through the kiv tool and prints the Table output kept beside this
// file in golden/: numbers agree within a small relative tolerance, everything else exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/kiv_process.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::file_text;
using kiv::test::Printed;
using kiv::test::shell;

struct GoldenRun {
    std::string model;    // below examples/
    std::string args;     // run from inside examples/
    std::string expected; // file below golden/
};

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// golden/examples.txt: "MODEL | ARGUMENTS | EXPECTED" per line; "#" starts a comment line.
std::vector<GoldenRun> golden_runs() {
    std::vector<GoldenRun> runs;
    std::ifstream in(fs::path(KIV_GOLDEN) / "examples.txt");
    if (!in) ADD_FAILURE() << "cannot read golden/examples.txt";
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t bar1 = line.find('|');
        const size_t bar2 = line.find('|', bar1 + 1);
        if (bar2 == std::string::npos) {
            ADD_FAILURE() << "golden/examples.txt: expected MODEL | ARGUMENTS | EXPECTED: " << line;
            continue;
        }
        runs.push_back({trimmed(line.substr(0, bar1)),
                        trimmed(line.substr(bar1 + 1, bar2 - bar1 - 1)),
                        trimmed(line.substr(bar2 + 1))});
    }
    return runs;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        // The time column ends in ':' ("2.5:"); the colon is text, the rest a number.
        if (word.size() > 1 && word.back() == ':') {
            words.push_back(word.substr(0, word.size() - 1));
            words.push_back(":");
        } else {
            words.push_back(word);
        }
    }
    return words;
}

bool is_number(const std::string& word, double& value) {
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return !word.empty() && *end == '\0';
}

// Within 1e-4 of their size, or within 1e-6 near zero (where a float's last bits show).
bool close(double expected, double actual) {
    return std::fabs(expected - actual) <=
           1e-4 * std::max(std::fabs(expected), std::fabs(actual)) + 1e-6;
}

// "" when the tables agree, else where they part.
std::string table_difference(const std::string& expected, const std::string& actual) {
    std::istringstream want(expected);
    std::istringstream got(actual);
    std::string w;
    std::string g;
    for (int number = 1;; ++number) {
        const bool more_wanted = static_cast<bool>(std::getline(want, w));
        const bool more_got = static_cast<bool>(std::getline(got, g));
        if (!more_wanted && !more_got) return "";
        const std::string where =
            "line " + std::to_string(number) + ":\n  expected '" + w + "'\n  printed  '" + g + "'";
        if (more_wanted != more_got || w.size() != g.size()) return where;
        const std::vector<std::string> ws = words_of(w);
        const std::vector<std::string> gs = words_of(g);
        if (ws.size() != gs.size()) return where;
        for (size_t k = 0; k < ws.size(); ++k) {
            double a = 0.0;
            double b = 0.0;
            if (ws[k] == gs[k]) continue;
            if (!is_number(ws[k], a) || !is_number(gs[k], b) || !close(a, b)) return where;
        }
    }
}

TEST(ExamplesTest, EveryExamplePrintsItsGoldenTable) {
    const std::vector<GoldenRun> runs = golden_runs();
    std::set<std::string> covered;
    for (const GoldenRun& run : runs) {
        covered.insert(run.model);
        const fs::path expected = fs::path(KIV_GOLDEN) / run.expected;
        ASSERT_TRUE(fs::exists(expected)) << expected;
        const Printed r =
            shell("cd '" + std::string(KIV_EXAMPLES) + "' && KIV_USER_PATH='" +
                  KIV_EXAMPLE_BLOCK_DIR + "' '" + KIV_CLI + "' run " + run.model + " " + run.args);
        const std::string says = run.model + " " + run.args;
        EXPECT_EQ(r.status, 0) << says << ": " << r.err;
        // The run time comes last; a user-block library loaded is told before it.
        const size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;
        EXPECT_EQ(r.err.compare(last_line, 18, "This run required "), 0) << says << ": " << r.err;
        EXPECT_EQ(table_difference(file_text(expected), r.out), "") << says;
    }
    for (const auto& entry : fs::recursive_directory_iterator(KIV_EXAMPLES)) {
        if (entry.path().extension() != ".kim") continue;
        const std::string model = fs::relative(entry.path(), KIV_EXAMPLES).string();
        EXPECT_EQ(covered.count(model), 1u) << model << " has no golden run";
    }
}

// The comparison itself: it forgives the last digits of a number and nothing else.
TEST(ExamplesTest, GoldenComparisonForgivesOnlyRounding) {
    const std::string table =
        "      Time:          x\n\n         0:     1.0001\n        .5: -8.7423E-8\n";
    const struct {
        const char* printed;
        bool same;
    } cases[] = {
        {"      Time:          x\n\n         0:    1.00011\n        .5:  1.1925E-7\n", true},
        {"      Time:          x\n\n         0:    1.00031\n        .5: -8.7423E-8\n", false},
        {"      Time:          y\n\n         0:     1.0001\n        .5: -8.7423E-8\n", false},
        {"      Time:          x\n\n         0:     1.0001\n        .5:   -0.00002\n", false},
        {"      Time:          x\n\n         0:     1.0001\n", false},
        {"      Time:          x\n\n         0:     1.0001\n        .5: -8.7423E-8\n"
         "         1:          0\n",
         false},
        {"      Time:          x\n\n         0;     1.0001\n        .5: -8.7423E-8\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table_difference(table, c.printed).empty(), c.same) << c.printed;
}

} // namespace
