// The block types: their catalogue rows from block_types.def, the browser categories, the
// keyword lookup and the name rules.
#include "model/catalogue.h"

#include <algorithm>
#include <cctype>

namespace kiv {

namespace {

// Each X-macro row is stored at the index given by its code, not at its row position, so
// kBlockTypes is indexed by type code; every_code_once makes sure each index gets exactly one row.
constexpr std::array<BlockTypeInfo, kBlockTypeCount> make_block_types() {
    std::array<BlockTypeInfo, kBlockTypeCount> types{};
#define KIV_BLOCK_TYPE(code, name, keyword, inputs, output_listed, parameters, fixed_leading,      \
                       int_scratch, real_scratch, has_state, kind_min, kind_max, keeps_output,     \
                       timer_parameter, text_parameter, integrating, always_evaluated, category,   \
                       statement_template)                                                         \
    types[code] =                                                                                  \
        BlockTypeInfo{keyword,           inputs,      output_listed,    parameters,                \
                      fixed_leading,     int_scratch, real_scratch,     has_state,                 \
                      kind_min,          kind_max,    keeps_output,     timer_parameter,           \
                      text_parameter,    integrating, always_evaluated, BrowserCategory::category, \
                      statement_template};
#include "model/block_types.def"
#undef KIV_BLOCK_TYPE
    return types;
}

// The codes in the order of the list: the browser's order.
constexpr std::array<BlockTypeCode, kBlockTypeCount> kBrowserOrder = {{
#define KIV_BLOCK_TYPE(code, ...) code,
#include "model/block_types.def"
#undef KIV_BLOCK_TYPE
}};

} // namespace

// Declared extern in the header so that the evaluation walk reads it inline.
extern const std::array<BlockTypeInfo, kBlockTypeCount> kBlockTypes;
// The constexpr definition matches the extern declaration, so the whole table is built at compile
// time.
constexpr std::array<BlockTypeInfo, kBlockTypeCount> kBlockTypes = make_block_types();

namespace {

// Checks that every code in the list is within 0..kBlockTypeCount-1 and occurs exactly once.
// Because the list has kBlockTypeCount entries, it is then a permutation of the codes, and no
// kBlockTypes entry is left value-initialised.
constexpr bool every_code_once() {
    std::array<int, kBlockTypeCount> seen{};
    for (BlockTypeCode code : kBrowserOrder) {
        if (code < 0 || code >= kBlockTypeCount) return false;
        ++seen[size_t(code)];
    }
    for (int n : seen)
        if (n != 1) return false;
    return true;
}
static_assert(every_code_once(), "every type code appears once in block_types.def");

// Indexed by the BrowserCategory value; None has no name and is never looked up here.
constexpr std::array<std::string_view, 10> kCategoryNames = {
    "Continuous", "Discrete",   "Logical + Ctrl", "Nonlinear", "Input-Output",
    "Electrical", "Arithmetic", "Auxiliary",      "Bondgraph", "Discrete-Event"};

// Each category's members stand together in the list.
constexpr std::array<BlockCategory, kCategoryNames.size()> make_categories() {
    // For each category, the run of consecutive list entries starting at its first member is
    // taken. A member that stands apart from that run is not included. A category without members
    // gets first = last = list size, which gives an empty span.
    std::array<BlockCategory, kCategoryNames.size()> categories{};
    for (size_t c = 0; c < categories.size(); ++c) {
        size_t first = 0;
        while (first < kBrowserOrder.size() &&
               size_t(kBlockTypes[size_t(kBrowserOrder[first])].category) != c)
            ++first;
        size_t last = first;
        while (last < kBrowserOrder.size() &&
               size_t(kBlockTypes[size_t(kBrowserOrder[last])].category) == c)
            ++last;
        categories[c] = {
            kCategoryNames[c],
            std::span<const BlockTypeCode>(kBrowserOrder).subspan(first, last - first)};
    }
    return categories;
}

constexpr std::array<BlockCategory, kCategoryNames.size()> kCategories = make_categories();

} // namespace

// SERV with 3 inputs gets max(6, the catalogue's real_scratch) cells; any other type gets the
// catalogue's count.
int real_scratch_size(BlockTypeCode code, int inputs) {
    return std::max(code == kServ ? 2 * inputs : 0, int(block_type_info(code).real_scratch));
}

int int_scratch_size(BlockTypeCode code, int inputs) {
    return std::max(code == kDevx ? 2 * inputs : 0, int(block_type_info(code).int_scratch));
}

std::string_view block_template(BlockTypeCode code) {
    return kBlockTypes[size_t(code)].statement_template;
}

std::string_view block_category(BlockTypeCode code) {
    const auto category = size_t(kBlockTypes[size_t(code)].category);
    // A category past the names, which is None, maps to "".
    return category < kCategoryNames.size() ? kCategoryNames[category] : std::string_view{};
}

std::span<const BlockCategory> block_categories() {
    return kCategories;
}

// method is used directly as an index into kIntegrationMethods.
std::string_view method_keyword(int method) {
    return kIntegrationMethods[size_t(method)].keyword;
}

// Matching ignores case, and the first method in table order wins.
std::optional<IntegrationMethod> method_by_command_name(std::string_view name) {
    for (const IntegrationMethodInfo& info : kIntegrationMethods)
        if (names_equal(name, info.command_name)) return info.method;
    return std::nullopt;
}

// Equal lengths are required first. The cast to unsigned char keeps tolower defined for bytes
// above 127.
bool names_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The scan runs in code order, so when two keywords match the same word, the lower code wins.
int keyword_lookup(std::string_view word) {
    if (!word.empty() && word[0] == '_') return -1;
    for (int code = 0; code < kBlockTypeCount; ++code)
        if (names_equal(word, kBlockTypes[size_t(code)].keyword)) return code;
    return -1;
}

// A name may not start with "_", a digit or ".", and may contain no operator or punctuation
// character: "x1" passes, "1x" and "a-b" do not. An empty name passes.
bool is_legal_name(std::string_view name) {
    if (!name.empty() && std::string_view("_0123456789.").find(name[0]) != std::string_view::npos)
        return false;
    return name.find_first_of("^*/+-(),!><=|&") == std::string_view::npos;
}

// Every catalogue keyword is reserved, including those starting with "_", and so are "time" and
// "pi", without regard to case.
bool is_reserved_name(std::string_view name) {
    if (names_equal(name, "time") || names_equal(name, "pi")) return true;
    return std::any_of(kBlockTypes.begin(), kBlockTypes.end(),
                       [&](const BlockTypeInfo& info) { return names_equal(name, info.keyword); });
}

// Only the characters are checked, not the number's form: "3.5e+2" and "--" both pass, while ""
// does not.
bool is_number_text(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789.eE-+") == std::string_view::npos;
}

} // namespace kiv
