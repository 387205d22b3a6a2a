#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The compiled form of the catalogue, shared by the generated tables and the
// code that reads them. Everything here is constant data, so any thread may
// read it at any time.
namespace lumarex::l10n_tables {

// One argument of a message: an integer or a text, in the key's parameter order.
struct MessageArg {
  constexpr MessageArg(std::int64_t value) : isNumber(true), number(value) {}
  constexpr MessageArg(std::string_view value) : isNumber(false), text(value) {}

  bool isNumber;
  std::int64_t number = 0;
  std::string_view text;
};

enum class PieceKind : std::uint8_t { literal = 0, argument = 1, choice = 2 };

// A literal is `length` bytes of kTextPool from `value`; an argument is the
// key's argument number `arg`; a choice is kChoices[value] over argument `arg`.
struct Piece {
  std::uint32_t value;
  std::uint16_t length;
  std::uint8_t kind;
  std::uint8_t arg;
};

// The pieces kPieces[first, first + count) joined.
struct Pattern {
  std::uint32_t first;
  std::uint32_t count;
};

inline constexpr std::uint32_t kNoPattern = 0xFFFFFFFFu;

// The plural forms of one choice, in the order zero, one, two, few, other;
// kNoPattern where the entry lacks that form ("other" is always present).
struct Choice {
  std::uint8_t arg;
  std::uint32_t forms[5];
};

inline constexpr std::size_t kLanguageCount = 6;

extern const std::size_t kMessageCount;
extern const std::size_t kTextPoolSize;
extern const char kTextPool[];
extern const Piece kPieces[];
extern const Pattern kPatterns[];
extern const Choice kChoices[];
// The pattern of every message in every language: kMessages[language *
// kMessageCount + message], languages in the order of the supported locales,
// messages in the order of their keys.
extern const std::uint32_t kMessages[];

}  // namespace lumarex::l10n_tables
