// Moves and stretches child windows when their parent changes size: each
// anchored edge keeps its distance from the same edge of the parent.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace msgconfig {

enum AnchorFlag : uint32_t {
  AnchorLeft = 1,
  AnchorRight = 2,
  AnchorTop = 4,
  AnchorBottom = 8,
  AnchorHideOutside = 16,
};

class AnchorLayout {
 public:
  void AddAnchor(QWidget* child, uint32_t flags);
  void ApplyAnchors(QWidget* parent);

  int InitialWidth() const { return initialWidth_; }
  int InitialHeight() const { return initialHeight_; }

 private:
  struct Entry {
    uint32_t flags;
    QPointer<QWidget> child;
    int left, top, right, bottom;
  };
  std::vector<Entry> entries_;
  int initialWidth_ = 0;
  int initialHeight_ = 0;
};

}  // namespace msgconfig
