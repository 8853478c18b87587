#pragma once

#include "core/helpers/matrix_helper.h"
#include "feature/prompt/prompt.h"

#include <gmock/gmock.h>

#include <ostream>
#include <sstream>

// Failures show a prompt as its text and type, not as bytes.
inline void PrintTo(const Prompt &prompt, std::ostream *os)
{
    *os << prompt.toString().toStdString();
}

// Equal matrices; on a failure the cells that differ, not two walls of bits.
MATCHER_P(MatrixEq, expected, "")
{
    const BoolMatrix &actual = arg;
    if (actual.size() != expected.size()) {
        *result_listener << actual.size() << " rows where " << expected.size() << " were expected";
        return false;
    }
    std::ostringstream cells;
    int differing = 0;
    for (std::size_t r = 0; r < actual.size(); ++r) {
        if (actual[r].size() != expected[r].size()) {
            *result_listener << "row " << r << " has " << actual[r].size() << " cells where " << expected[r].size() << " were expected";
            return false;
        }
        for (std::size_t c = 0; c < actual[r].size(); ++c)
            if (actual[r][c] != expected[r][c]) {
                cells << (differing++ ? ", " : "") << "[" << r << "][" << c << "] is " << actual[r][c];
            }
    }
    if (differing)
        *result_listener << differing << " differing cells: " << cells.str();
    return differing == 0;
}
