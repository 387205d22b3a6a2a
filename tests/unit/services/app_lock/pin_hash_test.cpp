/*
 * Checks the PIN verifier from the bottom up: the PBKDF2 derivation, the rule for acceptable PINs,
 * then how PinHash is created, matched and stored as JSON. Tests that care about cost hand
 * matches() a CountingDerivation, which does the real derivation and counts how often it was
 * asked. Reading a stored verifier gives an empty optional for a malformed or out-of-range value,
 * and the table of stored cases marks those limits.
 */
#include "services/app_lock/pin_hash.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/async.hpp"

namespace lumarex {
namespace {

// Takes two digits at a time and ignores an odd one at the end. The bound is i + 1 < size, since
// size - 1 would wrap around for an empty string.
PinBytes fromHex(const std::string& hex) {
  PinBytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

PinBytes bytesOf(const std::string& text) {
  return PinBytes(text.begin(), text.end());
}

// The published PBKDF2-HMAC-SHA256 vectors, first 32 bytes.
TEST(Pbkdf2, AgreesWithPublishedVectors) {
  EXPECT_EQ(pbkdf2({"passwd", bytesOf("salt"), 1}),
            fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
  // The first vector runs a single round, so only this one shows that later rounds are chained and
  // combined correctly.
  EXPECT_EQ(pbkdf2({"Password", bytesOf("NaCl"), 80000}),
            fromHex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"));
}

// PBKDF2 is defined for a positive count only. The refusal is an exception, so a caller cannot
// mistake it for a derived key.
TEST(Pbkdf2, RefusesZeroIterations) {
  EXPECT_THROW(pbkdf2({"123456", bytesOf("salt"), 0}), std::invalid_argument);
}

struct PinCase {
  const char* name;
  std::string pin;
  bool acceptable;
};

void PrintTo(const PinCase& c, std::ostream* out) {
  *out << c.name;
}

class PinRule : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinRule, Decides) {
  EXPECT_EQ(isAcceptableAppLockPin(GetParam().pin), GetParam().acceptable);
}

// A PIN needs at least six characters, all of them ASCII digits. The Arabic-Indic case takes
// twelve bytes in UTF-8, so a check of byte length alone would let it through; the test of each
// character has to refuse it.
INSTANTIATE_TEST_SUITE_P(Pins, PinRule,
                         ::testing::Values(PinCase{"FiveDigits", "12345", false}, PinCase{"SixDigits", "123456", true},
                                           PinCase{"TwentyDigits", "12345678901234567890", true},
                                           PinCase{"OneLetter", "12345a", false},
                                           // Arabic-Indic digits one to six.
                                           PinCase{"OtherScriptDigits", "\u0661\u0662\u0663\u0664\u0665\u0666", false},
                                           PinCase{"Empty", "", false}, PinCase{"SpaceInside", "123 456", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A derivation that counts its jobs and runs them at once.
struct CountingDerivation {
  int jobs = 0;
  // The returned function keeps a pointer to this object, so the object must outlive each check
  // that uses it. The coroutine reaches that pointer through the lambda, which must therefore live
  // until the job ends too.
  PinDerivation function() {
    return [this](Pbkdf2Input input) -> Task<PinBytes> {
      ++jobs;
      co_return pbkdf2(input);
    };
  }
};

// Fixes the shape of new records: a 16-byte salt, a 32-byte key and 120000 rounds. The length is
// that of the PIN, kept beside the key so that a check can compare it first.
TEST(PinHash, NewVerifierHasTheStoredShape) {
  const PinHash hash = runUntilComplete(PinHash::create("123456"));
  EXPECT_EQ(hash.length, 6);
  EXPECT_EQ(hash.salt.size(), 16u);
  EXPECT_EQ(hash.hash.size(), 32u);
  EXPECT_EQ(hash.iterations, 120000);
  EXPECT_TRUE(runUntilComplete(hash.matches("123456")));
  EXPECT_FALSE(runUntilComplete(hash.matches("123457")));
}

// Each verifier gets a fresh salt, so equal PINs cannot be recognised by comparing stored keys.
TEST(PinHash, TwoVerifiersOfOnePinDiffer) {
  const PinHash first = runUntilComplete(PinHash::create("246810"));
  const PinHash second = runUntilComplete(PinHash::create("246810"));
  EXPECT_NE(first.salt, second.salt);
  EXPECT_NE(first.hash, second.hash);
}

TEST(PinHash, ChecksWithTheStoredIterationCount) {
  const PinBytes salt = fromHex("000102030405060708090a0b0c0d0e0f");
  // The key is made with 1000 rounds, not the 120000 of new verifiers. If matches() used the
  // current default, the right PIN would be refused here, and raising the default would lock out
  // existing users.
  const PinHash stored{salt, pbkdf2({"135790", salt, 1000}), 1000, 6};
  CountingDerivation derive;
  EXPECT_TRUE(runUntilComplete(stored.matches("135790", derive.function())));
  EXPECT_FALSE(runUntilComplete(stored.matches("135791", derive.function())));
  // One job for each check: a wrong PIN of the right length costs the same derivation as the right
  // one.
  EXPECT_EQ(derive.jobs, 2);
}

// The length is compared before anything is derived, so seven or five digits against a stored
// length of 6 are refused at no cost.
TEST(PinHash, PinOfAnotherLengthStartsNoJob) {
  const PinBytes salt(16, 7);
  const PinHash stored{salt, pbkdf2({"135790", salt, 1000}), 1000, 6};
  CountingDerivation derive;
  EXPECT_FALSE(runUntilComplete(stored.matches("1357901", derive.function())));
  EXPECT_FALSE(runUntilComplete(stored.matches("13579", derive.function())));
  EXPECT_EQ(derive.jobs, 0);
}

TEST(PinHash, KeyOfAnotherLengthNeverMatches) {
  const PinBytes salt(16, 7);
  PinBytes key = pbkdf2({"135790", salt, 10});
  // Leaves 31 correct bytes. PIN, salt and count are all right, so only the missing byte can cause
  // the refusal; a matching prefix is not enough.
  key.pop_back();
  const PinHash stored{salt, key, 10, 6};
  EXPECT_FALSE(runUntilComplete(stored.matches("135790")));
}

TEST(PinHash, StoredFormRoundTrips) {
  // These bytes encode to text with both + and /, which shows the standard Base64 alphabet in use
  // and not the URL one. The 16-byte salt ends in two padding signs and the 32-byte key in one.
  const PinHash hash{PinBytes(16, 0xfb), PinBytes(32, 0x3e), 120000, 6};
  const auto json = hash.toJson();
  EXPECT_EQ(json.dump(), R"({"salt":"+/v7+/v7+/v7+/v7+/v7+w==","hash":"Pj4+Pj4+Pj4+Pj4+Pj4+Pj4+Pj4+Pj4+Pj4+Pj4+Pj4=",)"
                         R"("iterations":120000,"length":6})");
  EXPECT_EQ(PinHash::fromJson(nlohmann::json::parse(json.dump())), hash);
}

struct StoredCase {
  const char* name;
  const char* json;
  // Whether reading must give a verifier; false expects an empty optional, not an exception.
  bool gives;
};

void PrintTo(const StoredCase& c, std::ostream* out) {
  *out << c.name;
}

class StoredPinHash : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredPinHash, ReadsOrGivesNone) {
  EXPECT_EQ(PinHash::fromJson(nlohmann::json::parse(GetParam().json)).has_value(), GetParam().gives);
}

constexpr const char* kSalt = "AAECAwQFBgcICQoLDA0ODw==";
constexpr const char* kKey = "AAECAwQFBgcICQoLDA0ODwABAgMEBQYHCAkKCwwNDg8=";

// Ten million rounds are still accepted and one more is refused, which bounds the time a damaged
// record can cost on a check. Base64 is read strictly: spaces, the URL alphabet, and misplaced or
// missing padding all refuse the record. The Good case has a key of only three bytes, so reading
// does not demand 32; such a key is left for matches() to refuse.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredPinHash,
    ::testing::Values(
        StoredCase{"Good", R"({"salt":"AAECAwQFBgcICQoLDA0ODw==","hash":"AAEC","iterations":1000,"length":6})", true},
        StoredCase{"NotAnObject", R"([1,2])", false}, StoredCase{"Null", "null", false},
        StoredCase{"SaltNotText", R"({"salt":5,"hash":"AAEC","iterations":1000,"length":6})", false},
        StoredCase{"IterationsText", R"({"salt":"AAEC","hash":"AAEC","iterations":"1000","length":6})", false},
        StoredCase{"LengthReal", R"({"salt":"AAEC","hash":"AAEC","iterations":1000,"length":6.5})", false},
        StoredCase{"LengthMissing", R"({"salt":"AAEC","hash":"AAEC","iterations":1000})", false},
        StoredCase{"ZeroIterations", R"({"salt":"AAEC","hash":"AAEC","iterations":0,"length":6})", false},
        StoredCase{"NegativeIterations", R"({"salt":"AAEC","hash":"AAEC","iterations":-5,"length":6})", false},
        StoredCase{"TenMillionIterations", R"({"salt":"AAEC","hash":"AAEC","iterations":10000000,"length":6})", true},
        StoredCase{"HoursOfIterations", R"({"salt":"AAEC","hash":"AAEC","iterations":10000001,"length":6})", false},
        StoredCase{"EmptySalt", R"({"salt":"","hash":"AAEC","iterations":1000,"length":6})", false},
        StoredCase{
            "SaltOver64Bytes",
            R"({"salt":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",)"
            R"("hash":"AAEC","iterations":1000,"length":6})",
            false},
        StoredCase{"InvalidCharacter", R"({"salt":"AA*C","hash":"AAEC","iterations":1000,"length":6})", false},
        StoredCase{"SpaceInside", R"({"salt":"AA EC","hash":"AAEC","iterations":1000,"length":6})", false},
        StoredCase{"UrlAlphabet", R"({"salt":"AA-_","hash":"AAEC","iterations":1000,"length":6})", false},
        StoredCase{"PaddingInside", R"({"salt":"AA=C","hash":"AAEC","iterations":1000,"length":6})", false},
        StoredCase{"MissingPadding", R"({"salt":"AAE","hash":"AAEC","iterations":1000,"length":6})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PinHash, DecodesTheSaltAndKeyItStores) {
  // The count and the length differ, so a mix-up of the two fields would show below. A count as
  // low as 7 is accepted when read, although new verifiers use far more.
  auto hash = PinHash::fromJson(nlohmann::json{{"salt", kSalt}, {"hash", kKey}, {"iterations", 7}, {"length", 8}});
  // Stops the test here if nothing was read, because the lines below dereference the optional.
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->salt, fromHex("000102030405060708090a0b0c0d0e0f"));
  EXPECT_EQ(hash->hash.size(), 32u);
  EXPECT_EQ(hash->iterations, 7);
  EXPECT_EQ(hash->length, 8);
}

}  // namespace
}  // namespace lumarex
