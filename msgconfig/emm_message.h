// One line of a message-enable file as a page holds it.
#pragma once

#include <cstdint>
#include <string>

namespace msgconfig {

class EmmMessage {
 public:
  // The text is kept as the file's single-byte characters so that writing it
  // back gives the same bytes.
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  int32_t Id() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Valid() const { return valid_; }
  void SetValid(bool valid) { valid_ = valid; }
  int32_t Row() const { return row_; }
  void SetRow(int32_t row) { row_ = row; }

 private:
  std::string text_ = "?";
  int32_t id_ = -1;
  bool enabled_ = false;
  bool valid_ = false;
  int32_t row_ = -1;
};

}  // namespace msgconfig
