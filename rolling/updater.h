// The shared flow of the two rolling-list programs, DUVINER and DUVFILE.
//
// Both read the last six-line answer record of their answer file, reset the
// file and put a confirmed answer in as the newest entry of their list file,
// or, on the install marker, add their menu command to the host's menu
// file. What differs between them is one table of `updater_values`.
#pragma once

#include <array>

#include "line_file.h"
#include <string>
#include <string_view>

struct updater_values {
    std::string_view program_name;  // 8 bytes, blank-padded, for the report
    std::string_view answer_file;
    std::string_view lock_file;     // beside the answer file, held for the run
    std::string_view reset_banner;  // line 1 of the reset record
    std::string_view list_file;
    int entry_count;
    std::array<std::string_view, 5> list_header;
};

// Lines 2 to 6 of the reset record, after the program's banner.
inline constexpr std::array<std::string_view, 5> reset_tail = {
    "by PIRNO `97", "------------", "---------", "NULLDATA", "---------"};
inline constexpr std::string_view processed_marker = "NULLDATA";
inline constexpr std::string_view install_marker = "[\xFE\xFE]";
inline constexpr std::string_view confirmation = "YES";
// The six lines appended to the host's menu file on the install marker.
inline constexpr std::array<std::string_view, 6> menu_command_record = {"", "", "`", "S25", "*4", ""};
// Begins every entry line: the box's left edge in colour 05, the text in colour 09.
inline constexpr std::string_view entry_prefix = "|05\xB3|09";

// The reset record over the whole answer file, on channel 1; given what
// intake read, only while the file is still as it was read.
void reset_answer_file(const updater_values& values, const file_stamp& read = {});
[[noreturn]] void run_updater(const updater_values& values);
void update_list(const std::string& line_1, const std::string& line_5, const updater_values& values);
void install_menu_command();
