/*
 * Splits addresses, runs downloads, uploads and header queries through libcurl, and wraps
 * downloads in worker threads that delete themselves. A session connects, checks the online state,
 * sets its options and lets Perform drive the transfer; the callbacks move blocks, report progress
 * and keep exceptions for the caller to rethrow. A cancel sets a flag and wakes the waiting
 * transfer. Worker threads pass their events to the main thread through Queue and Synchronize, and
 * the holder lists the living ones, so that INetFinalize can wait for them before releasing
 * libcurl.
 */
#include "app/Utils.INet.h"

#include <algorithm>
#include <condition_variable>
#include <exception>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <curl/curl.h>

#include "foundation/AtomicSave.h"
#include "foundation/ErrorLog.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.StrFct.h"

namespace {

// Every read and write of a transfer moves blocks of this size at most, with a progress report and a
// cancel check after each.
constexpr int64_t kBlockSize = 1024;

QString TextURLNotFound(const QString& url) {
  return SafeFormat(QStringLiteral("Die URL \"%s\" wurde nicht gefunden!"), {URLForDisplay(url)});
}
QString TextURLNotRead(const QString& url) {
  return SafeFormat(QStringLiteral("Aus der URL \"%s\" konnte nicht gelesen werden!"), {URLForDisplay(url)});
}
QString TextTooLarge(int64_t max_size) {
  return SafeFormat(QStringLiteral("Die Antwort ist größer als %d Bytes."), {max_size});
}

// The split of a rest after the authority (or of a whole address without one) into directory, file
// name and query: the query starts at the first "?", or at the first "=" when there is no "?".
void SplitPathDocumentParams(const QString& rest, QString& path, QString& document, QString& params) {
  // "dir/a.html?x=1" gives the path "dir/", the document "a.html" and the params "?x=1"; the
  // question mark stays with the params.
  qsizetype query = rest.indexOf(u'?');
  if (query < 0) query = rest.indexOf(u'=');
  const qsizetype end = query < 0 ? rest.size() : query;
  // Only slashes before the query count, so one inside a parameter does not move the split. The
  // check for 0 is needed because lastIndexOf reads a start of -1 as the last character.
  const qsizetype slash = end > 0 ? rest.lastIndexOf(u'/', end - 1) : -1;
  path = rest.left(slash + 1);
  document = rest.mid(slash + 1, end - slash - 1);
  params = query < 0 ? QString() : rest.mid(query);
}

}  // namespace

// ---- Addresses ----------------------------------------------------------------------------------

TURLRec TURLRec::Create(const QString& url) {
  TURLRec rec;
  rec.Parse(url);
  return rec;
}

void TURLRec::Parse(const QString& url) {
  *this = TURLRec();
  FURL = url;
  // Both kinds of slash are accepted; FURL keeps the converted form.
  FURL.replace(u'\\', u'/');
  const qsizetype scheme_end = FURL.indexOf(QStringLiteral("://"));
  // Without a scheme the whole text is path, document and params. Host stays empty, so IsUrl
  // rejects such a text.
  if (scheme_end < 0) {
    SplitPathDocumentParams(FURL, Path, Document, Params);
  } else {
    Protocol = FURL.left(scheme_end);
    if (Protocol.compare(QStringLiteral("ftp"), Qt::CaseInsensitive) == 0) {
      UrlProtocol = upFTP;
    } else if (Protocol.compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0) {
      UrlProtocol = upHTTP;
    } else if (Protocol.compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0) {
      UrlProtocol = upHTTPS;
    }
    const QString after = FURL.mid(scheme_end + 3);
    const qsizetype slash = after.indexOf(u'/');
    QString authority = slash < 0 ? after : after.left(slash);
    const QString rest = slash < 0 ? QString() : after.mid(slash + 1);

    const qsizetype at = authority.indexOf(u'@');
    if (at >= 0) {
      const QString credentials = authority.left(at);
      const qsizetype colon = credentials.indexOf(u':');
      UserName = colon < 0 ? credentials : credentials.left(colon);
      // A password counts only beside a user name: ":pw@" sets neither.
      Password = colon < 0 || UserName.isEmpty() ? QString() : credentials.mid(colon + 1);
      authority = authority.mid(at + 1);
    }
    const qsizetype open = authority.indexOf(u'[');
    const qsizetype close = authority.indexOf(u']');
    // The brackets come first because the colons of an IPv6 address are no port separators:
    // "[::1]:443" gives the host "::1" and the port "443".
    if (open >= 0 && close > open) {
      Host = authority.mid(open + 1, close - open - 1);
      IP6 = true;
      if (close + 1 < authority.size() && authority[close + 1] == u':') Port = authority.mid(close + 2);
    } else {
      const qsizetype colon = authority.indexOf(u':');
      Host = colon < 0 ? authority : authority.left(colon);
      if (colon >= 0) Port = authority.mid(colon + 1);
    }

    SplitPathDocumentParams(rest, Path, Document, Params);
    // The slash added here is the one removed below, so a second slash after the host survives: a
    // rest of "/a/b" ends with the path "/a/".
    Path.prepend(u'/');
    const qsizetype hash = Document.indexOf(u'#');
    if (hash >= 0) {
      Bookmark = Document.mid(hash + 1);
      Document.truncate(hash);
    }
  }
  if (Path.startsWith(u'/')) Path.remove(0, 1);
  // With a query the bookmark hangs on the params: "?x=1#top" becomes "?x=1" and "top". Without
  // one it was already cut from the document above.
  if (Bookmark.isEmpty()) {
    const qsizetype hash = Params.indexOf(u'#');
    if (hash >= 0) {
      Bookmark = Params.mid(hash + 1);
      Params.truncate(hash);
    }
  }
}

