/*
 * Checks the stored form of the app lock's record: how instants are written and parsed, how
 * AppLockState becomes JSON and is read back, and how copyWith merges changes. Written JSON is
 * compared as exact text, so key order and number format are part of what must stay stable.
 * Reading is lenient: a field of the wrong type takes its default instead of failing the read. The
 * helpers at() and with() build the expected values, which are compared by equality.
 */
#include "services/app_lock/app_lock_state.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// Both parts are summed in microseconds before the cast to the instant's own duration, so
// at(kMorning, 250017) lies 250.017 ms after 09:30:00.
AppLockInstant at(std::int64_t unixSeconds, std::int64_t micros = 0) {
  return AppLockInstant(std::chrono::duration_cast<AppLockInstant::duration>(std::chrono::seconds(unixSeconds) +
                                                                             std::chrono::microseconds(micros)));
}

// 2026-03-01T09:30:00Z
constexpr std::int64_t kMorning = 1772357400;

struct InstantCase {
  const char* name;
  AppLockInstant instant;
  const char* text;
};

void PrintTo(const InstantCase& c, std::ostream* out) {
  *out << c.name;
}

class InstantForm : public ::testing::TestWithParam<InstantCase> {};

// One text serves both directions, so the written form must keep the whole instant, down to the
// microsecond.
TEST_P(InstantForm, WritesAndReadsBack) {
  EXPECT_EQ(formatAppLockInstant(GetParam().instant), GetParam().text);
  EXPECT_EQ(parseAppLockInstant(GetParam().text), GetParam().instant);
}

