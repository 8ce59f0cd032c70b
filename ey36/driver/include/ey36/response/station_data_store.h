// Storing the data of classified page answers into the host's gates. Every operation takes the
// whole page answer from its starter byte and the current response that evaluation left.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

#include "ey36/response/response_env.h"
#include "ey36/station_float.h"

namespace ey36 {

// Response types 0 and 1; 0 when a string read could not be stored, else 1.
int StoreReadResponseData(ResponseEnv& env, std::span<const uint8_t> answer);
int StoreReadResponseDataPerMfa(ResponseEnv& env, std::span<const uint8_t> answer);

// Completes the pending read-modify-write of a CIV value: sends the new value with DW 10.
int StoreWriteVerifyData(ResponseEnv& env, std::span<const uint8_t> answer, float* newValue);

int StoreMultiRandomData(ResponseEnv& env, std::span<const uint8_t> answer);

// lastTelegram is set when the reading has ended with this telegram.
int StoreHistoryData(ResponseEnv& env, std::span<const uint8_t> answer, bool* lastTelegram,
                     bool firstTelegram);

// True when at least one tag was found and stored. time 0: now.
bool StoreBinaryItem(ResponseEnv& env, uint16_t station, uint16_t mfa, const DataWordBytes& bytes,
                     int dataType, int64_t time);

// Pieces of 72 characters into "!1", "!2", …; false on the first failed store.
bool UpdateStringTags(ResponseEnv& env, std::string_view text);

// Response type 2: 1, or 2 when the semaphore wait thread could not be started.
int StoreUnsolicitedData(ResponseEnv& env, std::span<const uint8_t> answer);

// The DO state code of a binary byte.
uint16_t DigitalOutputState(uint8_t b);
// The NDA code of a binary byte: 10 manual, 1 when bit 4 is clear, else 0.
uint16_t NdaCode(uint8_t b);

}  // namespace ey36
