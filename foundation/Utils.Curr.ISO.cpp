/*
 * Answers currency lookups from three constant tables: current currencies, withdrawn ones and
 * special codes. A lookup takes a code, runs a binary search through the tables one after the
 * other and converts the first hit into a record that owns its strings. The list path converts the
 * whole table of current currencies and sorts it by the wanted field. Both paths meet in the one
 * conversion routine, so a record looks the same whichever way it was obtained. The search depends
 * on each table staying in ascending order by code; a row in the wrong place can make itself or
 * other rows impossible to find. Nothing here changes after compilation, so the calls need no
 * particular order.
 */
#include "foundation/Utils.Curr.ISO.h"

#include <algorithm>
#include <span>

#include "foundation/Utils.WStrFct.h"

namespace {

// One row as compiled in; turned into a TCurrISORec on demand.
struct IsoRow {
  // The search key, written in capital ASCII letters. The rows are filled by position, so a new
  // field placed between the existing ones shifts the values of every row; one added at the end is
  // zero in the rows that don't name it. All text fields point to literals, which live as long as
  // the program, and an absent text is an empty literal, not a null pointer.
  const char16_t* iso;
  // The numeric ISO 4217 code, kept as a plain number without leading zeros: ALL holds 8, which
  // the standard writes as 008, so code that prints it has to pad to three digits. It is 0 where
  // the table gives none, which is the case for every withdrawn row and for XFU and XIR. It
  // therefore can't serve as a unique key across the tables.
  uint16_t no;
  // The German name of the currency. It is not unique: SLE and SLL are both "Leone", and BRB and
  // BRE are both "Cruzeiro", so a selection by name needs the code beside it.
  const char16_t* curr;
  // Filled only for EUR, GBP, JPY and USD and empty in every other row. Code that shows an amount
  // therefore needs something to fall back on, such as the code itself.
  const char16_t* sign;
  // How many subunits make one unit: 100 cents for EUR, 1000 fils for KWD, 5 for MGA and MRU, and
  // 1 for VUV, which has no subunit name. It is 0 for the special codes and for units of account
  // such as CLF or UYI, so a caller has to test it before dividing by it.
  uint16_t sub;
  // Name of the subunit in the singular. It can be empty although `sub` is not 0, as in CHE, CHW
  // and all withdrawn rows. It can also be filled while `sub` is 0: the four metals XAG, XAU, XPD
  // and XPT carry "Feinunze" here, the ounce their amounts are counted in. Neither field can be
  // derived from the other.
  const char16_t* sub_curr;
  // One text for display, with several countries separated by a comma and a blank, as in
  // "Südafrika, Lesotho, Namibia" for ZAR. Sorting by country sees the text as a whole, so such a
  // row is placed by the country named first. The special codes belong to no country and leave it
  // empty.
  const char16_t* country;
  // Start of use as text, in one of three forms: a year ("1973"), a year and month ("1999-12") or
  // "?" where the start is not given. It is filled in every row. A caller that wants a date has to
  // handle the missing month and the question mark.
  const char16_t* valid;
  // End of use in the same forms as `valid`. It is empty for current currencies and special codes
  // and filled for every withdrawn one, so testing it for being empty tells a withdrawn currency
  // from the rest. That test should not go by a readable date, because TP has "?" here.
  const char16_t* invalid;
  // Code of the direct successor, filled only for withdrawn currencies, and empty for ECV among
  // them. It may name a currency that was withdrawn in its turn: AOK leads to AON, then AOR, then
  // AOA. Each step needs a new lookup, and every code named here has a row in one of the three
  // tables. XFO is the case that leads to a special code, XDR.
  const char16_t* iso_after;
  // Units of this currency that made one unit of the successor, so an amount is divided by it: 100
  // DEM / 1.95583 gives about 51.13 EUR. It can be below 1, as for CYP with 0.585274. A 0 means
  // that no factor is given, not that the old money was worth nothing, and has to be tested before
  // dividing. The factor covers one step of the chain only.
  double change_factor;
};

// USD counts 100 cents per dollar, as ISO 4217 gives it (2 decimal places).
// Current currencies, ascending by code.
constexpr IsoRow kCurrent[] = {
    {u"AED", 784, u"VAE-Dirham", u"", 100, u"Fils", u"Vereinigte Arabische Emirate", u"1973", u"", u"", 0},
    {u"AFN", 971, u"Afghani", u"", 100, u"Pul", u"Afghanistan", u"2003", u"", u"", 0},
    {u"ALL", 8, u"Lek", u"", 100, u"Qindarka", u"Albanien", u"1965", u"", u"", 0},
    {u"AMD", 51, u"Dram", u"", 100, u"Luma", u"Armenien", u"1993", u"", u"", 0},
    {u"ANG", 532, u"Antillen-Gulden", u"", 100, u"Cent", u"Curaçao, Sint Maarten", u"1940", u"", u"", 0},
    {u"AOA", 973, u"Kwanza", u"", 100, u"Cêntimo", u"Angola", u"1999-12", u"", u"", 0},
    {u"ARS", 32, u"Argentinischer Peso", u"", 100, u"Centavo", u"Argentinien", u"1992", u"", u"", 0},
    {u"AUD", 36, u"Australischer Dollar", u"", 100, u"Cent", u"Australien, Kiribati, Nauru, Tuvalu", u"1966", u"", u"",
     0},
    {u"AWG", 533, u"Aruba-Florin", u"", 100, u"Cent", u"Aruba", u"1986", u"", u"", 0},
    {u"AZN", 944, u"Aserbaidschan-Manat", u"", 100, u"Qəpik", u"Aserbaidschan", u"2006", u"", u"", 0},
    {u"BAM", 977, u"Konvertible Mark", u"", 100, u"Fening", u"Bosnien und Herzegowina", u"1998", u"", u"", 0},
    {u"BBD", 52, u"Barbados-Dollar", u"", 100, u"Cent", u"Barbados", u"1973", u"", u"", 0},
    {u"BDT", 50, u"Taka", u"", 100, u"Poisha", u"Bangladesch", u"1972", u"", u"", 0},
    {u"BGN", 975, u"Lew", u"", 100, u"Stotinka", u"Bulgarien", u"1999-07", u"", u"", 0},
    {u"BHD", 48, u"Bahrain-Dinar", u"", 1000, u"Fils", u"Bahrain", u"1965", u"", u"", 0},
    {u"BIF", 108, u"Burundi-Franc", u"", 100, u"Centime", u"Burundi", u"1964", u"", u"", 0},
    {u"BMD", 60, u"Bermuda-Dollar", u"", 100, u"Cent", u"Bermuda", u"1970", u"", u"", 0},
    {u"BND", 96, u"Brunei-Dollar", u"", 100, u"Sen", u"Brunei", u"1967", u"", u"", 0},
    {u"BOB", 68, u"Boliviano", u"", 100, u"Centavo", u"Bolivien", u"1987", u"", u"", 0},
    {u"BOV", 984, u"Mvdol", u"", 0, u"", u"Bolivien", u"?", u"", u"", 0},
    {u"BRL", 986, u"Real", u"", 100, u"Centavo", u"Brasilien", u"1994-07", u"", u"", 0},
    {u"BSD", 44, u"Bahama-Dollar", u"", 100, u"Cent", u"Bahamas", u"1966", u"", u"", 0},
    {u"BTN", 64, u"Ngultrum", u"", 100, u"Chhertum", u"Bhutan", u"1974", u"", u"", 0},
    {u"BWP", 72, u"Pula", u"", 100, u"Thebe", u"Botsuana", u"1976", u"", u"", 0},
    {u"BYN", 933, u"Belarus-Rubel", u"", 100, u"Kopeke", u"Belarus", u"2016-07", u"", u"", 0},
    {u"BZD", 84, u"Belize-Dollar", u"", 100, u"Cent", u"Belize", u"1974", u"", u"", 0},
    {u"CAD", 124, u"Kanadischer Dollar", u"", 100, u"Cent", u"Kanada", u"1858", u"", u"", 0},
    {u"CDF", 976, u"Kongo-Franc", u"", 100, u"Centime", u"Demokratische Republik Kongo", u"1998", u"", u"", 0},
    {u"CHE", 947, u"WIR-Euro", u"", 100, u"", u"Schweiz", u"?", u"", u"", 0},
    {u"CHF", 756, u"Schweizer Franken", u"", 100, u"Rappen", u"Schweiz, Liechtenstein", u"1850", u"", u"", 0},
    {u"CHW", 948, u"WIR-Franken", u"", 100, u"", u"Schweiz", u"?", u"", u"", 0},
    {u"CLF", 990, u"Unidad de Fomento", u"", 0, u"", u"Chile", u"?", u"", u"", 0},
    {u"CLP", 152, u"Chilenischer Peso", u"", 100, u"Centavo", u"Chile", u"1975", u"", u"", 0},
    {u"CNY", 156, u"Renminbi Yuan", u"", 100, u"Fen", u"China", u"1948", u"", u"", 0},
    {u"COP", 170, u"Kolumbianischer Peso", u"", 100, u"Centavo", u"Kolumbien", u"1810", u"", u"", 0},
    {u"COU", 970, u"Unidad de Valor Real", u"", 0, u"", u"Kolumbien", u"?", u"", u"", 0},
    {u"CRC", 188, u"Costa-Rica-Colón", u"", 100, u"Céntimo", u"Costa Rica", u"1896", u"", u"", 0},
    {u"CUC", 931, u"Konvertibler Peso", u"", 100, u"Centavo", u"Kuba", u"1994", u"", u"", 0},
    {u"CUP", 192, u"Kubanischer Peso", u"", 100, u"Centavo", u"Kuba", u"1857", u"", u"", 0},
    {u"CVE", 132, u"Kap-Verde-Escudo", u"", 100, u"Centavo", u"Kap Verde", u"1914", u"", u"", 0},
    {u"CZK", 203, u"Tschechische Krone", u"", 100, u"Haléř", u"Tschechien", u"1993", u"", u"", 0},
    {u"DJF", 262, u"Dschibuti-Franc", u"", 100, u"Centime", u"Dschibuti", u"1949", u"", u"", 0},
    {u"DKK", 208, u"Dänische Krone", u"", 100, u"Øre", u"Dänemark, Färöer, Grönland", u"1875", u"", u"", 0},
    {u"DOP", 214, u"Dominikanischer Peso", u"", 100, u"Centavo", u"Dominikanische Republik", u"1947", u"", u"", 0},
    {u"DZD", 12, u"Algerischer Dinar", u"", 100, u"Centime", u"Algerien", u"1964", u"", u"", 0},
    {u"EGP", 818, u"Ägyptisches Pfund", u"", 100, u"Piaster", u"Ägypten", u"1834", u"", u"", 0},
    {u"ERN", 232, u"Nakfa", u"", 100, u"Cent", u"Eritrea", u"1997", u"", u"", 0},
    {u"ETB", 230, u"Birr", u"", 100, u"Santim", u"Äthiopien", u"1976", u"", u"", 0},
    {u"EUR", 978, u"Euro", u"€", 100, u"Cent", u"Europäische Währungsunion", u"1999", u"", u"", 0},
    {u"FJD", 242, u"Fidschi-Dollar", u"", 100, u"Cent", u"Fidschi", u"1969", u"", u"", 0},
    {u"FKP", 238, u"Falkland-Pfund", u"", 100, u"Penny", u"Falklandinseln", u"1966", u"", u"", 0},
    {u"GBP", 826, u"Pfund Sterling", u"£", 100, u"Penny", u"Vereinigtes Königreich", u"1694", u"", u"", 0},
    {u"GEL", 981, u"Lari", u"", 100, u"Tetri", u"Georgien", u"1995", u"", u"", 0},
    {u"GHS", 936, u"Cedi", u"", 100, u"Pesewa", u"Ghana", u"2007-07", u"", u"", 0},
    {u"GIP", 292, u"Gibraltar-Pfund", u"", 100, u"Penny", u"Gibraltar", u"1927", u"", u"", 0},
    {u"GMD", 270, u"Dalasi", u"", 100, u"Butut", u"Gambia", u"1971", u"", u"", 0},
    {u"GNF", 324, u"Guinea-Franc", u"", 100, u"Centime", u"Guinea", u"1986", u"", u"", 0},
    {u"GTQ", 320, u"Quetzal", u"", 100, u"Centavo", u"Guatemala", u"1925", u"", u"", 0},
    {u"GYD", 328, u"Guyana-Dollar", u"", 100, u"Cent", u"Guyana", u"1839", u"", u"", 0},
    {u"HKD", 344, u"Hongkong-Dollar", u"", 100, u"Cent", u"Hongkong", u"1863", u"", u"", 0},
    {u"HNL", 340, u"Lempira", u"", 100, u"Centavo", u"Honduras", u"1931", u"", u"", 0},
    {u"HTG", 332, u"Gourde", u"", 100, u"Centime", u"Haiti", u"1813", u"", u"", 0},
    {u"HUF", 348, u"Forint", u"", 100, u"Fillér", u"Ungarn", u"1946", u"", u"", 0},
    {u"IDR", 360, u"Rupiah", u"", 100, u"Sen", u"Indonesien", u"1946", u"", u"", 0},
    {u"ILS", 376, u"Neuer Schekel", u"", 100, u"Agora", u"Israel", u"1985", u"", u"", 0},
    {u"INR", 356, u"Indische Rupie", u"", 100, u"Paisa", u"Indien, Bhutan", u"1957", u"", u"", 0},
    {u"IQD", 368, u"Irakischer Dinar", u"", 1000, u"Fils", u"Irak", u"1932", u"", u"", 0},
    {u"IRR", 364, u"Rial", u"", 100, u"Dinar", u"Iran", u"1932", u"", u"", 0},
    {u"ISK", 352, u"Isländische Krone", u"", 100, u"Eyrir", u"Island", u"1981", u"", u"", 0},
    {u"JMD", 388, u"Jamaika-Dollar", u"", 100, u"Cent", u"Jamaika", u"1969", u"", u"", 0},
    {u"JOD", 400, u"Jordanischer Dinar", u"", 100, u"Piaster", u"Jordanien", u"1950", u"", u"", 0},
    {u"JPY", 392, u"Yen", u"¥", 100, u"Sen", u"Japan", u"1871", u"", u"", 0},
    {u"KES", 404, u"Kenia-Schilling", u"", 100, u"Cent", u"Kenia", u"1966", u"", u"", 0},
    {u"KGS", 417, u"Som", u"", 100, u"Tyiyn", u"Kirgisistan", u"1993", u"", u"", 0},
    {u"KHR", 116, u"Riel", u"", 100, u"Sen", u"Kambodscha", u"1980", u"", u"", 0},
    {u"KMF", 174, u"Komoren-Franc", u"", 100, u"Centime", u"Komoren", u"1981", u"", u"", 0},
    {u"KPW", 408, u"Nordkoreanischer Won", u"", 100, u"Chon", u"Nordkorea", u"1947", u"", u"", 0},
    {u"KRW", 410, u"Südkoreanischer Won", u"", 100, u"Jeon", u"Südkorea", u"1962", u"", u"", 0},
    {u"KWD", 414, u"Kuwait-Dinar", u"", 1000, u"Fils", u"Kuwait", u"1961", u"", u"", 0},
    {u"KYD", 136, u"Kaiman-Dollar", u"", 100, u"Cent", u"Kaimaninseln", u"1972", u"", u"", 0},
    {u"KZT", 398, u"Tenge", u"", 100, u"Tiyn", u"Kasachstan", u"1993", u"", u"", 0},
    {u"LAK", 418, u"Kip", u"", 100, u"Att", u"Laos", u"1979", u"", u"", 0},
    {u"LBP", 422, u"Libanesisches Pfund", u"", 100, u"Piaster", u"Libanon", u"1939", u"", u"", 0},
    {u"LKR", 144, u"Sri-Lanka-Rupie", u"", 100, u"Cent", u"Sri Lanka", u"1872", u"", u"", 0},
    {u"LRD", 430, u"Liberianischer Dollar", u"", 100, u"Cent", u"Liberia", u"1943", u"", u"", 0},
    {u"LSL", 426, u"Loti", u"", 100, u"Sente", u"Lesotho", u"1980", u"", u"", 0},
    {u"LYD", 434, u"Libyscher Dinar", u"", 1000, u"Dirham", u"Libyen", u"1971", u"", u"", 0},
    {u"MAD", 504, u"Marokkanischer Dirham", u"", 100, u"Centime", u"Marokko, Westsahara", u"1960", u"", u"", 0},
    {u"MDL", 498, u"Moldau-Leu", u"", 100, u"Ban", u"Moldau", u"1993", u"", u"", 0},
    {u"MGA", 969, u"Ariary", u"", 5, u"Iraimbilanja", u"Madagaskar", u"2005", u"", u"", 0},
    {u"MKD", 807, u"Denar", u"", 100, u"Deni", u"Nordmazedonien", u"1993", u"", u"", 0},
    {u"MMK", 104, u"Kyat", u"", 100, u"Pya", u"Myanmar", u"1952", u"", u"", 0},
    {u"MNT", 496, u"Tögrög", u"", 100, u"Möngö", u"Mongolei", u"1925", u"", u"", 0},
    {u"MOP", 446, u"Pataca", u"", 100, u"Avo", u"Macau", u"1894", u"", u"", 0},
    {u"MRU", 929, u"Ouguiya", u"", 5, u"Khoums", u"Mauretanien", u"2018-01", u"", u"", 0},
    {u"MUR", 480, u"Mauritius-Rupie", u"", 100, u"Cent", u"Mauritius", u"1877", u"", u"", 0},
    {u"MVR", 462, u"Rufiyaa", u"", 100, u"Laari", u"Malediven", u"1981", u"", u"", 0},
    {u"MWK", 454, u"Malawi-Kwacha", u"", 100, u"Tambala", u"Malawi", u"1971", u"", u"", 0},
    {u"MXN", 484, u"Mexikanischer Peso", u"", 100, u"Centavo", u"Mexiko", u"1993", u"", u"", 0},
    {u"MXV", 979, u"Unidad de Inversión", u"", 0, u"", u"Mexiko", u"?", u"", u"", 0},
    {u"MYR", 458, u"Ringgit", u"", 100, u"Sen", u"Malaysia", u"1967", u"", u"", 0},
    {u"MZN", 943, u"Metical", u"", 100, u"Centavo", u"Mosambik", u"2006-07", u"", u"", 0},
    {u"NAD", 516, u"Namibia-Dollar", u"", 100, u"Cent", u"Namibia", u"1993", u"", u"", 0},
    {u"NGN", 566, u"Naira", u"", 100, u"Kobo", u"Nigeria", u"1973", u"", u"", 0},
    {u"NIO", 558, u"Córdoba Oro", u"", 100, u"Centavo", u"Nicaragua", u"1991", u"", u"", 0},
    {u"NOK", 578, u"Norwegische Krone", u"", 100, u"Øre", u"Norwegen, Spitzbergen, Bouvetinsel", u"1875", u"", u"", 0},
    {u"NPR", 524, u"Nepalesische Rupie", u"", 100, u"Paisa", u"Nepal", u"1932", u"", u"", 0},
    {u"NZD", 554, u"Neuseeland-Dollar", u"", 100, u"Cent", u"Neuseeland, Cookinseln, Niue, Pitcairninseln, Tokelau",
     u"1967", u"", u"", 0},
    {u"OMR", 512, u"Rial Omani", u"", 1000, u"Baisa", u"Oman", u"1973", u"", u"", 0},
    {u"PAB", 590, u"Balboa", u"", 100, u"Centésimo", u"Panama", u"1904", u"", u"", 0},
    {u"PEN", 604, u"Sol", u"", 100, u"Céntimo", u"Peru", u"1991", u"", u"", 0},
    {u"PGK", 598, u"Kina", u"", 100, u"Toea", u"Papua-Neuguinea", u"1975", u"", u"", 0},
    {u"PHP", 608, u"Philippinischer Peso", u"", 100, u"Sentimo", u"Philippinen", u"1852", u"", u"", 0},
    {u"PKR", 586, u"Pakistanische Rupie", u"", 100, u"Paisa", u"Pakistan", u"1948", u"", u"", 0},
    {u"PLN", 985, u"Złoty", u"", 100, u"Grosz", u"Polen", u"1995", u"", u"", 0},
    {u"PYG", 600, u"Guaraní", u"", 100, u"Céntimo", u"Paraguay", u"1944", u"", u"", 0},
    {u"QAR", 634, u"Katar-Riyal", u"", 100, u"Dirham", u"Katar", u"1973", u"", u"", 0},
    {u"RON", 946, u"Rumänischer Leu", u"", 100, u"Ban", u"Rumänien", u"2005-07", u"", u"", 0},
    {u"RSD", 941, u"Serbischer Dinar", u"", 100, u"Para", u"Serbien", u"2006", u"", u"", 0},
    {u"RUB", 643, u"Russischer Rubel", u"", 100, u"Kopeke", u"Russland", u"1998", u"", u"", 0},
    {u"RWF", 646, u"Ruanda-Franc", u"", 100, u"Centime", u"Ruanda", u"1964", u"", u"", 0},
    {u"SAR", 682, u"Saudi-Riyal", u"", 20, u"Qirsh", u"Saudi-Arabien", u"1932", u"", u"", 0},
    {u"SBD", 90, u"Salomonen-Dollar", u"", 100, u"Cent", u"Salomonen", u"1977", u"", u"", 0},
    {u"SCR", 690, u"Seychellen-Rupie", u"", 100, u"Cent", u"Seychellen", u"1914", u"", u"", 0},
    {u"SDG", 938, u"Sudanesisches Pfund", u"", 100, u"Piaster", u"Sudan", u"2007", u"", u"", 0},
    {u"SEK", 752, u"Schwedische Krone", u"", 100, u"Öre", u"Schweden", u"1873", u"", u"", 0},
    {u"SGD", 702, u"Singapur-Dollar", u"", 100, u"Cent", u"Singapur", u"1967", u"", u"", 0},
    {u"SHP", 654, u"St.-Helena-Pfund", u"", 100, u"Penny", u"St. Helena, Ascension, Tristan da Cunha", u"1976", u"",
     u"", 0},
    {u"SLE", 925, u"Leone", u"", 100, u"Cent", u"Sierra Leone", u"2022-07", u"", u"", 0},
    {u"SLL", 694, u"Leone", u"", 100, u"Cent", u"Sierra Leone", u"1964", u"", u"", 0},
    {u"SOS", 706, u"Somalia-Schilling", u"", 100, u"Cent", u"Somalia", u"1962", u"", u"", 0},
    {u"SRD", 968, u"Suriname-Dollar", u"", 100, u"Cent", u"Suriname", u"2004", u"", u"", 0},
    {u"SSP", 728, u"Südsudanesisches Pfund", u"", 100, u"Piaster", u"Südsudan", u"2011", u"", u"", 0},
    {u"STN", 930, u"Dobra", u"", 100, u"Cêntimo", u"São Tomé und Príncipe", u"2018-01", u"", u"", 0},
    {u"SVC", 222, u"El-Salvador-Colón", u"", 100, u"Centavo", u"El Salvador", u"1919", u"", u"", 0},
    {u"SYP", 760, u"Syrisches Pfund", u"", 100, u"Piaster", u"Syrien", u"1919", u"", u"", 0},
    {u"SZL", 748, u"Lilangeni", u"", 100, u"Cent", u"Eswatini", u"1974", u"", u"", 0},
    {u"THB", 764, u"Baht", u"", 100, u"Satang", u"Thailand", u"1897", u"", u"", 0},
    {u"TJS", 972, u"Somoni", u"", 100, u"Diram", u"Tadschikistan", u"2000-10", u"", u"", 0},
    {u"TMT", 934, u"Turkmenistan-Manat", u"", 100, u"Tenge", u"Turkmenistan", u"2009", u"", u"", 0},
    {u"TND", 788, u"Tunesischer Dinar", u"", 1000, u"Millime", u"Tunesien", u"1958", u"", u"", 0},
    {u"TOP", 776, u"Paʻanga", u"", 100, u"Seniti", u"Tonga", u"1967", u"", u"", 0},
    {u"TRY", 949, u"Türkische Lira", u"", 100, u"Kuruş", u"Türkei", u"2005", u"", u"", 0},
    {u"TTD", 780, u"Trinidad-und-Tobago-Dollar", u"", 100, u"Cent", u"Trinidad und Tobago", u"1964", u"", u"", 0},
    {u"TWD", 901, u"Neuer Taiwan-Dollar", u"", 100, u"Cent", u"Taiwan", u"1949", u"", u"", 0},
    {u"TZS", 834, u"Tansania-Schilling", u"", 100, u"Cent", u"Tansania", u"1966", u"", u"", 0},
    {u"UAH", 980, u"Hrywnja", u"", 100, u"Kopeke", u"Ukraine", u"1996", u"", u"", 0},
    {u"UGX", 800, u"Uganda-Schilling", u"", 100, u"Cent", u"Uganda", u"1987", u"", u"", 0},
    {u"USD", 840, u"Dollar", u"$", 100, u"Cent", u"Vereinigte Staaten", u"1785", u"", u"", 0},
    {u"UYI", 940, u"Uruguayischer Peso en Unidades Indexadas", u"", 0, u"", u"Uruguay", u"?", u"", u"", 0},
    {u"UYU", 858, u"Uruguayischer Peso", u"", 100, u"Centésimo", u"Uruguay", u"1993", u"", u"", 0},
    {u"UYW", 927, u"Unidad Previsional", u"", 0, u"", u"Uruguay", u"?", u"", u"", 0},
    {u"UZS", 860, u"Soʻm", u"", 100, u"Tiyin", u"Usbekistan", u"1994", u"", u"", 0},
    {u"VES", 928, u"Bolívar Soberano", u"", 100, u"Céntimo", u"Venezuela", u"2018-08", u"", u"", 0},
    {u"VND", 704, u"Đồng", u"", 100, u"Hào", u"Vietnam", u"1978", u"", u"", 0},
    {u"VUV", 548, u"Vatu", u"", 1, u"", u"Vanuatu", u"1981", u"", u"", 0},
    {u"WST", 882, u"Tala", u"", 100, u"Sene", u"Samoa", u"1967", u"", u"", 0},
    {u"XAF", 950, u"CFA-Franc BEAC", u"", 100, u"Centime",
     u"Kamerun, Zentralafrikanische Republik, Tschad, Republik Kongo, Äquatorialguinea, Gabun", u"1945", u"", u"", 0},
    {u"XCD", 951, u"Ostkaribischer Dollar", u"", 100, u"Cent",
     u"Anguilla, Antigua und Barbuda, Dominica, Grenada, Montserrat, St. Kitts und Nevis, St. Lucia, St. Vincent und "
     u"die Grenadinen",
     u"1965", u"", u"", 0},
    {u"XOF", 952, u"CFA-Franc BCEAO", u"", 100, u"Centime",
     u"Benin, Burkina Faso, Elfenbeinküste, Guinea-Bissau, Mali, Niger, Senegal, Togo", u"1945", u"", u"", 0},
    {u"XPF", 953, u"CFP-Franc", u"", 100, u"Centime", u"Französisch-Polynesien, Neukaledonien, Wallis und Futuna",
     u"1945", u"", u"", 0},
    {u"XSU", 994, u"Sucre", u"", 0, u"", u"ALBA", u"2010", u"", u"", 0},
    {u"YER", 886, u"Jemen-Rial", u"", 100, u"Fils", u"Jemen", u"1990", u"", u"", 0},
    {u"ZAR", 710, u"Rand", u"", 100, u"Cent", u"Südafrika, Lesotho, Namibia", u"1961", u"", u"", 0},
    {u"ZMW", 967, u"Kwacha", u"", 100, u"Ngwee", u"Sambia", u"2013-01", u"", u"", 0},
    {u"ZWL", 932, u"Simbabwe-Dollar", u"", 100, u"Cent", u"Simbabwe", u"2009-02", u"", u"", 0},
};

// Withdrawn currencies, ascending by code (GHP for two periods).
constexpr IsoRow kWithdrawn[] = {
    {u"ADP", 0, u"Andorranische Peseta", u"", 100, u"", u"Andorra", u"?", u"2003-07", u"EUR", 166.386},
    {u"AFA", 0, u"Afghani", u"", 100, u"", u"Afghanistan", u"?", u"2003-01", u"AFN", 1000},
    {u"ALK", 0, u"Alter Lek", u"", 100, u"", u"Albanien", u"?", u"1989-12", u"ALL", 0},
    {u"AOK", 0, u"Kwanza", u"", 100, u"", u"Angola", u"?", u"1991-03", u"AON", 0},
    {u"AON", 0, u"Neuer Kwanza", u"", 100, u"", u"Angola", u"1990", u"2000-02", u"AOR", 0},
    {u"AOR", 0, u"Kwanza Reajustado", u"", 100, u"", u"Angola", u"1995", u"2000-02", u"AOA", 0},
    {u"ARA", 0, u"Austral", u"", 100, u"", u"Argentinien", u"1985", u"1992-01", u"ARS", 0},
    {u"ARP", 0, u"Peso Argentino", u"", 100, u"", u"Argentinien", u"1983", u"1985-07", u"ARA", 0},
    {u"ATS", 0, u"Österreichischer Schilling", u"", 100, u"", u"Österreich", u"1945", u"2002-03", u"EUR", 13.7603},
    {u"AUP", 0, u"Australisches Pfund", u"", 100, u"", u"Australien", u"?", u"1966", u"AUD", 0},
    {u"AZM", 0, u"Aserbaidschan-Manat", u"", 100, u"", u"Aserbaidschan", u"1992", u"2005-12", u"AZN", 5000},
    {u"BAD", 0, u"Bosnien-Herzegowina-Dinar", u"", 100, u"", u"Bosnien und Herzegowina", u"1992", u"1998-07", u"BAM",
     0},
    {u"BEF", 0, u"Belgischer Franken", u"", 100, u"", u"Belgien", u"1832", u"2002-03", u"EUR", 40.3399},
    {u"BGJ", 0, u"Lew A/52", u"", 100, u"", u"Bulgarien", u"?", u"1989", u"BGL", 0},
    {u"BGK", 0, u"Lew A/62", u"", 100, u"", u"Bulgarien", u"?", u"1989", u"BGL", 0},
    {u"BGL", 0, u"Lew", u"", 100, u"", u"Bulgarien", u"1962", u"2003-11", u"BGN", 1000},
    {u"BOP", 0, u"Bolivianischer Peso", u"", 100, u"", u"Bolivien", u"1963", u"1987-02", u"BOB", 0},
    {u"BRB", 0, u"Cruzeiro", u"", 100, u"", u"Brasilien", u"1970", u"1986-03", u"BRC", 0},
    {u"BRC", 0, u"Cruzado", u"", 100, u"", u"Brasilien", u"1986", u"1989-02", u"BRN", 0},
    {u"BRE", 0, u"Cruzeiro", u"", 100, u"", u"Brasilien", u"1990", u"1993-03", u"BRR", 0},
    {u"BRN", 0, u"Cruzado Novo", u"", 100, u"", u"Brasilien", u"1989", u"1990-03", u"BRE", 0},
    {u"BRR", 0, u"Cruzeiro Real", u"", 100, u"", u"Brasilien", u"1993", u"1994-07", u"BRL", 0},
    {u"BYB", 0, u"Belarus-Rubel", u"", 100, u"", u"Belarus", u"1992", u"2001-01", u"BYR", 0},
    {u"BYR", 0, u"Belarus-Rubel", u"", 100, u"", u"Belarus", u"2000", u"2017-01", u"BYN", 10000},
    {u"CAP", 0, u"Kanadisches Pfund", u"", 100, u"", u"Kanada", u"?", u"1858", u"CAD", 0},
    {u"CNX", 0, u"Volksbank-Dollar", u"", 100, u"", u"China", u"?", u"1989-12", u"CNY", 0},
    {u"CSD", 0, u"Serbischer Dinar", u"", 100, u"", u"Serbien und Montenegro", u"2003", u"2006-10", u"RSD", 0},
    {u"CSJ", 0, u"Krone A/53", u"", 100, u"", u"Tschechoslowakei", u"?", u"1989", u"CSK", 0},
    {u"CSK", 0, u"Tschechoslowakische Krone", u"", 100, u"", u"Tschechoslowakei", u"1953", u"1993-03", u"CZK", 0},
    {u"CYP", 0, u"Zypern-Pfund", u"", 100, u"", u"Zypern", u"1879", u"2008-01", u"EUR", 0.585274},
    {u"DDM", 0, u"Mark der DDR", u"", 100, u"", u"Deutsche Demokratische Republik", u"1948", u"1990-07", u"DEM", 0},
    {u"DEM", 0, u"Deutsche Mark", u"", 100, u"", u"Deutschland", u"1948", u"2002-03", u"EUR", 1.95583},
    {u"ECS", 0, u"Sucre", u"", 100, u"", u"Ecuador", u"1884", u"2000-09", u"USD", 25000},
    {u"ECV", 0, u"Unidad de Valor Constante", u"", 100, u"", u"Ecuador", u"?", u"2000-09", u"", 0},
    {u"EEK", 0, u"Estnische Krone", u"", 100, u"", u"Estland", u"1992", u"2011-01", u"EUR", 15.6466},
    {u"ESA", 0, u"Spanische Peseta (Konto A)", u"", 100, u"", u"Spanien", u"?", u"1981", u"ESP", 0},
    {u"ESB", 0, u"Spanische Peseta (Konto B)", u"", 100, u"", u"Spanien", u"?", u"1994-12", u"ESP", 0},
    {u"ESP", 0, u"Spanische Peseta", u"", 100, u"", u"Spanien", u"1869", u"2002-03", u"EUR", 166.386},
    {u"FIM", 0, u"Finnmark", u"", 100, u"", u"Finnland", u"1860", u"2002-03", u"EUR", 5.94573},
    {u"FJP", 0, u"Fidschi-Pfund", u"", 100, u"", u"Fidschi", u"?", u"1969", u"FJD", 0},
    {u"FRF", 0, u"Französischer Franc", u"", 100, u"", u"Frankreich", u"1960", u"2002-02", u"EUR", 6.55957},
    {u"GHC", 0, u"Cedi", u"", 100, u"", u"Ghana", u"1967", u"2007-12", u"GHS", 10000},
    {u"GHP", 0, u"Cedi", u"", 100, u"", u"Ghana", u"1965", u"1967-02", u"GHC", 0},
    {u"GHP", 0, u"Cedi", u"", 100, u"", u"Ghana", u"2007-06", u"2007-07", u"GHS", 0},
    {u"GNE", 0, u"Syli", u"", 100, u"", u"Guinea", u"1971", u"1989-12", u"GNF", 0},
    {u"GQE", 0, u"Ekwele", u"", 100, u"", u"Äquatorialguinea", u"1975", u"1986-06", u"XAF", 0},
    {u"GRD", 0, u"Drachme", u"", 100, u"", u"Griechenland", u"1832", u"2002-02", u"EUR", 340.75},
    {u"GWP", 0, u"Guinea-Peso", u"", 100, u"", u"Guinea-Bissau", u"1975", u"1997-05", u"XOF", 0},
    {u"HRD", 0, u"Kroatischer Dinar", u"", 100, u"", u"Kroatien", u"1991", u"1995-01", u"HRK", 0},
    {u"HRK", 0, u"Kuna", u"", 100, u"", u"Kroatien", u"1994", u"2023-01", u"EUR", 7.5345},
    {u"IEP", 0, u"Irisches Pfund", u"", 100, u"", u"Irland", u"1928", u"2002-02", u"EUR", 0.787564},
    {u"ILP", 0, u"Israelisches Pfund", u"", 100, u"", u"Israel", u"1952", u"1980-02", u"ILR", 0},
    {u"ILR", 0, u"Alter Schekel", u"", 100, u"", u"Israel", u"1980", u"1985-09", u"ILS", 0},
    {u"ISJ", 0, u"Alte Isländische Krone", u"", 100, u"", u"Island", u"?", u"1989", u"ISK", 0},
    {u"ITL", 0, u"Italienische Lira", u"", 100, u"", u"Italien, San Marino, Vatikanstadt", u"1861", u"2002-02", u"EUR",
     1936.27},
    {u"LAJ", 0, u"Pathet-Lao-Kip", u"", 100, u"", u"Laos", u"?", u"1989", u"LAK", 0},
    {u"LTL", 0, u"Litas", u"", 100, u"", u"Litauen", u"1993", u"2015-01", u"EUR", 3.4528},
    {u"LUF", 0, u"Luxemburgischer Franken", u"", 100, u"", u"Luxemburg", u"1944", u"2002-02", u"EUR", 40.3399},
    {u"LVL", 0, u"Lats", u"", 100, u"", u"Lettland", u"1993", u"2014-01", u"EUR", 0.702804},
    {u"LYP", 0, u"Libysches Pfund", u"", 100, u"", u"Libyen", u"?", u"1971", u"LYD", 0},
    {u"MCF", 0, u"Monegassischer Franc", u"", 100, u"", u"Monaco", u"1960", u"2002-02", u"EUR", 6.55957},
    {u"MGF", 0, u"Madagaskar-Franc", u"", 100, u"", u"Madagaskar", u"1963", u"2004-12", u"MGA", 0},
    {u"MKN", 0, u"Alter Denar", u"", 100, u"", u"Mazedonien", u"1992", u"1993-05", u"MKD", 0},
    {u"MLF", 0, u"Mali-Franc", u"", 100, u"", u"Mali", u"1962", u"1984", u"XOF", 0},
    {u"MRO", 0, u"Ouguiya", u"", 100, u"", u"Mauretanien", u"1973", u"2017-12", u"MRU", 10},
    {u"MTL", 0, u"Maltesische Lira", u"", 100, u"", u"Malta", u"1972", u"2008-01", u"EUR", 0.4293},
    {u"MVQ", 0, u"Maledivische Rupie", u"", 100, u"", u"Malediven", u"?", u"1989-12", u"MVR", 0},
    {u"MXP", 0, u"Mexikanischer Peso", u"", 100, u"", u"Mexiko", u"?", u"1993-01", u"MXN", 1000},
    {u"MZM", 0, u"Metical", u"", 100, u"", u"Mosambik", u"1980", u"2006-06", u"MZN", 1000},
    {u"NGP", 0, u"Nigerianisches Pfund", u"", 100, u"", u"Nigeria", u"?", u"1973", u"NGN", 0},
    {u"NIC", 0, u"Córdoba", u"", 100, u"", u"Nicaragua", u"1988", u"1990-10", u"NIO", 0},
    {u"NLG", 0, u"Niederländischer Gulden", u"", 100, u"", u"Niederlande", u"1817", u"2002-01", u"EUR", 2.20371},
    {u"NZP", 0, u"Neuseeland-Pfund", u"", 100, u"", u"Neuseeland", u"?", u"1967", u"NZD", 0},
    {u"PEH", 0, u"Sol", u"", 100, u"", u"Peru", u"?", u"1989", u"PEI", 0},
    {u"PEI", 0, u"Inti", u"", 100, u"", u"Peru", u"1985", u"1991-07", u"PEN", 0},
    {u"PES", 0, u"Sol", u"", 100, u"", u"Peru", u"?", u"1986-02", u"PEI", 0},
    {u"PLZ", 0, u"Złoty", u"", 100, u"", u"Polen", u"1950", u"1997-01", u"PLN", 10000},
    {u"PTE", 0, u"Portugiesischer Escudo", u"", 100, u"", u"Portugal", u"1911", u"2002-02", u"EUR", 200.482},
    {u"ROL", 0, u"Rumänischer Leu", u"", 100, u"", u"Rumänien", u"1952", u"2005-06", u"RON", 10000},
    {u"RUR", 0, u"Russischer Rubel", u"", 100, u"", u"Russland", u"1991", u"1997-12", u"RUB", 1000},
    {u"SDD", 0, u"Sudanesischer Dinar", u"", 100, u"", u"Sudan", u"1992", u"2007-07", u"SDG", 0},
    {u"SDP", 0, u"Sudanesisches Pfund", u"", 100, u"", u"Sudan", u"1956", u"1998-06", u"SDD", 0},
    {u"SIT", 0, u"Tolar", u"", 100, u"", u"Slowenien", u"1991", u"2007-01", u"EUR", 239.64},
    {u"SKK", 0, u"Slowakische Krone", u"", 100, u"", u"Slowakei", u"1993", u"2009-01", u"EUR", 30.126},
    {u"SML", 0, u"San-Marino-Lira", u"", 100, u"", u"San Marino", u"?", u"2002-02", u"EUR", 1936.27},
    {u"SRG", 0, u"Suriname-Gulden", u"", 100, u"", u"Suriname", u"1940", u"2003-12", u"SRD", 1000},
    {u"STD", 0, u"Dobra", u"", 100, u"", u"São Tomé und Príncipe", u"1977", u"2017-12", u"STN", 1000},
    {u"SUR", 0, u"Rubel", u"", 100, u"", u"Sowjetunion", u"1961", u"1991-12", u"RUR", 0},
    {u"TMM", 0, u"Turkmenistan-Manat", u"", 100, u"", u"Turkmenistan", u"1993", u"2009-01", u"TMT", 5000},
    {u"TP", 0, u"Timor-Escudo", u"", 100, u"", u"Osttimor", u"?", u"?", u"TPE", 0},
    {u"TPE", 0, u"Timor-Escudo", u"", 100, u"", u"Osttimor", u"1959", u"2002-05", u"USD", 0},
    {u"TRL", 0, u"Türkische Lira", u"", 100, u"", u"Türkei", u"1923", u"2005-12", u"TRY", 1000000},
    {u"UGS", 0, u"Uganda-Schilling", u"", 100, u"", u"Uganda", u"1966", u"1987-05", u"UGX", 0},
    {u"UGW", 0, u"Alter Uganda-Schilling", u"", 100, u"", u"Uganda", u"?", u"1989", u"UGS", 0},
    {u"UYN", 0, u"Alter Uruguayischer Peso", u"", 100, u"", u"Uruguay", u"?", u"1989-12", u"UYP", 0},
    {u"UYP", 0, u"Uruguayischer Peso", u"", 100, u"", u"Uruguay", u"1975", u"1993-03", u"UYU", 0},
    {u"VAL", 0, u"Vatikanische Lira", u"", 100, u"", u"Vatikanstadt", u"?", u"2002-02", u"EUR", 1936.27},
    {u"VEB", 0, u"Bolívar", u"", 100, u"", u"Venezuela", u"1879", u"2008-01", u"VEF", 1000},
    {u"VEF", 0, u"Bolívar Fuerte", u"", 100, u"", u"Venezuela", u"2008", u"2018-08", u"VES", 100000},
    {u"VNC", 0, u"Alter Đồng", u"", 100, u"", u"Vietnam", u"?", u"1989-12", u"VND", 0},
    {u"WSP", 0, u"Samoa-Pfund", u"", 100, u"", u"Samoa", u"?", u"1967", u"WST", 0},
    {u"XEU", 0, u"Europäische Währungseinheit (ECU)", u"", 100, u"", u"Europäische Währungsunion", u"1979", u"1999-01",
     u"EUR", 1},
    {u"XFO", 0, u"Goldfranken", u"", 100, u"", u"Bank für Internationalen Zahlungsausgleich", u"?", u"2006-10", u"XDR",
     0},
    {u"YDD", 0, u"Jemen-Dinar", u"", 100, u"", u"Demokratischer Jemen", u"1965", u"1996-09", u"YER", 0},
    {u"YUD", 0, u"Jugoslawischer Dinar", u"", 100, u"", u"Jugoslawien", u"1966", u"1990-01", u"YUN", 0},
    {u"YUF", 0, u"Alter Jugoslawischer Dinar", u"", 100, u"", u"Jugoslawien", u"?", u"1989", u"YUD", 0},
    {u"YUG", 0, u"Jugoslawischer Dinar", u"", 100, u"", u"Jugoslawien", u"1994-01", u"1995-11", u"YUM", 0},
    {u"YUM", 0, u"Jugoslawischer Neuer Dinar", u"", 100, u"", u"Jugoslawien", u"1994", u"2003-07", u"CSD", 0},
    {u"YUN", 0, u"Jugoslawischer Dinar", u"", 100, u"", u"Jugoslawien", u"1990", u"1992-07", u"YUR", 0},
    {u"YUO", 0, u"Jugoslawischer Dinar", u"", 100, u"", u"Jugoslawien", u"1993", u"1993-12", u"YUG", 0},
    {u"YUR", 0, u"Jugoslawischer Dinar", u"", 100, u"", u"Jugoslawien", u"1992", u"1993-01", u"YUO", 0},
    {u"ZAL", 0, u"Rand (Finanzrand)", u"", 100, u"", u"Südafrika", u"1985", u"1995-03", u"ZAR", 0},
    {u"ZAP", 0, u"Südafrikanisches Pfund", u"", 100, u"", u"Südafrika", u"?", u"1961", u"ZAR", 0},
    {u"ZMK", 0, u"Kwacha", u"", 100, u"", u"Sambia", u"1968", u"2012-12", u"ZMW", 1000},
    {u"ZRN", 0, u"Neuer Zaire", u"", 100, u"", u"Zaire", u"1993", u"1999-06", u"CDF", 0},
    {u"ZRZ", 0, u"Zaire", u"", 100, u"", u"Zaire", u"1967", u"1994-02", u"ZRN", 0},
    {u"ZWC", 0, u"Rhodesischer Dollar", u"", 100, u"", u"Simbabwe", u"1970", u"1989-12", u"ZWD", 0},
    {u"ZWD", 0, u"Simbabwe-Dollar", u"", 100, u"", u"Simbabwe", u"1980", u"2008-08", u"ZWN", 0},
    {u"ZWN", 0, u"Simbabwe-Dollar", u"", 100, u"", u"Simbabwe", u"2006-08", u"2008-07", u"ZWR", 0},
    {u"ZWR", 0, u"Simbabwe-Dollar", u"", 100, u"", u"Simbabwe", u"2008-08", u"2009-02", u"ZWL", 0},
};

// Special codes: metals, units of account, test and no currency.
constexpr IsoRow kSpecial[] = {
    {u"XAG", 961, u"Silber", u"", 0, u"Feinunze", u"", u"?", u"", u"", 0},
    {u"XAU", 959, u"Gold", u"", 0, u"Feinunze", u"", u"?", u"", u"", 0},
    {u"XBA", 955, u"Europäische Rechnungseinheit (EURCO)", u"", 0, u"", u"", u"?", u"", u"", 0},
    {u"XBB", 956, u"Europäische Währungseinheit (E.M.U.-6)", u"", 0, u"", u"", u"?", u"", u"", 0},
    {u"XBC", 957, u"Europäische Rechnungseinheit 9 (E.U.A.-9)", u"", 0, u"", u"", u"?", u"", u"", 0},
    {u"XBD", 958, u"Europäische Rechnungseinheit 17 (E.U.A.-17)", u"", 0, u"", u"", u"?", u"", u"", 0},
    {u"XDR", 960, u"Sonderziehungsrecht", u"", 0, u"", u"", u"?", u"", u"", 0},
    {u"XFU", 0, u"UIC-Franken", u"", 0, u"", u"", u"?", u"", u"", 0},
    {u"XIR", 0, u"Internationale Rechnungseinheit", u"", 0, u"", u"", u"?", u"", u"", 0},
    {u"XPD", 964, u"Palladium", u"", 0, u"Feinunze", u"", u"?", u"", u"", 0},
    {u"XPT", 962, u"Platin", u"", 0, u"Feinunze", u"", u"?", u"", u"", 0},
    {u"XTS", 963, u"Testcode", u"", 0, u"", u"", u"?", u"", u"", 0},
    {u"XUA", 965, u"ADB-Rechnungseinheit", u"", 0, u"", u"", u"?", u"", u"", 0},
    {u"XXX", 999, u"Keine Währung", u"", 0, u"", u"", u"?", u"", u"", 0},
};

// Copies a table row field by field into a record of its own. Find calls it for the one row it
// hit, GetList for each row of the current table, so strings are built only for rows that are
// really asked for. A field added to IsoRow has to be copied here as well, or callers won't see
// it.
TCurrISORec ToRecord(const IsoRow& row) {
  TCurrISORec rec;
  // fromUtf16 gets no length and reads up to the terminating zero of the literal. It copies the
  // characters, so the record may be changed, moved or kept without any tie to the table.
  rec.ISO = QString::fromUtf16(row.iso);
  rec.No = row.no;
  rec.Curr = QString::fromUtf16(row.curr);
  // An empty literal becomes an empty string. Callers can test the text fields with isEmpty(),
  // whatever table the row came from.
  rec.Sign = QString::fromUtf16(row.sign);
  rec.Sub = row.sub;
  rec.SubCurr = QString::fromUtf16(row.sub_curr);
  rec.Country = QString::fromUtf16(row.country);
  rec.Valid = QString::fromUtf16(row.valid);
  rec.InValid = QString::fromUtf16(row.invalid);
  rec.ISOAfter = QString::fromUtf16(row.iso_after);
  // Taken over as it stands, including the 0 for "not given"; the record has no separate flag for
  // that case.
  rec.ChangeFactor = row.change_factor;
  return rec;
}

// Binary search by code without case; the first row of equal codes.
const IsoRow* FindIn(std::span<const IsoRow> table, const QString& code) {
  // lower_bound halves the range until it reaches the first row whose code is not less than `key`.
  // It needs the table sorted by the same comparison. The codes are all capital letters, so
  // leaving out the case changes nothing in their order, and a shorter code comes before a longer
  // one that starts with it, as TP before TPE.
  const auto it = std::lower_bound(table.begin(), table.end(), code, [](const IsoRow& row, const QString& key) {
    // The view measures the literal and compares it in place, so the search builds no string for
    // the rows it passes. Without regard to case, "usd" and "Usd" both reach the row USD. Blanks
    // are not stripped, so " USD" finds nothing.
    return QString::compare(QStringView(row.iso), key, Qt::CaseInsensitive) < 0;
  });
  // lower_bound gives a position even when the code is absent, so the row found has to be checked.
  // "US" stops at USD in the current table and is turned away by the second test, and so is an
  // empty code, which stops at the first row. "ZZZ" runs past the last row; the first test has to
  // come first then, because there is no row to read.
  if (it == table.end() || QString::compare(QStringView(it->iso), code, Qt::CaseInsensitive) != 0) return nullptr;
  // The address stays valid for the whole run, because the span only looks at a constant table.
  // For GHP, which has two rows, this is the earlier one, valid from 1965 to 1967-02 with the
  // successor GHC.
  return &*it;
}

}  // namespace

