/*
 * Turns bytes into Base64 and back, zeroes secrets in memory, and enciphers byte blocks and short
 * texts under a key text. Encode and Decode do the work for both the string and the stream
 * functions. CryptStr wraps EncipherBytes and DecipherBytes with padding and Base64; these two put
 * the random vector in front of the cipher bytes, or take it from there, and hand the rest to
 * ApplyCipher, which serves both directions. The only state that outlives a call is one random
 * pool per thread.
 */
#include "foundation/Utils.Crypt.h"

#include <cstring>

#include <cryptopp/hkdf.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>
#include <cryptopp/twofish.h>

namespace {

constexpr int kLineLength = 76;
constexpr int kIvLength = 16;
constexpr int kKeyLength = 32;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

QString TextBadBase64() { return QStringLiteral("Ungültige Base64-Daten."); }
QString TextBadCipher() { return QStringLiteral("Die verschlüsselten Daten sind ungültig."); }

// -1 for characters outside the alphabet.
int DecodeValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

QByteArray Encode(const char* data, int64_t size, bool line_breaks) {
  QByteArray out;
  out.reserve(line_breaks ? Base64EncodedLength(size) : 4 * ((size + 2) / 3));
  int line = 0;
  auto put = [&](char c) {
    // The break is written only when a 77th character is about to follow, so the last line gets
    // none: 57 bytes fill 76 characters without a break, 58 bytes give 80 characters plus one
    // break, 82 in all.
    if (line_breaks && line == kLineLength) {
      out.append("\r\n", 2);
      line = 0;
    }
    out.append(c);
    ++line;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  int64_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  if (size - i == 1) {
    const uint32_t v = uint32_t(p[i]) << 16;
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put('=');
    put('=');
  } else if (size - i == 2) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put('=');
  }
  return out;
}

QByteArray Decode(const char* data, int64_t size) {
  QByteArray out;
  out.reserve(Base64DecodedLength(size));
  uint32_t acc = 0;
  int pending = 0;  // sextets collected in `acc` for the current group of four
  bool padded = false;
  for (int64_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      padded = true;
      continue;
    }
    const int v = DecodeValue(c);
    // After a padding sign only further signs, blanks, tabs and line breaks may follow, so two
    // joined texts such as "QQ==QQ==" fail here.
    if (v < 0 || padded) throw ECipherError(TextBadBase64());
    acc = (acc << 6) | uint32_t(v);
    if (++pending == 4) {
      out.append(char(acc >> 16));
      out.append(char(acc >> 8));
      out.append(char(acc));
      acc = 0;
      pending = 0;
    }
  }
  switch (pending) {
    case 0:
      break;
    // Two sextets hold 12 bits, one byte plus 4 filler bits: "QQ==" leaves acc at 1040, and 1040
    // >> 4 is 65, the letter A. A single sextet has only 6 bits, too few for a byte, and ends in
    // the error below.
    case 2:
      out.append(char(acc >> 4));
      break;
    case 3:
      out.append(char(acc >> 10));
      out.append(char(acc >> 2));
      break;
    default:
      throw ECipherError(TextBadBase64());
  }
  return out;
}

// Both layers are keyed from the one key text, each through its own derivation label.
CryptoPP::SecByteBlock DeriveKey(const QByteArray& key, const char* label) {
  CryptoPP::SecByteBlock derived(kKeyLength);
  CryptoPP::HKDF<CryptoPP::SHA256> hkdf;
  // The salt is empty and the label goes in as HKDF's info, so the same key text and label give
  // the same key again, which deciphering relies on. Changing a label makes stored cipher texts
  // unreadable.
  hkdf.DeriveKey(derived, derived.size(), reinterpret_cast<const CryptoPP::byte*>(key.constData()), key.size(), nullptr,
                 0, reinterpret_cast<const CryptoPP::byte*>(label), std::strlen(label));
  return derived;
}

// Twofish in counter mode under the inner key, then Rijndael in counter mode under the outer key.
// Counter mode keeps the length; applying it again with the same vector restores the input.
void ApplyCipher(QByteArray& data, const QByteArray& key, const CryptoPP::byte* iv) {
  if (data.isEmpty()) return;
  // data() detaches, so a buffer still shared with the caller's block is not altered.
  auto* bytes = reinterpret_cast<CryptoPP::byte*>(data.data());
  const CryptoPP::SecByteBlock twofish_key = DeriveKey(key, "ruzu.crypt.twofish");
  const CryptoPP::SecByteBlock rijndael_key = DeriveKey(key, "ruzu.crypt.rijndael");
  CryptoPP::CTR_Mode<CryptoPP::Twofish>::Encryption twofish(twofish_key, twofish_key.size(), iv);
  twofish.ProcessData(bytes, bytes, data.size());
  CryptoPP::CTR_Mode<CryptoPP::Rijndael>::Encryption rijndael(rijndael_key, rijndael_key.size(), iv);
  rijndael.ProcessData(bytes, bytes, data.size());
}

