/*
 * Reads and writes text lines on a stream that is either lent by the caller or opened here from a
 * file name. SetActive picks the stream, and a non-null FFile is the open state that the other
 * methods test. ReadLn fetches chunks and seeks back to just after the break, so the stream
 * position between calls matches what was handed out and Read, WriteLn or another ReadLn can
 * continue there.
 */
#include "foundation/Utils.TextDev.h"

#include "foundation/ErrorLog.h"
#include "foundation/Utils.FileTools.h"

namespace {

QString TextNotOpen() { return QStringLiteral("Datei ist nicht geöffnet!"); }
QString TextOpenFile() { return QStringLiteral("Operation bei geöffneter Datei nicht möglich!"); }

}  // namespace

TTextFiler::TTextFiler() = default;

TTextFiler::TTextFiler(Stream* stream, bool bReadonly) : FStream(stream), FReadOnly(bReadonly) {}

TTextFiler::TTextFiler(const QString& sFileName, bool bReadonly) : FReadOnly(bReadonly), FFileName(sFileName) {}

TTextFiler::TTextFiler(const QString& sFileName, Stream* stream, bool bReadonly)
    : FStream(stream), FReadOnly(bReadonly), FFileName(sFileName) {}

TTextFiler::~TTextFiler() {
  try {
    Close();
  } catch (...) {  // a caller that must know of a failed close closes before
    LogDroppedException("TTextFiler::~TTextFiler");
  }
}

void TTextFiler::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    FReadEOF = false;
    if (FStream != nullptr) {
      // The lent stream is used from where it stands; it is not rewound.
      FFile = FStream;
    } else if (FReadOnly) {
      FOwned = std::make_unique<TBufReader>(FFileName, FStreamBuf);
      FFile = FOwned.get();
    } else {
      FOwned = std::make_unique<TFileStreamEx>(FFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                               FCreateNew ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
      FFile = FOwned.get();
    }
    return;
  }
  // Cleared before anything can raise, so the filer counts as closed even when the close below
  // fails; the local pointer then still frees the stream.
  FFile = nullptr;
  std::unique_ptr<Stream> owned = std::move(FOwned);
  if (auto* file = dynamic_cast<FileStream*>(owned.get())) file->Close();  // a failed close raises
}

void TTextFiler::CheckOpen() const {
  if (!Active()) throw ETextFilerError(TextNotOpen());
}

void TTextFiler::CheckClosed() const {
  if (Active()) throw ETextFilerError(TextOpenFile());
}

void TTextFiler::SetCreateNew(bool value) {
  // Setting the present value again is allowed while open; only a real change needs a closed
  // filer.
  if (value == FCreateNew) return;
  CheckClosed();
  FCreateNew = value;
}

void TTextFiler::SetFileName(const QString& value) {
  if (value == FFileName) return;
  CheckClosed();
  FFileName = value;
}

void TTextFiler::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  CheckClosed();
  FReadOnly = value;
}

void TTextFiler::SetStream(Stream* value) {
  if (value == FStream) return;
  CheckClosed();
  FStream = value;
}

AnsiString TTextFiler::ReadLn() {
  CheckOpen();
  const int chunk_size = std::max(FReadBuf, 1);
  AnsiString line;
  QByteArray chunk(chunk_size, Qt::Uninitialized);
  FLastLineControl = 0;
  FLastLineLength = 0;
  for (;;) {
    const int64_t got = FFile->Read(chunk.data(), chunk_size);
    // The last line may lack a break: what was gathered so far is returned, possibly nothing.
    if (got <= 0) {
      FReadEOF = true;
      return line;
    }
    for (int64_t i = 0; i < got; ++i) {
      const auto c = static_cast<uint8_t>(chunk.at(i));
      if (c != '\r' && c != '\n') {
        // Beyond the bound the line is only counted.
        const bool kept = FMaxLineBytes <= 0 || FLastLineLength < FMaxLineBytes;
        // Counts each byte before the break, kept or not: with a bound of 3, ABCDE comes back as
        // ABC and the length is 5.
        ++FLastLineLength;
        if (c >= 32 || c == '\t') {
          if (kept) line.append(static_cast<char>(c));
          continue;
        }
        FLastLineControl |= c == 0 ? kZeroByte : c == 26 ? kEndOfFileMark : kOtherControl;
        if (kept) line.append(' ');
        continue;
      }
      // A break: the complementary character right after it belongs to the same break.
      const char complement = c == '\r' ? '\n' : '\r';
      // The number of chunk bytes that belong to this line and its break. For AB CR LF CD read as
      // one chunk of 6, i is 2, used becomes 4, and the seek by 4 - 6 = -2 puts the next read on
      // C. Two equal characters, such as LF LF, are two breaks.
      int64_t used = i + 1;
      if (used < got) {
        if (chunk.at(used) == complement) ++used;
      } else {
        // The break character ends the chunk, so its possible second half is fetched singly; a
        // byte that does not belong to the break is given back.
        char next = 0;
        if (FFile->Read(&next, 1) == 1) {
          if (next != complement) FFile->Seek(-1, SeekOrigin::kCurrent);
        } else {
          FReadEOF = true;
        }
      }
      // Give back what was read beyond the break.
      if (used < got) FFile->Seek(used - got, SeekOrigin::kCurrent);
      return line;
    }
  }
}

void TTextFiler::WriteLn(const AnsiString& sLine) {
  CheckOpen();
  FFile->WriteBytes(sLine + "\r\n");
}

AnsiString TTextFiler::Read(int iCount) {
  CheckOpen();
  if (iCount <= 0) return {};
  AnsiString bytes(iCount, Qt::Uninitialized);
  const int64_t got = FFile->Read(bytes.data(), iCount);
  // Fewer bytes than asked may come, and a negative result counts as none.
  bytes.truncate(static_cast<qsizetype>(std::max<int64_t>(got, 0)));
  return bytes;
}

bool TTextFiler::Eof() const {
  if (!Active()) return true;
  if (FReadOnly) return FReadEOF;
  return FFile->Position() >= FFile->Size();
}

int64_t TTextFiler::Size() const {
  if (Active()) return FFile->Size();
  if (FStream != nullptr) return FStream->Size();
  return std::max<int64_t>(GetFileSizeEx(FFileName), 0);
}

int64_t TTextFiler::Position() const { return Active() ? FFile->Position() : 0; }
