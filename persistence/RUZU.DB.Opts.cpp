/*
 * Binds each option member to its key, store kind, name space and default through one table of
 * member pointers, and reads option texts as numbers. Init() copies the table into an instance and
 * has to run before keys or defaults are used, since a fresh or cleared instance has neither.
 * Reads go through GetSubValue(), which yields an empty text, so GetAsFloatVal() works in two
 * steps: the stored text first, then the default. ZVBOpts() hands out one shared instance, so a
 * change made through its reference is seen by every caller.
 */
#include "persistence/RUZU.DB.Opts.h"

#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"

namespace {

// The options in member order, grouped by store kind as declared.
constexpr std::array<TZVBOpts::Declaration, 71> kDeclarations = {{
    {&TZVBOpts::DVShowDocViewer, u"DV.ShowDocViewer", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::DVShowReplaceMent, u"DV.ShowReplacement", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::WPDefSpeller, u"WP.DefSpeller", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::WPDefDriver, u"WP.DefDriver", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::WPDriverValue, u"WP.DriverValue", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::SSDefDriver, u"SS.DefDriver", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::SSDriverValue, u"SS.DriverValue", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::EMSetEMailPrefix, u"EM.EMailPrefix", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::EMUseInternMailClient, u"EM.UseInternMailClient", TZVBOpts::skShared, pnsCommon, u"False"},
    {&TZVBOpts::EMSSL, u"EM.SSL", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::DRSubjects, u"DR.Subjects", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::DROurSign, u"DR.OurSign", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::DRDocTemplate, u"DR.DocTemplate", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::DRDocTemplateID, u"DR.DocTemplateID", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::DRReSubTime, u"DR.ReSubTime", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::DRReSubDif, u"DR.ReSubDif", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::FscNewDBRecord, u"FSC.NewDBRecord", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::DNSubject, u"DN.Subject", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::DNProjID, u"DN.Proj.ID", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::BMStart, u"BM.StartN", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::BMMaxCount, u"BM.Max", TZVBOpts::skShared, pnsCommon, u"20"},
    {&TZVBOpts::Colors, u"Colors", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::WARMonths, u"WAR.Months", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::WARSortToDate, u"WAR.SortToDate", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::WARAcceptAll, u"WAR.AcceptAll", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::RCViewOpts, u"RC.ViewOpts", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::TOShowExtendedPermanent, u"TO.ShowExtendedPermanent", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::TOShowExtInShortList, u"TO.ShowExtInShortList", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::TOBreakLines, u"TO.BreakLines", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::WPSpellOpts, u"WP.SpellOpts", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::TCOpts, u"TC.Opts", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::OSSetUserDefLocale, u"OS.SetUserDefLocale", TZVBOpts::skShared, pnsCommon, u"True"},
    {&TZVBOpts::RBCGShowErrorList, u"RB.CG.ShowErrorList", TZVBOpts::skShared, pnsCommon, u"True"},
    {&TZVBOpts::APSendMails, u"AP.SendMails", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::APBringToFront, u"AP.BringToFront", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::LTZoom, u"LT.Zoom", TZVBOpts::skShared, pnsCommon, u"100"},
    {&TZVBOpts::LTSpellcheck, u"LT.Spellcheck", TZVBOpts::skShared, pnsCommon, u"0"},
    {&TZVBOpts::BiddShowCashDiscount, u"Bidd.ShowCashDiscount", TZVBOpts::skShared, pnsCommon, u"0"},
    {&TZVBOpts::BiddCmpColors, u"Bidd.CmpColors", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::WNShowDBNavi, u"WN.ShowDBNavi", TZVBOpts::skShared, pnsCommon, u"0"},
    {&TZVBOpts::TAPIWatchAddr, u"TAPI.WatchAddr", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::TAPIStdDial, u"TAPI.StdDial", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::COCHCApproval, u"CO.CHC.Approval", TZVBOpts::skShared, pnsCommon, u"1"},
    {&TZVBOpts::COSubDiscount, u"CO.SubDiscount", TZVBOpts::skShared, pnsCommon, u""},
    {&TZVBOpts::ODSenderLine, u"OD.SenderLine", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::ODOffice, u"OD.Office", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::ODVAT, u"OD.VAT", TZVBOpts::skDB, pnsCommon, u"19.0"},
    {&TZVBOpts::HDLocation, u"HD.Location", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::BDVGAEB, u"BD.GAEB", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::BQUPUnits, u"BQ.UPUnits", TZVBOpts::skDB, pnsCommon,
     u"m\r\nm2\r\nm3\r\nStck\r\nPsch\r\nkg\r\nto\r\nlfdm\r\ncm\r\nmm\r\nh"},
    {&TZVBOpts::BMPComprKind, u"BQ.BMPComprKind", TZVBOpts::skDB, pnsCommon, u"1"},
    {&TZVBOpts::CORetention, u"CO.Retention", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::COUseProjSerialNoForBill, u"CO.UseProjSerialNoForBill", TZVBOpts::skDB, pnsCommon, u"0"},
    {&TZVBOpts::COWarantyPerc, u"CO.WarantyPerc", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::COWarantyPeriod, u"CO.WarantyPeriod", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::BQLibSTLRec, u"BQ.Lib.STL", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::BQLibSTDParams, u"BQ.Lib.STD", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::BQTLKOpts, u"BQ.TLKOpts", TZVBOpts::skDB, pnsCommon, u""},
    {&TZVBOpts::DBDatabases, u"DB.Databases", TZVBOpts::skLocal, pnsCommon, u""},
    {&TZVBOpts::SurfaceFontName, u"Surface.Font.Name", TZVBOpts::skLocal, pnsCommon, u""},
    {&TZVBOpts::SurfaceFontSizeMap, u"Surface.Font.SizeMap", TZVBOpts::skLocal, pnsCommon, u""},
    {&TZVBOpts::SurfaceFontHeightMap, u"Surface.Font.HeigthMap", TZVBOpts::skLocal, pnsCommon, u""},
    {&TZVBOpts::BQOZNames, u"BQ.OZ.Names", TZVBOpts::skLocal, pnsCommon, u"Bereich\tTitel\r\nTitel\r\n\r\n"},
    {&TZVBOpts::TapiPrefix, u"Tapi.Prefix.", TZVBOpts::skLocal, pnsCommon, u""},
    {&TZVBOpts::TapiPrefixInt, u"Tapi.PrefixInt", TZVBOpts::skLocal, pnsCommon, u""},
    {&TZVBOpts::TapiPrefixIntRepl, u"Tapi.PrefixIntRepl", TZVBOpts::skLocal, pnsCommon, u"0"},
    {&TZVBOpts::LibDBDOpts, u"Lib.DBD.Opts", TZVBOpts::skLocal, pnsCommon, u""},
    {&TZVBOpts::LUStartDays, u"LU.StartDays", TZVBOpts::skLocal, pnsCommon, u"30"},
    {&TZVBOpts::LUStartDate, u"LU.StartDate", TZVBOpts::skLocal, pnsCommon, u""},
    {&TZVBOpts::RTFBQWriteOpts, u"RTF.BQ.WriteOpts", TZVBOpts::skLocal, pnsCommon, u""},
    {&TZVBOpts::BQSumOpts, u"BQ.SumOpts", TZVBOpts::skLocal, pnsCommon, u""},
}};

// The stored texts write "." as decimal point; the number is read with the program's settings.
bool StrToFloatDot(const QString& text, double& value) {
  // The settings are fetched on each call, so a changed decimal separator takes effect at once.
  // With a comma as separator the default "19.0" becomes "19,0" before it is read as 19.
  const FormatSettings& settings = ProgramFormatSettings();
  QString s = text;
  // Only the first "." is replaced; a text without one goes to the conversion as it is.
  const qsizetype dot = s.indexOf(u'.');
  if (dot >= 0) s[dot] = settings.DecimalSeparator;
  // The result tells whether value may be used; GetAsFloatVal() reads it only after a true.
  return TryStrToFloat(s.trimmed(), value, settings);
}

}  // namespace

