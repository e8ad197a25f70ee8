// The extension's script, built into vmptool so that installing needs nothing but the program.
#pragma once

#include <string_view>

namespace vmp {

std::string_view tiled_extension_script();

}  // namespace vmp
