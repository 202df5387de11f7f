// A small line format on the hierarchical parser base, for the tests and the fuzz target:
//   [Name]        opens a folder (top-level or below the open one)
//   [/]           closes the open folder
//   key=value     a property; key:=a|b|c a structure; #text a comment
// Values escape "\", "|", CR and LF with a backslash. Values longer than 32 characters live in
// the parser's temporary store. Folders nest at most kMaxDepth deep; deeper ones count as syntax errors.
#pragma once

#include <QStringList>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.DateFct.h"
#include "foundation/Utils.HierPars.h"

namespace hierpars_test {

inline QString Escape(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (c == u'\\' || c == u'|') {
      out += u'\\';
      out += c;
    } else if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\r') {
      out += u"\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Splits at unescaped `separator` (none: one part) and removes the escapes.
inline QStringList Unescape(const QString& text, QChar separator) {
  // Starting with one empty part means empty text yields a list with one empty string, so callers
  // can take first() without a check.
  QStringList parts{QString()};
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A backslash as the last character has nothing to escape; it falls through to the last branch
    // and is kept as it is.
    if (c == u'\\' && i + 1 < text.size()) {
      const QChar n = text[++i];
      parts.last() += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
    } else if (separator != QChar(0) && c == separator) {
      parts.append(QString());
    } else {
      parts.last() += c;
    }
  }
  return parts;
}

class TTestEntry : public TCustomEntry {
 public:
  using TCustomEntry::TCustomEntry;
  static constexpr int kLongText = 32;

  // Holds short values only: while the text lives in the temporary store this is empty, and
  // GetValue gives the full text.
  QString GetRawValue() const override { return FRaw; }
  void SetRawValue(const QString& value) override {
    // Both places are reset first, so an old long value can't hide a new short one. Position -1
    // means the text is in FRaw. A value of 32 characters stays there, one of 33 goes to the
    // store.
    FTempPos = -1;
    FRaw.clear();
    if (value.size() > kLongText) {
      FTempPos = const_cast<TTestEntry*>(this)->StoreTempString(value);
    } else {
      FRaw = value;
    }
  }
  QString GetValue() const override {
    return FTempPos >= 0 ? const_cast<TTestEntry*>(this)->ReadTempString(FTempPos) : FRaw;
  }
  void SetValue(const QString& value) override { SetRawValue(value); }
  TDateTime GetAsDate() const override { return Iso(1); }
  void SetAsDate(TDateTime v) override { SetValue(DateTimeToISOText(1, false, v)); }
  TDateTime GetAsTime() const override { return Iso(0); }
  void SetAsTime(TDateTime v) override { SetValue(DateTimeToISOText(0, false, v)); }
  TDateTime GetAsDateTime() const override { return Iso(2); }
  void SetAsDateTime(TDateTime v) override { SetValue(DateTimeToISOText(2, false, v)); }
  bool GetIsNull() const override { return GetValue().isEmpty(); }
  void SetAsStruct(const QStringList& values) override {
    FStruct = values;
    SetKind(ekStruct);
  }
  QStringList GetAsStruct() const override { return FStruct; }
  // Invariant settings keep the text independent of the user's locale, and GetNumber reads with
  // the same ones. Text that is no number reads as 0.
  void SetNumber(uint8_t decs, double value) override {
    SetValue(FloatToStrF(value, ffFixed, 15, decs, FormatSettings::Invariant()));
  }
  double GetNumber() const override {
    double v = 0;
    return TryStrToFloat(GetValue(), v, FormatSettings::Invariant()) ? v : 0.0;
  }
  void Clear() override {
    // The structure values belong to this class, so they are dropped here before the base clears
    // its own part.
    FStruct.clear();
    TCustomEntry::Clear();
  }

  bool Read() override { return true; }  // the parser reads line by line

  // Writes a folder by recursion: header, children, then [/] at the header's indent. After a stop,
  // entries not yet begun write nothing, but a folder whose header is out still gets its [/].
  void Write() override {
    if (Parser().Stop()) return;
    const int indent = Level() * Parser().WriteOffset();
    if (IsFolder()) {
      WriteLine(u'[' + Name() + u']', indent);
      for (TCustomEntry* child : Entrys()) child->Write();
      WriteLine(QStringLiteral("[/]"), indent);
    } else if (IsStruct()) {
      QStringList escaped;
      // Each value is escaped before joining, so a bar inside a value differs from a separator:
      // "a|b" and "c" become a\|b|c.
      for (const QString& v : FStruct) escaped << Escape(v);
      WriteLine(Name() + QStringLiteral(":=") + escaped.join(u'|'), indent);
    } else if (IsComment()) {
      WriteLine(u'#' + Escape(GetValue()), indent);
    } else {
      WriteLine(Name() + u'=' + Escape(GetValue()), indent);
    }
    // Asked again because a child or the output may have stopped the parser in the meantime; the
    // entry is then not reported as ready.
    if (!Parser().Stop()) DoReadyEntry();
  }

 private:
  // Kind 0 is a time, 1 a date, 2 both, the same numbers as in the setters. Text that can't be
  // read gives 0.
  TDateTime Iso(int kind) const {
    TDateTime v = 0;
    return ISOTextToDateTime(GetValue(), v, kind) ? v : 0;
  }

  QString FRaw;
  int64_t FTempPos = -1;
  QStringList FStruct;
};

class TTestParser : public TCustomParser {
 public:
  static constexpr int kMaxDepth = 64;

  // Clearing here, not in the base destructor, lets virtual calls made on the way still reach this
  // class.
  ~TTestParser() override { Clear(); }
  using TCustomParser::SetSorted;

  TCustomEntry* CreateEntry(TCustomEntry* parent, const QString& name) override {
    return new TTestEntry(*this, parent, name);
  }

  QString ClassName() const override { return QStringLiteral("TTestParser"); }

  // Reads line by line and keeps the innermost open folder in `open`, null at top level. A bad
  // line is counted as a syntax error and reading goes on with the next one.
  void LoadFromStream(Stream& stream) override {
    BeginRead(&stream);
    try {
      TCustomReader& reader = GetReader();
      TCustomEntry* open = nullptr;
      int skipped = 0;  // folders opened beyond kMaxDepth, still to be closed
      while (!Stop()) {
        reader.GotoFirst(reader.BufLen() + 1);
        if (reader.Eof()) break;
        const QString line = reader.RestStr();
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
          const QString name = line.mid(1, line.size() - 2);
          if (name == u"/") {
            // Skipped folders are the innermost ones, so [/] has to close those before it may
            // close `open`.
            if (skipped > 0) {
              --skipped;
            } else if (open == nullptr) {
              AddSyntaxError();
            } else {
              // The folder is reported once its content is complete. It must still exist after
              // this call, since its parent is read next.
              DoReadyEntry(open);
              open = open->Parent();
            }
          } else if (skipped > 0 || (open != nullptr && open->Level() + 1 >= kMaxDepth)) {
            AddSyntaxError();
            // With `open` at level 63 a new folder is skipped, and so is each folder inside it.
            // Counting them all keeps later [/] lines matched to the right folder.
            ++skipped;
          } else {
            open = open != nullptr ? open->AddFolder(name) : AddFolder(name);
            DoStartEntry(open);
          }
          continue;
        }
        // Outside a folder, or inside a skipped one, there is no entry to attach to, so even a
        // comment counts as an error.
        if (open == nullptr || skipped > 0) {
          AddSyntaxError();
          continue;
        }
        if (line.startsWith(u'#')) {
          open->AddComment(QString(), Unescape(line.mid(1), QChar(0)).first());
          continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The first "=" splits, so a=b=c has the value b=c. The test refuses both a missing "="
        // and an empty key, and makes the look at eq - 1 below valid.
        if (eq <= 0) {
          AddSyntaxError();
          continue;
        }
        if (line[eq - 1] == u':') {
          open->AddPropStruct(line.left(eq - 1), Unescape(line.mid(eq + 1), u'|'));
        } else {
          open->AddProp(line.left(eq), Unescape(line.mid(eq + 1), QChar(0)).first());
        }
      }
      // Counts once, however many folders are still open.
      if (open != nullptr) AddSyntaxError();  // unclosed folder
    } catch (...) {
      // Ends what BeginRead began on the error path too, before the exception moves on.
      EndStream();
      throw;
    }
    EndStream();
  }
};

}  // namespace hierpars_test
