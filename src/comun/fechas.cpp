/*
 * Converts between ISO date texts and day counts with the calendar types of <chrono>, and writes
 * local times with strftime. mover_dias() parses to a count, adds and formats back, so month
 * lengths and leap years are left to the library.
 */
#include "comun/fechas.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace comun {

namespace ch = std::chrono;

std::string iso_de_dias(long long dias) {
  ch::year_month_day ymd{ch::sys_days{ch::days{dias}}};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string hora_local(std::time_t t, const char* formato) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char buf[64];
  // When the result does not fit, strftime returns 0 and the contents of `buf` are unspecified;
  // using `n` gives an empty text.
  size_t n = std::strftime(buf, sizeof buf, formato, &tm);
  return std::string(buf, n);
}

std::string hoy() { return hora_local(std::time(nullptr), "%Y-%m-%d"); }

std::optional<long long> dias_de_iso(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // With digits assured here, the stoi calls below cannot throw or accept a sign or a space.
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  int y = std::stoi(s.substr(0, 4));
  unsigned m = static_cast<unsigned>(std::stoi(s.substr(5, 2)));
  unsigned d = static_cast<unsigned>(std::stoi(s.substr(8, 2)));
  ch::year_month_day ymd{ch::year{y}, ch::month{m}, ch::day{d}};
  // ok() checks the day against its month: 2024-02-29 passes, 2023-02-29 does not.
  if (!ymd.ok() || y < 1) return std::nullopt;
  return ch::sys_days{ymd}.time_since_epoch().count();
}

std::string mover_dias(const std::string& iso, long long dias) {
  auto d = dias_de_iso(iso);
  // An unreadable `iso` counts as day 0, so "" moved by 1 gives 1970-01-02.
  return iso_de_dias((d ? *d : 0) + dias);
}

int dia_semana(long long dias) {
  ch::weekday w{ch::sys_days{ch::days{dias}}};
  // iso_encoding() runs from 1 Monday to 7 Sunday. Day 0 was a Thursday: 4 - 1 = 3.
  return static_cast<int>(w.iso_encoding()) - 1;
}

}  // namespace comun
