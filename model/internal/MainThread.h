// The model's lazy members are made on the main thread only.
#pragma once

namespace model::internal {
// Remembers the calling thread as the main thread (model::initialize).
void RememberMainThread();
// True on the remembered main thread, and before model::initialize ran.
[[nodiscard]] bool OnMainThread();
}  // namespace model::internal
