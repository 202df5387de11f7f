// The program's small internet transfer layer: a session that downloads an address into a stream, a
// file or bytes; a thread that runs one download in the background and reports back; the program-wide
// holder of running transfer threads; an address parser; and the EINetError family.
//
// Every transfer is HTTPS only, redirects included, with peer and host verification always on
// (against the system's CA store or a CA file the caller names), with connect, stall and total
// time-outs and a size cap. Proxies come from the environment (https_proxy, no_proxy). Addresses are
// never logged; a password in an address never appears in a message.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "foundation/Exceptions.h"

class Stream;

// ---- Errors -------------------------------------------------------------------------------------

// A failed transfer. The message is a German first line naming the address, a line feed and the
// transfer library's reason with its code ("... (28)").
class EINetError : public Exception {
 public:
  using Exception::Exception;
};
class EINetSessionError : public EINetError {
 public:
  using EINetError::EINetError;
};
class EINetOpenSession : public EINetSessionError {
 public:
  using EINetSessionError::EINetSessionError;
};
class EINetCloseSession : public EINetSessionError {
 public:
  using EINetSessionError::EINetSessionError;
};
// The machine has no network connection (ForceOnlineStateCheck).
class EINetOffline : public EINetSessionError {
 public:
  using EINetSessionError::EINetSessionError;
};

// ---- Start-up -----------------------------------------------------------------------------------

// The transfer library's program-wide set-up, called once from the start-up sequence before any
// thread runs. INetFinalize cancels every running transfer thread, waits for them (at most
// `max_wait`) and releases the library unless a thread is still running.
void INetInitialize();
void INetFinalize(std::chrono::milliseconds max_wait = std::chrono::milliseconds(1000));

// ---- Addresses ----------------------------------------------------------------------------------

enum TUrlProtocol : uint8_t { upUnknown, upFTP, upHTTP, upHTTPS };

// An address split into its parts. Nothing is filled in that the text does not hold (no default
// port, no default scheme); the scheme compares without letter case.
struct TURLRec {
  QString FURL;  // the address with every "\" turned into "/"
  TUrlProtocol UrlProtocol = upUnknown;
  QString Document;  // file name
  QString Protocol;  // scheme as written
  QString Port;
  QString Path;      // directory part, ending in "/", without a leading "/"
  QString Host;      // without the brackets of an IPv6 host
  QString Bookmark;  // the text after "#"
  QString UserName;
  QString Password;  // empty when the user name is
  QString Params;    // the query with its leading "?" (or "=" when the query has no "?")
  bool IP6 = false;  // the host was written in square brackets

  [[nodiscard]] static TURLRec Create(const QString& url);
  void Parse(const QString& url);
};

// The address as it may be shown to a user: a password in it is left out.
[[nodiscard]] QString URLForDisplay(const QString& url);

// Whether the machine has a network connection: an interface other than the loopback one is up. Tests
// may put another answer in its place; nullptr restores this one.
void SetOnlineStateProbe(std::function<bool()> probe);

// What FindFirstEntry learns of an address.
struct TINetFindData {
  QString FileName;         // the address's file name
  int64_t Size = -1;        // as announced; -1 when the server sent none
  QDateTime LastWriteTime;  // the server's time of the last change (UTC); invalid when it sent none
};

// ---- Session ------------------------------------------------------------------------------------

enum TINetActionState : uint8_t { asNothing, asConnecting, asDisconnecting, asAction };

class TCustomINet;
using TINetNotifyEvent = std::function<void(TCustomINet& sender)>;
using TINetProgress = std::function<void(TCustomINet& sender, uint64_t current, uint64_t max)>;

// One transfer session. Used by one thread at a time; only Cancel may be called from another thread.
class TCustomINet {
 public:
  TCustomINet();
  TCustomINet(const TCustomINet&) = delete;
  TCustomINet& operator=(const TCustomINet&) = delete;
  // Disconnects; failures of that are ignored.
  virtual ~TCustomINet();

  // Opens the session (nothing when it is open). Raises EINetOpenSession. Fires OnConnect unless
  // cancelled meanwhile.
  void Connect();
  // Closes the session and fires OnDisConnect when one was open.
  void DisConnect();
  // Stops a running transfer at its next block or wait; the session closes when the transfer ends.
  // Any thread.
  void Cancel();

