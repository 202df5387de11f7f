// Reader and writer of 8-bit text lines over a file or a caller's stream (the fixed records of
// GAEB 90 files). Lines are read byte by byte with CR, LF, CR LF or LF CR as break, control
// characters become blanks, and lines are written with CR LF. No character conversion happens here.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "foundation/AnsiString.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"

// Reading or writing while closed, or changing the file settings while open.
class ETextFilerError : public Exception {
 public:
  using Exception::Exception;
};

class TTextFiler {
 public:
  TTextFiler();
  TTextFiler(Stream* stream, bool bReadonly);
  TTextFiler(const QString& sFileName, bool bReadonly);
  // `stream` is borrowed: it must outlive the filer and is never freed by it.
  TTextFiler(const QString& sFileName, Stream* stream, bool bReadonly);
  TTextFiler(const TTextFiler&) = delete;
  TTextFiler& operator=(const TTextFiler&) = delete;
  ~TTextFiler();  // closes, ignoring errors

  // Opening uses the caller's stream, else for read-only a buffered reader on the file, else the file
  // opened for reading and writing (created anew when CreateNew). Open failures raise EOSError with
  // the path. Closing never leaves the filer open, even when freeing the stream fails.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  [[nodiscard]] bool Active() const { return FFile != nullptr; }
  void SetActive(bool value);

  // One line without its break; control bytes other than tab come back as blanks. With a line bound
  // set (SetMaxLineBytes) a longer line comes back cut to it: the rest up to the break is read past,
  // never held. Raises "Datei ist nicht geöffnet!" when closed.
  AnsiString ReadLn();
  // Whether the line ReadLn gave last held control bytes (given back as blanks), and which: the kinds
  // of ControlByte it held, or-ed together (0 for none); also beyond the bound.
  [[nodiscard]] bool LastLineHadControlBytes() const { return FLastLineControl != 0; }
  enum ControlByte : uint8_t {
    kZeroByte = 1,       // 0, which no text holds: what a crash or a bad disk leaves in a file
    kEndOfFileMark = 2,  // 26 (Ctrl-Z), with which DOS programs ended a text file
    kOtherControl = 4,   // any other byte below 32 but tab
  };
  [[nodiscard]] uint8_t LastLineControlBytes() const { return FLastLineControl; }
  // The bytes of the line ReadLn gave last as the file has them, also when it came back cut.
  [[nodiscard]] int64_t LastLineLength() const { return FLastLineLength; }
  // The most bytes of a line ReadLn gives back; 0 (the default) for no bound.
  [[nodiscard]] int64_t MaxLineBytes() const { return FMaxLineBytes; }
  void SetMaxLineBytes(int64_t value) { FMaxLineBytes = value; }
  // Writes the bytes and CR LF. Raises "Datei ist nicht geöffnet!" when closed.
  void WriteLn(const AnsiString& sLine);
  // Up to iCount bytes as they are (empty for iCount <= 0). Raises when closed.
  AnsiString Read(int iCount);
  // True when closed. Read-only: only after a read found no more data. Otherwise position >= size.
  // (Named Eof: EOF is a macro of the C library.)
  [[nodiscard]] bool Eof() const;

  [[nodiscard]] int64_t Size() const;
  [[nodiscard]] int64_t Position() const;

  // Setters raise "Operation bei geöffneter Datei nicht möglich!" for a different value while open.
  [[nodiscard]] bool CreateNew() const { return FCreateNew; }
  void SetCreateNew(bool value);
  [[nodiscard]] const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& value);
  [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  [[nodiscard]] Stream* GetStream() const { return FStream; }
  void SetStream(Stream* value);
  [[nodiscard]] int ReadBuf() const { return FReadBuf; }
  void SetReadBuf(int value) { FReadBuf = value; }  // values below 1 count as 1
  [[nodiscard]] int StreamBuf() const { return FStreamBuf; }
  void SetStreamBuf(int value) { FStreamBuf = value; }

 private:
  void CheckOpen() const;
  void CheckClosed() const;

  Stream* FFile = nullptr;         // the open stream: FStream or FOwned; null while closed
  std::unique_ptr<Stream> FOwned;  // the file stream the filer opened itself
  Stream* FStream = nullptr;       // the caller's stream; not owned
  bool FCreateNew = true;
  bool FReadOnly = false;
  QString FFileName;
  int FReadBuf = 128;
  bool FReadEOF = false;
  uint8_t FLastLineControl = 0;
  int64_t FLastLineLength = 0;
  int64_t FMaxLineBytes = 0;
  int FStreamBuf = 0;
};