// Cuts the password for messages: "user:pw@host" after the scheme becomes "user@host". The "@"
// must stand before the first slash and the colon before the "@"; otherwise, as with an address
// without a scheme, the text comes back unchanged.
QString URLForDisplay(const QString& url) {
  const qsizetype scheme_end = url.indexOf(QStringLiteral("://"));
  if (scheme_end < 0) return url;
  const qsizetype start = scheme_end + 3;
  qsizetype end = url.indexOf(u'/', start);
  if (end < 0) end = url.size();
  const qsizetype at = url.indexOf(u'@', start);
  if (at < 0 || at > end) return url;
  const qsizetype colon = url.indexOf(u':', start);
  if (colon < 0 || colon > at) return url;
  return url.left(colon) + url.mid(at);
}

// ---- Session ------------------------------------------------------------------------------------

// A session's handles: one easy handle for the transfers and a multi handle that runs them, so that
// a cancel from another thread can wake a transfer that waits for the network.
class TCustomINet::Handles {
 public:
  Handles() : easy(curl_easy_init()), multi(curl_multi_init()) {}
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  // Either handle may be null when its creation failed; Connect then drops the object and raises.
  // Perform takes the easy handle out of the multi handle before it returns, so the two can be
  // freed separately.
  ~Handles() {
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }

  CURL* const easy;
  CURLM* const multi;
  char error[CURL_ERROR_SIZE] = {};
};

// One running download: the target and the counts the callbacks keep.
struct TCustomINet::Transfer {
  TCustomINet* session;
  CURL* easy;
  Stream* stream;
  int64_t suggested_size;
  int64_t expected = 0;  // size announced by the server, else the suggested size; 0 = unknown
  int64_t total = 0;     // bytes taken so far
  bool opened = false;   // the final answer's headers arrived: failures from here on are read errors
  bool too_large = false;
  std::exception_ptr error;  // raised by the stream or a handler inside a callback

  // Called by libcurl for each header line. A redirect brings several header blocks, so the status
  // is looked at when a block ends. Returning less than the given length makes libcurl abort the
  // transfer.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (length > 2 || (length > 0 && data[0] != '\r' && data[0] != '\n')) return length;
    // The blank line ends a header block; only a 2xx block opens the content.
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return length;
    transfer.opened = true;
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // A missing length (-1) or a length of 0 falls back to the caller's suggestion.
    transfer.expected = announced > 0 ? int64_t(announced) : transfer.suggested_size;
    // An announced size beyond the limit is refused before any content is taken; OnData guards
    // answers that announce none or too little.
    if (announced > transfer.session->FMaxSize) {
      transfer.too_large = true;
      return 0;
    }
    return length;
  }

  // Splits what libcurl delivers: 2500 bytes go as 1024, 1024 and 452. Exceptions must not pass
  // through libcurl's C code, so they are stored and Download rethrows them.
  static size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    TCustomINet& session = *transfer.session;
    const int64_t length = int64_t(size * count);
    try {
      for (int64_t done = 0; done < length;) {
        const int64_t block = std::min(kBlockSize, length - done);
        // Counted before writing, so the stream never gets more than the limit: with a limit of
        // 1500 the first block of 1024 is written, and the second would make 2048 and ends the
        // transfer.
        transfer.total += block;
        if (transfer.total > session.FMaxSize) {
          transfer.too_large = true;
          return 0;
        }
        if (transfer.expected > 0) {
          session.Progress(uint64_t(transfer.total), uint64_t(transfer.expected));
        } else {
          // With no known size the progress stands at half until Download reports the end.
          session.Progress(50, 100);
        }
        if (session.Canceled()) return 0;
        transfer.stream->WriteBuffer(data + done, block);
        done += block;
      }
    } catch (...) {
      transfer.error = std::current_exception();
      return 0;
    }
    return size_t(length);
  }
};

TCustomINet::TCustomINet() = default;

// The disconnect handler may throw, and an exception must not leave a destructor.
TCustomINet::~TCustomINet() {
  try {
    DisConnect();
  } catch (...) {
    LogDroppedException("TCustomINet::~TCustomINet");
  }
}

bool TCustomINet::Connected() const {
  const std::lock_guard lock(FHandlesMutex);
  return FHandles != nullptr;
}

void TCustomINet::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall,
                              std::chrono::milliseconds total) {
  FConnectTimeout = connect;
  FStallTimeout = stall;
  FTotalTimeout = total;
}