  // Downloads `url` into `stream` from its position: connects when needed, then reports progress
  // (0 of 100, then after every block of at most 1024 bytes, then the end) and writes block by block
  // unless cancelled. `suggested_size` stands for the expected size when the server sends none.
  // Raises EINetError: "Die URL "…" wurde nicht gefunden!" when no answer with content came (no
  // connection, certificate refused, a redirect to anything but https, an HTTP error), "Aus der URL
  // "…" konnte nicht gelesen werden!" when reading the content failed (stall, time-out, size cap).
  // A cancelled transfer raises nothing; Canceled() tells.
  void Download(const QString& url, Stream& stream, int64_t suggested_size = 0);
  // Saves what `url` holds as the file `target` (AtomicSaveStream) when the transfer completed: a
  // failed or cancelled download leaves `target` as it was. Raises EINetError, or EFileSaveError for
  // the file.
  void Download(const QString& url, const QString& target);
  // Downloads into memory; empty when nothing arrived or the transfer was cancelled.
  [[nodiscard]] QByteArray Download(const QString& url);

  // Sends `stream` from its position to its end to `url` (an HTTPS PUT): connects when needed, then
  // reports progress (0 of 100, then after every block of at most 1024 bytes, then the end) and checks
  // for a cancel before each block. FinishUpload runs afterwards, also after a failure. Raises
  // EINetError: "Die URL "…" konnte nicht erzeugt werden!" when no connection came (certificate
  // refused included), "In die URL "…" konnte nicht geschrieben werden!" when sending failed or the
  // server refused the content. A cancelled upload raises nothing; Canceled() tells.
  virtual void Upload(const QString& url, Stream& stream);
  void Upload(const QString& url, const QByteArray& data);
  // The file `source`, opened for reading (others may read it meanwhile). Raises EFOpenError for it.
  void UploadFile(const QString& url, const QString& source);
  // Asks the server for the entry `url` names without its content (an HTTPS HEAD request): true with
  // `data` filled when the server answered with success; false when it answered otherwise or no
  // connection came (LastINetError tells why). Raises nothing but EINetOffline.
  virtual bool FindFirstEntry(const QString& url, TINetFindData& data);

  [[nodiscard]] static TURLRec CrackURL(const QString& url) { return TURLRec::Create(url); }
  [[nodiscard]] static TUrlProtocol GetURLProtocol(const QString& url);
  // A known protocol and a host.
  [[nodiscard]] static bool IsUrl(const QString& url);
  [[nodiscard]] static QString ExtractHostName(const QString& url);
  // A new GUID in its registry form with braces.
  [[nodiscard]] static QString UniqueFileName();

  // Transfer library's reason of the last failure and its code in brackets; empty after success.
  [[nodiscard]] QString LastINetError() const;
  [[nodiscard]] uint32_t LastError() const { return FLastError; }
  [[nodiscard]] uint32_t LastErrorEx() const { return FLastErrorEx; }  // HTTP status of a failed answer
  [[nodiscard]] bool Canceled() const { return FCanceled.load(); }
  [[nodiscard]] bool Connected() const;
  [[nodiscard]] TINetActionState State() const { return FState; }
  // The protocol part of Host read as an address; empty without a host.
  [[nodiscard]] QString Protocol() const;
  // The proxy the transfers of the session's protocol go through, from the environment
  // ("<protocol>_proxy", upper case too, then "all_proxy"; scheme and credentials left out): its host
  // and port when Protocol is not empty; without a protocol the https proxy's whole "host:port" and
  // port 0. Empty and 0 without a proxy.
  [[nodiscard]] QString ProxyName() const;
  [[nodiscard]] int32_t ProxyPort() const;
  // Kept for callers; proxies come from the environment whatever it says. Default false.
  [[nodiscard]] bool AdjustToProxy() const { return FAdjustToProxy; }
  void SetAdjustToProxy(bool adjust) { FAdjustToProxy = adjust; }
  // False asks every server and cache on the way for a fresh copy. Default true.
  [[nodiscard]] bool Cached() const { return FCached; }
  void SetCached(bool cached) { FCached = cached; }
  // True: a transfer to any host but the loopback one raises EINetOffline ("Der Rechner ist nicht mit
  // einem Netz verbunden. ...") when the machine has no network connection. Default true.
  [[nodiscard]] bool ForceOnlineStateCheck() const { return FForceOnlineStateCheck; }
  void SetForceOnlineStateCheck(bool check) { FForceOnlineStateCheck = check; }

