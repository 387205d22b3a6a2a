#pragma once

#include <span>
#include <string>
#include <string_view>

#include "l10n/app_localizations.hpp"
#include "l10n/catalogue_tables.hpp"

// Every key of the catalogue with its parameters and a way to call its
// accessor by name, for the developer tool and the tests.
namespace lumarex {

struct MessageParam {
  enum class Type { integer, text };
  std::string_view name;
  Type type;
};

struct MessageKey {
  using Invoke = std::string (*)(const AppLocalizations&, std::span<const l10n_tables::MessageArg>);

  std::string_view name;
  std::span<const MessageParam> params;
  // Calls the key's accessor; the arguments must match `params`.
  Invoke invoke;
};

// All keys, in code-point order of their names.
std::span<const MessageKey> messageKeys();

// The key of that name, or nullptr.
const MessageKey* findMessageKey(std::string_view name);

}  // namespace lumarex