// Creates the handles and sets the login; no server is contacted before a transfer. An open
// session is kept as it is.
void TCustomINet::Connect() {
  if (Connected()) return;
  FState = asConnecting;
  FCanceled = false;
  const StateEnd state_end{*this};

  auto handles = std::make_unique<Handles>();
  if (handles->easy == nullptr || handles->multi == nullptr) {
    SetLastError(CURLE_FAILED_INIT, 0, {});
    throw EINetOpenSession(LastINetError());
  }
  {
    // Cancel may read FHandles from another thread, so it changes only under the mutex.
    const std::lock_guard lock(FHandlesMutex);
    FHandles = std::move(handles);
  }
  if (FCanceled) return;
  try {
    SetLogin();
  } catch (...) {
    // A session whose login failed must not remain as connected.
    DisConnect();
    throw;
  }
  if (!FCanceled && FOnConnect) FOnConnect(*this);
}

void TCustomINet::SetLogin() {
  CURL* easy = FHandles->easy;
  if (!FUser.isEmpty()) curl_easy_setopt(easy, CURLOPT_USERNAME, FUser.toUtf8().constData());
  if (!FPswd.isEmpty()) curl_easy_setopt(easy, CURLOPT_PASSWORD, FPswd.toUtf8().constData());
}

void TCustomINet::Anonym() {
  FUser = QStringLiteral("anonymous");
  FPswd = FUser;
}

// The handles are moved out under the lock and freed after it, so a concurrent Cancel finds either
// living handles or none. The handler runs only if a session was open, so a second call is silent.
void TCustomINet::DisConnect() {
  const TINetActionState previous = FState;
  FState = asDisconnecting;
  std::unique_ptr<Handles> handles;
  {
    const std::lock_guard lock(FHandlesMutex);
    handles = std::move(FHandles);
  }
  const bool was_open = handles != nullptr;
  handles.reset();
  // A call made while a disconnect is already under way leaves that state in place.
  FState = previous == asDisconnecting ? asDisconnecting : asNothing;
  if (was_open && FOnDisConnect) FOnDisConnect(*this);
}

// A cancelled session is closed, so the next action starts with fresh handles.
void TCustomINet::EndState() {
  FState = asNothing;
  if (FCanceled && Connected()) {
    DisConnect();
    FState = asNothing;
  }
}

// The flag is set before the wake-up, so that the loop in Perform sees it when it wakes. The lock
// keeps the handles from being freed in between.
void TCustomINet::Cancel() {
  FCanceled = true;
  const std::lock_guard lock(FHandlesMutex);
  if (FHandles != nullptr) curl_multi_wakeup(FHandles->multi);
}

void TCustomINet::Progress(uint64_t current, uint64_t max) {
  if (FOnProgress) FOnProgress(*this, current, max);
}

// A failure without a text of its own gets libcurl's standard text; code 0 clears the error.
void TCustomINet::SetLastError(uint32_t code, uint32_t code_ex, const QString& reason) {
  FLastError = code;
  FLastErrorEx = code_ex;
  FLastReason = reason.isEmpty() && code != 0 ? QString::fromUtf8(curl_easy_strerror(CURLcode(code))) : reason;
}

QString TCustomINet::LastINetError() const {
  if (FLastError == 0) return {};
  return FLastReason + QStringLiteral(" (") + QString::number(FLastError) + u')';
}

QString TCustomINet::Protocol() const { return FHost.isEmpty() ? QString() : TURLRec::Create(FHost).Protocol; }

TUrlProtocol TCustomINet::GetURLProtocol(const QString& url) { return TURLRec::Create(url).UrlProtocol; }

// Accepts ftp, http and https with a host, although SetTransferOptions allows transfers over https
// only.
bool TCustomINet::IsUrl(const QString& url) {
  const TURLRec rec = TURLRec::Create(url);
  return rec.UrlProtocol != upUnknown && !rec.Host.isEmpty();
}

QString TCustomINet::ExtractHostName(const QString& url) { return TURLRec::Create(url).Host; }

QString TCustomINet::UniqueFileName() { return GUIDToStrEx(NewGUID(), false); }

// The handlers called by BeginAction may close the session, so the handles are fetched again
// before use. The reference holds only until the next DisConnect.
TCustomINet::Handles& TCustomINet::OpenHandles(const QString& failure) {
  Handles* handles = nullptr;
  {
    const std::lock_guard lock(FHandlesMutex);
    handles = FHandles.get();
  }
  if (handles == nullptr) {  // closed by a handler
    SetLastError(CURLE_FAILED_INIT, 0, {});
    throw EINetError(failure + u'\n' + LastINetError());
  }
  return *handles;
}

void TCustomINet::SetTransferOptions(Handles& handles, const QString& url) {
  CURL* easy = handles.easy;
  const QByteArray url_bytes = url.toUtf8();
  const QByteArray ca_file = QFile::encodeName(FCAFile);
  const QByteArray agent = QFileInfo(GetModuleFileNameEx()).completeBaseName().toUtf8();
  // libcurl takes whole seconds here, so the time is rounded up and is at least 1: 1500 ms becomes
  // 2, 0 becomes 1.
  const long stall_seconds = long(std::max<int64_t>(1, (FStallTimeout.count() + 999) / 1000));
  // The request method of an earlier transfer of the session is undone; the caller sets its own.
  curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
  // The library copies the texts it is given.
  curl_easy_setopt(easy, CURLOPT_URL, url_bytes.constData());
  // HTTPS only, also after a redirect; the certificate and the host name are always checked.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.isEmpty() ? nullptr : ca_file.constData());
  // Makes a status of 400 or above a failed result, so callers need not check the status of each
  // answer.
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  // Transfers run in worker threads, where libcurl must not use signals for its timeouts.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(FTotalTimeout.count()));
  // Less than one byte per second over the stall time ends the transfer.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(kBlockSize));
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, long(16 * 1024));
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, FKeepConnection ? 0L : 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.isEmpty() ? nullptr : agent.constData());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handles.error);
  // Cleared so that a failure without a text does not report that of an earlier transfer.
  handles.error[0] = '\0';
}

