// The text object of GAEB DA XML: every item text with its complements and pictures enters and
// leaves a file through it. It reads a text element into RTF or plain text with the list of its
// complements and picture references, writes RTF into a text element, and reads and writes pictures.
// The conversion is done by the last registered text processor that accepts the object's editor,
// else by the XHTML converter, with the complements assembled here.
//
// Pictures named by a file ("img src") are read only inside the folder of the file being read
// (FileFolder), never beyond a size cap, and only when they decode; base64 pictures have the same
// cap. A text object and its editor belong to one thread; several objects may convert at once. The
// processor registry is filled at start-up and only read afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"
#include "text/Utils.RTF.XHTML.h"
#include "text/Utils.XML.h"

class TGAEBXMLText;
class TGraphic;
class TTextAccessor;

enum TGAEBImageUnit : uint8_t { giuPoints, giuRoundedPoints, giuPixel };

enum TGAEBWriteOpt : uint8_t { gwoTrySimple, gwoForceFirstLF, gwoSuppressLastLF, gwoWriteTableTabs, gwoWriteTabs };
using TGAEBWriteOpts = uint8_t;  // a set of TGAEBWriteOpt bits
constexpr TGAEBWriteOpts GAEBWriteOpt(TGAEBWriteOpt o) { return static_cast<TGAEBWriteOpts>(1u << o); }

// An exchangeable text processor: converts between the text elements and the documents of one kind
// of editor. Made by the text object for its editor, owned by it.
class TGAEBXMLproc {
 public:
  explicit TGAEBXMLproc(TGAEBXMLText* parent) : FParent(parent) {}
  TGAEBXMLproc(const TGAEBXMLproc&) = delete;
  TGAEBXMLproc& operator=(const TGAEBXMLproc&) = delete;
  virtual ~TGAEBXMLproc() = default;

  [[nodiscard]] TGAEBXMLText* Parent() const { return FParent; }
  [[nodiscard]] int32_t ImageCount() const { return FImageCount; }

  // `pictures` may be null.
  virtual void GetRTFText(XmlNode source, std::vector<TImage>* pictures, QByteArray& rtf) = 0;
  virtual void WriteRTFText(XmlNode target, const QByteArray& rtf, TGAEBWriteOpts options) = 0;
  virtual void GetText(const std::vector<TNTextPart>& parts, std::vector<TKNrPart>& complements, QString& text,
                       bool standard_text, bool as_rtf) = 0;
  virtual void GetText(XmlNode element, std::vector<TKNrPart>& complements, QString& text,
                       bool ignore_empty_complements, bool standard_text, bool as_rtf) = 0;

 protected:
  int32_t FImageCount = 0;

 private:
  TGAEBXMLText* const FParent;  // the owner
};

// A processor class as the registry keeps it.
struct TGAEBXMLprocClass {
  const char* name;
  // Whether the processor works with this editor.
  bool (*SupportsAccessor)(TTextAccessor& accessor);
  std::unique_ptr<TGAEBXMLproc> (*Create)(TGAEBXMLText* parent);
};

// Appends a class to the registry (start-up); null is ignored, duplicates are not tested.
void RegisterGAEBXMLproc(const TGAEBXMLprocClass* cls);
// Removes every entry of that class (shut-down and tests).
void UnregisterGAEBXMLproc(const TGAEBXMLprocClass* cls);

class TGAEBXMLText {
 public:
  // Pictures larger than this are neither read from a file nor decoded from base64 (the setting's default).
  static constexpr int64_t kDefaultMaxPictureBytes = int64_t{32} * 1024 * 1024;

  // `ed` is borrowed (may be null) and must outlive the object or be replaced by SetED.
  explicit TGAEBXMLText(TTextAccessor* ed);
  TGAEBXMLText(const TGAEBXMLText&) = delete;
  TGAEBXMLText& operator=(const TGAEBXMLText&) = delete;
  ~TGAEBXMLText();

  // The processor for an editor: an instance of the last registered class that accepts it; null when
  // none does or without editor.
  static std::unique_ptr<TGAEBXMLproc> CreateProc(TGAEBXMLText* parent);

