/*
 * Wraps a GLib regular expression that is compiled once and then run over byte strings.
 * `forEachMatch` hands the groups of each match to a callback until it returns true, and
 * `firstMatch` is that loop with a callback that accepts at once.
 */
#include "media/metadata/pattern.hpp"

#include <cstdlib>

namespace lumarex::metadata {

// A pattern that does not compile ends the process, so the other methods can use `regex_` without
// a check. Raw mode matches bytes, so texts need not be UTF-8.
Pattern::Pattern(const char* source) {
  GError* error = nullptr;
  regex_ = g_regex_new(source, static_cast<GRegexCompileFlags>(G_REGEX_RAW | G_REGEX_OPTIMIZE),
                       static_cast<GRegexMatchFlags>(0), &error);
  if (!regex_) {
    g_error_free(error);
    std::abort();
  }
}

Pattern::~Pattern() {
  g_regex_unref(regex_);
}

bool Pattern::forEachMatch(std::string_view text, const std::function<bool(const Groups&)>& onMatch) const {
  // GLib wants a non-null pointer even for an empty text.
  const gchar* start = text.empty() ? "" : text.data();
  GMatchInfo* info = nullptr;
  bool taken = false;
  g_regex_match_full(regex_, start, static_cast<gssize>(text.size()), 0, static_cast<GRegexMatchFlags>(0), &info,
                     nullptr);
  while (info && g_match_info_matches(info)) {
    // The count leaves out unmatched groups at the end, so callers must check the size before
    // indexing. An unmatched group in between reports position -1 and stays empty.
    Groups groups(static_cast<std::size_t>(g_match_info_get_match_count(info)));
    for (std::size_t i = 0; i < groups.size(); ++i) {
      gint from = -1, to = -1;
      if (g_match_info_fetch_pos(info, static_cast<gint>(i), &from, &to) && from >= 0) {
        groups[i] = text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
      }
    }
    if (onMatch(groups)) {
      taken = true;
      break;
    }
    if (!g_match_info_next(info, nullptr)) break;
  }
  g_match_info_free(info);
  return taken;
}

std::optional<Pattern::Groups> Pattern::firstMatch(std::string_view text) const {
  std::optional<Groups> found;
  forEachMatch(text, [&](const Groups& groups) {
    found = groups;
    return true;
  });
  return found;
}

}  // namespace lumarex::metadata
