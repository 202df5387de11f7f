// The text writer of the DA XML device: the "Description" of every item with its catalogue number,
// long and short text, text complements, pictures and, in the bid, the bidder's filled-in complements
// and the bidder's note. Texts pass through the device's editor (position references replaced,
// trailing white space removed) and are converted by the device's text object.
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"

#include <charconv>
#include <optional>

#include <QUuid>

#include "foundation/Stream.h"
#include "foundation/Utils.GrphFct.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"
#include "gaeb/internal/ItemParamsAhead.h"
#include "gaeb/internal/XmlSTLBBau.h"
#include "model/ItemText.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace {

QString TrimRightText(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && text[n - 1].isSpace()) --n;
  return text.left(n);
}

bool NameIn(XmlNode node, std::initializer_list<QStringView> names) {
  for (QStringView name : names)
    if (GAEBNameIs(node, name)) return true;
  return false;
}

void CopyAttributes(XmlNode from, XmlNode to) {
  for (XmlNode a = from.FirstAttribute(); a; a = a.NextAttribute()) {
    const QString name = a.Name();
    if (name == u"xmlns"_s || name.startsWith(u"xmlns:"_s)) continue;
    to.SetAttribute(name, a.Text());
  }
}

// A new element below `parent`, which lies in the namespace of the written document.
XmlNode Plain(XmlNode parent, QStringView name) { return parent.AppendNewChild(XmlNodeType::kElement, name); }
XmlNode Plain(XmlNode parent, QStringView name, const QString& text) {
  XmlNode element = Plain(parent, name);
  element.SetText(text);
  return element;
}

// The inline content of `from` (spans, line breaks, text) into the paragraph `to`; anything else is
// looked into for its inline content, pictures are left out.
void CopyInline(XmlNode from, XmlNode to, int depth) {
  if (depth > TGAEBXMLDevice::kMaxDepth) return;
  for (XmlNode c = from.FirstChild(); c; c = c.NextSibling()) {
    if (c.Type() == XmlNodeType::kText || c.Type() == XmlNodeType::kCData) {
      if (!c.Text().trimmed().isEmpty()) Plain(to, u"span", c.Text());
    } else if (c.Type() == XmlNodeType::kElement) {
      if (GAEBNameIs(c, u"span")) {
        XmlNode span = Plain(to, u"span", c.Text());
        CopyAttributes(c, span);
      } else if (GAEBNameIs(c, u"br")) {
        Plain(to, u"br");
      } else if (!NameIn(c, {u"image", u"img", u"Image"})) {
        CopyInline(c, to, depth + 1);
      }
    }
  }
}

bool HasBlockChild(XmlNode node) {
  for (XmlNode c = node.FirstChild(); c; c = c.NextSibling())
    if (c.Type() == XmlNodeType::kElement &&
        NameIn(c, {u"p", u"div", u"ul", u"ol", u"li", u"table", u"tbody", u"thead", u"tr", u"td", u"th"}))
      return true;
  return false;
}

// Formatted text reduced to paragraphs, divisions, spans and line breaks: lists and tables give their
// paragraphs (a cell or item without paragraphs becomes one), text stands inside spans.
void CopyFlat(XmlNode from, XmlNode to, int depth) {
  if (depth > TGAEBXMLDevice::kMaxDepth) return;
  for (XmlNode c = from.FirstChild(); c; c = c.NextSibling()) {
    if (c.Type() == XmlNodeType::kText || c.Type() == XmlNodeType::kCData) {
      if (!c.Text().trimmed().isEmpty()) Plain(to, u"span", c.Text());
      continue;
    }
    if (c.Type() != XmlNodeType::kElement) continue;
    if (GAEBNameIs(c, u"span")) {
      CopyAttributes(c, Plain(to, u"span", c.Text()));
    } else if (GAEBNameIs(c, u"br")) {
      Plain(to, u"br");
    } else if (GAEBNameIs(c, u"p") || GAEBNameIs(c, u"div")) {
      XmlNode block = Plain(to, GAEBNameIs(c, u"p") ? u"p" : u"div");
      CopyAttributes(c, block);
      CopyInline(c, block, depth + 1);
    } else if (NameIn(c, {u"image", u"img", u"Image"})) {
      continue;
    } else if (HasBlockChild(c)) {
      CopyFlat(c, to, depth + 1);
    } else {
      CopyInline(c, Plain(to, u"p"), depth + 1);
    }
  }
}