  [[nodiscard]] const QString& Host() const { return FHost; }
  void SetHost(const QString& host) { FHost = host; }
  [[nodiscard]] int32_t Port() const { return FPort; }
  void SetPort(int32_t port) { FPort = port; }
  // Credentials sent with every transfer of the session (only over HTTPS).
  [[nodiscard]] const QString& User() const { return FUser; }
  void SetUser(const QString& user) { FUser = user; }
  [[nodiscard]] const QString& Pswd() const { return FPswd; }
  void SetPswd(const QString& pswd) { FPswd = pswd; }
  void Anonym();  // user and password "anonymous"
  [[nodiscard]] bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool keep) { FKeepConnection = keep; }

  // Verification: the system's CA store unless a CA file (PEM) is named. Verification itself
  // cannot be switched off.
  [[nodiscard]] const QString& CAFile() const { return FCAFile; }
  void SetCAFile(const QString& file) { FCAFile = file; }
  // Time-outs: establishing the connection, no byte arriving (rounded up to whole seconds) and the
  // whole transfer. Defaults 10 s, 10 s, 30 s.
  void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall, std::chrono::milliseconds total);
  // Largest content a download takes; a longer one fails. Default 16 MiB.
  [[nodiscard]] int64_t MaxSize() const { return FMaxSize; }
  void SetMaxSize(int64_t bytes) { FMaxSize = bytes; }

  void SetOnConnect(TINetNotifyEvent event) { FOnConnect = std::move(event); }
  void SetOnDisConnect(TINetNotifyEvent event) { FOnDisConnect = std::move(event); }
  void SetOnNeedConnection(TINetNotifyEvent event) { FOnNeedConnection = std::move(event); }
  void SetOnProgress(TINetProgress event) { FOnProgress = std::move(event); }

 protected:
  virtual void SetLogin();
  virtual void BeforeAction() {}
  // Runs after every upload, also a failed one, before the transfer's state is left.
  virtual void FinishUpload() {}

 private:
  struct Transfer;  // the state of one running download, in the .cpp
  class Handles;    // the transfer library's handles of an open session

  void Progress(uint64_t current, uint64_t max);
  // Leaves a state; runs the disconnect a cancel asked for.
  void EndState();
  void SetLastError(uint32_t code, uint32_t code_ex, const QString& reason);
  // The open session's handles; raises EINetError with `failure` when a handler closed them.
  Handles& OpenHandles(const QString& failure);
  // The options every transfer sets: the address, HTTPS only with verification, time-outs, agent.
  void SetTransferOptions(Handles& handles, const QString& url);
  // Runs the prepared transfer of the easy handle until it ends or is cancelled; the transfer
  // library's result code.
  int Perform(Handles& handles);
  // Leaves the state of an action when it goes out of scope (EndState).
  struct StateEnd {
    TCustomINet& session;
    ~StateEnd() { session.EndState(); }
  };
  // The start of a download or upload: connects when needed, checks the online state, runs
  // BeforeAction, enters asAction, fires OnNeedConnection and reports 0 of 100. False when cancelled
  // meanwhile.
  bool BeginAction(const QString& url);
  // Raises EINetOffline when the check is on, `url`'s host is not the loopback one and the machine has
  // no network connection.
  void CheckOnline(const QString& url) const;

  // Set before a transfer, read only during it.
  QString FHost;
  QString FUser;
  QString FPswd;
  QString FCAFile;
  int32_t FPort = 0;
  bool FKeepConnection = true;
  std::chrono::milliseconds FConnectTimeout{10000};
  std::chrono::milliseconds FStallTimeout{10000};
  std::chrono::milliseconds FTotalTimeout{30000};
  int64_t FMaxSize = 16 * 1024 * 1024;
  bool FAdjustToProxy = false;
  bool FCached = true;
  bool FForceOnlineStateCheck = true;
  TINetNotifyEvent FOnConnect;
  TINetNotifyEvent FOnDisConnect;
  TINetNotifyEvent FOnNeedConnection;
  TINetProgress FOnProgress;

  // Owned by the thread that transfers.
  TINetActionState FState = asNothing;
  uint32_t FLastError = 0;
  uint32_t FLastErrorEx = 0;
  QString FLastReason;

  // Shared with Cancel from other threads: the flag, and the handles under the mutex (Cancel wakes a
  // waiting transfer through them).
  std::atomic<bool> FCanceled{false};
  mutable std::mutex FHandlesMutex;
  std::unique_ptr<Handles> FHandles;
};

// The session class the program's threads create.
class TGenINet : public TCustomINet {};

// ---- Transfer threads ---------------------------------------------------------------------------

class TCustomINetThread;
using TINetThreadEvent = std::function<void(TCustomINetThread& sender)>;
using TINetThreadProgress = std::function<void(TCustomINetThread& sender, uint64_t current, uint64_t max)>;

