// Function generators on tables: FNG interpolates a 1-dimensional table (linear or quadratic),
// FNG2 a 2-dimensional one (bilinear).
#include <cmath>

#include "blocks/categories.h"
#include "run_data/run_data.h"
#include "run_data/table_store.h"

namespace kiv {

namespace {

// Status of a run whose function generator has no usable table.

// The interval a position falls in, kept within the table so that a value that is not a
// number never reads outside it.
int interval_index(float k, int n) {
    if (!(k >= 0.0f)) return 0;
    if (k >= float(n - 2)) return n - 2;
    return static_cast<int>(k);
}

void evaluate_fng(EvalContext& c, const Table1& table) {
    const float* p = c.p;
    const float* v = table.values.data();
    const int n = table.points();
    const float last = float(n - 1);
    const float pos = (c.u[0] - p[0]) / (p[1] - p[0]) * last;
    const float k = std::trunc(pos + 1.0f) - 1.0f;
    const int j = interval_index(k, n);
    const float a = v[j];
    const float b = v[j + 1];
    float& y = c.y();
    if (p[2] >= 1.0f && p[2] < 2.0f) { // linear, extrapolated with the end intervals
        if (k < 0.0f)
            y = (b - a) * pos + a;
        else if (k < last)
            y = (b - a) * (pos - k) + a;
        else
            y = (pos - last) * (b - a) + b;
    } else if (k < 0.0f) { // quadratic, held at the end values
        y = a;
    } else if (k >= last) {
        y = b;
    } else if (j < n - 2) { // the parabola through v[j], v[j + 1], v[j + 2]
        const float cc = v[j + 2];
        const float d = pos - k;
        y = ((a - 2.0f * b + cc) * d - 3.0f * a - cc + 4.0f * b) * d * 0.5f + a;
    } else { // the last interval has no third point: linear there
        y = (pos - last) * (b - a) + b;
    }
}

struct Cell {
    int index;      // the first of the two rows (columns) that enclose the position
    float fraction; // where the position lies between them, 0 .. 1
};

// Inside the table the last row (column) belongs to the last interval.
Cell locate(float u, float low, float high, int n) {
    const float pos = (u - low) / (high - low) * float(n - 1);
    float k = std::trunc(pos + 1.0f) - 1.0f;
    if (k == float(n - 1)) k = float(n - 2);
    return {interval_index(k, n), pos - k};
}

// Zero outside the table's rectangle, bilinear inside.
void evaluate_fng2(EvalContext& c, const Table2& table) {
    const float* p = c.p;
    const float ux = c.u[0];
    const float uy = c.u[1];
    if (ux < p[0] || ux > p[1] || uy < p[2] || uy > p[3]) {
        c.y() = 0.0f;
        return;
    }
    const Cell x = locate(ux, p[0], p[1], table.nx);
    const Cell y = locate(uy, p[2], p[3], table.ny);
    const int i = x.index;
    const int j = y.index;
    const float fx = x.fraction;
    const float fy = y.fraction;
    c.y() = (table.at(i + 1, j) * (1.0f - fy) + table.at(i + 1, j + 1) * fy) * fx +
            (table.at(i, j) * (1.0f - fy) + table.at(i, j + 1) * fy) * (1.0f - fx);
}

} // namespace

void evaluate_tables(EvalContext& c) {
    const TableStore& tables = c.rd.tables;
    const int index = c.block->int_scratch[0];
    if (c.block->type == kFng) {
        if (index >= 0 && index < tables.count1() && tables.one[size_t(index)].points() >= 2)
            evaluate_fng(c, tables.one[size_t(index)]);
    } else if (index >= 0 && index < tables.count2()) {
        const Table2& table = tables.two[size_t(index)];
        if (table.nx >= 2 && table.ny >= 2) evaluate_fng2(c, table);
    }
}

// Binds the block to its table by name; a table too small to interpolate in is refused here.
Status init_tables(RunData& rd, int block, int pass, bool fresh) {
    (void)pass, (void)fresh;
    BlockRecord& b = rd.model.blocks[size_t(block)];
    const bool two = b.type == kFng2;
    const int index = find_table(rd.tables, b.text_parameter, two);
    const char* table = b.text_parameter.c_str();
    const char* name = b.name.c_str();
    std::string problem;
    if (index < 0)
        problem = format_message("Table %s used by block %s not yet defined.\n", table, name);
    else if (!two && rd.tables.one[size_t(index)].points() < 2)
        problem =
            format_message("Table %s used by block %s has fewer than 2 values.\n", table, name);
    else if (two && (rd.tables.two[size_t(index)].nx < 2 || rd.tables.two[size_t(index)].ny < 2))
        problem = format_message(
            "Table %s used by block %s has fewer than 2 rows or fewer than 2 columns.\n", table,
            name);
    if (!problem.empty()) {
        rd.status = Status::Unavailable;
        add_block_message(rd.messages, rd.model, block, problem, rd.status);
        return rd.status;
    }
    b.int_scratch[0] = static_cast<std::int16_t>(index);
    return Status::Ok;
}

} // namespace kiv
