#!/usr/bin/env python3
"""Writes large GAEB files for measuring the readers: large tenders as real ones are built, and hostile
files that stay below the size limits but ask for far more entries, elements or nesting than a tender of
their size holds. Nothing it writes belongs in the repository; delete the files after measuring.

    scripts/make-large-files.py KIND FILE [COUNT]

Kinds (COUNT is the number of positions of a tender, or the size in MB of a hostile file):
  x83            DA XML 3.3 tender of COUNT positions (default 20000), the same bytes as the gaeb
                 benchmarks' MakeLargeX83 (bench/gaeb/LargeX83.h): about 3.3 KB a position
  x83-indented   the same tender with every element on a line of its own, indented by two blanks a
                 level, texts included, as some programs write it
  p83            GAEB 2000 tender of COUNT positions (default 20000), the benchmarks' MakeP83
  p83-entries    GAEB 2000: a "#begin[Position]" that never ends, followed by lines "[K]x[end]" (250 MB)
  p83-nested     GAEB 2000: sections "#begin[A]" nested without end (250 MB)
  p83-line       GAEB 2000: one line of entries "[K]x[end] " without a line break (250 MB)
  p83-long-value GAEB 2000: one property value of one line (250 MB)
  x83-empty      DA XML: elements "<x/>" inside PrjInfo (500 MB)
  x83-nested     DA XML: elements "<a>" nested inside PrjInfo, then closed (500 MB)
  x83-attributes DA XML: eight elements inside PrjInfo with attributes ' aNNN=""' (500 MB)
  x83-long-attr  DA XML: one attribute value inside PrjInfo (500 MB)
  x83-items      DA XML: empty items "<Item/>" in the BQ body (500 MB)
  x83-items-1k   DA XML: empty items, each followed by blanks to 1 KB (255 MB)
  x83-items-2k   DA XML: empty items, each followed by blanks to 2 KB (255 MB)
  x83-items-full DA XML: items as x83-items-2k, each with 90 empty elements "<x/>": as many items and
                 elements as the bounds let a file of 255 MB have
  p83-items-1k   GAEB 2000: empty positions, each followed by blanks to 1 KB (127 MB)
  p83-items-2k   GAEB 2000: empty positions, each followed by blanks to 2 KB (127 MB)
  d83-items      GAEB 90: positions of one record "21" each (127 MB)
  d83-items-2k   GAEB 90: positions of 2 KB each, a record "21" and 24 records "26" of long text (127 MB)
  d83-pre-remarks GAEB 90: pre-remark lines "T1" before a small BQ (125 MB)
  d83-short-text GAEB 90: one position with short-text lines "25" (125 MB)
  d83-long-text  GAEB 90: one position with long-text lines "26", each with a complement number (125 MB)
  d83-captions   GAEB 90: one section with caption lines "12" (125 MB)
  d83-dbd        GAEB 90: one position with building-data lines "79" (125 MB)
  d83-project    GAEB 90: project lines "02" in the header (125 MB)
  d83-cost-groups GAEB 90: one position with cost-group records "27" (125 MB)
  d83-price-ranges GAEB 90: one position with price-range records "75" (125 MB)
  d83-unknown    GAEB 90: records of an unknown type "05" (125 MB)
  d83-bad-numbers GAEB 90: one position with price records "23" whose unit price is no number (125 MB)
  d83-wide       GAEB 90: pre-remark lines "T1" of 64 KB each (125 MB)
  d83-wide-long  GAEB 90: one position with long-text lines "26" of 64 KB each (125 MB)
  d83-one-line   GAEB 90: a tender whose records follow each other without line breaks (125 MB)
  d84-notes      GAEB 90 bid of the d83 tenders' position: its note of text lines "26" (125 MB)
  d84-positions  GAEB 90 bid: price records "23", each of another position (125 MB)
  p83-items-full GAEB 2000: positions of 2 KB, each with 100 lines "[K]x[end]": as many items and
                 entries as the bounds let a file of 127 MB have

The sizes of the hostile files of the DA XML and GAEB 2000 kinds without "-items" lie above the size
limits of the readers (256 and 128 MB; GAEB 90 128 MB), which refuse them at once; give a COUNT below
the limit (255 or 127) to measure the bounds.
"""
import sys