// A number in the shortest fixed form that reads back as the same double ("1250.5", "0.1").
QString ShortestDecimal(double value) {
  char buf[512];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return u"0"_s;
  return QString::fromLatin1(buf, end - buf);
}

// The complement body as plain text stripped to what a number may hold.
QString NumberChars(const QString& text, bool decimal) {
  QString out;
  for (QChar ch : text) {
    if (ch.isDigit() || ch == u'-') {
      out += ch;
    } else if (decimal && (ch == u'.' || ch == u',')) {
      // Both separators are one decimal point: "1.250,5" holds two and is no number.
      out += u'.';
    }
  }
  return out;
}

// The bidder's filled building-data complements of `params`, in the order of the text, each under its
// identifier with its value as entered (RTF where the addition editor took it so).
TTextParts BidderComplementParts(TDBDParams& params) {
  TTextParts parts;
  for (const TDBDTextInfo& info : params.SortedTextInfos(TDBDParams::Kinds({TDBDParams::ikBidder}))) {
    const QString value = params.GetEntry(info.IDX);
    if (value.isEmpty()) continue;
    TTextPart part;
    part.Complement = true;
    part.Bidder = true;
    part.KNr = info.ID;
    part.ArtChrIdent = -info.ID;
    part.DataType = info.DataType;
    part.Body = value;
    part.GUID = params.GetGUIDs(info.IDX);
    parts.push_back(part);
  }
  return parts;
}

}  // namespace

// --- Descriptions --------------------------------------------------------------------------------------------

XmlNode TGAEBXMLDevice::WriteDescription(TBQItem& item, XmlNode parent, bool keep) {
  const QString ns = DocNameSpace();
  XmlNode description = El(parent, u"Description");
  if (!WriteParamsDescription(item, description) && IsTenderPhase()) {
    WriteWICNo(item, description);
    QString short_text = item.CapFull();
    if (!short_text.isEmpty()) {
      RemoveRTFBookmarks(short_text);
      SetEDFont(FontKurzText);
      TTextAccessor& ed = GetED();
      if (HasRTFHeader(short_text))
        ed.SetNativeTextW(short_text);
      else
        ed.SetText(short_text);
      ReplacePosVerws(item);
      ed.TrimRight();
      short_text = WriteShortTextFormated ? ed.NativeTextW() : ed.Text();
      ed.Clear();
    }
    TTextPart short_part;
    short_part.Body = short_text;
    XmlNode complete = El(description, u"CompleteText");
    if (WriteLongText) {
      QByteArray long_text = item.FText().AsAnsiString();
      if (!long_text.isEmpty()) {
        RemoveRTFBookmarksA(long_text);
        SetEDFont(FontLangText);
        TTextAccessor& ed = GetED();
        if (HasRTFHeaderA(long_text))
          ed.SetNativeText(long_text);
        else
          ed.SetText(QString::fromLatin1(long_text));
        ReplacePosVerws(item);
        ed.TrimRight();
        long_text = ed.NativeText();
        ed.Clear();
      }
      TTextPart long_part;
      long_part.Body = QString::fromLatin1(long_text);
      XmlNode detail = El(complete, u"DetailTxt");
      WriteTextParts(item, {long_part}, detail, false, false);
      WritePictures(item, detail, u"Text");
    }
    XmlNode outline = El(El(complete, u"OutlineText"), u"OutlTxt");
    WriteTextParts(item, {short_part}, outline, true, false);
  }

  if (DPKind() == gkD84 && WriteBidderMode()) {
    TBQBiddData* bid = WriteBid(item);
    const QString comment = bid != nullptr ? BidNoteComment(bid->FNotice().AsString()) : QString();
    if (!comment.isEmpty()) description.AppendNewChild(XmlNodeType::kComment, u"").SetText(comment);
  }

  if (DPKind() == gkD84 && (keep || description.HasChildNodes())) {
    // The bid's schema wants CompleteText with DetailTxt in every description, empty or not; the
    // note's comment stays the last child.
    XmlNode complete = GAEBChild(description, u"CompleteText");
    if (complete.IsNull()) complete = AddElement(description, u"CompleteText", ns, false, description.FirstChild());
    if (GAEBChild(complete, u"DetailTxt").IsNull())
      AddElement(complete, u"DetailTxt", ns, false, complete.FirstChild());
  }
  if (!keep && !description.HasChildNodes()) {
    parent.RemoveChild(description);
    return {};
  }
  return description;
}

