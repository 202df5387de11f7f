/*
 * Keeps INI text as a list of sections with their entries and moves it between memory, streams and
 * files. Loading runs from the file bytes through LoadFromStream, which unscrambles and decodes,
 * to SetStrings, which rebuilds FSections; saving runs back through GetStrings and SaveToStream.
 * The typed readers and writers convert text around ReadString and WriteString, so lookup and
 * change tracking sit in one place. TModIni replaces the locale-dependent float, date and time
 * forms with fixed ones unless FUseStandard is set. FModified is set by changes and cleared after
 * a successful load or save of the file.
 */
#include "foundation/Utils.MemIni.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "foundation/Utils.DateFct.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr int64_t kCopyBlock = 1 << 20;

// Returns a reference to the one shared setting, so SetDefaultCryptKey can assign through it. Each
// TModIni copies the key when it is constructed; a later change does not reach objects that
// already exist.
QString& DefaultKeySetting() {
  // 20 characters; installations may replace it (SetDefaultCryptKey) before any INI is created.
  static QString key = QStringLiteral("ModIniScrambleKey#20");
  return key;
}

// Attempts in all for a retry count: a negative or maximal count gives one attempt.
int Attempts(int retries) {
  // INT_MAX is caught here because adding 1 to it would overflow the signed int.
  if (retries < 0 || retries == INT_MAX) return 1;
  return retries + 1;
}

// Runs `action` until it succeeds and returns its result. With retries = 2 there are at most three
// attempts and two pauses, as no pause follows the last failure.
template <typename F, typename P>
auto WithRetries(int retries, F&& action, P&& pause) {
  const int attempts = Attempts(retries);
  for (int attempt = 1;; ++attempt) {
    try {
      return action();
    } catch (...) {
      // A bare throw passes on the exception of the last attempt with its type intact; earlier
      // ones are dropped.
      if (attempt >= attempts) throw;
    }
    pause();
  }
}

QString TwoDigits(int value) { return QString::number(value).rightJustified(2, u'0'); }

// Put together by hand from the date parts, so the program's date settings have no influence: 5
// March 2024 gives "03/05/2024".
QString FixedDateText(TDateTime value) {
  const DateParts d = DecodeDate(value);
  return TwoDigits(d.month) + u'/' + TwoDigits(d.day) + u'/' + QString::number(d.year).rightJustified(4, u'0');
}

// Milliseconds are dropped, so a time read back can be up to a second earlier than the one
// written.
QString FixedTimeText(TDateTime value) {
  const TimeParts t = DecodeTime(value);
  return TwoDigits(t.hour) + u':' + TwoDigits(t.minute) + u':' + TwoDigits(t.second);
}

// A date part: a part that is no number is an error of the file.
int DatePart(const QString& part) { return StrToInt(part.trimmed()); }

// Tries the separators in the order of kForms; a form with fewer than three parts is passed over.
// "05.03.2024" does not split at "/", then splits at "." into day, month, year. "13/45/2024"
// splits but is no valid date, and since the other separators do not occur in it, the result is
// empty. A part that is no number raises from DatePart and ends the search.
std::optional<TDateTime> ParseFixedDate(const QString& text) {
  struct Form {
    QChar separator;
    int year, month, day;  // index of each part
  };
  static const Form kForms[] = {{u'/', 2, 0, 1}, {u'.', 2, 1, 0}, {u'-', 0, 1, 2}};
  for (const Form& form : kForms) {
    const QStringList parts = text.split(form.separator);
    if (parts.size() < 3) continue;
    const int year = DatePart(parts[form.year]);
    const int month = DatePart(parts[form.month]);
    const int day = DatePart(parts[form.day]);
    if (auto date = TryEncodeDate(year, month, day)) return date;
  }
  return std::nullopt;
}