MB = 1 << 20


def num(value, width):
    return str(value).rjust(width, "0")


# --- The DA XML tender of the benchmarks -----------------------------------------------------------

NOUNS = ["Kalksandstein", "Stahlbeton C25/30", "Mauerwerk", "Estrich", "Wärmedämmung", "Abdichtung",
         "Schalung", "Bewehrung"]


def paragraph(seed):
    return ("<p><span>Liefern und fachgerecht Einbauen von </span><span style=\"font-weight:bold\">" +
            NOUNS[seed % 8] +
            "</span><span> nach DIN 1053 und den Angaben des Tragwerksplaners, einschließlich aller "
            "Nebenleistungen, Hilfsstoffe und Gerüste bis 2,00 m Arbeitshöhe. Die Oberfläche ist "
            "</span><span style=\"font-style:italic\">eben und fluchtgerecht</span><span> herzustellen, "
            "Toleranzen nach DIN 18202 Tabelle 3, Zeile " + str(seed % 7 + 1) +
            ". Abrechnung nach Aufmaß, Öffnungen über 2,50 m² werden übermessen.</span></p>"
            "<p><span style=\"font-size:10pt\">Hinweis: Verrechnungssatz für Stundenlohnarbeiten je Std. "
            "in €, Zuschläge für Überstunden gesondert.</span><br/><span>Ausführung gemäß Vorbemerkungen "
            "Ziffer " + str(seed % 40 + 1) + ", Güteklasse " + str(seed % 3 + 1) + ".</span></p>")


def table(seed):
    out = ("<table><tr><td><span style=\"font-weight:bold\">Bauteil</span></td><td><span "
           "style=\"font-weight:bold\">Dicke</span></td><td><span style=\"font-weight:bold\">Güte</span>"
           "</td></tr>")
    for r in range(4):
        out += ("<tr><td><span>Wand Achse " + str(seed % 9 + r) + "</span></td><td><span>" + str(115 + 60 * r) +
                " mm</span></td><td><span>SFK 12/2,0</span></td></tr>")
    return out + "</table>"


def bullet_list(seed):
    out = "<ul>"
    for r in range(4):
        out += "<li><span>Leistungsteil " + str(seed % 5 + r) + ": Anschlüsse an angrenzende Bauteile herstellen</span></li>"
    return out + "</ul>"


def long_text(n):
    # The size is counted in bytes of UTF-8, as the benchmark's QByteArray counts it.
    out = "<Text>"
    size = len(out)
    seed = n
    while size < 2600:
        piece = paragraph(seed)
        seed += 1
        out += piece
        size += len(piece.encode("utf-8"))
    if n % 10 == 3:
        out += table(n)
    if n % 10 == 7:
        out += bullet_list(n)
    out += "</Text>"
    if n % 5 == 1:
        out += ("<TextComplement Kind=\"Bidder\" MarkLbl=\"1\"><ComplCaption><span>Fabrikat:</span></ComplCaption>"
                "<ComplBody><p><span>'...'</span></p></ComplBody></TextComplement>"
                "<TextComplement Kind=\"Bidder\" MarkLbl=\"2\"><ComplCaption><span>Typ:</span></ComplCaption>"
                "<ComplBody><p><span>'...'</span></p></ComplBody></TextComplement>")
    return out


X83_HEAD = (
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
    "<BoQBody>\n")
X83_TAIL = "</BoQBody></BoQ></Award></GAEB>\n"