// The fraction has three digits when the instant falls on a whole millisecond and six otherwise:
// 250000 microseconds give .250, while 250017 give .250017. A whole second still gets .000.
INSTANTIATE_TEST_SUITE_P(Instants, InstantForm,
                         ::testing::Values(InstantCase{"WholeSecond", at(kMorning), "2026-03-01T09:30:00.000Z"},
                                           InstantCase{"Millis", at(kMorning, 250000), "2026-03-01T09:30:00.250Z"},
                                           InstantCase{"Micros", at(kMorning, 250017), "2026-03-01T09:30:00.250017Z"},
                                           InstantCase{"Epoch", at(0), "1970-01-01T00:00:00.000Z"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstantForm, ReadsOtherZonesAndRefusesNonsense) {
  // The offset is subtracted, so 10:30 at +01:00 is 09:30 UTC. The next text has no zone and is
  // read as UTC, not as local time.
  EXPECT_EQ(parseAppLockInstant("2026-03-01T10:30:00+01:00"), at(kMorning));
  EXPECT_EQ(parseAppLockInstant("2026-03-01T09:30:00"), at(kMorning));
  EXPECT_EQ(parseAppLockInstant("tomorrow"), std::nullopt);
  EXPECT_EQ(parseAppLockInstant(""), std::nullopt);
}

// Unset fields are written as null and defaults are written out, so a record has the same eight
// keys whatever its state.
TEST(AppLockState, WritesAllKeysInOrder) {
  EXPECT_EQ(AppLockState().toJson().dump(),
            R"({"pin":null,"handle":null,"pinLength":null,"useBiometrics":false,"biometricEnrollment":null,)"
            R"("lockAfterSeconds":60,"failures":0,"waitUntil":null})");
  AppLockState full;
  // With parentheses, PinBytes(1, 0) is one byte of value 0, not two bytes. It encodes to AA==,
  // and the one byte of value 1 to AQ==.
  full.pin = PinHash{PinBytes(1, 0), PinBytes(1, 1), 3, 6};
  full.handle = "h";
  full.pinLength = 4;
  full.useBiometrics = true;
  full.biometricEnrollment = "e";
  // The delay is stored in whole seconds and cut, not rounded: 90.7 seconds become 90.
  full.lockAfter = std::chrono::microseconds(90'700'000);
  full.failures = 2;
  full.waitUntil = at(kMorning, 1000);
  EXPECT_EQ(full.toJson().dump(),
            R"({"pin":{"salt":"AA==","hash":"AQ==","iterations":3,"length":6},"handle":"h","pinLength":4,)"
            R"("useBiometrics":true,"biometricEnrollment":"e","lockAfterSeconds":90,"failures":2,)"
            R"("waitUntil":"2026-03-01T09:30:00.001Z"})");
}

TEST(AppLockState, ReadsBackWhatItWrote) {
  AppLockState full;
  full.pin = PinHash{PinBytes(16, 9), PinBytes(32, 8), 120000, 6};
  full.handle = "h";
  full.pinLength = 4;
  full.biometricEnrollment = "e";
  // A whole number of seconds, since a fraction would be lost in writing and the states would then
  // differ.
  full.lockAfter = 300s;
  full.failures = 7;
  // The 17 microseconds survive because the text then carries six digits, .000017.
  full.waitUntil = at(kMorning, 17);
  EXPECT_EQ(AppLockState::fromJson(nlohmann::json::parse(full.toJson().dump())), full);
}

struct LenientCase {
  const char* name;
  const char* json;
  AppLockState expected;
};

void PrintTo(const LenientCase& c, std::ostream* out) {
  *out << c.name;
}

// Starts from the default state, so a case names just the fields that must differ from it.
AppLockState with(std::function<void(AppLockState&)> change) {
  AppLockState state;
  change(state);
  return state;
}

class LenientRead : public ::testing::TestWithParam<LenientCase> {};

TEST_P(LenientRead, TakesDefaultsForWrongTypes) {
  EXPECT_EQ(AppLockState::fromJson(nlohmann::json::parse(GetParam().json)), GetParam().expected);
}

// The default delay is 60 seconds, which tells a refused 300 from an accepted one. DelayAsReal is
// refused because the JSON parser keeps 300.0 as a floating-point number, not an integer.
// DelayBeyondRange is an integer but would overflow as microseconds, so it is held to
// 9223372036854 seconds, the most that fits.
INSTANTIATE_TEST_SUITE_P(
    Records, LenientRead,
    ::testing::Values(LenientCase{"Empty", "{}", AppLockState()},
                      LenientCase{"DelayAsText", R"({"lockAfterSeconds":"300"})", AppLockState()},
                      LenientCase{"DelayAsReal", R"({"lockAfterSeconds":300.0})", AppLockState()},
                      LenientCase{"FailuresNull", R"({"failures":null})", AppLockState()},
                      LenientCase{"FailuresText", R"({"failures":"3"})", AppLockState()},
                      LenientCase{"BiometricsAsOne", R"({"useBiometrics":1})", AppLockState()},
                      LenientCase{"WaitUnparsable", R"({"waitUntil":"soon"})", AppLockState()},
                      LenientCase{"WaitNumber", R"({"waitUntil":12})", AppLockState()},
                      LenientCase{"HandleNumber", R"({"handle":12,"pinLength":"6"})", AppLockState()},
                      LenientCase{"PinBroken", R"({"pin":{"salt":"AA"}})", AppLockState()},
                      LenientCase{"GoodDelayAndHandle", R"({"lockAfterSeconds":0,"handle":"x","pinLength":6})",
                                  with([](AppLockState& s) {
                                    // Zero is a real setting and must not be taken for a missing
                                    // value, which would give 60 seconds.
                                    s.lockAfter = 0s;
                                    s.handle = "x";
                                    s.pinLength = 6;
                                  })},
                      LenientCase{"NotAnObject", "[]", AppLockState()},
                      LenientCase{
                          "DelayBeyondRange", R"({"lockAfterSeconds":9223372036854775807})",
                          with([](AppLockState& s) { s.lockAfter = std::chrono::seconds(INT64_MAX / 1000000); })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppLockState, CopyWithKeepsHandleAndLetsClearingWin) {
  AppLockState state;
  state.handle = "h";
  state.pinLength = 4;
  state.biometricEnrollment = "old";
  state.waitUntil = at(kMorning);
  state.failures = 3;

  // A field left out of the change set means "keep", so an empty set gives an equal state. Erasing
  // an optional field therefore needs its own clear flag.
  auto same = state.copyWith({});
  EXPECT_EQ(same, state);

  // Both optional fields get a new value and a clear flag at once, and the flag wins. Zero
  // failures counts as a given value, so it replaces the 3.
  auto cleared = state.copyWith({.biometricEnrollment = "new",
                                 .clearBiometricEnrollment = true,
                                 .failures = 0,
                                 .waitUntil = at(kMorning + 60),
                                 .clearWaitUntil = true});
  EXPECT_EQ(cleared.biometricEnrollment, std::nullopt);
  EXPECT_EQ(cleared.waitUntil, std::nullopt);
  EXPECT_EQ(cleared.failures, 0);
  EXPECT_EQ(cleared.handle, "h");
  EXPECT_EQ(cleared.pinLength, 4);

  // With no clear flag the new waitUntil is taken, while the enrolment, not mentioned here, stays
  // "old".
  auto replaced = state.copyWith({.useBiometrics = true, .lockAfter = 5s, .waitUntil = at(kMorning + 60)});
  EXPECT_TRUE(replaced.useBiometrics);
  EXPECT_EQ(replaced.lockAfter, 5s);
  EXPECT_EQ(replaced.waitUntil, at(kMorning + 60));
  EXPECT_EQ(replaced.biometricEnrollment, "old");
}

}  // namespace
}  // namespace lumarex