bool TGAEBXMLDevice::WriteParamsDescription(TBQItem& item, XmlNode description) {
  const QString ns = DocNameSpace();
  const bool tender = IsTenderPhase();
  const bool bidder_mode = WriteBidderMode();
  // A bid whose bidder filled in nothing here writes no complements: the item's own set (its text
  // parsed) is not needed for that. What the caller does with the answer does not depend on it in
  // the bid.
  std::unique_ptr<TTextParams> bid_params;
  if (!tender && bidder_mode) {
    TBQBiddData* bid = WriteBid(item);
    if (bid != nullptr) bid_params = bid->CreateParams();
    if (bid_params == nullptr || !bid_params->BidderEntrysModified()) return true;
  }
  std::unique_ptr<TTextParams> params;
  if (FParamsAhead == nullptr || !FParamsAhead->Take(item, params)) params = item.CreateTextParams();
  if (params == nullptr) return false;
  auto* stl = dynamic_cast<TStLParams*>(params.get());

  if (!params->Fetched()) {
    if (stl != nullptr) DoMessageFmt(LangGAEB::sMSG_SEARCH_STL_1s(), {stl->LibNo()});
    if (!params->Fetch()) Errors().AddError(&item, params->LastFetchError());
    DoMessage(QString());
  }
  if (bidder_mode) {
    if (bid_params == nullptr) {
      if (TBQBiddData* bid = WriteBid(item)) bid_params = bid->CreateParams();
    }
    TakeBidEntries(*params, bid_params.get());
  }
  if (tender && stl != nullptr && stl->STLNo().FTyp != stUnknown && stl->STLNo().FTyp != stStutLB) {
    XmlNode no = El(description, u"StLNo", GetStLNo(params.get()));
    if (VersionAtLeast(gxv31)) {
      const TStLType type = stl->STLNo().FTyp;
      const QString text = type == stSTLB    ? u"StLB"_s
                           : type == stSTLK  ? u"StLK"_s
                           : type == stSTLBZ ? u"STLB-BauZ"_s
                                             : QString();
      if (!text.isEmpty()) AddAttribute(no, u"Type", ns).SetText(text);
    }
  }

  TTextAccessor& ed = GetED();
  TTextParts short_parts;
  if (tender) {
    SetEDFont(FontKurzText);
    ed.SetText(item.CapFull());
    ReplacePosVerws(item);
    short_parts = params->GetTextParts(ed, true);
    ed.Clear();
    if (!WriteShortTextFormated) {
      for (TTextPart& part : short_parts)
        for (QString* text : {&part.Caption, &part.Body, &part.Tail})
          if (HasRTFHeader(*text)) *text = RTFToPlain(*text);
    }
  }
  bool loaded = false;
  const auto load_long = [&]() {
    SetEDFont(FontLangText);
    const QByteArray text = item.FText().AsAnsiString();
    if (HasRTFHeaderA(text))
      ed.SetNativeText(text);
    else
      ed.SetText(QString::fromLatin1(text));
    loaded = true;
  };
  if (!tender && !bidder_mode) {
    load_long();
    params->ExtractEntries(ed, false);
  }
  TTextParts long_parts;
  auto* std_params = dynamic_cast<TStdTextParams*>(params.get());
  auto* dbd_params = dynamic_cast<TDBDParams*>(params.get());
  if (!tender && bidder_mode && std_params != nullptr) {
    // Text additions of a bid: the bidder's entries are the complements, in text order, each under
    // its number; the text around them is not written. Taken from the set directly instead of
    // reducing the whole long text in the editor to them.
    if (params->BidderEntrysModified()) {
      for (int i = 0; i < params->EntryCount(); ++i) {
        if (!params->GetIsBidderEntry(i)) continue;
        TTextPart part;
        part.Complement = true;
        part.Bidder = true;
        part.KNr = params->GetVarNr(i).toInt();
        part.Body = params->GetEntry(i);
        part.GUID = params->GetGUIDs(i);
        long_parts.push_back(part);
      }
    }
  } else if (!tender && bidder_mode && dbd_params != nullptr) {
    // Building-data complements of a bid: the bidder's filled ones in the order of the text, each as
    // entered, so that a value keeps its formatting.
    if (params->BidderEntrysModified()) long_parts = BidderComplementParts(*dbd_params);
  } else if ((tender && WriteLongText) || (!tender && params->BidderEntrysModified())) {
    if (!loaded) load_long();
    if (bidder_mode) PutInAdditions(ed, *params);
    std::unique_ptr<TTextParams> clone = params->Clone();
    TTextParams& used = clone != nullptr ? *clone : *params;
    if (!tender) {
      used.MarkBidders();
      used.Reduce(ed, true);
    }
    long_parts = used.GetTextParts(ed, false);
  }
  if (!long_parts.empty() || (!tender && params->BidderEntrysModified())) {
    const bool remark_ok = item.Kind() == ikRemark && GetIsRemarkBTEPossible();
    if (!item.IsBTEAble() && !remark_ok && params->BidderEntryCount() > 0)
      Errors().AddError(&item, LangGAEB::sERROR_BIDDER_VAR_NOT_ALLOWED());
  }
  ed.Clear();

  // The building-data block of a tender: catalogue and identifiers, between the number and "WICNo".
  if (auto* dbd = dynamic_cast<TDBDParams*>(params.get()); tender && dbd != nullptr) {
    gaeb::internal::STLBBauWriteForm form;
    form.outline_part = VersionAtLeast(gxv31);
    form.zero_indexes = !VersionAtLeast(gxv30);
    QString error;
    if (!gaeb::internal::WriteSTLBBau(description, *dbd, form, error)) Errors().AddCriticalError(&item, error);
  }
  WriteWICNo(item, description);
  bool owner_outline = false;
  for (const TTextPart& part : short_parts)
    if (part.Complement && !part.Bidder) owner_outline = true;

  int pictures = 0;
  if (WriteLongText || tender || !long_parts.empty()) {
    XmlNode complete = El(description, u"CompleteText");
    if (tender) {
      bool owner = false;
      bool bidder = false;
      for (const TTextPart& part : long_parts) {
        if (!part.Complement) continue;
        (part.Bidder ? bidder : owner) = true;
      }
      WriteFlag(complete, GAEBFlags::ComplTSA, owner, false, FVersion, ns);
      WriteFlag(complete, GAEBFlags::ComplTSB, bidder, false, FVersion, ns);
    }
    XmlNode detail;
    if (!long_parts.empty()) {
      detail = El(complete, u"DetailTxt");
      pictures += WriteTextParts(item, long_parts, detail, false, dynamic_cast<TDBDParams*>(params.get()) != nullptr);
    }
    if (tender && WriteGraphic && !item.FImage().IsNull()) {
      if (detail.IsNull()) detail = El(complete, u"DetailTxt");
      WritePictures(item, detail, u"Text");
    }
    if (tender && !short_parts.empty()) {
      XmlNode outline = El(complete, u"OutlineText");
      WriteFlag(outline, GAEBFlags::OutlTSA, owner_outline, false, FVersion, ns);
      pictures += WriteTextParts(item, short_parts, El(outline, u"OutlTxt"), true, false);
    }
  }
  if (pictures > 0 && !IsBidderPrg()) Errors().AddError(&item, LangGAEB::sERROR_IMAGES_IN_TEXTVAR());
  return true;
}

