// How a page reads and writes its messages.
#pragma once

#include "emm_message.h"

namespace msgconfig {

// Result codes; they appear in the page's error boxes.
enum EmmResult : int {
  kEmmOk = 0,
  kEmmNoStore = 1,
  kEmmEndOfFile = 2,
  kEmmBadLine = 3,
  kEmmOpenFailed = 4,
  kEmmCloseFailed = 5,
  kEmmWriteFailed = 6,
  kEmmReadFailed = 7,
  kEmmNotOpen = 8,
};

class MessageStore {
 public:
  virtual ~MessageStore() = default;
  virtual int WriteMessage(const EmmMessage& message) = 0;
  virtual int ReadMessage(EmmMessage& message) = 0;
  virtual int BeginWrite() = 0;
  virtual int Commit() = 0;
  virtual int BeginRead() = 0;
  virtual int EndRead() = 0;
};

}  // namespace msgconfig
