/*
 * Starts the libraries below the model in order and shuts them down in reverse. A plain counter
 * lets only the outermost pair of calls through. Start-up also records the calling thread, which
 * OnMainThread compares against.
 */
#include "model/Initialize.h"

#include <atomic>
#include <thread>

#include "formula/Initialize.h"
#include "formula/MParse.h"
#include "model/internal/MainThread.h"
#include "model/internal/QuantityVarIndex.h"
#include "persistence/Initialize.h"
#include "text/Initialize.h"

namespace model {

namespace {
int g_started = 0;
std::atomic<std::thread::id> g_main_thread{};
constexpr char16_t kGermanLetters[] = {196, 214, 220, 223, 228, 246, 252};
}  // namespace

namespace internal {
void RememberMainThread() { g_main_thread = std::this_thread::get_id(); }
bool OnMainThread() {
  // Before the first initialize() this is the default id, which no running thread has, so every
  // thread passes as main.
  const std::thread::id main = g_main_thread;
  return main == std::thread::id() || main == std::this_thread::get_id();
}
}  // namespace internal

void initialize() {
  if (g_started++ > 0) return;
  persistence::initialize();
  formula::initialize();
  text::initialize();
  internal::RememberMainThread();
  // Once for the program: the sets are program-wide and only read by every parser afterwards.
  for (const char16_t letter : kGermanLetters) {
    VarFirstChars.Include(letter);
    VarNextChars.Include(letter);
  }
}

void finalize() {
  // An extra call at 0 returns without taking the count below 0, so the next initialize() still
  // starts.
  if (g_started == 0 || --g_started > 0) return;
  internal::ReleaseQuantityParsers();
  VarFirstChars = kDefaultVarFirstChars;
  VarNextChars = kDefaultVarNextChars;
  text::finalize();
  formula::finalize();
  persistence::finalize();
}

}  // namespace model