// Drives one transfer to its end or to a cancel. A cancelled transfer can return CURLE_OK, so
// callers check FCanceled before they trust the result.
int TCustomINet::Perform(Handles& handles) {
  CURL* easy = handles.easy;
  CURLcode result = CURLE_OK;
  if (curl_multi_add_handle(handles.multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  int running = 1;
  while (running > 0 && !FCanceled) {
    if (curl_multi_perform(handles.multi, &running) != CURLM_OK) break;
    // Waits up to a second for network activity; the wake-up in Cancel ends the wait early.
    if (running > 0 && !FCanceled) curl_multi_poll(handles.multi, nullptr, 0, 1000, nullptr);
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(handles.multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  }
  // The loop broke off on a multi error, so no final message came; without this line the transfer
  // would count as complete.
  if (running > 0 && !FCanceled && result == CURLE_OK) result = CURLE_FAILED_INIT;
  // Detaches the handle after a cancel too, which stops the transfer and lets the handle be added
  // again.
  curl_multi_remove_handle(handles.multi, easy);
  return result;
}

// Prepares an action and returns false when a handler cancelled it. Clearing the last error first
// makes LastINetError speak of this action alone. The progress handler may cancel as well, hence
// the second look at the flag.
bool TCustomINet::BeginAction(const QString& url) {
  if (!Connected()) Connect();
  CheckOnline(url);
  BeforeAction();
  FState = asAction;
  FCanceled = false;
  SetLastError(0, 0, {});
  if (FOnNeedConnection) FOnNeedConnection(*this);
  if (FCanceled) return false;
  Progress(0, 100);
  return !FCanceled;
}

// Runs a GET into `stream`, which the caller keeps. A cancel returns quietly with whatever was
// written so far; a failure raises EINetError or the exception a callback stored.
void TCustomINet::Download(const QString& url, Stream& stream, int64_t suggested_size) {
  const StateEnd state_end{*this};
  if (!BeginAction(url)) return;

  Handles* handles = &OpenHandles(TextURLNotFound(url));
  CURL* easy = handles->easy;
  Transfer transfer{this, easy, &stream, suggested_size, 0, 0, false, false, nullptr};
  SetTransferOptions(*handles, url);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  // Without the cache every server and cache on the way is asked for a fresh copy.
  curl_slist* no_cache = nullptr;
  if (!FCached) {
    no_cache = curl_slist_append(no_cache, "Cache-Control: no-cache");
    no_cache = curl_slist_append(no_cache, "Pragma: no-cache");
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, no_cache);

  const CURLcode result = CURLcode(Perform(*handles));
  // The options point to locals of this call.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(no_cache);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);

  // The stored exception goes first, because libcurl knows it only as a write error. Then comes
  // the cancel, which also aborts the transfer but is no failure.
  if (transfer.error) std::rethrow_exception(transfer.error);
  if (FCanceled) return;
  if (result != CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.too_large) {
      // For libcurl this is a mere write error, so the limit is named here instead.
      SetLastError(result, uint32_t(status), TextTooLarge(FMaxSize));
    } else {
      SetLastError(result, result == CURLE_HTTP_RETURNED_ERROR ? uint32_t(status) : 0,
                   QString::fromUtf8(handles->error));
    }
    throw EINetError((transfer.opened ? TextURLNotRead(url) : TextURLNotFound(url)) + u'\n' + LastINetError());
  }
  // The last report is always full, even if the size was only a guess: with 5000 suggested and
  // 4200 received it says 5000 of 5000.
  if (transfer.expected > 0) {
    Progress(uint64_t(transfer.expected), uint64_t(transfer.expected));
  } else {
    Progress(100, 100);
  }
}

void TCustomINet::Download(const QString& url, const QString& target) {
  AtomicSaveStream file(target);
  // If this throws, Commit is not reached, so a failed transfer leaves the target alone too.
  Download(url, file);
  if (FCanceled) return;  // the new file goes with `file`, the target stays
  file.Commit();
}

QByteArray TCustomINet::Download(const QString& url) {
  MemoryStream stream;
  Download(url, stream);
  // A cancel gives no partial content; the caller cannot tell it from an empty answer by the bytes
  // alone.
  return FCanceled ? QByteArray() : stream.Bytes();
}

// ---- Upload, entries, proxy, online state -------------------------------------------------------

namespace {

QString TextURLNotCreated(const QString& url) {
  return SafeFormat(QStringLiteral("Die URL \"%s\" konnte nicht erzeugt werden!"), {URLForDisplay(url)});
}
QString TextURLNotWritten(const QString& url) {
  return SafeFormat(QStringLiteral("In die URL \"%s\" konnte nicht geschrieben werden!"), {URLForDisplay(url)});
}

// Answers and headers the server sends to an upload or a HEAD request are not kept.
size_t DiscardINetBytes(char* /*data*/, size_t size, size_t count, void* /*user*/) { return size * count; }

// While no probe is set, CheckOnline asks the machine's network interfaces; setting an empty
// function brings that back.
std::function<bool()>& OnlineStateProbe() {
  static std::function<bool()> probe;
  return probe;
}

// An interface other than the loopback one is up and running with an address.
bool MachineHasNetwork() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return true;  // unknown: the transfer will tell
  bool online = false;
  for (const ifaddrs* a = list; a != nullptr && !online; a = a->ifa_next) {
    // The system also lists interfaces without an address, whose pointer is null.
    if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_RUNNING) == 0) continue;
    online = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
  }
  freeifaddrs(list);
  return online;
}