def x83_pieces(positions):
    yield X83_HEAD
    per_sub, subs_per_title = 50, 20
    n = 0
    t = 1
    while n < positions:
        yield ("<BoQCtgy ID=\"T" + num(t, 2) + "\" RNoPart=\"" + num(t, 2) + "\"><LblTx><p><span>Titel " + str(t) +
               " Rohbauarbeiten</span></p></LblTx><BoQBody>\n")
        u = 1
        while u <= subs_per_title and n < positions:
            yield ("<BoQCtgy ID=\"T" + num(t, 2) + num(u, 2) + "\" RNoPart=\"" + num(u, 2) +
                   "\"><LblTx><p><span>Untertitel " + str(u) + " Wände und Decken</span></p></LblTx>"
                   "<BoQBody><Itemlist>\n")
            p = 1
            while p <= per_sub and n < positions:
                item = "<Item ID=\"P" + str(n) + "\" RNoPart=\"" + num(p * 10, 4) + "\">"
                if n % 4 == 2:
                    item += "<UPBkdn>Yes</UPBkdn>"
                unit = "m2" if n % 3 == 0 else ("m3" if n % 3 == 1 else "St")
                item += "<Qty>" + str(10 + n % 90) + "." + num(n % 1000, 3) + "</Qty><QU>" + unit + "</QU>"
                item += ("<Description><CompleteText><DetailTxt>" + long_text(n) +
                         "</DetailTxt><OutlineText><OutlTxt><TextOutlTxt><p><span>Mauerwerk Position " + str(n) +
                         "</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText>"
                         "</Description></Item>\n")
                yield item
                p += 1
                n += 1
            yield "</Itemlist></BoQBody></BoQCtgy>\n"
            u += 1
        yield "</BoQBody></BoQCtgy>\n"
        t += 1
    yield X83_TAIL


class Indenter:
    """Puts every tag of the text given piece by piece on a line of its own, two blanks a level;
    texts stay beside their tags."""

    def __init__(self):
        self.level = 0
        self.last = None  # "open", "close", "empty", "text"

    def feed(self, text):
        out = []
        i = 0
        while i < len(text):
            if text[i] == "\n":
                i += 1
                continue
            if text[i] != "<":
                j = text.find("<", i)
                j = len(text) if j < 0 else j
                out.append(text[i:j])
                self.last = "text"
                i = j
                continue
            j = text.find(">", i) + 1
            tag = text[i:j]
            i = j
            if tag.startswith("<?"):
                out.append(tag)
                continue
            if tag.startswith("</"):
                self.level -= 1
                if self.last != "text":
                    out.append("\n" + "  " * self.level)
                out.append(tag)
                self.last = "close"
            else:
                out.append("\n" + "  " * self.level + tag)
                if tag.endswith("/>"):
                    self.last = "empty"
                else:
                    self.level += 1
                    self.last = "open"
        return "".join(out)


# --- The GAEB 2000 tender of the benchmarks --------------------------------------------------------