int TGAEBXMLDevice::WriteTextParts(TBQItem& item, const TTextParts& parts, XmlNode node, bool outline, bool dbd) {
  const QString ns = DocNameSpace();
  const bool tender = IsTenderPhase();
  const bool guids = FVersion == gxv33 && UseGUID;
  QUuid base;
  if (guids) {
    const std::optional<QUuid> uuid = GAEBStrToGuid(QString::fromLatin1(item.FUUID().AsAnsiString()));
    base = uuid ? *uuid : QUuid::createUuid();
    base.data2 ^= outline ? 0xE23F : 0xE23E;
  }
  int complement = 0;
  int label = 0;
  int pictures = 0;
  for (const TTextPart& part : parts) {
    if (!part.Complement) {
      if (!tender || GetTextLength(part.Body) == 0) continue;
      XmlNode text = El(node, outline && VersionAtLeast(gxv21) ? u"TextOutlTxt" : u"Text");
      // Text elements hold paragraphs: plain text goes through the editor as one.
      const QString body = HasRTFHeader(part.Body) ? part.Body : PlainToRTF(part.Body, !outline);
      WriteFormattedText(text, body, 0);  // pictures of the text itself are no complement pictures
      continue;
    }
    ++complement;
    if (!tender && !part.Bidder) continue;
    XmlNode tc = El(node, u"TextComplement");
    label = dbd ? label + 1 : part.KNr;
    AddAttribute(tc, u"MarkLbl", ns).SetText(QString::number(label));
    AddAttribute(tc, u"Kind", ns).SetText(part.Bidder ? u"Bidder"_s : u"Owner"_s);
    if (dbd && !outline && VersionAtLeast(gxv31))
      AddAttribute(tc, u"ArtChrIdent", ns).SetText(QString::number(part.ArtChrIdent));
    if (guids) {
      QString guid = part.GUID;
      if (!GAEBStrToGuid(guid)) {
        QUuid derived = base;
        derived.data3 ^= static_cast<uint16_t>(complement);
        guid = GAEBGuidToStr(derived);
      }
      WriteGUIDAttrText(guid, tc);
    }
    const TGAEBWriteOpts options = GAEBWriteOpt(gwoTrySimple) | GAEBWriteOpt(gwoSuppressLastLF);
    if (tender) pictures += WriteFlatText(El(tc, u"ComplCaption"), part.Caption, options);
    if (part.DataType == ctFloat || part.DataType == ctInteger) {
      const QString plain = HasRTFHeader(part.Body) ? RTFToPlain(part.Body) : part.Body;
      const QString digits = NumberChars(plain, part.DataType == ctFloat);
      if (part.DataType == ctFloat) {
        double value = 0;
        if (!digits.isEmpty() && ValGetNumber(digits, value))
          AddAttribute(El(tc, u"ComplBodyDec"), u"Value", ns).SetText(ShortestDecimal(value));
      } else {
        bool ok = false;
        const qlonglong value = digits.toLongLong(&ok);
        if (ok) AddAttribute(El(tc, u"ComplBodyInt"), u"Value", ns).SetText(QString::number(value));
      }
    }
    pictures += WriteFlatText(El(tc, u"ComplBody"), part.Body, options);
    if (tender) {
      TGAEBWriteOpts tail_options = options;
      if (dbd && part.DataType == ctString) tail_options |= GAEBWriteOpt(gwoForceFirstLF);
      pictures += WriteFlatText(El(tc, u"ComplTail"), part.Tail, tail_options);
    }
  }
  return pictures;
}

