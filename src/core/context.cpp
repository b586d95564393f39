/*
 * Formats the title's time and date from the local clock, unless a fixed text was set, which is
 * returned as it is.
 */
#include "core/context.h"

#include <ctime>

namespace veltrane {

namespace {
std::tm localNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

std::string TitleClock::timeText() const {
  if (fixedTime) return *fixedTime;
  std::tm tm = localNow();
  // On the 12-hour clock, hour 0 shows as 12 AM and hour 13 as 1 PM.
  int hour = tm.tm_hour % 12;
  if (hour == 0) hour = 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", hour, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

std::string TitleClock::dateText() const {
  if (fixedDate) return *fixedDate;
  std::tm tm = localNow();
  char buf[32];
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900; no field has leading
  // zeros.
  std::snprintf(buf, sizeof buf, "%d/%d/%d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return buf;
}

}  // namespace veltrane
