// The response side's commands sent through the command senders on the instance's link; the
// threads, the disabling of spontaneous responses and the host's error channel are the
// instance's own and come as hooks (an empty hook does nothing and starts nothing).
#pragma once

#include <functional>

#include "ey36/commands/command_senders.h"
#include "ey36/response/response_env.h"

namespace ey36 {

class CommandResponseActions final : public ResponseActions {
 public:
  struct Hooks {
    std::function<void(uint16_t station, uint8_t mfa, uint8_t selector)> disableSpontan;
    // ServiceAddrThread: takes the record and frees it when it ends.
    std::function<bool(ServiceAddrThread_INFO* info)> startServiceAddrThread;
    std::function<bool()> startWaitForSemaphoreTelegramThread;
    std::function<void(int32_t msgClass, const char* text)> err;
  };

  CommandResponseActions(CommandContext& ctx, Hooks hooks) : ctx_(ctx), hooks_(std::move(hooks)) {}

  bool WritePcDateTimeToStations() override;
  bool SendWriteDW10(const RequestRecord& record) override;
  bool SendReadRequest(const RequestRecord& record) override;
  bool SendSemaphoreRequest(const RequestRecord& record, uint16_t* page) override;
  void DisableSpontanResponse(uint16_t station, uint8_t mfa, uint8_t selector) override;
  bool StartServiceAddrThread(ServiceAddrThread_INFO* info) override;
  bool StartWaitForSemaphoreTelegramThread() override;
  void Err(int32_t msgClass, const char* text) override;

 private:
  // Reads the acknowledgement of a command sent; true when it arrived whole.
  bool ReadAcknowledgement();

  CommandContext& ctx_;
  Hooks hooks_;
};

}  // namespace ey36
