// The driver kinds whose message files the tool edits.
#pragma once

#include <array>
#include <string_view>

namespace msgconfig {

struct KnownDriver {
  std::string_view libraryName;  // as the host's driver definition holds it
  const char* filePattern;       // filled with the driver number
  int icon;                      // resource number of the tab icon
};

inline constexpr std::array<KnownDriver, 3> KnownDriverTable = {{
    {"EY36LINK", "VPIS36%02d.emm", 132},
    {"EY24DRV", "VPIS24%02d.emm", 133},
    {"EY24LINK", "VPIS2N%02d.emm", 134},
}};

}  // namespace msgconfig
