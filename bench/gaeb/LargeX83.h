// The large DA XML tender of the gaeb benchmarks: a 3.3 X83 of any number of positions in two section
// levels, each position with a long text of about 3 KB of XHTML (styled and bold spans, umlauts, "€",
// now and then a table or a list), quantity, unit, and on some of them bidder complements or a
// unit-price breakdown into the two components of the BQ. Deterministic: the same count always gives
// the same bytes. The reading and the writing benchmarks share it.
#pragma once

#include <algorithm>

#include <QByteArray>

namespace gaeb_bench {

namespace large_x83 {

inline QByteArray Num(int value, int width) { return QByteArray::number(value).rightJustified(width, '0'); }

// One paragraph of running text; `seed` varies the words so no two texts are equal.
inline QByteArray Paragraph(int seed) {
  static const char* const kNouns[] = {"Kalksandstein", "Stahlbeton C25/30", "Mauerwerk", "Estrich",
                                       "Wärmedämmung",  "Abdichtung",        "Schalung",  "Bewehrung"};
  const QByteArray noun = kNouns[seed % 8];
  return "<p><span>Liefern und fachgerecht Einbauen von </span><span style=\"font-weight:bold\">" + noun +
         "</span><span> nach DIN 1053 und den Angaben des Tragwerksplaners, einschließlich aller "
         "Nebenleistungen, Hilfsstoffe und Gerüste bis 2,00 m Arbeitshöhe. Die Oberfläche ist "
         "</span><span style=\"font-style:italic\">eben und fluchtgerecht</span><span> herzustellen, "
         "Toleranzen nach DIN 18202 Tabelle 3, Zeile " +
         QByteArray::number(seed % 7 + 1) +
         ". Abrechnung nach Aufmaß, Öffnungen über 2,50 m² werden übermessen.</span></p>"
         "<p><span style=\"font-size:10pt\">Hinweis: Verrechnungssatz für Stundenlohnarbeiten je Std. "
         "in €, Zuschläge für Überstunden gesondert.</span><br/><span>Ausführung gemäß Vorbemerkungen "
         "Ziffer " +
         QByteArray::number(seed % 40 + 1) + ", Güteklasse " + QByteArray::number(seed % 3 + 1) + ".</span></p>";
}

inline QByteArray Table(int seed) {
  QByteArray out =
      "<table><tr><td><span style=\"font-weight:bold\">Bauteil</span></td><td><span "
      "style=\"font-weight:bold\">Dicke</span></td><td><span style=\"font-weight:bold\">Güte</span>"
      "</td></tr>";
  for (int r = 0; r < 4; ++r)
    out += "<tr><td><span>Wand Achse " + QByteArray::number(seed % 9 + r) + "</span></td><td><span>" +
           QByteArray::number(115 + 60 * r) + " mm</span></td><td><span>SFK 12/2,0</span></td></tr>";
  return out + "</table>";
}

inline QByteArray List(int seed) {
  QByteArray out = "<ul>";
  for (int r = 0; r < 4; ++r)
    out += "<li><span>Leistungsteil " + QByteArray::number(seed % 5 + r) +
           ": Anschlüsse an angrenzende Bauteile herstellen</span></li>";
  return out + "</ul>";
}

// The long text of the position with running number `n` (0-based), about 3 KB.
inline QByteArray LongText(int n) {
  QByteArray out = "<Text>";
  int seed = n;
  while (out.size() < 2600) out += Paragraph(seed++);
  if (n % 10 == 3) out += Table(n);
  if (n % 10 == 7) out += List(n);
  out += "</Text>";
  if (n % 5 == 1)
    out +=
        "<TextComplement Kind=\"Bidder\" MarkLbl=\"1\"><ComplCaption><span>Fabrikat:</span></ComplCaption>"
        "<ComplBody><p><span>'...'</span></p></ComplBody></TextComplement>"
        "<TextComplement Kind=\"Bidder\" MarkLbl=\"2\"><ComplCaption><span>Typ:</span></ComplCaption>"
        "<ComplBody><p><span>'...'</span></p></ComplBody></TextComplement>";
  return out;
}

}  // namespace large_x83

// The tender of `positions` positions: titles of twenty sub-titles each, fifty positions per
// sub-title (numbers TT.UU.PPPP), IDs "P<n>" on the positions.
inline QByteArray MakeLargeX83(int positions) {
  using large_x83::Num;
  QByteArray out;
  out.reserve(static_cast<qsizetype>(positions) * 3600 + 4096);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">\n"
      "<GAEBInfo><Version>3.3</Version><VersDate>2021-05</VersDate><Date>2026-11-30</Date>"
      "<Time>10:15:00</Time><ProgSystem>Benchmark</ProgSystem><ProgName>Generator</ProgName></GAEBInfo>\n"
      "<PrjInfo><NamePrj>P-20000</NamePrj><LblPrj>Großes Bauvorhaben</LblPrj><Cur>EUR</Cur>"
      "<CurLbl>Euro</CurLbl><BidCommPerm>Yes</BidCommPerm></PrjInfo>\n"
      "<Award><DP>83</DP><AwardInfo><Cat>OpenProc</Cat></AwardInfo>\n"
      "<OWN><Address><Name1>Stadt Musterhausen</Name1><Street>Markt 1</Street><PCode>12345</PCode>"
      "<City>Musterhausen</City></Address></OWN>\n"
      "<BoQ ID=\"BOQ1\"><BoQInfo><Name>LV-GROSS</Name><LblBoQ>Rohbau</LblBoQ><Date>2026-11-28</Date>"
      "<OutlCompl>AllTxt</OutlCompl>"
      "<BoQBkdn><Type>BoQLevel</Type><LblBoQBkdn>Titel</LblBoQBkdn><Length>2</Length><Num>Yes</Num></BoQBkdn>"
      "<BoQBkdn><Type>BoQLevel</Type><LblBoQBkdn>Untertitel</LblBoQBkdn><Length>2</Length><Num>Yes</Num>"
      "</BoQBkdn><BoQBkdn><Type>Item</Type><Length>4</Length><Num>Yes</Num></BoQBkdn>"
      "<NoUPComps>2</NoUPComps><LblUPComp1 Type=\"Wages\">Lohn</LblUPComp1>"
      "<LblUPComp2 Type=\"Miscellaneous\">Sonstiges</LblUPComp2><LblTime>Stunden</LblTime></BoQInfo>\n"
      "<BoQBody>\n";
  constexpr int kPerSub = 50;
  constexpr int kSubsPerTitle = 20;
  int n = 0;
  for (int t = 1; n < positions; ++t) {
    out += "<BoQCtgy ID=\"T" + Num(t, 2) + "\" RNoPart=\"" + Num(t, 2) + "\"><LblTx><p><span>Titel " +
           QByteArray::number(t) + " Rohbauarbeiten</span></p></LblTx><BoQBody>\n";
    for (int u = 1; u <= kSubsPerTitle && n < positions; ++u) {
      out += "<BoQCtgy ID=\"T" + Num(t, 2) + Num(u, 2) + "\" RNoPart=\"" + Num(u, 2) +
             "\"><LblTx><p><span>Untertitel " + QByteArray::number(u) +
             " Wände und Decken</span></p></LblTx>"
             "<BoQBody><Itemlist>\n";
      for (int p = 1; p <= kPerSub && n < positions; ++p, ++n) {
        out += "<Item ID=\"P" + QByteArray::number(n) + "\" RNoPart=\"" + Num(p * 10, 4) + "\">";
        if (n % 4 == 2) out += "<UPBkdn>Yes</UPBkdn>";
        out += "<Qty>" + QByteArray::number(10 + n % 90) + "." + Num(n % 1000, 3) + "</Qty><QU>" +
               QByteArray(n % 3 == 0   ? "m2"
                          : n % 3 == 1 ? "m3"
                                       : "St") +
               "</QU>";
        out += "<Description><CompleteText><DetailTxt>" + large_x83::LongText(n) +
               "</DetailTxt><OutlineText><OutlTxt><TextOutlTxt><p><span>Mauerwerk Position " + QByteArray::number(n) +
               "</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText>"
               "</Description></Item>\n";
      }
      out += "</Itemlist></BoQBody></BoQCtgy>\n";
    }
    out += "</BoQBody></BoQCtgy>\n";
  }
  out += "</BoQBody></BoQ></Award></GAEB>\n";
  return out;
}

}  // namespace gaeb_bench
