#include "screen_logic/format/media_date_format.hpp"

#include <gio/gio.h>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace lumarex {
namespace {

// The date's fields as an instant in UTC, formatted in UTC: the fields come
// out exactly as given.
UDate asUtcInstant(const localtime::CivilTime& date) {
  using namespace std::chrono;
  const sys_days day{year{date.year} / month{static_cast<unsigned>(date.month)} / date.day};
  const auto instant = day + hours{date.hour} + minutes{date.minute} + seconds{date.second};
  return static_cast<UDate>(duration_cast<milliseconds>(instant.time_since_epoch()).count());
}

// The locales' best patterns for skeletons. A pattern generator costs
// milliseconds to build from the locale's data and its answers never change
// while the process runs, so each locale gets one, and each answer is kept.
// Dates are formatted on the UI thread and on workers: one lock guards it
// all (a generator is not safe to share between threads).
class DatePatterns {
 public:
  // None when ICU has no generator for the locale or no pattern for the
  // skeleton.
  std::optional<icu::UnicodeString> best(const icu::Locale& locale, const std::string& localeId, const char* skeleton) {
    const std::lock_guard lock(mutex_);
    auto& entry = locales_[localeId];
    if (!entry.tried) {
      entry.tried = true;
      UErrorCode status = U_ZERO_ERROR;
      entry.generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
      if (U_FAILURE(status)) entry.generator.reset();
    }
    if (!entry.generator) return std::nullopt;
    auto found = entry.patterns.find(skeleton);
    if (found == entry.patterns.end()) {
      UErrorCode status = U_ZERO_ERROR;
      icu::UnicodeString pattern = entry.generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
      std::optional<icu::UnicodeString> answer;
      if (U_SUCCESS(status)) answer = std::move(pattern);
      found = entry.patterns.emplace(skeleton, std::move(answer)).first;
    }
    return found->second;
  }

 private:
  struct Locale {
    bool tried = false;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    std::map<std::string, std::optional<icu::UnicodeString>, std::less<>> patterns;
  };
  std::mutex mutex_;
  std::map<std::string, Locale, std::less<>> locales_;
};

// Process-wide, as ICU's own locale data is; never destroyed, since a worker
// may still format a date while the process exits.
DatePatterns& datePatterns() {
  static auto* patterns = new DatePatterns;
  return *patterns;
}

}  // namespace

std::string formatDateSkeleton(const std::string& localeId, const char* skeleton, const localtime::CivilTime& date) {
  // An empty id would make ICU take the process's default locale.
  const std::string id = localeId.empty() ? "en" : localeId;
  const icu::Locale locale(id.c_str());
  const auto pattern = datePatterns().best(locale, id, skeleton);
  if (!pattern) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(*pattern, locale, status);
  if (U_FAILURE(status)) return {};
  format.setTimeZone(*icu::TimeZone::getGMT());
  icu::UnicodeString text;
  format.format(asUtcInstant(date), text);
  // CLDR puts a narrow no-break space before the day period ("2:05 PM");
  // our fonts and texts use a plain space there.
  text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(" "));
  std::string out;
  text.toUTF8String(out);
  return out;
}

MediaDateContext mediaDateContextFor(const AppLocale& locale, int currentYear, std::optional<bool> use24HourClock) {
  std::string id = locale.canonicalLanguageCode();
  if (!locale.scriptCode.empty()) id += "_" + locale.scriptCode;
  if (!locale.countryCode.empty()) id += "_" + locale.countryCode;
  return {.locale = std::move(id), .currentYear = currentYear, .use24HourClock = use24HourClock};
}

std::string formatMediaDate(const MediaDateContext& context, const localtime::CivilTime& date) {
  return formatDateSkeleton(context.locale, date.year == context.currentYear ? "MMMEd" : "yMMMEd", date);
}

std::string formatMediaDateTime(const MediaDateContext& context, const localtime::CivilTime& date) {
  // "H" forces 24 hours; "j" is the locale's preferred hour cycle.
  const char* timeSkeleton = context.use24HourClock.value_or(false) ? "Hmm" : "jmm";
  return formatMediaDate(context, date) + ", " + formatDateSkeleton(context.locale, timeSkeleton, date);
}

std::optional<bool> desktopUses24HourClock() {
  static constexpr const char* kSchema = "org.gnome.desktop.interface";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return std::nullopt;
  const bool hasKey = g_settings_schema_has_key(schema, "clock-format");
  g_settings_schema_unref(schema);
  if (!hasKey) return std::nullopt;
  GSettings* settings = g_settings_new(kSchema);
  gchar* value = g_settings_get_string(settings, "clock-format");
  const std::string format = value != nullptr ? value : "";
  g_free(value);
  g_object_unref(settings);
  if (format == "24h") return true;
  if (format == "12h") return false;
  return std::nullopt;
}

}  // namespace lumarex
