// The check for a newer program version: one transfer thread fetches the maker's version page and
// compares the version it holds with the program's own. The page is outside input: it is capped and
// only ever read as a version number.
#pragma once

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QString>

#include "foundation/Utils.FileTools.h"

class TCustomINetThread;

enum class TVersionCheckResult : uint8_t { kNewer, kUpToDate, kFailed };

// How the check transfers; the program keeps the defaults (system CA store, 10 s without data).
struct TVersionCheckTransfer {
  QString ca_file;
  std::chrono::milliseconds stall{10000};
};
void SetVersionCheckTransfer(const TVersionCheckTransfer& transfer);

// The largest page the check reads.
inline constexpr int64_t kVersionPageMaxSize = 64 * 1024;

// The version page of `server` (an address without trailing path): server + "/ZVB/start/news_qv.html?reason=version".
[[nodiscard]] QString VersionPageURL(const QString& server);
// Whether `page` (bytes as served; a byte-order mark chooses UTF-8 or UTF-16, else ANSI), trimmed, is
// a version number newer than `own`. Anything else on the page counts as not newer.
[[nodiscard]] bool PageHasNewerVersion(const QByteArray& page, const FileVersion& own);

// Runs in the transfer thread (a found page) or in the main thread (a failure): the receiver
// posts to its window. `error` is the transfer's message for kFailed.
using TVersionCheckReady = std::function<void(TVersionCheckResult result, const QString& error)>;

// Starts a check of `server`'s page in a transfer thread and returns that thread, which frees itself
// when done: hand it to TINetThreadHolder::Remove to stop hearing from it (a window that closes).
// Nothing happens for an empty server (nullptr). `ready` hears of a newer version always; of an
// up-to-date program and of a failed transfer only for a `manual` check, which the user asked for.
TCustomINetThread* StartVersionCheck(const QString& server, bool manual, TVersionCheckReady ready);
