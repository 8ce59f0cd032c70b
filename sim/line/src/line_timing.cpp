/*
 * Queues bytes in batches and works out arrival times from each batch's start and settings instead
 * of storing one per byte. Put chains a batch behind the traffic already on the wire, and
 * TakeArrived removes bytes from the front in the same order. The pending count and the idle time
 * are kept in step with the queue.
 */
#include "sim/line/line_timing.h"

#include <algorithm>

namespace sim::line {

void WireDirection::Put(std::span<const uint8_t> bytes, int64_t nowNs,
                        const LineSettings& settings) {
  if (bytes.empty()) return;
  Batch batch;
  batch.bytes.assign(bytes.begin(), bytes.end());
  // A batch put at 3 ms on a wire busy until 5 ms starts at 5 ms. The initial INT64_MIN lets the
  // first one start at once.
  batch.startNs = std::max(nowNs, idleAtNs_);
  batch.settings = settings;
  idleAtNs_ = batch.ArrivalNs(batch.bytes.size() - 1);
  pending_ += batch.bytes.size();
  batches_.push_back(std::move(batch));
}

std::size_t WireDirection::TakeArrived(int64_t nowNs, std::vector<uint8_t>& out) {
  std::size_t count = 0;
  while (!batches_.empty()) {
    Batch& front = batches_.front();
    // Arrival times grow with the index: find the first byte still on its way.
    std::size_t lo = front.taken, hi = front.bytes.size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (front.ArrivalNs(mid) <= nowNs) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    out.insert(out.end(), front.bytes.begin() + std::ptrdiff_t(front.taken),
               front.bytes.begin() + std::ptrdiff_t(lo));
    if (lo > front.taken) lastTakenNs_ = front.ArrivalNs(lo - 1);
    count += lo - front.taken;
    pending_ -= lo - front.taken;
    front.taken = lo;
    // Later batches start no earlier than this one ends, so none of their bytes can have arrived.
    // A finished batch is dropped, which keeps the front one pending.
    if (lo < front.bytes.size()) break;
    batches_.pop_front();
  }
  return count;
}

int64_t WireDirection::ArrivalNs(std::size_t ahead) const {
  for (const Batch& batch : batches_) {
    const std::size_t left = batch.bytes.size() - batch.taken;
    if (ahead < left) return batch.ArrivalNs(batch.taken + ahead);
    ahead -= left;
  }
  return kNever;
}

int64_t WireDirection::BatchEndNs() const {
  if (batches_.empty()) return kNever;
  return batches_.front().ArrivalNs(batches_.front().bytes.size() - 1);
}

void WireDirection::Clear() {
  batches_.clear();
  pending_ = 0;
  // lastTakenNs_ stays, since it tells of bytes already handed out.
  idleAtNs_ = INT64_MIN;
}

}  // namespace sim::line
