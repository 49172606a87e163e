// The one JSON type of the program: maps keep insertion order, and integers and
// decimals stay distinct.
#pragma once
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