// The span points into a constant table of static storage, so it stays valid for the whole run and
// may be kept by the caller.
std::span<const TZVBOpts::Declaration> TZVBOpts::Declarations() { return kDeclarations; }

QString TZVBOpts::TZVBOptsValue::GetName(const QStringList& sub_names) const {
  // JoinArray gets the index of the last sub-name, not their number, which is -1 for an empty
  // list. For example, "OD.VAT" with the sub-name "A" gives "OD.VAT.A".
  return JoinWith(FKeyName, JoinArray(sub_names, static_cast<int>(sub_names.size()) - 1, QStringLiteral(".")),
                  QStringLiteral("."));
}

// The default passed in is not returned either, so GetValue() is empty even for an option that has
// a default. Code that wants the default has to read FDefaultValue itself, as GetAsFloatVal()
// does.
QString TZVBOpts::TZVBOptsValue::GetSubValue(const QStringList&, const QString&) const { return QString(); }

// The value is dropped without an error, so a read after SetValue() does not give it back.
void TZVBOpts::TZVBOptsValue::SetSubValue(const QStringList&, const QString&) const {}

TDouble TZVBOpts::TZVBOptsValue::GetAsFloatVal() const {
  double value = 0;
  // The order gives a stored number precedence; the default is converted only when the first text
  // is no number. For ODVAT this leads to 19.
  if (StrToFloatDot(GetValue(), value) || StrToFloatDot(FDefaultValue, value)) return TDouble(value);
  // Null keeps "no number at all" apart from a real 0, so callers have to test for null before
  // they calculate.
  return TDouble();
}

// Writes the four table fields of each option and empties the set of loaded colours. FContext,
// FColorRecs and the bitmap compression fields keep what they hold; Clear() is the call that
// resets those as well.
void TZVBOpts::Init() {
  for (const Declaration& declaration : kDeclarations) {
    // The member pointer picks the field of this instance, so a new option needs both a member and
    // a row in the table. A member without a row would keep an empty key and an empty default.
    TZVBOptsValue& option = this->*declaration.member;
    // The table holds views of literals; toString() makes a string the option owns.
    option.FKeyName = declaration.key.toString();
    option.FStoreKind = declaration.store_kind;
    option.FNameSpace = declaration.name_space;
    option.FDefaultValue = declaration.default_value.toString();
  }
  // Marks the entries of FColorRecs as not loaded without touching the numbers in them, so
  // FColorsValid has to be asked before an entry is used.
  FColorsValid = TColorRecKinds();
}

// Assigning a fresh instance also takes away keys, store kinds and defaults, not just values.
// Init() must follow before the options can be used again.
void TZVBOpts::Clear() { *this = TZVBOpts(); }

TZVBOpts& ZVBOpts() {
  // Built on the first call and kept until the program ends. It starts without keys and defaults,
  // because construction does not call Init().
  static TZVBOpts options;
  return options;
}