// Compares the text only and looks up no name.
bool IsLoopbackHost(const QString& host) {
  return host.startsWith(QStringLiteral("127.")) || host == u"::1" ||
         host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

// The proxy of `protocol` as the environment names it, reduced to "host:port" (scheme, credentials
// and a path left out).
QString EnvironmentProxy(const QString& protocol) {
  QString text;
  // The first non-empty variable wins: lower case before upper case, and the protocol's own before
  // the general one.
  for (const QString& name :
       {protocol.toLower() + QStringLiteral("_proxy"), protocol.toUpper() + QStringLiteral("_PROXY"),
        QStringLiteral("all_proxy"), QStringLiteral("ALL_PROXY")}) {
    text = qEnvironmentVariable(name.toLocal8Bit().constData()).trimmed();
    if (!text.isEmpty()) break;
  }
  // The scheme goes first, since its slashes would otherwise end the text in the next step. The
  // last "@" is used, so a user name or password may contain one.
  if (const qsizetype scheme = text.indexOf(QStringLiteral("://")); scheme >= 0) text.remove(0, scheme + 3);
  if (const qsizetype slash = text.indexOf(u'/'); slash >= 0) text.truncate(slash);
  if (const qsizetype at = text.lastIndexOf(u'@'); at >= 0) text.remove(0, at + 1);
  return text;
}

// The colon before the port of "host:port" ("[v6]:port" too); -1 when there is none.
qsizetype ProxyPortColon(const QString& text) {
  // The search starts at the closing bracket, past the colons of an IPv6 address: "[::1]:3128"
  // gives 5.
  const qsizetype close = text.startsWith(u'[') ? text.indexOf(u']') : -1;
  return text.indexOf(u':', close < 0 ? 0 : close);
}

}  // namespace

void SetOnlineStateProbe(std::function<bool()> probe) { OnlineStateProbe() = std::move(probe); }

// Raises EINetOffline when the check is switched on and no network is found. Loopback hosts are
// exempt, as they need none.
void TCustomINet::CheckOnline(const QString& url) const {
  if (!FForceOnlineStateCheck || IsLoopbackHost(TURLRec::Create(url).Host)) return;
  const std::function<bool()>& probe = OnlineStateProbe();
  if (probe ? probe() : MachineHasNetwork()) return;
  throw EINetOffline(
      QStringLiteral("Der Rechner ist nicht mit einem Netz verbunden. Stellen Sie die Netzverbindung her und "
                     "versuchen Sie es erneut."));
}

// With a host set, returns the proxy's host without port or brackets. With none, it returns the
// whole "host:port" of the https proxy, and ProxyPort then gives 0.
QString TCustomINet::ProxyName() const {
  const QString protocol = Protocol();
  const QString text = EnvironmentProxy(protocol.isEmpty() ? QStringLiteral("https") : protocol);
  if (protocol.isEmpty()) return text;
  const qsizetype colon = ProxyPortColon(text);
  QString host = colon < 0 ? text : text.left(colon);
  if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
  return host;
}

// 0 stands for no proxy, no port and a port that is not a number.
int32_t TCustomINet::ProxyPort() const {
  const QString protocol = Protocol();
  if (protocol.isEmpty()) return 0;
  const QString text = EnvironmentProxy(protocol);
  const qsizetype colon = ProxyPortColon(text);
  if (colon < 0) return 0;
  bool ok = false;
  const int port = text.mid(colon + 1).toInt(&ok);
  return ok ? port : 0;
}

