// Base64 as RFC 2045 writes it (lines of at most 76 characters separated by CR LF), wiping of
// secrets in memory, and the cipher of short texts and byte blocks that the program keeps for
// itself (configuration passwords, the rights store). Cipher texts are only ever read back by this
// program; every encryption starts from a fresh random vector, so two encryptions of one text differ.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "foundation/AnsiString.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"

// Malformed Base64 text or cipher text that cannot be deciphered.
class ECipherError : public Exception {
 public:
  using Exception::Exception;
};

// Encodes with a CR LF after every 76 characters (none after the last line); empty in, empty out.
[[nodiscard]] AnsiString Base64EncodeStr(const AnsiString& bytes);
// Decodes Base64 text; line breaks, blanks and tabs are skipped. Raises ECipherError for any other
// character outside the Base64 alphabet, for text after the padding and for a dangling character.
[[nodiscard]] AnsiString Base64DecodeStr(const AnsiString& text);
// Encode or decode `input` from its position to its end and append the result at `output`'s position.
void Base64EncodeStream(Stream& input, Stream& output);
void Base64DecodeStream(Stream& input, Stream& output);
// 0 for 0, else the encoded length including a CR LF after every 76 characters.
[[nodiscard]] int64_t Base64EncodedLength(int64_t byte_count);
// An upper bound of the bytes behind `char_count` Base64 characters.
[[nodiscard]] int64_t Base64DecodedLength(int64_t char_count);

// Overwrite the memory of `s` with zeros (after detaching it from shared copies) and empty it.
// WipeAnsiStr returns the former length; an empty string is left alone and gives 0.
int WipeAnsiStr(AnsiString& s);
void WipeAnsiStrBuf(AnsiString& s);
void WipeStr(QString& s);

// Enciphers (`encrypt`) or deciphers `text` under `key`.
// Encrypting: with `pad_length` > 0 the text is cut or padded to exactly that length first; padding
// is a zero byte followed by random bytes 0..254. With `base64` the cipher text is returned as
// Base64 without line breaks. The result is empty for an empty text with `pad_length` <= 0.
// Decrypting: with `base64` the text is Base64-decoded first; the plain text is cut before its
// first zero byte; an empty text gives an empty result.
// Raises ECipherError for text that is no cipher text of this function (too short, bad Base64).
[[nodiscard]] AnsiString CryptStr(const AnsiString& text, const AnsiString& key, bool encrypt, bool base64,
                                  int pad_length);

// The cipher of whole byte blocks under a key text (the rights store): Rijndael with a Twofish
// layer, keyed from `key`, with a fresh random vector in front. Decipher(Encipher(x)) == x for
// every x, including the empty block. Decipher raises ECipherError for a block shorter than the
// vector; a wrong key yields other bytes, it is not detected.
[[nodiscard]] QByteArray EncipherBytes(const QByteArray& plain, const QByteArray& key);
[[nodiscard]] QByteArray DecipherBytes(const QByteArray& cipher, const QByteArray& key);