CryptoPP::AutoSeededRandomPool& RandomSource() {
  // Each thread gets its own pool, because a pool must not be used by two threads at once without
  // a lock.
  thread_local CryptoPP::AutoSeededRandomPool pool;
  return pool;
}

// Wipes the bytes it holds when it goes out of scope, also on failure.
class WipeGuard {
 public:
  explicit WipeGuard(QByteArray& bytes) : bytes_(bytes) {}
  WipeGuard(const WipeGuard&) = delete;
  WipeGuard& operator=(const WipeGuard&) = delete;
  ~WipeGuard() { WipeAnsiStrBuf(bytes_); }

 private:
  QByteArray& bytes_;
};

}  // namespace

AnsiString Base64EncodeStr(const AnsiString& bytes) { return Encode(bytes.constData(), bytes.size(), true); }

AnsiString Base64DecodeStr(const AnsiString& text) { return Decode(text.constData(), text.size()); }

void Base64EncodeStream(Stream& input, Stream& output) {
  const QByteArray bytes = input.ReadRest();
  output.WriteBytes(Encode(bytes.constData(), bytes.size(), true));
}

void Base64DecodeStream(Stream& input, Stream& output) {
  const QByteArray text = input.ReadRest();
  output.WriteBytes(Decode(text.constData(), text.size()));
}

int64_t Base64EncodedLength(int64_t byte_count) {
  if (byte_count <= 0) return 0;
  // Subtracting 1 keeps a length that ends on a full line from counting a break after it: 114
  // bytes give 152 + 2 = 154.
  return 4 * ((byte_count + 2) / 3) + 2 * ((byte_count - 1) / 57);
}

int64_t Base64DecodedLength(int64_t char_count) { return 3 * ((char_count + 3) / 4); }

int WipeAnsiStr(AnsiString& s) {
  const auto length = static_cast<int>(s.size());
  if (length == 0) return 0;
  // data() detaches first, so a copy held elsewhere keeps its bytes and only ours are zeroed.
  volatile char* p = s.data();
  for (int i = 0; i < length; ++i) p[i] = 0;
  s.clear();
  return length;
}

void WipeAnsiStrBuf(AnsiString& s) { WipeAnsiStr(s); }

void WipeStr(QString& s) {
  if (s.isEmpty()) return;
  // Writes through a volatile pointer have to be carried out, even though nothing reads the memory
  // again before it is released.
  volatile char16_t* p = reinterpret_cast<char16_t*>(s.data());
  for (qsizetype i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

QByteArray EncipherBytes(const QByteArray& plain, const QByteArray& key) {
  QByteArray out(kIvLength, '\0');
  RandomSource().GenerateBlock(reinterpret_cast<CryptoPP::byte*>(out.data()), kIvLength);
  QByteArray body = plain;
  ApplyCipher(body, key, reinterpret_cast<const CryptoPP::byte*>(out.constData()));
  // Appending waits until ApplyCipher has finished, because it may move the buffer the vector
  // pointer refers to.
  out.append(body);
  return out;
}

QByteArray DecipherBytes(const QByteArray& cipher, const QByteArray& key) {
  if (cipher.size() < kIvLength) throw ECipherError(TextBadCipher());
  QByteArray body = cipher.mid(kIvLength);
  ApplyCipher(body, key, reinterpret_cast<const CryptoPP::byte*>(cipher.constData()));
  return body;
}

AnsiString CryptStr(const AnsiString& text, const AnsiString& key, bool encrypt, bool base64, int pad_length) {
  if (encrypt && text.isEmpty() && pad_length <= 0) return {};
  if (!encrypt && text.isEmpty()) return {};
  // Shares the caller's buffer at first; writing to it, also in the final wipe, detaches, so
  // `text` keeps its content.
  QByteArray work = text;
  WipeGuard wipe_work(work);
  if (encrypt) {
    if (pad_length > 0) {
      const qsizetype given = work.size();
      work.resize(pad_length);
      if (pad_length > given) {
        // A text of 5 bytes with a pad_length of 8 gets the zero mark at index 5 and random bytes
        // at 6 and 7. A text that fills or exceeds the length gets no mark.
        work[given] = '\0';
        CryptoPP::AutoSeededRandomPool& random = RandomSource();
        for (qsizetype i = given + 1; i < pad_length; ++i) work[i] = char(random.GenerateWord32(0, 254));
      }
    }
    const QByteArray cipher = EncipherBytes(work, key);
    return base64 ? Encode(cipher.constData(), cipher.size(), false) : cipher;
  }
  const QByteArray cipher = base64 ? Decode(work.constData(), work.size()) : work;
  QByteArray plain = DecipherBytes(cipher, key);
  // Without a mark the whole plain text is returned. Zeros among the random bytes do no harm,
  // since the first zero is the mark; a text that itself holds a zero byte comes back shortened.
  const qsizetype zero = plain.indexOf('\0');
  if (zero >= 0) {
    QByteArray cut = plain.left(zero);
    WipeAnsiStrBuf(plain);
    return cut;
  }
  return plain;
}
