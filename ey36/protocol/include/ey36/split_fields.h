// Splitting an address text into fields at a separator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ey36 {

inline constexpr std::size_t kMaxSplitText = 32;
inline constexpr std::size_t kMaxFields = 32;

// Each separator closes one field (so two in a row give an empty field, a leading one an empty
// first field); characters after the last separator form a last field. Texts longer than 32
// characters are not split: the result is then empty and the function returns -1.
int SplitFields(std::string_view text, std::vector<std::string>* fields, char separator);

}  // namespace ey36
