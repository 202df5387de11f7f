// What a test reads of RTF as the text model reads it: its plain text, and whether a word is bold.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "text/RichDocument.h"

namespace apptest {

// The plain text, paragraphs joined by line feeds.
inline QString PlainOf(const QByteArray& rtf) {
  RichDocument doc;
  doc.LoadRTF(rtf);
  QStringList lines;
  for (const Paragraph& p : doc.paragraphs) lines << p.PlainText();
  return lines.join(u'\n');
}

// Whether a run of the text holding `word` is bold.
inline bool BoldRun(const QByteArray& rtf, const QString& word) {
  RichDocument doc;
  doc.LoadRTF(rtf);
  for (const Paragraph& p : doc.paragraphs)
    for (const Inline& in : p.inlines)
      if (in.format.bold && in.text.contains(word)) return true;
  return false;
}

}  // namespace apptest
