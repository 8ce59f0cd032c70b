// A message-enable file: one line per message, "id | text | flag" CR LF.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "message_store.h"

namespace msgconfig {

// How long Commit keeps trying while a driver holds the file. A running driver
// reads it for a few milliseconds every ten seconds; meeting that read is no
// reason for an error.
struct CommitRetry {
  std::chrono::milliseconds limit{1000};
  std::chrono::milliseconds step{50};
};

class EmmFile : public MessageStore {
 public:
  EmmFile(std::string dataDirectory, std::string fileName);
  ~EmmFile() override;
  EmmFile(const EmmFile&) = delete;
  EmmFile& operator=(const EmmFile&) = delete;

  int WriteMessage(const EmmMessage& message) override;
  int ReadMessage(EmmMessage& message) override;
  // Writes go to "~" + file name; Commit replaces the file with it atomically.
  int BeginWrite() override;
  int Commit() override;
  int BeginRead() override;
  int EndRead() override;

  static int ParseLine(std::string_view line, EmmMessage& message);
  int Open(const std::string& name, bool create);
  int Close();
  int ReadLine(std::string& line);
  int WriteLine(std::string_view text);

  // While reading: the bytes from the start of the line last asked for up to
  // the end of the file, so that a save can keep what the page did not take.
  int ReadRest(std::string& rest);
  // Drops an unfinished temporary copy; the file keeps its content.
  void Discard();
  void SetCommitRetry(CommitRetry retry) { commitRetry_ = retry; }

  const std::string& FullName() const { return fullName_; }
  const std::string& TemporaryName() const { return temporaryName_; }

 private:
  void UseName(const std::string& fileName);
  // An open of the file holding the writer's roles; -1 while another open
  // forbids writing, -2 when the file does not exist.
  int HoldTarget() const;
  // HoldTarget, tried again in real time while the file stays held, up to the
  // retry limit.
  int HoldTargetRetrying() const;

  std::string dataDirectory_;
  std::string fullName_;
  std::string temporaryName_;
  CommitRetry commitRetry_;
  int fd_ = -1;
  bool writing_ = false;
  std::string buffer_;
  size_t bufferPos_ = 0;
  long long offset_ = 0;     // bytes taken from the file so far
  long long lineStart_ = 0;  // where the line last asked for began
};

}  // namespace msgconfig
