/*
 * Serves a Router291 to an RFC 2217 client by running ServeRouter on a thread of its own, which
 * must be stopped before the router is destroyed.
 */
#include "sim/router291/rfc2217_router_server.h"

#include "sim/router291/pty_server.h"

namespace sim::router291 {

Rfc2217RouterServer::Rfc2217RouterServer(Router291& router, Rfc2217RouterOptions options)
    : router_(router), options_(options) {}

Rfc2217RouterServer::~Rfc2217RouterServer() { Stop(); }

bool Rfc2217RouterServer::Start(uint16_t port) {
  // A second Start while the thread exists changes nothing, even with another port number.
  if (thread_.joinable()) return true;
  if (!server_.Start(port)) return false;
  sim::line::Rfc2217PortOptions portOptions;
  portOptions.settings.baud = uint32_t(options_.baud > 0 ? options_.baud : 0);
  // Unpaced, what the client sets means nothing.
  portOptions.followClient = options_.baud > 0;
  port_ = std::make_unique<sim::line::Rfc2217Port>(server_, portOptions);
  // settings is captured by value because portOptions is gone once Start returns.
  thread_ = std::thread([this, settings = portOptions.settings] {
    sim::line::Line line(*port_, settings);
    ServeRouter(router_, line, options_.interByteTimeoutMs);
  });
  return true;
}

void Rfc2217RouterServer::Stop() {
  if (thread_.joinable()) {
    // The thread has to leave the port before the server beneath it is stopped.
    port_->RequestStop();
    thread_.join();
  }
  server_.Stop();
}

}  // namespace sim::router291
