#include "err_channel.hpp"

#include <cstdio>

namespace qibcore {

void ErrChannel::Emit(int32_t msgClass, std::string_view text) const {
  std::shared_ptr<const qibhost::ErrSink> sink;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  // the sink runs outside the lock so that it may itself call the runtime
  if (sink) {
    (*sink)(msgClass, text);
    return;
  }
  std::fprintf(stderr, "%d %.*s\n", static_cast<int>(msgClass), static_cast<int>(text.size()),
               text.data());
}

void ErrChannel::SetSink(qibhost::ErrSink sink) {
  std::lock_guard lock(mutex_);
  if (sink)
    sink_ = std::make_shared<const qibhost::ErrSink>(std::move(sink));
  else
    sink_.reset();
}

}  // namespace qibcore