// Looks the code up in one table after the other and fills `rec` from the first hit. On a miss it
// returns false and leaves `rec` as it was, so a caller that reuses a record has to look at the
// result before reading it.
bool TCurrISORec::Find(const QString& code, TCurrISORec& rec) {
  // The three arrays have different lengths and thus different types; as spans they fit one loop,
  // and only a pointer and a length are copied for each. No code stands in more than one table, so
  // the order decides how soon a row is found, not which one. A code added to two tables would be
  // answered from the one named first here.
  for (std::span<const IsoRow> table :
       {std::span<const IsoRow>(kCurrent), std::span<const IsoRow>(kSpecial), std::span<const IsoRow>(kWithdrawn)}) {
    // A null pointer means that this table lacks the code, and the loop goes on. "EEK" stops at
    // EGP in the current table and at XAG in the special one, both mismatches, and is then found
    // among the withdrawn currencies, with EUR as its successor and the factor 15.6466.
    if (const IsoRow* row = FindIn(table, code)) {
      rec = ToRecord(*row);
      return true;
    }
  }
  // Reached for an unknown code as well as for an empty one; the two cases are not told apart and
  // nothing is raised.
  return false;
}

// Builds a new list of the current currencies on each call. Withdrawn currencies and special codes
// are left out, so a code that Find accepts, such as DEM or XAU, need not appear in it. The caller
// owns the records and may change them.
std::vector<TCurrISORec> TCurrISORec::GetList(TSortKind kind) {
  std::vector<TCurrISORec> list;
  // The length is known from the table, so the records are not moved to a larger block while the
  // list grows. A row added to the table is counted without a change here.
  list.reserve(std::size(kCurrent));
  // The rows arrive in ascending order by code. That order survives the sort below wherever two
  // records compare equal, so it acts as the second sort key.
  for (const IsoRow& row : kCurrent) list.push_back(ToRecord(row));
  // Also called for the order by code, which the table already has; the result then no longer
  // rests on the table's order.
  SortList(list, kind);
  return list;
}

