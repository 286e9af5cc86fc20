// The JSON value type declared, not defined: enough for headers that take or hand on a
// `const Json&`, so the parser's templates reach only the units that read JSON.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace kerb {
using Json = nlohmann::json;
}  // namespace kerb
