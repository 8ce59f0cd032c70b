/*
 * Serves a Router291 on a pseudo-terminal from a thread of its own. Start opens the port before
 * the thread runs, and Stop must be done before the router is destroyed. The loop, ServeRouter,
 * needs only a Line, so servers on other kinds of port can run it too.
 */
#include "sim/router291/pty_server.h"

namespace sim::router291 {
namespace {

sim::line::PtyPortOptions PortOptions(const PtyServerOptions& o) {
  sim::line::PtyPortOptions port;
  port.settings.baud = uint32_t(o.baud > 0 ? o.baud : 0);
  // Unpaced, the terminal's speed means nothing.
  port.followTerminal = o.baud > 0;
  return port;
}

}  // namespace

void ServeRouter(Router291& router, sim::line::Line& line, int interByteTimeoutMs) {
  std::vector<uint8_t> bytes;
  for (;;) {
    bytes.clear();
    const bool inRequest = router.InRequest();
    if (!line.Receive(bytes, inRequest ? interByteTimeoutMs : -1)) return;
    if (bytes.empty()) {
      // Silence inside a request means the rest is not coming. Dropping the part makes the next
      // byte count as the start of a new request.
      if (inRequest) router.AbandonPartialRequest();
      continue;
    }
    const auto answer = router.Receive(bytes);
    if (!answer.empty() && !line.Send(answer)) return;
  }
}

PtyServer::PtyServer(Router291& router, PtyServerOptions options)
    : router_(router), options_(options), port_(PortOptions(options)) {}

PtyServer::~PtyServer() { Stop(); }

bool PtyServer::Start() {
  if (thread_.joinable()) return true;
  if (!port_.Open()) return false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PtyServer::Stop() {
  if (thread_.joinable()) {
    // The thread may be waiting in Receive, so the port is told to stop before the join, and is
    // closed only when the thread has left it.
    port_.RequestStop();
    thread_.join();
  }
  port_.Close();
}

void PtyServer::Run() {
  sim::line::Line line(port_, PortOptions(options_).settings);
  ServeRouter(router_, line, options_.interByteTimeoutMs);
}

}  // namespace sim::router291
