#include <benchmark/benchmark.h>
#include <unicode/dtptngen.h>

#include <memory>

#include "screen_logic/format/media_date_format.hpp"

// A media date in the locale's pattern, as every tile caption and info row
// asks for it, beside what building the locale's pattern generator alone
// costs (each call paid it before the generators were kept per locale).
namespace lumarex {
namespace {

const localtime::CivilTime kDate{.year = 2025, .month = 12, .day = 13, .hour = 14, .minute = 5};

void BM_FormatMediaDateTime(benchmark::State& state) {
  const MediaDateContext context{.locale = "de", .currentYear = 2026, .use24HourClock = true};
  for (auto _ : state) benchmark::DoNotOptimize(formatMediaDateTime(context, kDate));
}
BENCHMARK(BM_FormatMediaDateTime)->Unit(benchmark::kMicrosecond);

void BM_FormatDateSkeleton(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(formatDateSkeleton("en_US", "yMMMEd", kDate));
}
BENCHMARK(BM_FormatDateSkeleton)->Unit(benchmark::kMicrosecond);

void BM_PatternGeneratorBuilt(benchmark::State& state) {
  const icu::Locale locale("en_US");
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    benchmark::DoNotOptimize(generator.get());
  }
}
BENCHMARK(BM_PatternGeneratorBuilt)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumarex
