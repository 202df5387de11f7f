// The text processor of GAEB DA XML for the default editor engine: converts text elements into the
// program's own rich-text documents and back, paragraph by paragraph, so that lists, tables, tab
// layouts, character formats and complements keep their places. Every conversion works on a
// document of its own: processors of different text objects may convert on different threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"
#include "text/RichDocument.h"

class TTextAccessor;

namespace gaeb::wpt {

// The character format that the styles of a run give on the plain format, and its tab count.
struct StyledRun {
  CharFormat format;
  int tab_count = 0;
};

// The runs of the styles met so far, for one processor; valid for one default font size.
struct StyleCache {
  int default_points = -1;
  QHash<QString, StyledRun> runs;
};

}  // namespace gaeb::wpt

class TGAEBXMLwpt : public TGAEBXMLproc {
 public:
  explicit TGAEBXMLwpt(TGAEBXMLText* parent) : TGAEBXMLproc(parent) {}

  // The class as the text object's registry keeps it: it accepts exactly the accessor of the
  // default engine.
  static const TGAEBXMLprocClass& Class();
  static bool SupportsAccessor(TTextAccessor& accessor);

  // Pictures stay in the RTF: `pictures` is always emptied.
  void GetRTFText(XmlNode source, std::vector<TImage>* pictures, QByteArray& rtf) override;
  void WriteRTFText(XmlNode target, const QByteArray& rtf, TGAEBWriteOpts options) override;
  void GetText(const std::vector<TNTextPart>& parts, std::vector<TKNrPart>& complements, QString& text,
               bool standard_text, bool as_rtf) override;
  void GetText(XmlNode element, std::vector<TKNrPart>& complements, QString& text, bool ignore_empty_complements,
               bool standard_text, bool as_rtf) override;

  // The document a conversion starts from: empty, with the text object's default font.
  [[nodiscard]] RichDocument NewDocument() const;
  // Writes a document into an element (the work of WriteRTFText); answers the pictures written.
  int WriteDocument(const RichDocument& document, XmlNode target, TGAEBWriteOpts options);

 private:
  gaeb::wpt::StyleCache FStyles;  // shared by the texts this processor reads
};

namespace gaeb::wpt {

// Lines of a document as the engine counts them (DocumentLines, as the text object's own assembly
// counts them in the engine's editor).
[[nodiscard]] int LineCount(const RichDocument& document);
// The length of the document's last line: 0 after a final soft line break.
[[nodiscard]] int LastLineLength(const RichDocument& document);
// Whether the document's last character is a soft line break.
[[nodiscard]] bool EndsWithLineFeed(const RichDocument& document);

}  // namespace gaeb::wpt