// Hour and minute must be numbers; seconds and milliseconds are optional and count as 0 when
// missing or unreadable. "7:30" and "7:30:xx" both give 07:30:00.
std::optional<TDateTime> ParseFixedTime(const QString& text) {
  const QStringList parts = text.split(u':');
  if (parts.size() < 2) return std::nullopt;
  int32_t hour = 0, minute = 0, second = 0, msec = 0;
  if (!TryStrToInt(parts[0].trimmed(), hour) || !TryStrToInt(parts[1].trimmed(), minute)) return std::nullopt;
  if (parts.size() > 2 && !TryStrToInt(parts[2].trimmed(), second)) second = 0;
  if (parts.size() > 3 && !TryStrToInt(parts[3].trimmed(), msec)) msec = 0;
  return TryEncodeTime(hour, minute, second, msec);
}

}  // namespace

// ---- TMemIniFile ----

TMemIniFile::TMemIniFile(const QString& file_name) : FFileName(file_name) {}

// Nothing is saved on destruction: changes not written by UpdateFile are lost with the object.
TMemIniFile::~TMemIniFile() = default;

// Returns a pointer into FSections, or null for an unknown name. Adding or erasing sections can
// invalidate it, so it must not be kept across such calls.
const TMemIniFile::Section* TMemIniFile::FindSection(const QString& section) const {
  for (const Section& s : FSections) {
    if (s.name.compare(section, Qt::CaseInsensitive) == 0) return &s;
  }
  return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(const QString& section) {
  return const_cast<Section*>(std::as_const(*this).FindSection(section));
}

// Null stands for a missing section as well as for a missing key; callers that must tell them
// apart need FindSection.
const TMemIniFile::Entry* TMemIniFile::FindEntry(const QString& section, const QString& ident) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return nullptr;
  for (const Entry& e : s->entries) {
    if (e.name.compare(ident, Qt::CaseInsensitive) == 0) return &e;
  }
  return nullptr;
}

bool TMemIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
  return FindEntry(section, ident) != nullptr;
}

QStringList TMemIniFile::ReadSections() const {
  QStringList result;
  for (const Section& s : FSections) result.append(s.name);
  return result;
}

// An unknown section gives an empty list, just as a section without keys does.
QStringList TMemIniFile::ReadSection(const QString& section) const {
  QStringList result;
  if (const Section* s = FindSection(section)) {
    for (const Entry& e : s->entries) result.append(e.name);
  }
  return result;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const {
  QStringList result;
  if (const Section* s = FindSection(section)) {
    for (const Entry& e : s->entries) result.append(e.name + u'=' + e.value);
  }
  return result;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& default_value) const {
  const Entry* e = FindEntry(section, ident);
  return e != nullptr ? e->value : default_value;
}

// Creates the section and the key at the end when they are missing. An existing entry keeps its
// position and the spelling of its name; only the value is replaced. This base form sets FModified
// even when the value is the same.
void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  Section* s = FindSection(section);
  if (s == nullptr) {
    FSections.push_back(Section{section, {}});
    // The pointer is taken after push_back, which may move the sections to new memory.
    s = &FSections.back();
  }
  for (Entry& e : s->entries) {
    if (e.name.compare(ident, Qt::CaseInsensitive) == 0) {
      e.value = value;
      FModified = true;
      return;
    }
  }
  s->entries.push_back(Entry{ident, value});
  FModified = true;
}