def p83_pieces(positions):
    out = ("#begin[GAEB]\r\n  #begin[GAEBInfo]\r\n    [Version]1.1[end]\r\n    [Datum]15.03.2024[end]\r\n"
           "    [Zeichensatz]ANSI[end]\r\n  #end[GAEBInfo]\r\n  #begin[PrjInfo]\r\n    [Name]B-1[end]\r\n"
           "    [Wae]EUR[end]\r\n  #end[PrjInfo]\r\n  #begin[Vergabe]\r\n    [DP]83[end]\r\n    #begin[LV]\r\n"
           "      #begin[LVInfo]\r\n        [Name]LV[end]\r\n        [Bez]Rohbau[end]\r\n")
    for typ, length in (("LVStufe", "2"), ("LVStufe", "2"), ("Position", "4")):
        out += ("        #begin[LVGlied]\r\n          [Typ]" + typ + "[end]\r\n          [Laenge]" + length +
                "[end]\r\n        #end[LVGlied]\r\n")
    out += ("        [AnzEPAnteile]3[end]\r\n        [BezEPAnteil1]Lohn[end]\r\n        [BezEPAnteil2]Stoffe[end]\r\n"
            "        [BezEPAnteil3]Sonstiges[end]\r\n      #end[LVInfo]\r\n")
    yield out
    per_section = max(1, positions // 100)
    written = 0
    for a in range(1, 11):
        if written >= positions:
            break
        sa = num(a, 2)
        yield "      #begin[LVBereich]\r\n        [OZ]" + sa + "[end]\r\n        [Bez]Abschnitt " + sa + "[end]\r\n"
        for b in range(1, 11):
            if written >= positions:
                break
            sb = num(b, 2)
            out = "        #begin[LVBereich]\r\n          [OZ]" + sa + sb + "[end]\r\n          [Bez]Titel[end]\r\n"
            count = positions - written if (a == 10 and b == 10) else min(per_section, positions - written)
            for p in range(1, count + 1):
                out += ("          #begin[Position]\r\n            [OZ]" + sa + sb + num(p, 4) +
                        "[end]\r\n            [Menge]" + str(10 + written % 50) + ",500[end]\r\n"
                        "            [ME]m2[end]\r\n")
                if written % 10 == 0:
                    out += ("            [EPAufgl]J[end]\r\n            [EP]30,000[end]\r\n"
                            "            [EPAnteil1]10,000[end]\r\n"
                            "            [EPAnteil2]15,000[end]\r\n            [EPAnteil3]5,000[end]\r\n")
                out += ("            #begin[Beschreibung]\r\n              [Kurztext]Mauerwerk aus Kalksandstein[end]\r\n"
                        "              [Langtext]\r\n"
                        "                Mauerwerk der Außenwände aus Kalksandsteinen,\r\n"
                        "                Steinfestigkeitsklasse 12, Rohdichteklasse 2,0,\r\n"
                        "                Mörtelgruppe II, Wände gerade, über 2,5 m hoch,\r\n"
                        "                einschließlich aller Nebenleistungen.\r\n"
                        "              [end]\r\n            #end[Beschreibung]\r\n          #end[Position]\r\n")
                written += 1
            yield out + "        #end[LVBereich]\r\n"
        yield "      #end[LVBereich]\r\n"
    yield "    #end[LV]\r\n  #end[Vergabe]\r\n#end[GAEB]\r\n"


# --- Hostile files ---------------------------------------------------------------------------------

P83_OPEN = ("#begin[GAEB]\r\n  #begin[GAEBInfo]\r\n    [Version]1.1[end]\r\n    [Zeichensatz]ANSI[end]\r\n"
            "  #end[GAEBInfo]\r\n  #begin[Vergabe]\r\n    [DP]83[end]\r\n    #begin[LV]\r\n      #begin[LVInfo]\r\n"
            "        [Name]LV[end]\r\n      #end[LVInfo]\r\n      #begin[LVBereich]\r\n        [OZ]01[end]\r\n")

X83_OPEN = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">\n"
            "<GAEBInfo><Version>3.3</Version><VersDate>2021-05</VersDate></GAEBInfo>\n<PrjInfo>")
X83_CLOSE = ("</PrjInfo>\n<Award><DP>83</DP><BoQ ID=\"B\"><BoQInfo><Name>LV</Name></BoQInfo><BoQBody>"
             "<Item ID=\"I1\"><Qty>1.000</Qty><QU>St</QU></Item></BoQBody></BoQ></Award></GAEB>\n")


