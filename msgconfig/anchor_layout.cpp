/*
 * Records each child's edges, and the parent's size at the time of the first usable anchor, then
 * recomputes geometry from those records. ApplyAnchors works on both axes through Place, using the
 * total growth since that recorded size, so repeated resizes add up no drift. Children should
 * share one parent, as there is one initial size.
 */
#include "anchor_layout.h"

namespace msgconfig {
namespace {

// One direction: near and far are the recorded edges, size the current extent.
void Place(bool nearAnchored, bool farAnchored, int recordedNear, int recordedFar, int growth,
           int size, int& nearEdge, int& farEdge) {
  // With the far edge alone anchored the child moves: recorded far 390, growth 100 and size 80
  // give 410 to 490. With neither, both edges stay as passed in.
  if (nearAnchored && farAnchored) {
    nearEdge = recordedNear;
    farEdge = recordedFar + growth;
  } else if (farAnchored) {
    farEdge = recordedFar + growth;
    nearEdge = farEdge - size;
  } else if (nearAnchored) {
    nearEdge = recordedNear;
    farEdge = nearEdge + size;
  }
}

}  // namespace

void AnchorLayout::AddAnchor(QWidget* child, uint32_t flags) {
  if (flags == 0 || child == nullptr) return;
  const QRect r = child->geometry();
  // Far edges are stored as left plus width, since QRect::right() is one less.
  entries_.push_back({flags, child, r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  if ((initialWidth_ == 0 || initialHeight_ == 0) && child->parentWidget() != nullptr) {
    initialWidth_ = child->parentWidget()->width();
    initialHeight_ = child->parentWidget()->height();
  }
}

void AnchorLayout::ApplyAnchors(QWidget* parent) {
  if (parent == nullptr || initialWidth_ == 0 || initialHeight_ == 0) return;
  if (parent->window()->isMinimized()) return;
  const int width = parent->width();
  const int height = parent->height();
  for (const Entry& e : entries_) {
    QWidget* child = e.child;
    if (child == nullptr) continue;
    const QRect current = child->geometry();
    parent->update(current);
    int left = current.left();
    int right = current.left() + current.width();
    int top = current.top();
    int bottom = current.top() + current.height();
    Place(e.flags & AnchorLeft, e.flags & AnchorRight, e.left, e.right, width - initialWidth_,
          current.width(), left, right);
    Place(e.flags & AnchorTop, e.flags & AnchorBottom, e.top, e.bottom, height - initialHeight_,
          current.height(), top, bottom);
    // A parent shrunk past the near edge would give a negative extent, so it stops at zero.
    const QRect placed(left, top, qMax(0, right - left), qMax(0, bottom - top));
    if (e.flags & AnchorHideOutside) {
      if (parent->rect().contains(placed)) {
        if (child->isHidden()) child->show();
        child->setGeometry(placed);
      } else {
        child->hide();
      }
    } else {
      child->setGeometry(placed);
      child->update();
    }
  }
}

}  // namespace msgconfig