// Sorts the caller's list in place. It takes records from any source, so a list put together from
// Find results can hold withdrawn currencies or special codes too. An empty list or a single
// record passes through unchanged.
void TCurrISORec::SortList(std::vector<TCurrISORec>& list, TSortKind kind) {
  // The comparison has to answer false for equal records, in both directions, because
  // std::stable_sort demands a strict order. That is why each case tests for "less" and not for
  // "less or equal"; the latter would make the outcome undefined.
  const auto less = [kind](const TCurrISORec& a, const TCurrISORec& b) {
    switch (kind) {
      case TSortKind::ISO:
        // The codes are plain letters, so no language rules are needed. Case is ignored as in the
        // search, which keeps both orders alike.
        return QString::compare(a.ISO, b.ISO, Qt::CaseInsensitive) < 0;
      case TSortKind::No:
        // Compared as numbers, so ALL with 8 comes before DZD with 12, which a comparison as text
        // would turn round. Records without a number hold 0; they come first and keep their former
        // order among themselves.
        return a.No < b.No;
      case TSortKind::Curr:
        // Names need the order of the user's language. A comparison by character value would put
        // "Ägyptisches Pfund" behind "Złoty", since Ä has a higher value than Z. As with
        // QString::compare, a negative result means that the first name comes first.
        return UserLocaleCompare(a.Curr, b.Curr, false) < 0;
      case TSortKind::Country:
        // Several records can share a country: CUC and CUP both have "Kuba" and stay in that order
        // in a list from GetList. CHE and CHW share "Schweiz", while CHF has "Schweiz,
        // Liechtenstein" and is compared by that longer text. Records without a country compare
        // equal to each other.
        return UserLocaleCompare(a.Country, b.Country, false) < 0;
    }
    // Reached only with a kind that none of the cases covers. All records then count as equal, and
    // the list keeps the order it came in.
    return false;
  };
  // The stable variant is what keeps equal records in their former order; std::sort could swap SLE
  // and SLL, both named "Leone", from one list to the next. A caller can also use it to sort by
  // two fields: first by the lesser one, then by the main one.
  std::stable_sort(list.begin(), list.end(), less);
}
