// Evaluation of each page answer: page pointers, the attention byte with station failure and
// return, the request identification and the target PC.
#pragma once

#include <cstdint>
#include <span>

#include "ey36/response/response_env.h"

namespace ey36 {

// A response type to store, ResponseIgnored or ResponsePageEmpty. answer is the whole page
// answer from its starter byte.
uint16_t EvaluateResponseParameters(ResponseEnv& env, std::span<const uint8_t> answer);

}  // namespace ey36
