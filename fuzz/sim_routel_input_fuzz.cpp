// The Routel simulator's inputs: its configuration file, the bytes the PC sends its Hayes modem
// (with the modem's lines and the far end as they may come), and its operator commands.
//
// Input: the configuration's text up to the first byte 0xFF; then the modem's bytes up to the
// next 0xFF, where 0xFE lets 700 ms pass, 0xFD drops or raises DTR, 0xFC has Routel 1 call and
// 0xFB loses the carrier; then one operator command a line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/routel/hayes_modem.h"
#include "sim/routel/modem_server.h"
#include "sim/routel/routel_sim_config.h"

namespace routel = ::sim::routel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\xFF');
  routel::RoutelSimConfig config = routel::ParseRoutelSimConfig(input.substr(0, split));
  if (split == std::string::npos || !config.errors.empty()) return 0;
  const std::size_t second = input.find('\xFF', split + 1);
  const std::string bytes = input.substr(split + 1, second == std::string::npos
                                                        ? std::string::npos
                                                        : second - split - 1);

  routel::HayesModem modem(
      config.timing,
      [&config](const std::string& number) -> std::optional<routel::HayesModem::Callee> {
        for (const auto& r : config.routels)
          if (r.phone == number) return routel::HayesModem::Callee{r.number, r.answer};
        return std::nullopt;
      },
      config.storedAutoAnswer);
  int64_t now = 0;
  bool dtr = true;
  routel::ModemOutput out;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 0xFE) {
      now += 700;
      modem.Tick(now, out);
    } else if (b == 0xFD) {
      dtr = !dtr;
      modem.SetDtr(dtr, now, out);
    } else if (b == 0xFC) {
      modem.IncomingCall(1, std::nullopt, now);
    } else if (b == 0xFB) {
      modem.LoseCarrier(now, out);
    } else {
      modem.FromDte(std::span<const uint8_t>(&b, 1), now, out);
    }
    // What the modem says is taken by the line; only its size is kept in bounds here.
    if (out.toDte.size() > 4096) out.toDte.clear();
    if (out.toRemote.size() > 4096) out.toRemote.clear();
  }
  modem.Lines();
  if (second == std::string::npos) return 0;

  // The server's operator commands, on a server that is not serving.
  routel::ModemServer server(config);
  std::istringstream commands(input.substr(second + 1));
  int count = 0;
  for (std::string line; std::getline(commands, line) && count < 64; ++count) server.Execute(line);
  return 0;
}
