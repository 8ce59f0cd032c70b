// Driver banners are code page 437 bytes; the terminal wants UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qibhost_program {

// Control characters other than line feeds are left out.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace qibhost_program