// Sends `stream` from its current position to the end. FinishUpload runs on success, cancel and
// failure once BeginAction has let the action start, but not when BeginAction refuses or raises.
void TCustomINet::Upload(const QString& url, Stream& stream) {
  const StateEnd state_end{*this};
  if (!BeginAction(url)) return;

  struct Sending {
    TCustomINet* session;
    Stream* stream;
    int64_t expected;
    int64_t total = 0;
    std::exception_ptr error;

    static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
      auto& sending = *static_cast<Sending*>(user);
      TCustomINet& session = *sending.session;
      try {
        // At most one block per call, even if libcurl offers a larger buffer, so that progress and
        // cancel are served every 1024 bytes.
        const int64_t block = sending.stream->Read(buffer, std::min<int64_t>(kBlockSize, int64_t(size * count)));
        if (block <= 0) return 0;  // the end of the stream
        sending.total += block;
        if (sending.expected > 0) {
          session.Progress(uint64_t(sending.total), uint64_t(sending.expected));
        } else {
          session.Progress(50, 100);
        }
        if (session.Canceled()) return CURL_READFUNC_ABORT;
        return size_t(block);
      } catch (...) {
        // As in OnData, the exception must not cross libcurl; the abort code ends the transfer and
        // Upload rethrows it.
        sending.error = std::current_exception();
        return CURL_READFUNC_ABORT;
      }
    }
  };

  try {
    Handles& handles = OpenHandles(TextURLNotCreated(url));
    CURL* easy = handles.easy;
    // Only what lies after the position is announced: 5000 bytes at position 1000 make 4000.
    Sending sending{this, &stream, std::max<int64_t>(0, stream.Size() - stream.Position()), 0, nullptr};
    SetTransferOptions(handles, url);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(sending.expected));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Sending::OnRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, &sending);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DiscardINetBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DiscardINetBytes);
    // The content goes at once, without waiting for the server's leave to send it.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    const CURLcode result = CURLcode(Perform(handles));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    curl_easy_setopt(easy, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

    if (sending.error) std::rethrow_exception(sending.error);
    if (!FCanceled) {
      if (result != CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // This time stays 0 until the connection is ready for the transfer, so it decides whether
        // the message speaks of creating or of writing.
        curl_off_t connected = 0;
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &connected);
        SetLastError(result, result == CURLE_HTTP_RETURNED_ERROR ? uint32_t(status) : 0,
                     QString::fromUtf8(handles.error));
        throw EINetError((connected > 0 ? TextURLNotWritten(url) : TextURLNotCreated(url)) + u'\n' + LastINetError());
      }
      if (sending.expected > 0) {
        Progress(uint64_t(sending.expected), uint64_t(sending.expected));
      } else {
        Progress(100, 100);
      }
    }
  } catch (...) {
    FinishUpload();
    throw;
  }
  FinishUpload();
}

void TCustomINet::Upload(const QString& url, const QByteArray& data) {
  MemoryStream stream(data);
  Upload(url, stream);
}

void TCustomINet::UploadFile(const QString& url, const QString& source) {
  FileStream stream(source, FileMode::kOpenRead);
  Upload(url, stream);
}

// Asks for the headers only (HEAD). Unlike Download it reports a failed transfer by false and
// LastINetError, though Connect and CheckOnline can still raise. The data is reset first, so false
// leaves an empty record.
bool TCustomINet::FindFirstEntry(const QString& url, TINetFindData& data) {
  data = TINetFindData();
  const StateEnd state_end{*this};
  if (!Connected()) Connect();
  CheckOnline(url);
  FState = asAction;
  FCanceled = false;
  SetLastError(0, 0, {});
  Handles* handles = nullptr;
  {
    const std::lock_guard lock(FHandlesMutex);
    handles = FHandles.get();
  }
  if (handles == nullptr) {
    SetLastError(CURLE_FAILED_INIT, 0, {});
    return false;
  }
  CURL* easy = handles->easy;
  SetTransferOptions(*handles, url);
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DiscardINetBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DiscardINetBytes);
  const CURLcode result = CURLcode(Perform(*handles));
  curl_easy_setopt(easy, CURLOPT_FILETIME, 0L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  if (FCanceled) return false;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) {
    SetLastError(result, result == CURLE_HTTP_RETURNED_ERROR ? uint32_t(status) : 0, QString::fromUtf8(handles->error));
    return false;
  }
  char* effective = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
  // Taken from the address reached after redirects, which may name another document than `url`.
  data.FileName = TURLRec::Create(effective != nullptr ? QString::fromUtf8(effective) : url).Document;
  curl_off_t size = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  // -1 means that the server told no size; a missing date leaves LastWriteTime unset.
  data.Size = size >= 0 ? int64_t(size) : -1;
  curl_off_t changed = -1;
  curl_easy_getinfo(easy, CURLINFO_FILETIME_T, &changed);
  if (changed >= 0) data.LastWriteTime = QDateTime::fromSecsSinceEpoch(int64_t(changed), Qt::UTC);
  return true;
}

// ---- Transfer threads ---------------------------------------------------------------------------

namespace {

struct HolderState {
  std::mutex mutex;
  std::vector<TCustomINetThread*> threads;
  // The system threads of transfer threads that freed themselves: they only have to return. Clear
  // joins them, so that no thread of ours still runs when the program tears down its libraries.
  std::vector<std::jthread> finished;
};

// Never freed: a thread that outlives the wait at program end can still leave the list.
HolderState& Holder() {
  static auto* state = new HolderState;
  return *state;
}

}  // namespace

// The thread's end that calls queued to the main thread hold on to: the thread while it lives, and
// whether its events still count. Events run under the mutex, so a thread never goes away during one.
struct TCustomINetThread::MainThreadLink {
  std::recursive_mutex mutex;  // recursive: a handler may remove its own thread from the holder
  TCustomINetThread* thread = nullptr;
  bool events_off = false;
};

// Enters the holder's list at once, so a thread object that was never started counts there too
// until it is destroyed.
TCustomINetThread::TCustomINetThread(const QString& url, Stream* target, bool owns_stream)
    : FURL(url), FStream(target), FOwnsStream(owns_stream), FLink(std::make_shared<MainThreadLink>()) {
  FLink->thread = this;
  TINetThreadHolder::Notify(this, false);
}

