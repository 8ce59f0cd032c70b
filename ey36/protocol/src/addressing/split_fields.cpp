/*
 * Splits text at a separator and returns the number of fields, or -1 with an empty list when the
 * text is too long.
 */
#include "ey36/split_fields.h"

namespace ey36 {

int SplitFields(std::string_view text, std::vector<std::string>* fields, char separator) {
  fields->clear();
  if (text.size() > kMaxSplitText) return -1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size() && fields->size() < kMaxFields; ++i) {
    if (text[i] == separator) {
      fields->emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // A trailing separator adds no empty field: "a:b:" gives two fields, "a::b" three.
  if (start < text.size() && fields->size() < kMaxFields) fields->emplace_back(text.substr(start));
  return int(fields->size());
}

}  // namespace ey36
