/*
 * Converts GAEB text elements to RTF or plain text and back, and moves pictures between XML and
 * graphic objects. A registered processor that supports the current text accessor takes over the
 * text conversion; without one, TXHTMLconv does it. For texts with complements, GetTextParts
 * splits the element and GetText rebuilds the parts in the accessor, noting the lines each
 * complement covers. Pictures go into a shared "Images" element when a reference parent is set,
 * otherwise directly into the text.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"

#include <algorithm>
#include <utility>

#include "foundation/Stream.h"
#include "foundation/Utils.Crypt.h"
#include "foundation/Utils.GrphFct.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/internal/ContentFiles.h"
#include "gaeb/internal/XmlElements.h"
#include "text/RUZU.Lib.Types.StL.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.RTF.Tree.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace {

using gaeb::internal::AttributeInt;
using gaeb::internal::ChildNamed;
using gaeb::internal::SameName;

// Filled at start-up, read afterwards by every thread.
std::vector<const TGAEBXMLprocClass*>& Processors() {
  // A local static is built at the first call, so a registration made while another source file
  // initialises its statics finds the list ready, whatever the order of the files.
  static std::vector<const TGAEBXMLprocClass*> registry;
  return registry;
}

// The prefix tells the two kinds of reference apart in one string list: a referenced "P1" becomes
// "ID:P1", a URL gets "URL:", and embedded data stays without prefix.
QString ImageReference(const TImage& image) {
  switch (image.Kind) {
    case ikReferenz:
      return u"ID:"_s + image.Data;
    case ikURL:
      return u"URL:"_s + image.Data;
    case ikData:
      break;
  }
  return image.Data;
}

// Whether RTF holds neither characters nor objects.
bool IsEmptyRTF(const QByteArray& rtf) {
  if (rtf.isEmpty()) return true;
  RichDocument doc;
  doc.LoadRTF(rtf);
  return doc.IsEmpty();
}

// Whether the first line of the RTF text is empty while the text goes on (a paragraph break or a
// soft line break before anything else).
bool BeginsWithEmptyLine(const QByteArray& rtf) {
  // An empty paragraph followed by "abc" gives true; a single empty paragraph gives false, because
  // no text line follows it.
  if (rtf.size() <= 1) return false;
  RichDocument doc;
  doc.LoadRTF(rtf);
  const QString first = doc.paragraphs.front().PlainText();
  const bool more_lines = doc.paragraphs.size() > 1 || first.contains(kSoftLineBreak);
  return more_lines && (first.isEmpty() || first.front() == kSoftLineBreak);
}

void GotoEnd(TTextAccessor& ed) { ed.SetSelStart(TTextAccessor::kSelectToEnd); }

// The caret's 1-based line and column.
void CaretLineColumn1(TTextAccessor& ed, int& line, int& column) {
  GAEBTextLineColumn(ed, ed.SelStart(), line, column);
  ++line;
  ++column;
}

// Whether the RTF ends with a paragraph mark, i.e. its last paragraph is an empty one after it. A
// final soft line break ("Fabrikat:" and a br) is not such a mark: it is a line of the text.
bool EndsWithParagraphMark(const QByteArray& rtf) {
  RichDocument doc;
  doc.LoadRTF(rtf);
  return doc.paragraphs.size() > 1 && doc.paragraphs.back().Length() == 0;
}

// Inserts RTF at the end; the empty paragraph the inserted document brings along at its end goes.
void InsertRTF(TTextAccessor& ed, const QByteArray& rtf) {
  GotoEnd(ed);
  const int before = ed.TextLen();
  ed.SetSelNativeText(rtf);
  GotoEnd(ed);
  const int end = ed.TextLen();
  // All conditions must hold before a character is deleted: text was added, the last line is
  // empty, and the RTF itself ended with a paragraph mark. The last test is needed because a final
  // soft line break also leaves an empty last line in the editor but belongs to the text.
  if (end > before && ed.LineLength(end) == 0 && ed.LineIndex(ed.LineFromChar(end)) == end &&
      EndsWithParagraphMark(rtf)) {
    // A paragraph break at the very end: remove it.
    ed.SetSelStart(end - 1);
    ed.SetSelLength(1);
    ed.SetSelText(QString());
    GotoEnd(ed);
  }
}

void InsertPlain(TTextAccessor& ed, const QString& text) {
  GotoEnd(ed);
  ed.SetSelText(text);
  GotoEnd(ed);
}

// Ends the current line: after "abc" the caret stands at the start of the next line. A blank line
// is seen only if the last line was empty already.
void AppendEmptyLine(TTextAccessor& ed) { InsertPlain(ed, u"\r\n"_s); }

QString PictureMime(TGraphicClass cls) {
  if (cls == TJPEGImage::ClassInfo()) return u"image/jpeg"_s;
  if (cls == TGIFImage::ClassInfo()) return u"image/gif"_s;
  // The rest counts as PNG, which holds because WriteGraphic converts every class that is not
  // writable before it asks for the type.
  return u"image/png"_s;
}

bool IsWritableClass(TGraphicClass cls) {
  return cls == TJPEGImage::ClassInfo() || cls == TPngImage::ClassInfo() || cls == TGIFImage::ClassInfo();
}

// The largest base64 text that can stand for `max_bytes` bytes, line breaks and blanks allowed.
int64_t MaxBase64Chars(int64_t max_bytes) { return max_bytes / 3 * 4 * 2 + 64; }

}  // namespace

// The list keeps the pointer, so the class record must outlive its registration. Order matters,
// since CreateProc prefers the latest match.
void RegisterGAEBXMLproc(const TGAEBXMLprocClass* cls) {
  if (cls != nullptr) Processors().push_back(cls);
}

// Affects later choices only; a processor already created stays with its TGAEBXMLText.
void UnregisterGAEBXMLproc(const TGAEBXMLprocClass* cls) { std::erase(Processors(), cls); }

// Both results are 0-based, and negative answers of the accessor are raised to 0.
void GAEBTextLineColumn(TTextAccessor& ed, int position, int& line, int& column) {
  line = std::max(0, ed.LineFromChar(position));
  column = std::max(0, position - std::max(0, ed.LineIndex(line)));
}

// ---------------------------------------------------------------------------------------------------

TGAEBXMLText::TGAEBXMLText(TTextAccessor* ed) : FED(ed) { FGP = CreateProc(this); }

TGAEBXMLText::~TGAEBXMLText() = default;

std::unique_ptr<TGAEBXMLproc> TGAEBXMLText::CreateProc(TGAEBXMLText* parent) {
  if (parent == nullptr || parent->FED == nullptr) return nullptr;
  const TGAEBXMLprocClass* chosen = nullptr;
  // The loop does not stop at the first match, so of several supporting processors the one
  // registered last wins. No match gives nullptr, which selects the built-in conversion.
  for (const TGAEBXMLprocClass* cls : Processors()) {
    if (cls->SupportsAccessor != nullptr && cls->SupportsAccessor(*parent->FED)) chosen = cls;
  }
  return chosen != nullptr && chosen->Create != nullptr ? chosen->Create(parent) : nullptr;
}

void TGAEBXMLText::SetED(TTextAccessor* ed) {
  if (ed == FED) return;
  // The old processor goes before FED changes, so it never sees its parent with an accessor it was
  // not chosen for. The accessor is not owned and must outlive its use here.
  FGP.reset();
  FED = ed;
  FGP = CreateProc(this);
}

void TGAEBXMLText::SetGraphicRefParent(XmlNode parent) {
  FGraphicRefParent = parent;
  // Dropping the cached store makes GraphicRef search again below the new parent.
  FGraphicRef = XmlNode();
}

// Finds or creates the picture store on first demand, so a document without pictures gets no empty
// "Images". Without a reference parent the result is null, which WriteGraphic takes as the sign to
// embed the picture.
XmlNode TGAEBXMLText::GraphicRef() {
  if (FGraphicRefParent.IsNull()) return {};
  if (FGraphicRef.IsNull()) {
    FGraphicRef = ChildNamed(FGraphicRefParent, u"Images");
    if (FGraphicRef.IsNull()) {
      FGraphicRef = CreateChild(FGraphicRefParent, u"Images");
      // Numbering starts again with a new store, so its first picture gets PrefixImage followed by
      // 1.
      ImageID = 0;
    }
  }
  return FGraphicRef;
}

XmlNode TGAEBXMLText::CreateChild(XmlNode parent, QStringView name) const {
  return AddElement(parent, name, NameSpace);
}

XmlNode TGAEBXMLText::CreateAttr(XmlNode element, QStringView name) const {
  return AddAttribute(element, name, NameSpace);
}

QString TGAEBXMLText::NextImageID() {
  ++ImageID;
  return PrefixImage + QString::number(ImageID);
}

// Only direct children are looked at, and their order becomes the order of the parts. The parts
// hold handles into the document, not copies, so it must stay loaded while they are used.
std::vector<TNTextPart> TGAEBXMLText::GetTextParts(XmlNode element) {
  std::vector<TNTextPart> parts;
  if (element.IsNull()) return parts;
  for (XmlNode c = element.FirstChild(); c; c = c.NextSibling()) {
    if (c.Type() != XmlNodeType::kElement) continue;
    TNTextPart part;
    if (SameName(c, u"TextComplement")) {
      part.Complement = true;
      part.Caption = ChildNamed(c, u"ComplCaption");
      part.Body = ChildNamed(c, u"ComplBody");
      part.Tail = ChildNamed(c, u"ComplTail");
      part.Bidder = c.Attribute("Kind").trimmed().compare(u"Bidder", Qt::CaseInsensitive) == 0;
      part.KNr = AttributeInt(c, "MarkLbl");
      part.ArtChrIdent = AttributeInt(c, "ArtChrIdent");
      part.GUID = c.Attribute("GUID");
      part.Empty = c.Attribute("Empty").trimmed().compare(u"Yes", Qt::CaseInsensitive) == 0;
      // The presence of the typed body alone decides the data type, with the decimal one tested
      // first; its content is not read here.
      if (!ChildNamed(c, u"ComplBodyDec").IsNull()) {
        part.DataType = ctFloat;
      } else if (!ChildNamed(c, u"ComplBodyInt").IsNull()) {
        part.DataType = ctInteger;
      }
    } else if (SameName(c, u"Text") || SameName(c, u"TextOutlTxt")) {
      part.Body = c;
    } else {
      continue;
    }
    parts.push_back(std::move(part));
  }
  // An element without recognised children is itself the text and becomes one plain part. For a
  // non-null element the result is thus never empty.
  if (parts.empty()) {
    TNTextPart whole;
    whole.Body = element;
    parts.push_back(std::move(whole));
  }
  return parts;
}

QByteArray TGAEBXMLText::GetRTFText(XmlNode source, std::vector<TImage>* pictures) {
  QByteArray rtf;
  if (FGP != nullptr) {
    FGP->GetRTFText(source, pictures, rtf);
    return rtf;
  }
  TXHTMLconv conv;
  // The converter gets its settings before the source node, as afterwards only results are read
  // from it. A size of 0 or an empty name keeps the converter's own default.
  if (DefFontSize > 0) conv.SetDefFontSize(DefFontSize);
  if (!DefFontName.isEmpty()) conv.SetDefFontName(DefFontName);
  conv.SetMixed(Mixed);
  conv.SetImageInText(ImageInText);
  conv.SetSourceNode(source);
  if (pictures != nullptr) *pictures = conv.Images();
  return conv.Tree().RTF();
}

// References are appended, so calling this for caption, body and tail in turn collects a
// complement's pictures in reading order. A missing element yields empty RTF.
QByteArray TGAEBXMLText::ElementRTF(XmlNode node, QStringList& references) {
  if (node.IsNull()) return {};
  std::vector<TImage> images;
  QByteArray rtf = GetRTFText(node, &images);
  for (const TImage& image : images) references << ImageReference(image);
  return rtf;
}

// Builds the text in the accessor itself, whose previous content is lost. The results are cleared
// first, so the early return without parts or accessor leaves them empty. Caret positions are
// measured between the insertions, which is why each step must keep its place.
void TGAEBXMLText::GetText(std::vector<TNTextPart>& parts, std::vector<TKNrPart>& complements, QString& text,
                           bool standard_text, bool as_rtf) {
  complements.clear();
  text.clear();
  if (FGP != nullptr) {
    FGP->GetText(parts, complements, text, standard_text, as_rtf);
    return;
  }
  if (parts.empty() || FED == nullptr) return;
  TTextAccessor& ed = *FED;
  ed.Clear();
  ed.SelectAll();
  if (!DefFontName.isEmpty() && DefFontSize > 0) ed.SetFont(DefFontName, static_cast<uint16_t>(DefFontSize));

  // The body of each plain part is converted once: the part itself and the complement before it
  // ask whether it begins with an empty line.
  std::vector<QByteArray> plain_rtf(parts.size());
  // Converting a part again later would also append its picture references to Data a second time.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].Complement) plain_rtf[i] = ElementRTF(parts[i].Body, parts[i].Data);
  }

  for (size_t i = 0; i < parts.size(); ++i) {
    TNTextPart& part = parts[i];
    GotoEnd(ed);
    if (!part.Complement) {
      if (!IsEmptyRTF(plain_rtf[i])) InsertRTF(ed, plain_rtf[i]);
      continue;
    }
    TKNrPart knr;
    knr.KNr = part.KNr;
    knr.Bidder = part.Bidder;
    knr.ArtChrIdent = part.ArtChrIdent;
    knr.GUID = part.GUID;
    // With ArtChrIdent 0 and KNr 3 the ID is 3; a nonzero ArtChrIdent takes precedence.
    knr.Pos.ID = part.ArtChrIdent != 0 ? part.ArtChrIdent : part.KNr;
    knr.Pos.IDX = -1;
    knr.Pos.KNr = QString::number(part.KNr);
    knr.Pos.Bidder = part.Bidder;
    knr.Pos.Complement = true;
    knr.Pos.DataType = part.DataType;

    QByteArray caption = ElementRTF(part.Caption, part.Data);
    QByteArray body = ElementRTF(part.Body, part.Data);
    const QByteArray tail = ElementRTF(part.Tail, part.Data);
    const bool caption_empty = IsEmptyRTF(caption);
    const bool body_empty = IsEmptyRTF(body);

    // A new paragraph before the complement, unless its first text starts with an empty line itself
    // (that line is counted instead).
    int leading = 0;
    // A complement at the very start needs no break. Standard text forces one even before an empty
    // first line, and so does a complement without caption and body, which has no text that could
    // bring its own.
    if (!ed.IsEmpty()) {
      bool needed = standard_text || (caption_empty && body_empty);
      if (!needed) {
        if (BeginsWithEmptyLine(caption_empty ? body : caption)) {
          leading = 1;
        } else {
          needed = true;
        }
      }
      // Every editor gets the paragraph, also one that cannot select paragraphs (the default engine):
      // without it the complement would run into the text before it.
      if (needed) AppendEmptyLine(ed);
    }
    int line = 0;
    int column = 0;
    CaretLineColumn1(ed, line, column);
    knr.Pos.LineBeginSpeech = line + leading;
    if (!caption_empty) InsertRTF(ed, caption);
    CaretLineColumn1(ed, line, column);
    // Taken after the caption and before the opening apostrophe, so in standard text the position
    // is that of the apostrophe.
    knr.Pos.LineBeginCompl = line;
    knr.Pos.ColBeginCompl = column;
    if (standard_text) InsertPlain(ed, u"'"_s);
    if (!body_empty) {
      // Apostrophes mark the complement's bounds in standard text, so those inside the body have
      // to be replaced. The Latin-1 round trip maps each RTF byte to one character and back.
      if (standard_text) body = ApostrophesToQuotes(QString::fromLatin1(body)).toLatin1();
      InsertRTF(ed, body);
    }
    CaretLineColumn1(ed, line, column);
    knr.Pos.LineEndCompl = line;
    // Holds when there is no tail; a tail moves it further down below.
    knr.Pos.LineEndPost = line;
    if (standard_text) InsertPlain(ed, u"'"_s);
    if (!IsEmptyRTF(tail)) {
      // Outside standard text the tail starts on a new line, unless it brings that break itself.
      // In standard text it follows the closing apostrophe directly.
      if (!standard_text && !BeginsWithEmptyLine(tail)) AppendEmptyLine(ed);
      InsertRTF(ed, tail);
      CaretLineColumn1(ed, line, column);
      knr.Pos.LineEndPost = line;
    }
    // Only a plain part gets its break here. A following complement adds its own on its turn, and
    // a break here as well would leave a blank line between them.
    if (i + 1 < parts.size() && !parts[i + 1].Complement) {
      if (standard_text || !BeginsWithEmptyLine(plain_rtf[i + 1])) AppendEmptyLine(ed);
    }
    complements.push_back(std::move(knr));
  }

  if (as_rtf) {
    if (RemLeftIdent || RemRightIdent) ed.RemoveContinuousIndents(RemLeftIdent, RemRightIdent);
    QByteArray rtf = ed.NativeText();
    RemoveLastRTFPar(rtf);
    // The string carries the RTF bytes one to one as Latin-1 characters, so toLatin1 gives them
    // back.
    text = QString::fromLatin1(rtf);
  } else {
    text = ed.Text();
    RemoveTrailingCRLF(text);
  }
}

void TGAEBXMLText::GetText(XmlNode element, QStringList& pictures, QString& text, bool ignore_empty_complements,
                           bool standard_text, bool as_rtf, std::vector<TKNrPart>& complements) {
  if (FGP != nullptr) {
    complements.clear();
    text.clear();
    FGP->GetText(element, complements, text, ignore_empty_complements, standard_text, as_rtf);
    return;
  }
  std::vector<TNTextPart> parts = GetTextParts(element);
  GetText(parts, complements, text, standard_text, as_rtf);
  // Appended to what the list already holds, in the order of the parts.
  for (const TNTextPart& part : parts) pictures << part.Data;
}

void TGAEBXMLText::WriteRTFText(XmlNode target, const QByteArray& rtf, TGAEBWriteOpts options) {
  FImageCount = 0;
  if (FGP != nullptr) {
    FGP->WriteRTFText(target, rtf, options);
    FImageCount = FGP->ImageCount();
    return;
  }
  TXHTMLconv conv;
  conv.Tree().SetRTF(rtf);
  conv.SetNameSpace(NameSpace);
  conv.SetUseP_Tags(UseP_Tags);
  // The target is set last, when text and options are in place; nothing is read back, since the
  // result lies in the target element.
  conv.SetTargetNode(target);
}

// Accepts an "Image" holding its own data, or an "img" that points to a stored picture or to a
// content file. "RefImage" goes before "src": if its ID is not found, the file is not tried.
// Whatever cannot be read gives nullptr, so a caller must expect a text without the picture.
std::unique_ptr<TGraphic> TGAEBXMLText::ReadGraphic(XmlNode element) const {
  if (element.IsNull() || element.Type() != XmlNodeType::kElement) return nullptr;
  try {
    XmlNode data_element;
    std::optional<QByteArray> bytes;
    if (SameName(element, u"Image")) {
      data_element = element;
    } else if (SameName(element, u"img")) {
      if (element.HasAttribute("RefImage")) {
        // The reference is compared with the store's IDs; it never becomes part of a query.
        const QString ref = element.Attribute("RefImage");
        // Searched directly instead of through GraphicRef, which would add an "Images" element to
        // a document that is only being read.
        const XmlNode store = ChildNamed(FGraphicRefParent, u"Images");
        for (XmlNode c = store.FirstChild(); c; c = c.NextSibling()) {
          if (c.Type() == XmlNodeType::kElement && SameName(c, u"Image") && c.Attribute("ID") == ref) {
            data_element = c;
            break;
          }
        }
        if (data_element.IsNull()) return nullptr;
      } else if (element.HasAttribute("src")) {
        bytes = gaeb::internal::ReadContentFile(FileFolder, element.Attribute("src"), MaxPictureBytes);
        if (!bytes) return nullptr;
      } else {
        return nullptr;
      }
    } else {
      return nullptr;
    }
    if (data_element) {
      const QString text = data_element.Text();
      // Checked before decoding, so that oversized text costs no decoding buffer. For a limit of
      // 3000 bytes, 3000 / 3 * 4 * 2 + 64 allows 8064 characters, about twice the 4000 needed,
      // leaving room for white space.
      if (text.size() > MaxBase64Chars(MaxPictureBytes)) return nullptr;
      bytes = Base64DecodeStr(text.toLatin1());
      // Needed as well, because the allowance above is generous: 8064 characters without white
      // space would decode to 6048 bytes.
      if (bytes->size() > MaxPictureBytes) return nullptr;
    }
    if (!bytes || bytes->isEmpty()) return nullptr;
    MemoryStream stream(std::move(*bytes));
    return LoadGraphicFromStream(stream, false);
  } catch (const Exception&) {
    return nullptr;  // broken data is no picture
  }
}

// Returns the element that carries the data, which with a store is the "Image" there and not the
// "img" in the text. A missing or empty picture writes nothing and returns a null node.
XmlNode TGAEBXMLText::WriteGraphic(XmlNode parent, const TGraphic* picture, bool in_paragraph) {
  if (picture == nullptr || picture->Empty()) return {};
  const TGraphic* pic = picture;
  std::unique_ptr<TGraphic> converted;
  try {
    if (!IsWritableClass(picture->ClassType())) {
      // Conversion comes before any element is created, so a failure leaves the document
      // unchanged. `converted` owns the new graphic and must live until its data has been encoded.
      converted = RasterToGraphic(*picture, WriteLossLessGraphics ? TPngImage::ClassInfo() : TJPEGImage::ClassInfo());
      pic = converted.get();
    }
  } catch (const Exception& e) {
    throw EInvalidGraphic(e.Message() + u"\r\n"_s + QString::fromUtf16(picture->ClassType()->ClassName) + u"\r\nH="_s +
                          QString::number(picture->Height()) + u"\r\nW="_s + QString::number(picture->Width()));
  }

  const XmlNode store = GraphicRef();
  QString id;
  XmlNode element;
  if (store) {
    id = NextImageID();
    element = CreateChild(store, u"Image");
    const XmlNode img = CreateChild(parent, u"img");
    CreateAttr(img, u"RefImage").SetText(id);
  } else {
    element = CreateChild(parent, in_paragraph ? u"image" : u"Image");
  }
  if (!id.isEmpty()) CreateAttr(element, u"ID").SetText(id);
  CreateAttr(element, u"Type").SetText(PictureMime(pic->ClassType()));
  CreateAttr(element, u"Encoding").SetText(u"base64");
  // Lines of 76 characters, separated by a line feed.
  QString data = QString::fromLatin1(Base64EncodeStr(pic->Data()));
  // XML parsers turn CR LF into a single line feed anyway, and a carriage return kept in the text
  // would have to be written as a character reference.
  data.replace(u"\r\n"_s, u"\n"_s);
  if (store) {
    // Base64 contains no "]", so the data cannot end the CDATA section early.
    element.AppendNewChild(XmlNodeType::kCData, QStringView()).AppendText(data);
  } else {
    element.SetText(data);
  }
  return element;
}
