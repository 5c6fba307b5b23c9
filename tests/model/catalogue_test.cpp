// Catalogue lookups and name rules.
#include <gtest/gtest.h>

#include "model/catalogue.h"

namespace kiv {
namespace {

// keyword_lookup returns -1 for any word that is not a listed keyword. That includes types whose
// names begin with an underscore, and near misses such as "integrator".
TEST(Catalogue, KeywordLookupIgnoresCaseAndHidesUnderscoreTypes) {
    EXPECT_EQ(keyword_lookup("INT"), kInt);
    EXPECT_EQ(keyword_lookup("Usr"), kUsr);
    EXPECT_EQ(keyword_lookup("demux"), kDemux);
    EXPECT_EQ(keyword_lookup("-gy-"), kGy);
    EXPECT_EQ(keyword_lookup("_time"), -1);
    EXPECT_EQ(keyword_lookup("_abp"), -1);
    EXPECT_EQ(keyword_lookup("integrator"), -1);
}

TEST(Catalogue, ShapesAndTemplates) {
    EXPECT_EQ(block_type_info(kRelay).inputs, 3);
    // A negative count marks a lower bound rather than an exact number, as the comment on DAO
    // shows.
    EXPECT_EQ(block_type_info(kDao).inputs, -2); // at least 2
    EXPECT_EQ(block_type_info(kUsr).parameters, -4);
    EXPECT_EQ(block_type_info(kZzz).has_state, 1);
    // The hidden type ABP has the template text "Invalid type", while TRG gives "Illegal type" and
    // belongs to no category.
    EXPECT_EQ(block_template(kAbp), "Invalid type");
    EXPECT_EQ(block_template(kTrg), "Illegal type");
    EXPECT_EQ(block_template(kGain), "name GAIN input par: gain;");
    EXPECT_EQ(block_category(kTrg), "");
    EXPECT_EQ(block_category(kSource), "Bondgraph");
    int listed = 0;
    for (const BlockCategory& category : block_categories()) listed += int(category.members.size());
    EXPECT_EQ(listed, 72); // every type but _abp, _asp, _time and trg
    // The index 6 names the method keyword "rk4vr", which the name rules below still accept as an
    // ordinary, unreserved name.
    EXPECT_EQ(method_keyword(6), "rk4vr");
}

TEST(Catalogue, NameRules) {
    struct Case {
        const char* name;
        bool legal;
        bool reserved;
    };
    // In these cases, legality and reservation are checked separately. Reserved names such as
    // "Time" and "Gain" are still legal, "_time" is reserved yet illegal, and a dot is allowed
    // inside a name but not at its start.
    const Case cases[] = {
        {"x", true, false},     {"Time", true, true}, {"PI", true, true},    {"Gain", true, true},
        {"rk4vr", true, false}, {"2x", false, false}, {"_x", false, false},  {".x", false, false},
        {"a-b", false, false},  {"a.b", true, false}, {"a+b", false, false}, {"x|y", false, false},
        {"_time", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_legal_name(c.name), c.legal) << c.name;
        EXPECT_EQ(is_reserved_name(c.name), c.reserved) << c.name;
    }
}

} // namespace
} // namespace kiv
