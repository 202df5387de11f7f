// The typical item text of a tender for the benchmarks of the text and output libraries: head with
// font and colour table, some formatted paragraphs with umlauts and tabs, about 2 KB.
#pragma once

#include <QByteArray>

inline QByteArray TypicalItemText() {
  QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New Roman;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  const QByteArray paragraph =
      "Liefern und Einbauen von Stahlbeton C25/30 f\\'fcr Fundamente, \\b einschlie\\'dflich\\b0  Schalung "
      "und Bewehrung nach Statik.\\tab Abrechnung nach m\\'b3.\\par\r\n"
      "\\pard\\li567\\fi-283 {\\cf1 Hinweis:} Die Oberfl\\'e4che ist {\\i schalungsglatt} herzustellen.\\par\r\n";
  while (rtf.size() < 1900) rtf += paragraph;
  rtf += "}\r\n";
  return rtf;
}