int32_t TMemIniFile::ReadInteger(const QString& section, const QString& ident, int32_t default_value) const {
  int32_t value = 0;
  // A missing key reads as empty text, which is no number, so it ends at the default in the same
  // way as unreadable text.
  return TryStrToInt(ReadString(section, ident, {}).trimmed(), value) ? value : default_value;
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value) {
  WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool default_value) const {
  // The default travels as 1 or 0 through ReadInteger, so a text such as "yes" gives the default
  // and not false.
  return ReadInteger(section, ident, default_value ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

Extended TMemIniFile::ReadFloat(const QString& section, const QString& ident, Extended default_value) const {
  Extended value = 0;
  return TryStrToFloat(ReadString(section, ident, {}), value) ? value : default_value;
}

void TMemIniFile::WriteFloat(const QString& section, const QString& ident, Extended value) {
  WriteString(section, ident, FloatToStr(value));
}

TDateTime TMemIniFile::ReadDate(const QString& section, const QString& ident, TDateTime default_value) const {
  TDateTime value = 0;
  return TryStrToDate(ReadString(section, ident, {}), value) ? value : default_value;
}

void TMemIniFile::WriteDate(const QString& section, const QString& ident, TDateTime value) {
  WriteString(section, ident, DateToStr(value));
}

TDateTime TMemIniFile::ReadTime(const QString& section, const QString& ident, TDateTime default_value) const {
  TDateTime value = 0;
  return TryStrToTime(ReadString(section, ident, {}), value) ? value : default_value;
}

void TMemIniFile::WriteTime(const QString& section, const QString& ident, TDateTime value) {
  WriteString(section, ident, TimeToStr(value));
}

TDateTime TMemIniFile::ReadDateTime(const QString& section, const QString& ident, TDateTime default_value) const {
  TDateTime value = 0;
  return TryStrToDateTime(ReadString(section, ident, {}), value) ? value : default_value;
}

void TMemIniFile::WriteDateTime(const QString& section, const QString& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

void TMemIniFile::EraseSection(const QString& section) {
  const auto it = std::find_if(FSections.begin(), FSections.end(),
                               [&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
  if (it == FSections.end()) return;
  FSections.erase(it);
  FModified = true;
}

// Removing the last key leaves the section in place, empty; only EraseSection or Clear removes it.
void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
  Section* s = FindSection(section);
  if (s == nullptr) return;
  const auto it = std::find_if(s->entries.begin(), s->entries.end(),
                               [&](const Entry& e) { return e.name.compare(ident, Qt::CaseInsensitive) == 0; });
  if (it == s->entries.end()) return;
  s->entries.erase(it);
  FModified = true;
}

void TMemIniFile::UpdateFile() {
  if (FFileName.isEmpty()) return;
  MemoryStream stream;
  stream.WriteBytes(StrToAnsiStr(GetStrings().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
  stream.SaveToFile(FFileName);
  // Reached only when the save did not raise, so after a failure the content still counts as
  // modified.
  FModified = false;
}

void TMemIniFile::Clear() {
  // Clearing content that is already empty is no change and leaves the flag alone.
  if (!FSections.empty()) FModified = true;
  FSections.clear();
}

QStringList TMemIniFile::GetStrings() const {
  QStringList lines;
  for (const Section& s : FSections) {
    lines.append(u'[' + s.name + u']');
    for (const Entry& e : s.entries) lines.append(e.name + u'=' + e.value);
    lines.append(QString());
  }
  return lines;
}

// Rebuilds FSections from the lines. A section heading that occurs again continues the earlier
// section, so "[A]", "x=1", "[B]", "[a]", "X=2", "y" gives A with x=1 and an empty y, and an empty
// B. Comment and blank lines are not stored, so they are gone after the next save.
void TMemIniFile::SetStrings(const QStringList& lines) {
  FSections.clear();
  // Points into FSections and is set anew at every heading, the only place where the vector grows,
  // so it never outlives a reallocation.
  Section* current = nullptr;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      const QString name = line.mid(1, line.size() - 2).trimmed();
      current = FindSection(name);
      if (current == nullptr) {
        FSections.push_back(Section{name, {}});
        current = &FSections.back();
      }
      continue;
    }
    if (current == nullptr) continue;  // lines before the first section belong to nothing
    const qsizetype eq = line.indexOf(u'=');
    // Only the first "=" separates: "path=a=b" gives the name "path" and the value "a=b". Blanks
    // around both are cut, and a line without "=" becomes a key with an empty value.
    Entry entry = eq < 0 ? Entry{line, {}} : Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
    const auto same = std::find_if(current->entries.begin(), current->entries.end(), [&](const Entry& e) {
      return e.name.compare(entry.name, Qt::CaseInsensitive) == 0;
    });
    if (same != current->entries.end()) continue;  // the first of duplicate keys counts
    current->entries.push_back(std::move(entry));
  }
  // Set whatever the lines held. LoadFile clears it afterwards, while SetText, SetDataStr and a
  // direct LoadFromStream leave the content marked as modified.
  FModified = true;
}

// ---- TModIni ----

QString TModIni::DefaultCryptKey() { return DefaultKeySetting(); }

void TModIni::SetDefaultCryptKey(const QString& key) { DefaultKeySetting() = key; }

// During construction virtual calls stop at TModIni, so overrides of LoadFile, ReadFileBytes or
// RetryPause in a derived class are not used for this first load. It also runs with the initial
// settings: one attempt and the default key. Other settings take effect with a later LoadFile.
TModIni::TModIni(const QString& file_name)
    : TMemIniFile(file_name), FCryptHeader(QStringLiteral("[MODINIFILE]")), FCryptKey(DefaultCryptKey()) {
  LoadFile();
}

AnsiString TModIni::KeyBytes() const { return StrToAnsiStr(FCryptKey); }

void TModIni::RetryPause() { std::this_thread::sleep_for(kRetryPause); }

QByteArray TModIni::ReadFileBytes(const QString& path) {
  MemoryStream stream;
  stream.LoadFromFile(path);
  return stream.Bytes();
}

void TModIni::WriteFileBytes(const QString& path, const QByteArray& bytes) {
  MemoryStream stream(bytes);
  stream.SaveToFile(path);
}

void TModIni::LoadFile() {
  if (!FFileName.isEmpty() && QFileInfo::exists(FFileName)) {
    // The content is replaced only once the file has been read: a failed load keeps it, so a later
    // save cannot overwrite the file with an empty image.
    const QByteArray bytes = WithRetries(
        FReadRetrys, [&] { return ReadFileBytes(FFileName); }, [this] { RetryPause(); });
    MemoryStream stream(bytes);
    LoadFromStream(stream);
  } else {
    FSections.clear();
  }
  // Must come after the load, because SetStrings has just set the flag. When the read fails for
  // good, the exception skips this line and the flag keeps its old state.
  FModified = false;
}

// Collects the whole stream before touching FSections, so an exception from Read leaves the old
// content in place. FCrypt is neither consulted nor changed here: whether the next save is
// scrambled depends on SetCrypt alone.
void TModIni::LoadFromStream(Stream& stream) {
  QByteArray data;
  QByteArray block;
  for (;;) {
    block.resize(kCopyBlock);
    const int64_t got = stream.Read(block.data(), kCopyBlock);
    if (got <= 0) break;
    data.append(block.constData(), got);
  }
  const AnsiString key = KeyBytes();
  // Without a key the data is taken as plain, even with FForceDecrypt.
  if (!key.isEmpty()) {
    const AnsiString header = StrToAnsiStr(FCryptHeader);
    bool scrambled = FForceDecrypt;
    if (!scrambled && !header.isEmpty() && data.size() >= header.size()) {
      // Unscrambles only as many bytes as the header has and compares them, so plain data is
      // recognised without converting all of it.
      scrambled = XorScramble(data.left(header.size()), key) == header;
    }
    // The same XorScramble call serves both directions. After the header is cut, the text begins
    // with the line break that followed it; SetStrings skips that blank line.
    if (scrambled) data = XorScramble(data, key).mid(header.size());
  }
  QString text = AnsiBytesToStrBOM(data);
  // Brings all line ends to "\n", so files with "\r\n", "\r" or a mixture split the same way.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  SetStrings(text.split(u'\n'));
}

// Builds the text first, then encodes, then scrambles, since scrambling works on bytes. It leaves
// FModified alone, because writing to a stream does not save the file.
void TModIni::SaveToStream(Stream& stream, const TEncoding* encoding) const {
  QStringList lines = GetStrings();
  // Puts the header where LoadFromStream looks for it, as the first line of the image.
  if (Crypt()) lines.prepend(FCryptHeader);
  const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  QByteArray bytes = encoding == nullptr ? StrToAnsiStr(text) : encoding->GetPreamble() + encoding->GetBytes(text);
  if (Crypt()) bytes = XorScramble(bytes, KeyBytes());
  stream.WriteBytes(bytes);
}

void TModIni::UpdateFile() {
  if (FFileName.isEmpty()) return;
  const QString folder = QFileInfo(FFileName).path();
  if (!folder.isEmpty()) ForceDirectoriesEx(folder);
  // The image is made once, before the attempts, so each retry writes the same bytes.
  MemoryStream image;
  SaveToStream(image);
  WithRetries(
      FWriteRetrys, [&] { WriteFileBytes(FFileName, image.Bytes()); }, [this] { RetryPause(); });
  FModified = false;
}

// Changes only the name the object uses; no file on disk is renamed. Without `reload` the content
// stays and the next UpdateFile writes it under the new name. With it, unsaved changes are
// replaced by that file's content, or by nothing when the file does not exist.
void TModIni::Rename(const QString& file_name, bool reload) {
  FFileName = file_name;
  if (reload) LoadFile();
}

QString TModIni::Text() const { return GetStrings().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

void TModIni::SetText(const QString& text) {
  QString copy = text;
  copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  copy.replace(u'\r', u'\n');
  SetStrings(copy.split(u'\n'));
}

// Gives the bytes UpdateFile would write, header and scrambling included, whereas Text gives the
// plain lines.
AnsiString TModIni::DataStr() const {
  MemoryStream stream;
  SaveToStream(stream);
  return stream.Bytes();
}

void TModIni::SetDataStr(const AnsiString& data) {
  MemoryStream stream(data);
  LoadFromStream(stream);
}

// Writing a value that is already there changes nothing and leaves FModified unset, so storing
// unchanged settings does not mark the file for saving. The comparison is case-sensitive. The
// typed writers end up here too, as they call the virtual WriteString.
void TModIni::WriteString(const QString& section, const QString& ident, const QString& value) {
  if (const Entry* e = FindEntry(section, ident); e != nullptr && e->value == value) return;
  TMemIniFile::WriteString(section, ident, value);
}

void TModIni::EraseSection(const QString& section) {
  if (SectionExists(section)) TMemIniFile::EraseSection(section);
}

void TModIni::DeleteKey(const QString& section, const QString& ident) {
  if (ValueExists(section, ident)) TMemIniFile::DeleteKey(section, ident);
}

Extended TModIni::ReadFloat(const QString& section, const QString& ident, Extended default_value) const {
  if (FUseStandard) return TMemIniFile::ReadFloat(section, ident, default_value);
  Extended value = 0;
  return TryStrToFloat(ReadString(section, ident, {}), value, FormatSettings::Invariant()) ? value : default_value;
}

void TModIni::WriteFloat(const QString& section, const QString& ident, Extended value) {
  if (FUseStandard) return TMemIniFile::WriteFloat(section, ident, value);
  // Two decimals are always written and up to eight kept: 1.5 gives "1.50". Digits beyond the
  // eighth decimal do not survive a round trip.
  WriteString(section, ident, FormatFloat(QStringLiteral("0.00######"), value, FormatSettings::Invariant()));
}

TDateTime TModIni::ReadDate(const QString& section, const QString& ident, TDateTime default_value) const {
  if (FUseStandard) return TMemIniFile::ReadDate(section, ident, default_value);
  return ParseFixedDate(ReadString(section, ident, {})).value_or(default_value);
}

void TModIni::WriteDate(const QString& section, const QString& ident, TDateTime value) {
  if (FUseStandard) return TMemIniFile::WriteDate(section, ident, value);
  WriteString(section, ident, FixedDateText(value));
}

TDateTime TModIni::ReadTime(const QString& section, const QString& ident, TDateTime default_value) const {
  if (FUseStandard) return TMemIniFile::ReadTime(section, ident, default_value);
  return ParseFixedTime(ReadString(section, ident, {})).value_or(default_value);
}

void TModIni::WriteTime(const QString& section, const QString& ident, TDateTime value) {
  if (FUseStandard) return TMemIniFile::WriteTime(section, ident, value);
  WriteString(section, ident, FixedTimeText(value));
}

// Splits at the first blank, "t" or "T", so "03/05/2024 14:30:00" and "2024-03-05T14:30:00" are
// both read. If only one half can be read, that half alone is the result; the default is used when
// neither can.
TDateTime TModIni::ReadDateTime(const QString& section, const QString& ident, TDateTime default_value) const {
  if (FUseStandard) return TMemIniFile::ReadDateTime(section, ident, default_value);
  const QString text = ReadString(section, ident, {});
  qsizetype split = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u' ' || text[i] == u't' || text[i] == u'T') {
      split = i;
      break;
    }
  }
  // Without a separator the text may still be a date or a time alone. The date is tried first;
  // "14:30" has none of its separators and falls through to the time.
  if (split < 0) {
    if (auto date = ParseFixedDate(text)) return *date;
    return ParseFixedTime(text).value_or(default_value);
  }
  // The date half is parsed first, so a part in it that is no number raises even if the time half
  // is readable.
  const std::optional<TDateTime> date = ParseFixedDate(text.left(split));
  const std::optional<TDateTime> time = ParseFixedTime(text.mid(split + 1));
  if (date && time) return CombineDateTime(*time, *date);
  if (time) return *time;
  if (date) return *date;
  return default_value;
}

void TModIni::WriteDateTime(const QString& section, const QString& ident, TDateTime value) {
  if (FUseStandard) return TMemIniFile::WriteDateTime(section, ident, value);
  WriteString(section, ident, FixedDateText(value) + u' ' + FixedTimeText(value));
}

// `written` counts stored lines, not input lines, and each `continue` in the switch moves on to
// the next line without raising it. The keys therefore have no gaps: "5", "x", "7" as itInteger
// give 1=5, 2=7 and Count=2.
void TModIni::SaveStrings(TModIni& ini, const QString& section, const QStringList& lines, TIniType type) {
  // Erasing first removes higher numbers left by a longer earlier list. If no line converts, the
  // section stays absent, without a "Count".
  ini.EraseSection(section);
  int written = 0;
  for (const QString& line : lines) {
    const QString key = QString::number(written + 1);
    switch (type) {
      case itString:
        ini.WriteString(section, key, line);
        break;
      case itBool:
      // Both types need integer text, so the word "true" is skipped under itBool.
      case itInteger: {
        int32_t value = 0;
        if (!TryStrToInt(line.trimmed(), value)) continue;
        if (type == itBool) {
          ini.WriteBool(section, key, line.trimmed() == u"1");
        } else {
          ini.WriteInteger(section, key, value);
        }
        break;
      }
      case itFloat: {
        Extended value = 0;
        if (!TryStrToFloat(line, value)) continue;
        ini.WriteFloat(section, key, value);
        break;
      }
      case itDate:
      case itTime:
      case itDateTime: {
        TDateTime value = 0;
        // The line is read in the program's user-visible form, then stored by the writer of `ini`
        // in its own form, which is the fixed one unless UseStandard() is set.
        const bool ok = type == itDate   ? TryStrToDate(line, value)
                        : type == itTime ? TryStrToTime(line, value)
                                         : TryStrToDateTime(line, value);
        if (!ok) continue;
        if (type == itDate) {
          ini.WriteDate(section, key, value);
        } else if (type == itTime) {
          ini.WriteTime(section, key, value);
        } else {
          ini.WriteDateTime(section, key, value);
        }
        break;
      }
    }
    ++written;
  }
  if (written > 0) ini.WriteInteger(section, QStringLiteral("Count"), written);
}

// Compares by value, not as text: the keys "2", "10", "1", "Count" give "10", "2", "1". The names
// are returned as spelled, so "007" can be used directly for a lookup.
QStringList TModIni::GetSortedNrs(const TMemIniFile& ini, const QString& section) {
  std::vector<std::pair<int64_t, QString>> numbers;
  for (const QString& key : ini.ReadSection(section)) {
    bool ok = false;
    const int64_t value = key.toLongLong(&ok);
    // A number too large for 64 bits fails the conversion and is left out like any other name.
    if (!ok || value < 0 || key.startsWith(u'+') || key.startsWith(u'-')) continue;
    bool digits_only = !key.isEmpty();
    // toLongLong also accepts blanks around the number; the check of each character keeps such
    // names out.
    for (QChar ch : key) digits_only = digits_only && ch >= u'0' && ch <= u'9';
    if (digits_only) numbers.emplace_back(value, key);
  }
  // The stable sort leaves names of equal value, such as "7" and "07", in file order.
  std::stable_sort(numbers.begin(), numbers.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QStringList result;
  for (const auto& n : numbers) result.append(n.second);
  return result;
}
