// The reply repair's cost: UnescapeUnicode from 1 KB to 16 MB of escape-rich text, and the
// literal step-by-step algorithm beside it where it still finishes (it is quadratic).
#include <benchmark/benchmark.h>

#include "ReplyTextLiteral.h"
#include "exam/ReplyText.h"

namespace {

// A lookup-reply-like text: ASCII, Chinese written as \u escapes, a surrogate pair.
std::string replyText(size_t bytes) {
  const std::string unit = R"("exam_name":"\u671f\u4e2d\u8003\u8bd5 \ud83d\ude00 ok", )";
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s += unit;
  s.resize(bytes);
  // Do not end inside an escape.
  while (!s.empty() && s.rfind("\\u") != std::string::npos && s.size() - s.rfind("\\u") < 6)
    s.pop_back();
  return s;
}

void BM_UnescapeUnicode(benchmark::State& state) {
  const std::string text = replyText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(UnescapeUnicode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnescapeUnicode)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 16 << 20)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

void BM_LiteralUnescapeUnicode(benchmark::State& state) {
  const std::string text = replyText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(LiteralUnescapeUnicode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LiteralUnescapeUnicode)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 64 << 10)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
