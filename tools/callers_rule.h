// The callers' control-byte rule, which edit and import put a sysop's text
// through, as the programs do with what callers type.
//
// TODO: runtime/strings.h is to provide callers_text; this stand-in passes
// the text unchanged until it does, and goes then.
#pragma once

#include <string>
#include <string_view>

inline std::string callers_text(std::string_view text) { return std::string(text); }