TCustomINetThread::~TCustomINetThread() {
  Cancel();
  {
    // Waits for an event that is just running; those still queued then find no thread and do
    // nothing.
    const std::lock_guard lock(FLink->mutex);
    FLink->thread = nullptr;
  }
  std::unique_ptr<TCustomINet> session;
  {
    const std::lock_guard lock(FINetMutex);
    // Taken out under the mutex and destroyed after it, so a concurrent Cancel meets a living
    // session or none. It goes before the stream it writes to.
    session = std::move(FINet);
  }
  session.reset();
  if (FOwnsStream) delete FStream;
  FStream = nullptr;
  // A worker that deletes itself cannot join itself. Its system thread goes to the holder below,
  // because the destructor of a jthread still joinable here would try that very join.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
  // Last: once out of the list, the holder's wait may end and the transfer library be released. A
  // thread that frees itself hands its system thread to the holder in the same step.
  HolderState& holder = Holder();
  const std::lock_guard lock(holder.mutex);
  std::erase(holder.threads, this);
  if (FThread.joinable()) holder.finished.push_back(std::move(FThread));
}

// Creates the session on first use. The mutex is there because Cancel may look for it from another
// thread.
TCustomINet& TCustomINetThread::INet() {
  const std::lock_guard lock(FINetMutex);
  if (!FINet) {
    FINet = CreateINet();
    HookSession(*FINet);
  }
  return *FINet;
}

std::unique_ptr<TCustomINet> TCustomINetThread::CreateINet() { return std::make_unique<TCustomINet>(); }

// Passes session events on to the thread's handlers. The worker waits for the connection handlers,
// but progress is only queued, so a slow window does not hold up the transfer.
void TCustomINetThread::HookSession(TCustomINet& session) {
  session.SetOnNeedConnection([this](TCustomINet& inet) {
    if (!Terminated() && FOnNeedConnection) Synchronize([this] { FOnNeedConnection(*this); });
    if (Terminated()) inet.Cancel();
  });
  session.SetOnDisConnect([this](TCustomINet&) {
    if (!Terminated() && FOnDisConnect) Synchronize([this] { FOnDisConnect(*this); });
  });
  session.SetOnProgress([this](TCustomINet& inet, uint64_t current, uint64_t max) {
    // The check per progress report stops the session once the thread is terminated.
    if (Terminated()) {
      inet.Cancel();
      return;
    }
    if (FOnProgress) {
      Queue([this, current, max] {
        try {
          FOnProgress(*this, current, max);
        } catch (...) {
          // A failing progress handler ends the transfer; the handler has said what it had to.
          LogDroppedException("TCustomINetThread: the progress handler");
          Cancel();
        }
      });
    }
  });
}

// Takes ownership: the worker deletes the object when Execute returns, so the caller's pointer may
// dangle from then on.
void TCustomINetThread::Start(std::unique_ptr<TCustomINetThread> thread) {
  TCustomINetThread* self = thread.release();
  static_cast<void>(self->INet());  // the session exists before the worker can be cancelled
  self->FThread = std::jthread([self] {
    // Waits until FThread has been assigned; a quick worker could otherwise delete the object
    // during the assignment.
    self->FGo.acquire();
    self->Execute();
    delete self;
  });
  self->FGo.release();
}

// Sets the flag first, so the worker stops at its next check even if no session exists yet.
void TCustomINetThread::Cancel() {
  FTerminated = true;
  const std::lock_guard lock(FINetMutex);
  if (FINet) FINet->Cancel();
}

// Last in, first out: after pushing 1 and 2 it gives 2. An empty list gives 0, the same as a
// stored 0.
int64_t TCustomINetThread::PopData() {
  if (FData.empty()) return 0;
  const int64_t value = FData.back();
  FData.pop_back();
  return value;
}

// Returns only after an event running in another thread has ended; none starts afterwards.
void TCustomINetThread::ClearEvents() {
  const std::lock_guard lock(FLink->mutex);
  FLink->events_off = true;
}

// The worker's whole run: connect, download, then the ready or the failed handler. A cancelled
// transfer calls neither, and without a target stream nothing happens.
void TCustomINetThread::Execute() {
  if (FStream == nullptr) return;
  TCustomINet& session = INet();
  try {
    session.Connect();
    if (!session.Canceled() && !Terminated()) session.Download(FURL, *FStream);
    if (FOnReady && !session.Canceled() && !Terminated()) {
      if (FASyncOnReady) {
        // Runs in the worker under the link's mutex, so ClearEvents cannot return halfway through
        // the handler. Its exceptions are caught here, or they would be reported as a failed
        // transfer.
        const std::lock_guard lock(FLink->mutex);
        if (!FLink->events_off) {
          try {
            FOnReady(*this);
          } catch (...) {
            LogDroppedException("TCustomINetThread: the ready handler");
          }
        }
      } else {
        Synchronize([this] { FOnReady(*this); });
      }
    }
    // Freed after the ready handler, which may read the target. The pointer is cleared so that the
    // destructor does not delete it again; after a failure the destructor frees it.
    if (FOwnsStream) delete FStream;
    FStream = nullptr;
  } catch (const std::exception& error) {
    const auto* own = dynamic_cast<const Exception*>(&error);
    // The project's own exceptions carry a QString; others give their what() text, read as UTF-8.
    FErrorMessage = own != nullptr ? own->Message() : QString::fromUtf8(error.what());
    if (!Terminated() && FOnFailed) Synchronize([this] { FOnFailed(*this); });
  } catch (...) {
    LogDroppedException("TCustomINetThread::Execute");
    if (!Terminated() && FOnFailed) Synchronize([this] { FOnFailed(*this); });
  }
}

