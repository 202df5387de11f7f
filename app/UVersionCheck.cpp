/*
 * Fetches the version page in a transfer thread and turns the outcome into a call of the receiver.
 * The transfer settings are shared by all checks and read when one starts.
 */
#include "app/UVersionCheck.h"

#include <memory>

#include "app/Utils.INet.h"
#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"

namespace {

TVersionCheckTransfer& Transfer() {
  static TVersionCheckTransfer transfer;
  return transfer;
}

}  // namespace

void SetVersionCheckTransfer(const TVersionCheckTransfer& transfer) { Transfer() = transfer; }

QString VersionPageURL(const QString& server) {
  return server + QStringLiteral("/ZVB/start/news_qv.html?reason=version");
}

bool PageHasNewerVersion(const QByteArray& page, const FileVersion& own) {
  MemoryStream stream(page);
  // Trimmed: a line break after the number must not hide an update.
  const QString text = StreamToStrBOM(stream).trimmed();
  FileVersion offered;
  return TryStrToVersion(text, offered) && VersionIsNewer(offered, own);
}

TCustomINetThread* StartVersionCheck(const QString& server, bool manual, TVersionCheckReady ready) {
  if (server.isEmpty()) return nullptr;
  auto thread = std::make_unique<TGenINetThread>(VersionPageURL(server), new MemoryStream, true);
  TCustomINet& session = thread->INet();
  session.SetMaxSize(kVersionPageMaxSize);
  session.SetCAFile(Transfer().ca_file);
  session.SetTimeouts(std::chrono::milliseconds(10000), Transfer().stall, std::chrono::milliseconds(30000));
  // The number marks a manual check. An automatic one has no data, so PopData gives 0 and the
  // ready handler stays silent unless the page offers a newer version.
  if (manual) thread->PushData(1);
  thread->SetASyncOnReady(true);
  thread->SetOnReady([ready](TCustomINetThread& sender) {
    // The thread owns the buffer and deletes it after this handler, so the bytes are taken here.
    const QByteArray page = static_cast<MemoryStream*>(sender.TargetStream())->Bytes();
    FileVersion own;
    if (GetFileVersion(QString(), own) && PageHasNewerVersion(page, own)) {
      ready(TVersionCheckResult::kNewer, {});
    } else if (sender.PopData() != 0) {
      ready(TVersionCheckResult::kUpToDate, {});
    }
  });
  if (manual) {
    thread->SetOnFailed(
        [ready](TCustomINetThread& sender) { ready(TVersionCheckResult::kFailed, sender.ErrorMessage()); });
  }
  // Taken before the move, which leaves `thread` empty. The worker may already have finished when
  // Start returns, so the pointer is not dereferenced here.
  TCustomINetThread* started = thread.get();
  TCustomINetThread::Start(std::move(thread));
  return started;
}
