// The host's menu file, which DUVINER and DUVFILE append their menu command
// to, and its lock, both named from MISC. A rewrite of it that a DOS run
// left as its new file alone is put in place at the start of every run of
// each program, so that the host never goes on without its menu.
#pragma once

#include <string_view>

inline constexpr std::string_view host_menu_file = "../MENU/AUTO.MNU";
inline constexpr std::string_view host_menu_lock = "../MENU/AUTO.LCK";
