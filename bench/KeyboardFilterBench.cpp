// The keyboard filter's cost per event over a mix of swallowed and passed keys, with a
// window-system layer that answers at once, and the allocations it makes (none expected).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "lock/KeyboardFilter.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The two calls the filter makes, answered without any work.
SHORT WINAPI GetKeyState(int) { return 0; }
LRESULT WINAPI CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

namespace {

struct Ev {
  DWORD vk;
  DWORD flags;
  WPARAM msg;
};

// Half swallowed (Alt+Tab, Win, Alt+F4, F9, Ctrl+Esc), half passed (letters, Tab, Esc, F2).
const Ev kMix[] = {
    {VK_TAB, LLKHF_ALTDOWN, WM_SYSKEYDOWN},
    {'A', 0, WM_KEYDOWN},
    {VK_LWIN, 0, WM_KEYDOWN},
    {VK_TAB, 0, WM_KEYDOWN},
    {VK_F4, LLKHF_ALTDOWN, WM_SYSKEYDOWN},
    {VK_ESCAPE, 0, WM_KEYDOWN},
    {VK_F1 + 8, 0, WM_KEYDOWN},
    {VK_F1 + 1, 0, WM_KEYDOWN},
    {VK_ESCAPE, 0, WM_KEYUP},
    {'Z', 0, WM_KEYUP},
};

void BM_KeyboardFilterProc(benchmark::State& state) {
  KBDLLHOOKSTRUCT k[std::size(kMix)];
  for (size_t i = 0; i < std::size(kMix); ++i) k[i] = {kMix[i].vk, 0, kMix[i].flags, 0, 0};
  const long before = g_allocations.load();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        KeyboardFilterProc(HC_ACTION, kMix[i].msg, reinterpret_cast<LPARAM>(&k[i])));
    if (++i == std::size(kMix)) i = 0;
  }
  state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_KeyboardFilterProc);

}  // namespace

BENCHMARK_MAIN();