// One download in the background. Created by the caller, which sets address, target, events and
// session options and then hands it to Start; from there it belongs to itself and is freed when its
// work is done. Registered in the program-wide holder from construction to destruction.
//
// Events: OnReady runs in the worker thread when ASyncOnReady is set, else in the main thread while
// the worker waits; OnNeedConnection, OnDisConnect and OnFailed run in the main thread while the worker
// waits; OnProgress is queued to the main thread without waiting. Main-thread events need a running
// Qt event loop and are never started once the thread is cancelled, so a main thread that waits for
// the holder cannot deadlock with a worker. Exceptions of the handlers are swallowed.
class TCustomINetThread {
 public:
  // `target` may be null: the thread then does nothing and fires no event.
  TCustomINetThread(const QString& url, Stream* target, bool owns_stream);
  TCustomINetThread(const TCustomINetThread&) = delete;
  TCustomINetThread& operator=(const TCustomINetThread&) = delete;
  // Cancels, waits for the worker when it runs, leaves the holder, frees an owned stream.
  virtual ~TCustomINetThread();

  // Starts the worker; the thread frees itself when done.
  static void Start(std::unique_ptr<TCustomINetThread> thread);
  // Terminates the thread and cancels its transfer. Any thread.
  void Cancel();
  [[nodiscard]] bool Terminated() const { return FTerminated.load(); }

  // The thread's session, made by CreateINet on first use. Set its options before Start.
  [[nodiscard]] TCustomINet& INet();
  [[nodiscard]] const QString& URL() const { return FURL; }
  [[nodiscard]] Stream* TargetStream() const { return FStream; }
  void PushData(int64_t data) { FData.push_back(data); }
  // The last pushed value, 0 when none is left.
  int64_t PopData();
  void SetASyncOnReady(bool async) { FASyncOnReady = async; }
  void SetOnReady(TINetThreadEvent event) { FOnReady = std::move(event); }
  void SetOnFailed(TINetThreadEvent event) { FOnFailed = std::move(event); }
  void SetOnNeedConnection(TINetThreadEvent event) { FOnNeedConnection = std::move(event); }
  void SetOnDisConnect(TINetThreadEvent event) { FOnDisConnect = std::move(event); }
  void SetOnProgress(TINetThreadProgress event) { FOnProgress = std::move(event); }
  // The error of the failed transfer, for OnFailed.
  [[nodiscard]] const QString& ErrorMessage() const { return FErrorMessage; }

 protected:
  // Makes the session; called once, on first use of INet().
  virtual std::unique_ptr<TCustomINet> CreateINet();

 private:
  friend class TINetThreadHolder;
  struct MainThreadLink;  // how calls queued to the main thread find the thread, in the .cpp

  void Execute();
  // Runs `event` in the main thread and waits, unless terminated (then not at all, or no longer).
  void Synchronize(std::function<void()> event);
  // Queues `event` to the main thread without waiting; it is dropped when the thread is gone.
  void Queue(std::function<void()> event);
  void HookSession(TCustomINet& session);
  void ClearEvents();

  // Fixed before Start.
  const QString FURL;
  Stream* FStream;
  const bool FOwnsStream;
  bool FASyncOnReady = false;
  std::vector<int64_t> FData;
  TINetThreadEvent FOnReady;
  TINetThreadEvent FOnFailed;
  TINetThreadEvent FOnNeedConnection;
  TINetThreadEvent FOnDisConnect;
  TINetThreadProgress FOnProgress;
  QString FErrorMessage;

  // The session; reset only under FINetMutex so that Cancel from another thread finds it whole.
  std::mutex FINetMutex;
  std::unique_ptr<TCustomINet> FINet;

  std::atomic<bool> FTerminated{false};
  const std::shared_ptr<MainThreadLink> FLink;
  std::binary_semaphore FGo{0};  // lets the worker run once Start has stored the thread handle
  std::jthread FThread;
};

// The thread class the program creates.
class TGenINetThread : public TCustomINetThread {
 public:
  TGenINetThread(const QString& url, Stream* target, bool owns_stream);

 protected:
  std::unique_ptr<TCustomINet> CreateINet() override;
};

// The program-wide list of transfer threads. All members are thread-safe.
class TINetThreadHolder {
 public:
  static void Notify(TCustomINetThread* thread, bool remove);
  // Clears the thread's events and cancels it, when it is registered.
  static void Remove(TCustomINetThread* thread);
  // Cancels every registered thread and waits, polling every 10 ms, until all have left or
  // `max_wait` has passed. True when none is left; then the system threads of those that freed
  // themselves have ended too.
  static bool Clear(std::chrono::milliseconds max_wait);
  [[nodiscard]] static int Count();
};
