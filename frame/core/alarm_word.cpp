/*
 * Holds a set of alarm bits behind one lock and hands the whole word to an installed writer. The
 * changing methods edit the word and call Publish before releasing the lock, so words reach the
 * writer in the order of the changes. WriteToErrCodeTag is a writer body that looks up a gate and
 * stores the word in it.
 */
#include "frame/alarm_word.h"

#include <mutex>

#include "qibcore.h"

namespace frame {

void AlarmWord::SetWriter(Writer write) {
  std::lock_guard guard(lock_);
  write_ = std::move(write);
}

void AlarmWord::SetReaction(uint32_t bits, Reaction reaction) {
  std::lock_guard guard(lock_);
  reactionBits_ = bits;
  reaction_ = std::move(reaction);
}

void AlarmWord::Set(uint32_t word) {
  std::lock_guard guard(lock_);
  word_ = word;
  Publish();
}

void AlarmWord::SetBits(uint32_t bits) {
  Reaction reaction;
  {
    std::lock_guard guard(lock_);
    // The match is exact: with a reaction on 0x4, a call with 0x6 does not run it.
    if (reaction_ && bits == reactionBits_) reaction = reaction_;
  }
  // Outside the lock: the reaction writes gates and may touch the word.
  if (reaction) reaction();
  std::lock_guard guard(lock_);
  // Only the bits not yet set count; one already set must not hold back
  // the others of the same call.
  if ((word_ | bits) == word_) return;
  word_ |= bits;
  Publish();
}

void AlarmWord::ClearBits(uint32_t bits) {
  std::lock_guard guard(lock_);
  if ((word_ & bits) == 0) return;
  word_ &= ~bits;
  Publish();
}

void AlarmWord::Pulse(uint32_t bits) {
  std::lock_guard guard(lock_);
  word_ |= bits;
  Publish();
  // Bits that were already set before the pulse end up cleared too.
  word_ &= ~bits;
  Publish();
}

uint32_t AlarmWord::Value() const {
  std::lock_guard guard(lock_);
  return word_;
}

// Callers hold lock_; the writer's result is dropped, so word_ keeps its new value even when the
// write fails.
void AlarmWord::Publish() {
  if (write_) write_(word_);
}

bool WriteToErrCodeTag(const ErrCodeTag& tag, uint32_t word, Reporter& reporter) {
  uint32_t gateId = 0;
  if (QibGetGateIdByAddressStr(tag.clientId, tag.driverNumber, kAlarmGate, &gateId) != QIB_OK) {
    reporter.Report(tag.msgNotFound, kClassInfo, static_cast<int>(tag.driverNumber), kAlarmGate);
    return false;
  }
  if (QibPutGateVal(tag.clientId, gateId, 2, static_cast<double>(word), 0, 0) != QIB_OK) {
    reporter.Report(tag.msgNotUpdated, kClassInfo, static_cast<int>(tag.driverNumber), kAlarmGate);
    return false;
  }
  return true;
}

}  // namespace frame