  [[nodiscard]] TTextAccessor* ED() const { return FED; }
  void SetED(TTextAccessor* ed);
  [[nodiscard]] TGAEBXMLproc* Processor() const { return FGP.get(); }

  // The element below which the picture store "Images" lives (the root in 2.0); null: pictures inline.
  [[nodiscard]] XmlNode GraphicRefParent() const { return FGraphicRefParent; }
  void SetGraphicRefParent(XmlNode parent);
  // The "Images" element, created when missing (numbering then restarts at 0); null without parent.
  XmlNode GraphicRef();
  // A new element or attribute of the object's namespace.
  XmlNode CreateChild(XmlNode parent, QStringView name) const;
  XmlNode CreateAttr(XmlNode element, QStringView name) const;
  // The next picture ID: prefix and the counter raised by one.
  QString NextImageID();

  // The parts of a text element: one per "TextOutlTxt", "Text" or "TextComplement" child, or, without
  // such children, one plain part holding the element itself; none for null.
  [[nodiscard]] static std::vector<TNTextPart> GetTextParts(XmlNode element);
  // The element as RTF; `pictures` (may be null) gets the pictures the converter did not embed.
  QByteArray GetRTFText(XmlNode source, std::vector<TImage>* pictures = nullptr);
  // Assembles parts in the editor: RTF with `as_rtf`, else plain text. `complements` gets the
  // complements with their 1-based lines and columns in the result.
  void GetText(std::vector<TNTextPart>& parts, std::vector<TKNrPart>& complements, QString& text, bool standard_text,
               bool as_rtf);
  // The text of an element; the picture references of its parts are appended to `pictures`.
  void GetText(XmlNode element, QStringList& pictures, QString& text, bool ignore_empty_complements, bool standard_text,
               bool as_rtf, std::vector<TKNrPart>& complements);
  // RTF into the element; ImageCount() tells the pictures written.
  void WriteRTFText(XmlNode target, const QByteArray& rtf, TGAEBWriteOpts options);

  // The picture of an "Image"/"image" element with base64 data, or of an "img" element referring to
  // the store ("RefImage") or to a file inside FileFolder ("src"); null for anything else and for
  // data that is missing, broken, too large or no picture. Owned by the caller.
  [[nodiscard]] std::unique_ptr<TGraphic> ReadGraphic(XmlNode element) const;
  // Writes one picture (nothing for null or an empty picture) and returns the element written.
  // Pictures other than JPEG, PNG and GIF are converted to PNG (WriteLossLessGraphics) or JPEG; a
  // picture that cannot be converted raises EInvalidGraphic naming its class and size.
  XmlNode WriteGraphic(XmlNode parent, const TGraphic* picture, bool in_paragraph);

  // Settings, set by the device before use.
  QString NameSpace;
  int32_t ImageID = 0;
  QString PrefixImage;
  bool WriteLossLessGraphics = false;
  TImageInText ImageInText = iitNone;
  int32_t DefFontSize = 0;
  bool Mixed = false;
  QString DefFontName;
  bool UseP_Tags = false;
  bool UseTableHeader = false;
  bool RemLeftIdent = false;
  bool RemRightIdent = false;
  TGAEBImageUnit ImageUnit = giuPoints;
  QString FileFolder;  // folder of the file being read; empty: no file pictures are read
  int64_t MaxPictureBytes = kDefaultMaxPictureBytes;

  [[nodiscard]] int32_t ImageCount() const { return FImageCount; }

 private:
  // One element to RTF with the picture references of the converter ("ID:", "URL:" or data).
  QByteArray ElementRTF(XmlNode node, QStringList& references);

  TTextAccessor* FED = nullptr;       // borrowed
  std::unique_ptr<TGAEBXMLproc> FGP;  // for FED; null when no processor accepts it
  XmlNode FGraphicRefParent;
  XmlNode FGraphicRef;  // cached "Images" element
  int32_t FImageCount = 0;
};

// The 0-based line and column of a position in an editor, a line being a paragraph or a piece of one
// ended by a soft line break.
void GAEBTextLineColumn(TTextAccessor& ed, int position, int& line, int& column);
