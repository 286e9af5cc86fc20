// The JSON value type in full, for the units that read or write JSON (loaders, reports).
// Headers that only pass JSON values along include engine/base/JsonFwd.h instead.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/base/JsonFwd.h"
