// The one table of constants of each rolling-list program.
#pragma once

#include "list_headers.h"
#include "updater.h"

// update_list reads 5 header lines and 15 entries, then writes the new entry before the first 14,
// keeping 20 lines.
inline constexpr updater_values duviner_values = {
    .program_name = "DUVINER ",
    .answer_file = "DUVINER.ASW",
    .lock_file = "DUVINER.LCK",
    .reset_banner = "DUVINERS V2.2",
    .list_file = "LINES.DAT",
    .entry_count = 15,
    .list_header = duviner_header,
};

// Lock, answer and list names all differ from the other table's, so the two programs share only
// the menu file.
inline constexpr updater_values duvfile_values = {
    .program_name = "DUVFILE ",
    .answer_file = "DUVFILE.ASW",
    .lock_file = "DUVFILE.LCK",
    .reset_banner = "DUVfiles V2.2",
    .list_file = "FILES.DAT",
    .entry_count = 10,
    .list_header = duvfile_header,
};
