// The one registry lock. Every table of the registry (catalogue, open tabs,
// template states, save statuses) and the settings file are used by one
// operation at a time: each operation holds this lock for its whole run, its
// workbook write included. It is recursive, so an operation may call others.
#pragma once
#include <mutex>

namespace registro {

std::recursive_mutex& cerrojo();

using Candado = std::lock_guard<std::recursive_mutex>;

}  // namespace registro