// --- Formatted and label texts -----------------------------------------------------------------------------

int TGAEBXMLDevice::WriteFormattedText(XmlNode node, const QString& text, TGAEBWriteOpts options) {
  if (!HasRTFHeader(text)) {
    WriteLabelText(node, text);
    return 0;
  }
  return WriteFormattedTextA(node, text.toLatin1(), options);
}

int TGAEBXMLDevice::WriteFormattedTextA(XmlNode node, const QByteArray& text, TGAEBWriteOpts options) {
  if (!HasRTFHeaderA(text)) {
    WriteLabelText(node, QString::fromLatin1(text));
    return 0;
  }
  if (VersionAtLeast(gxv32))
    options |= GAEBWriteOpt(gwoWriteTabs);
  else if (WriteTableTabs)
    options |= GAEBWriteOpt(gwoWriteTableTabs);
  TGAEBXMLText& writer = GAEBText();
  writer.WriteRTFText(node, text, options);
  return writer.ImageCount();
}

int TGAEBXMLDevice::WriteFlatText(XmlNode node, const QString& text, TGAEBWriteOpts options) {
  if (!HasRTFHeader(text)) {
    WriteLabelText(node, text);
    return 0;
  }
  XmlDocument scratch;
  XmlNode holder = scratch.Node().AppendNewChild(XmlNodeType::kElement, "scratch");
  const int pictures = WriteFormattedText(holder, text, options);
  CopyFlat(holder, node, 0);
  return pictures;
}

