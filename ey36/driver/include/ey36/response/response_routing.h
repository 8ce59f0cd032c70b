// The response loop's choice of the storing operation for an evaluated page.
#pragma once

#include <cstdint>
#include <span>

#include "ey36/response/response_env.h"

namespace ey36 {

// Hands the answer to the storing operation of its evaluation result, as the response loop does
// for each new page; message 123 for a result without one.
void RouteResponse(ResponseEnv& env, std::span<const uint8_t> answer, uint16_t result);

// EvaluateResponseParameters, then RouteResponse; returns the evaluation result.
uint16_t ProcessResponsePage(ResponseEnv& env, std::span<const uint8_t> answer);

}  // namespace ey36
