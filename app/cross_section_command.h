// `lorvexad cross-section`: a transmission-line calculator on the field solver.
// N coplanar strips on a grounded slab; prints the two Maxwell matrices and, where
// they apply, the line's or the pair's impedances and effective permittivities.
#pragma once

#include "app/command_line.h"
#include "i18n/tr.h"

namespace lorvexad {

// The subcommand's name and its line in the program's help.
inline constexpr const char* CROSS_SECTION_COMMAND = "cross-section";
inline constexpr const char* CROSS_SECTION_SUMMARY =
    N_("поперечное сечение полосок: матрицы емкостей, Z0 и εэфф");

// argv[0] is "cross-section". Returns the exit code: 0, 2 for a usage error
// (nothing written), 3 when the solver gives no solution, 4 when the JSON file
// is not written.
int run_cross_section_command(int argc, const char* const* argv, const CliIo& io);

}  // namespace lorvexad
