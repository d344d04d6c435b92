// The local calendar worked out once a minute: every reading must be what
// localtime_r gives for the same second, across minute, hour, day and
// daylight-saving changes, and when the clock is set back or jumps ahead.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>

#include "host/os/PosixServices.h"

namespace torvex::host {
namespace {

DateTime Fresh(std::int64_t Seconds, long Nanoseconds) {
  const time_t T = static_cast<time_t>(Seconds);
  struct tm Tm;
  localtime_r(&T, &Tm);
  return DateTime{Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday, Tm.tm_hour, Tm.tm_min, Tm.tm_sec,
                  static_cast<int>(Nanoseconds / 10000000)};
}

std::string Text(const DateTime& D) {
  char B[64];
  std::snprintf(B, sizeof B, "%04d-%02d-%02d %02d:%02d:%02d.%02d", D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second,
                D.Hundredths);
  return B;
}

class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Old = getenv("TZ");
    Had = Old != nullptr;
    if (Had) Saved = Old;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (Had) setenv("TZ", Saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  bool Had = false;
  std::string Saved;
};

TEST_F(ZoneTest, TheCalendarOfTheMinuteIsTheCalendarOfEverySecond) {
  // 2026-03-29 00:58:00 UTC, 01:58 in Berlin: two minutes before its
  // clocks go from 02:00 to 03:00. Readings every 7 seconds for five
  // minutes, there and at the turn of a year.
  const std::int64_t Spring = 1774745880;
  const std::int64_t Starts[] = {Spring, 1798761540 - 3600 /* New Year's Eve, 23:59 Berlin */};
  for (std::int64_t Start : Starts) {
    LocalCalendar C;
    for (std::int64_t S = Start; S < Start + 300; S += 7) {
      const long Ns = static_cast<long>((S * 37) % 1000000000);
      ASSERT_EQ(Text(Fresh(S, Ns)), Text(C.At(S, Ns))) << S;
    }
  }
  // Every second of three minutes, then the clock set back and jumped ahead.
  LocalCalendar C;
  const std::int64_t Readings[] = {Spring + 59, Spring + 60, Spring + 61, Spring + 119, Spring + 3,
                                   Spring + 3,  Spring + 4000, Spring + 4001, Spring - 86400};
  for (std::int64_t S = Spring; S < Spring + 180; ++S) ASSERT_EQ(Text(Fresh(S, 0)), Text(C.At(S, 0))) << S;
  for (std::int64_t S : Readings) EXPECT_EQ(Text(Fresh(S, 990000000)), Text(C.At(S, 990000000))) << S;
}

}  // namespace
}  // namespace torvex::host