void TGAEBXMLDevice::WriteLabelText(XmlNode node, const QString& text) {
  const QString ns = DocNameSpace();
  QString lines = text;
  lines.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
  const QStringList parts = lines.split(u'\n');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) El(node, u"br");
    El(node, u"span", parts[i]);
  }
}

void TGAEBXMLDevice::WritePictures(TBQItem& item, XmlNode node, QStringView name) {
  if (!WriteLongText || !WriteGraphic || item.FImage().IsNull()) return;
  MemoryStream stream(item.FImage().AsBytes());
  const std::unique_ptr<TGraphic> picture = LoadGraphicFromStream(stream, false);
  if (picture == nullptr || picture->Empty()) return;
  XmlNode target = name.isEmpty() ? node : El(node, name);
  GAEBText().WriteGraphic(target, picture.get(), false);
}

void TGAEBXMLDevice::WriteBidComm(TBQItem& item, XmlNode node) {
  if (DPKind() != gkD84 || !VersionAtLeast(gxv30)) return;
  QString note;
  if (WriteBidderMode()) {
    if (TBQBiddData* bid = WriteBid(item)) note = bid->FNotice().AsString();
  } else {
    note = QString::fromLatin1(item.FNotice().AsAnsiString());
  }
  if (GetTextLength(note) <= 0) return;
  WriteFlatText(El(node, u"BidComm"), note, 0);
}

QString TGAEBXMLDevice::BidNoteComment(const QString& note) {
  if (GetTextLength(note) <= 0) return {};
  SetEDFont(FontLangText);
  TTextAccessor& ed = GetED();
  if (HasRTFHeader(note))
    ed.SetNativeTextW(note);
  else
    ed.SetText(note);
  ed.TrimRight();
  if (ed.Lines().Count() < 1) {
    ed.Clear();
    return {};
  }
  const QByteArray rtf = ed.NativeText();
  ed.Clear();

  XmlDocument fragment;
  XmlNode carrier = fragment.Node().AppendNewChild(XmlNodeType::kElement, "_VELDMAR");
  XmlNode notiz = AddElement(carrier, u"Notiz", DocNameSpace());
  WriteFormattedTextA(notiz, rtf, 0);
  const QString xml = TrimRightText(fragment.Xml());
  // A comment may not hold "--": a hyphen after a hyphen becomes a character reference, which the
  // fragment's parser reads back as the same hyphen.
  QString out;
  out.reserve(xml.size());
  bool after_hyphen = false;
  for (QChar ch : xml) {
    const bool hyphen = ch == u'-';
    if (hyphen && after_hyphen)
      out += u"&#45;"_s;
    else
      out += ch;
    after_hyphen = hyphen;
  }
  return out;
}