def repeated(unit, size):
    """`unit` repeated to about `size` bytes, in blocks."""
    block = unit * max(1, (1 << 20) // len(unit))
    written = 0
    while written + len(block) <= size:
        yield block
        written += len(block)
    yield unit * ((size - written) // len(unit))


def hostile(kind, size):
    if kind == "p83-entries":
        yield P83_OPEN + "        #begin[Position]\r\n"
        yield from repeated("[K]x[end]\r\n", size)
    elif kind == "p83-nested":
        yield P83_OPEN
        yield from repeated("#begin[A]\r\n", size)
    elif kind == "p83-line":
        yield P83_OPEN + "        #begin[Position]\r\n"
        yield from repeated("[K]x[end] ", size)
        yield "\r\n"
    elif kind == "p83-long-value":
        yield P83_OPEN + "        #begin[Position]\r\n          [Langtext]"
        yield from repeated("x", size)
        yield "[end]\r\n        #end[Position]\r\n      #end[LVBereich]\r\n    #end[LV]\r\n  #end[Vergabe]\r\n#end[GAEB]\r\n"
    elif kind == "x83-empty":
        yield X83_OPEN
        yield from repeated("<x/>", size)
        yield X83_CLOSE
    elif kind == "x83-nested":
        yield X83_OPEN
        depth = size // 7
        yield from repeated("<a>", depth * 3)
        yield from repeated("</a>", depth * 4)
        yield X83_CLOSE
    elif kind == "x83-attributes":
        yield X83_OPEN
        per_element = size // 8
        for e in range(8):
            yield "<x"
            written = 0
            i = 0
            while written < per_element:
                chunk = "".join(" a%x=\"\"" % n for n in range(i, i + 65536))
                i += 65536
                written += len(chunk)
                yield chunk
            yield "/>"
        yield X83_CLOSE
    elif kind == "x83-long-attr":
        yield X83_OPEN + "<x v=\""
        yield from repeated("v", size)
        yield "\"/>" + X83_CLOSE
    elif kind == "x83-items":
        yield X83_OPEN + "</PrjInfo>\n<Award><DP>83</DP><BoQ ID=\"B\"><BoQInfo><Name>LV</Name></BoQInfo><BoQBody>"
        yield from repeated("<Item/>", size)
        yield "</BoQBody></BoQ></Award></GAEB>\n"
    elif kind in ("x83-items-1k", "x83-items-2k"):
        unit = "<Item/>"
        yield X83_OPEN + "</PrjInfo>\n<Award><DP>83</DP><BoQ ID=\"B\"><BoQInfo><Name>LV</Name></BoQInfo><BoQBody>"
        yield from repeated(unit + " " * ((1024 if kind.endswith("1k") else 2048) - len(unit)), size)
        yield "</BoQBody></BoQ></Award></GAEB>\n"
    elif kind == "x83-items-full":
        unit = "<Item>" + "<x/>" * 90 + "</Item>"
        yield X83_OPEN + "</PrjInfo>\n<Award><DP>83</DP><BoQ ID=\"B\"><BoQInfo><Name>LV</Name></BoQInfo><BoQBody>"
        yield from repeated(unit + " " * (2048 - len(unit)), size)
        yield "</BoQBody></BoQ></Award></GAEB>\n"
    elif kind == "p83-items-full":
        unit = "#begin[Position]\r\n" + "[K]x[end]\r\n" * 100 + "#end[Position]\r\n"
        yield P83_OPEN
        yield from repeated(unit + " " * (2048 - len(unit)), size)
        yield "      #end[LVBereich]\r\n    #end[LV]\r\n  #end[Vergabe]\r\n#end[GAEB]\r\n"
    elif kind in ("p83-items-1k", "p83-items-2k"):
        unit = "#begin[Position]\r\n#end[Position]\r\n"
        yield P83_OPEN
        yield from repeated(unit + " " * ((1024 if kind.endswith("1k") else 2048) - len(unit)), size)
        yield "      #end[LVBereich]\r\n    #end[LV]\r\n  #end[Vergabe]\r\n#end[GAEB]\r\n"
    elif kind.startswith(("d83-", "d84-")) and kind not in ("d83-items", "d83-items-2k"):
        yield from gaeb90_mass(kind, size)
    elif kind in ("d83-items", "d83-items-2k"):
        number = [0]

        def record(body):
            number[0] += 1
            return body.ljust(74)[:74] + "%06d" % (number[0] % 1000000) + "\r\n"

        yield "".join(record(r) for r in (
            "00        83LV-1                                              1122PPPPI90 ",
            "01Hostile                                 15.03.10", "08EUR   Euro"))
        written = 0
        i = 0
        while written < size:
            block = record("210101%04d NNN         00000010000m2" % (i % 10000))
            if kind.endswith("2k"):
                block += "".join(record("26Langtextzeile %d" % line) for line in range(24))
            i += 1
            written += len(block)
            yield block
        yield record("99")
    else:
        raise SystemExit("unknown kind: " + kind)


def gaeb90_mass(kind, size):
    """A GAEB 90 tender of about `size` bytes, nearly all of it one record kind."""
    number = [0]
    wide = 65536 if kind.startswith("d83-wide") else 0
    breaks = "" if kind == "d83-one-line" else "\r\n"

    def record(body):
        number[0] += 1
        return body.ljust(max(74, wide))[:max(74, wide)] + "%06d" % number[0] + breaks

    def mass(make):
        written = 0
        i = 0
        per_block = 16 if wide else 1000
        while written < size:
            block = "".join(record(make(i + n)) for n in range(per_block))
            i += per_block
            written += len(block)
            yield block

    def head():
        return "".join(record(r) for r in (
            "00        83LV-1                                              1122PPPPI90 ",
            "01Hostile                                 15.03.10", "08EUR   Euro"))

    def section():
        return record("1101") + record("12Rohbau") + record("110101") + record("12Mauerwerk")

    def position():
        return record("2101010010 NNN         00000010000m2") + record("25Mauerwerk")

    def end():
        return record("310101") + record("3101") + record("99")

    pad = "x" * wide
    if kind.startswith("d84-"):
        yield "".join(record(r) for r in (
            "00        84LV-1                                              1122PPPPI90 ",
            "01Hostile                                 15.03.10", "04Bieter", "08EUR   Euro"))
        if kind == "d84-notes":
            yield record("2301010010  00000012500")
            yield from mass(lambda i: "2601B'Notiz Zeile %d'" % i)
        else:
            yield from mass(lambda i: "23%02d%02d%04d  00000012500" % (i // 1000000 % 100, i // 10000 % 100, i % 10000))
        yield record("3201") + record("99")
        return
    if kind in ("d83-pre-remarks", "d83-wide"):
        yield record("T0")
        yield from mass(lambda i: "T1Vorbemerkung Zeile %d " % i + pad)
        yield record("T9") + head() + section() + position() + end()
        return
    if kind == "d83-project":
        yield head()
        yield from mass(lambda i: "02Projektbeschreibung Zeile %d" % i)
        yield section() + position() + end()
        return
    if kind == "d83-captions":
        yield head() + record("1101")
        yield from mass(lambda i: "12Überschrift Zeile %d" % i)
        yield record("110101") + position() + end()
        return
    lines = {
        "d83-short-text": lambda i: "25Kurztextzeile %d" % i,
        "d83-long-text": lambda i: "2601BLangtextzeile %d" % i,
        "d83-wide-long": lambda i: "26   Langtextzeile %d " % i + pad,
        "d83-one-line": lambda i: "26   Langtextzeile %d" % i,
        "d83-dbd": lambda i: "79DBD-Zeile %d" % i,
        "d83-cost-groups": lambda i: "27331",
        "d83-price-ranges": lambda i: "75" + " " * 43 + "331",
        "d83-bad-numbers": lambda i: "2301010010 xxxxxxxxxxxx",
        "d83-unknown": lambda i: "05Unbekannt %d" % i,
    }
    if kind not in lines:
        raise SystemExit("unknown kind: " + kind)
    yield head() + section() + position()
    yield from mass(lines[kind])
    yield end()


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    kind, path = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else None
    if kind == "x83":
        pieces, encoding = x83_pieces(count or 20000), "utf-8"
    elif kind == "x83-indented":
        indenter = Indenter()
        pieces, encoding = (indenter.feed(piece) for piece in x83_pieces(count or 20000)), "utf-8"
    elif kind == "p83":
        pieces, encoding = p83_pieces(count or 20000), "cp1252"
    else:
        if kind in ("d83-items", "d83-items-2k"):
            default = 127
        elif kind.startswith("d8"):
            default = 125
        elif "-items-" in kind:
            default = 127 if kind.startswith("p83") else 255
        else:
            default = 250 if kind.startswith("p83") else 500
        pieces = hostile(kind, (count or default) * MB)
        encoding = "cp850" if kind.startswith("d8") else "utf-8"
    with open(path, "wb") as out:
        for piece in pieces:
            out.write(piece.encode(encoding))


if __name__ == "__main__":
    main()
