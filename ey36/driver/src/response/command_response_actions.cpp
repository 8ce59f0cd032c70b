#include "ey36/response/command_response_actions.h"

#include "ey36/link/telegram_link.h"

namespace ey36 {

bool CommandResponseActions::ReadAcknowledgement() {
  return ctx_.link && ey36::ReadAcknowledgement(*ctx_.link);
}

bool CommandResponseActions::WritePcDateTimeToStations() {
  return ey36::WritePcDateTimeToStations(ctx_) == kCommandOk;
}

bool CommandResponseActions::SendWriteDW10(const RequestRecord& record) {
  return ey36::SendWriteDW10(ctx_, record) && ReadAcknowledgement();
}

bool CommandResponseActions::SendReadRequest(const RequestRecord& record) {
  return ey36::SendReadRequest(ctx_, record) && ReadAcknowledgement();
}

bool CommandResponseActions::SendSemaphoreRequest(const RequestRecord& record, uint16_t* page) {
  // The flag covers just this one send; left set, it would still be up for the next ordinary read
  // through the same context.
  ctx_.semaphoreRead = true;
  const bool sent = ey36::SendReadRequest(ctx_, record);
  ctx_.semaphoreRead = false;
  // The page is handed out as soon as the send succeeds, even if the acknowledgement then fails
  // and the result is false.
  if (sent) *page = ctx_.semaphorePage;
  return sent && ReadAcknowledgement();
}

void CommandResponseActions::DisableSpontanResponse(uint16_t station, uint8_t mfa,
                                                    uint8_t selector) {
  if (hooks_.disableSpontan) hooks_.disableSpontan(station, mfa, selector);
}

bool CommandResponseActions::StartServiceAddrThread(ServiceAddrThread_INFO* info) {
  return hooks_.startServiceAddrThread && hooks_.startServiceAddrThread(info);
}

bool CommandResponseActions::StartWaitForSemaphoreTelegramThread() {
  return hooks_.startWaitForSemaphoreTelegramThread && hooks_.startWaitForSemaphoreTelegramThread();
}

void CommandResponseActions::Err(int32_t msgClass, const char* text) {
  if (hooks_.err) hooks_.err(msgClass, text);
}

}  // namespace ey36
