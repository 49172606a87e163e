// Local calendar dates as ISO texts (YYYY-MM-DD), and local times as text.
#pragma once
#include <ctime>
#include <optional>
#include <string>

namespace comun {

// Today's local date.
std::string hoy();

// The local time `t` written with strftime's `formato` (at most 63 bytes of
// result), e.g. "%Y-%m-%d %H.%M".
std::string hora_local(std::time_t t, const char* formato);

// The ISO date `dias` days after (or before, when negative) the date `iso`.
std::string mover_dias(const std::string& iso, long long dias);

// The date of an exact YYYY-MM-DD text naming a real day, as days since
// 1970-01-01; nothing otherwise.
std::optional<long long> dias_de_iso(const std::string& iso);

// ISO text of a day counted from 1970-01-01.
std::string iso_de_dias(long long dias);

// Weekday of a day counted from 1970-01-01: 0 Monday ... 6 Sunday.
int dia_semana(long long dias);

}  // namespace comun