// Runs `event` later in the application's thread and does not wait. The captured link outlives the
// thread object, so an event that arrives too late is dropped without touching it.
void TCustomINetThread::Queue(std::function<void()> event) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;
  QMetaObject::invokeMethod(
      application,
      [link = FLink, event = std::move(event)] {
        const std::lock_guard lock(link->mutex);
        if (link->thread == nullptr || link->events_off) return;
        try {
          event();
        } catch (...) {
          LogDroppedException("TCustomINetThread: a queued event");
        }
      },
      Qt::QueuedConnection);
}

// Runs `event` through Queue and blocks the worker until it is done. It does nothing when the
// thread is terminated or there is no application object.
void TCustomINetThread::Synchronize(std::function<void()> event) {
  if (Terminated() || QCoreApplication::instance() == nullptr) return;
  // The call's own state: the worker may stop waiting (terminated) before the main thread gets to it.
  struct Call {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool started = false;
    bool done = false;
    bool abandoned = false;
  };
  auto call = std::make_shared<Call>();
  Queue([call, event = std::move(event)] {
    {
      const std::lock_guard lock(call->mutex);
      if (call->abandoned) return;
      call->started = true;
    }
    try {
      event();
    } catch (...) {
      LogDroppedException("TCustomINetThread: a synchronized event");
    }
    const std::lock_guard lock(call->mutex);
    // Set after a failed event too, or the worker would wait on.
    call->done = true;
    call->done_signal.notify_all();
  });
  std::unique_lock lock(call->mutex);
  while (!call->done) {
    // Giving up is allowed only before the event has started, because a running one uses the
    // thread object. An event dropped by Queue never reports done; the wait then ends here, since
    // Remove cancels after clearing the events.
    if (Terminated() && !call->started) {
      call->abandoned = true;
      return;
    }
    // Termination does not signal this condition, so the wait wakes every 10 ms to look.
    call->done_signal.wait_for(lock, std::chrono::milliseconds(10));
  }
}

TGenINetThread::TGenINetThread(const QString& url, Stream* target, bool owns_stream)
    : TCustomINetThread(url, target, owns_stream) {}

std::unique_ptr<TCustomINet> TGenINetThread::CreateINet() { return std::make_unique<TGenINet>(); }

// ---- Holder -------------------------------------------------------------------------------------

void TINetThreadHolder::Notify(TCustomINetThread* thread, bool remove) {
  HolderState& holder = Holder();
  const std::lock_guard lock(holder.mutex);
  if (remove) {
    std::erase(holder.threads, thread);
  } else {
    holder.threads.push_back(thread);
  }
}

// Silences and cancels the thread but leaves it in the list until it is destroyed, so Clear still
// waits for it. The pointer is only compared until it is found, so one of a finished thread does
// no harm. The held mutex keeps a listed thread alive, as its destructor needs it to leave.
void TINetThreadHolder::Remove(TCustomINetThread* thread) {
  if (thread == nullptr) return;
  HolderState& holder = Holder();
  const std::lock_guard lock(holder.mutex);
  if (std::find(holder.threads.begin(), holder.threads.end(), thread) == holder.threads.end()) return;
  thread->ClearEvents();
  thread->Cancel();
}

// Cancels the listed threads and waits for them to go. False means that some still ran at the
// deadline, and the finished system threads then stay unjoined for a later call. A wait of 0 gives
// false at once if a thread is left.
bool TINetThreadHolder::Clear(std::chrono::milliseconds max_wait) {
  HolderState& holder = Holder();
  {
    const std::lock_guard lock(holder.mutex);
    for (TCustomINetThread* thread : holder.threads) thread->Cancel();
  }
  const auto deadline = std::chrono::steady_clock::now() + max_wait;
  while (Count() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::jthread> finished;
  {
    const std::lock_guard lock(holder.mutex);
    // Swapped out so that the joins run without the mutex, which other threads may need.
    finished.swap(holder.finished);
  }
  for (std::jthread& thread : finished) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // a handler that clears from its own worker: that thread returns by itself
    } else {
      thread.join();
    }
  }
  return true;
}

int TINetThreadHolder::Count() {
  HolderState& holder = Holder();
  const std::lock_guard lock(holder.mutex);
  return int(holder.threads.size());
}

// ---- Start-up -----------------------------------------------------------------------------------

void INetInitialize() { curl_global_init(CURL_GLOBAL_DEFAULT); }

// libcurl is released only when no transfer thread is left; after a timeout it stays loaded,
// because a running worker may still be inside it.
void INetFinalize(std::chrono::milliseconds max_wait) {
  if (TINetThreadHolder::Clear(max_wait)) curl_global_cleanup();
}
