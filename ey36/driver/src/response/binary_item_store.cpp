/*
 * Decodes the binary data words of a station's answer and stores them as tag values.
 * StoreBinaryItem picks the decoding by data type, and the helpers build the tag key for the
 * current island. One byte may feed many tags, and the result is true as soon as one of them was
 * stored. NDA words also set the manual flag on the matching analog output.
 */
#include "ey36/memory_type.h"
#include "ey36/response/page_answer.h"
#include "ey36/response/station_data_store.h"
#include "ey36/station_tag_store.h"

namespace ey36 {
namespace {

constexpr int32_t kManualFlag = 1;
constexpr uint16_t kNdaManual = 10;

bool Store(ResponseEnv& env, uint16_t station, uint16_t mfa, int type, uint16_t bit, uint32_t raw,
           int64_t time) {
  StationTagKey key;
  key.island = uint16_t(env.Island());
  key.typeCode = uint16_t(type);
  key.mfa = mfa;
  key.station = station;
  key.bit = bit;
  return StoreTagValue(env.Model(), env.Host(), key, raw, time);
}

// The analog output's gate flag 1 shows that it is in manual mode.
void SetManualFlag(ResponseEnv& env, uint16_t station, uint16_t mfa, int aoType, bool manual) {
  StationTagKey key;
  key.island = uint16_t(env.Island());
  key.typeCode = uint16_t(aoType);
  key.mfa = mfa;
  key.station = station;
  uint32_t gateId = 0;
  // An output without a tag is skipped, as there is no gate to flag.
  if (FindStationTagId(env.Model(), env.Host(), key, &gateId))
    env.registry.calls.SetGateFlag(env.Host().clientId, gateId, kManualFlag, manual ? 1 : 0);
}

}  // namespace

// The first five tests overwrite each other, so the last match wins: 0x0C gives 5, not 6. The last
// three add to that base: 0x52 gives 4, plus 20 for 0x40, plus 10 for 0x10, so 34. The order of
// the tests is therefore part of the code's meaning.
uint16_t DigitalOutputState(uint8_t b) {
  uint16_t s = 0;
  if (b & 0x01) s = 3;
  if (b & 0x02) s = 4;
  if (b & 0x04) s = 6;
  if (b & 0x08) s = 5;
  if (b & 0x20) s = 2;
  if (b & 0x40) s += 20;
  if (b & 0x80) s += 1;
  if (b & 0x10) s += 10;
  return s;
}

// Bit 0x40 outranks bit 0x10: 0x50 gives 10, 0x10 gives 0 and 0x00 gives 1.
uint16_t NdaCode(uint8_t b) {
  if (b & 0x40) return kNdaManual;
  return (b & 0x10) ? 0 : 1;
}

bool StoreBinaryItem(ResponseEnv& env, uint16_t station, uint16_t mfa, const DataWordBytes& bytes,
                     int dataType, int64_t time) {
  const uint8_t b = bytes[3];
  bool stored = false;
  switch (dataType) {
    case kMemBi:
    case kMemBiN:
    case kMemBn:
    case kMemBnN: {
      stored |= Store(env, station, mfa, dataType, kNoBit, ByteRaw(b), time);
      // Each bit is stored under two numbers, n and 23 + n, so bit 1 also goes to 24 and bit 8 to
      // 31. With b = 0x05, bits 1 and 3 are the ones set.
      for (int n = 1; n <= 8; ++n) {
        const uint32_t raw = BitRaw(b >> (n - 1), b);
        stored |= Store(env, station, mfa, kMemBi, uint16_t(n), raw, time);
        stored |= Store(env, station, mfa, kMemBi, uint16_t(23 + n), raw, time);
      }
      // The cast drops the upper bits that ~ sets after promotion to int: 0x05 becomes 0xFA. The
      // inverted bits go to the BN tags whichever of the four types was asked for.
      const uint8_t inverted = uint8_t(~b);
      for (int n = 1; n <= 8; ++n) {
        const uint32_t raw = BitRaw(inverted >> (n - 1), inverted);
        stored |= Store(env, station, mfa, kMemBn, uint16_t(n), raw, time);
        stored |= Store(env, station, mfa, kMemBn, uint16_t(23 + n), raw, time);
      }
      break;
    }
    case kMemDo:
    case kMemDoN:
      stored = Store(env, station, mfa, dataType, kNoBit, CodeRaw(DigitalOutputState(b)), time);
      break;
    case kMemDa:
    case kMemDaN:
      // The manual mark comes from the NDA code alone: a DA flag (0 or 1) is never the manual
      // code, so letting it clear the AO's flag would undo the NDA answer read just before.
      stored = Store(env, station, mfa, dataType, kNoBit, CodeRaw((bytes[0] >> 3) & 1), time);
      break;
    case kMemNda:
    case kMemNdaN: {
      const uint16_t code = NdaCode(b);
      // The flag belongs to the analog output at the same MFA, and the N variant of NDA goes with
      // the N variant of AO.
      SetManualFlag(env, station, mfa, dataType == kMemNdaN ? kMemAoN : kMemAo, code == kNdaManual);
      stored = Store(env, station, mfa, dataType, kNoBit, CodeRaw(code), time);
      break;
    }
    default:
      break;
  }
  return stored;
}

}  // namespace ey36
