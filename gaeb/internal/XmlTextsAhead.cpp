#include "gaeb/internal/XmlTextsAhead.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "gaeb/internal/XmlTextBound.h"
#include "text/Utils.Text.Access.FmtEditor.h"

using namespace Qt::StringLiterals;

namespace gaeb::internal {

namespace {

std::atomic<int> g_text_threads{0};

// Workers run at most this many texts ahead of the reader: the results waiting stay small (a few
// MB) however large the body.
constexpr size_t kWindow = 512;
// The reader looks this far ahead for its text; the walk reads texts in document order, apart
// from a sub-description read before the text of its item now and then.
constexpr size_t kLookAhead = 8;
// Below this many texts threads cost more than they bring.
constexpr size_t kMinTexts = 64;

// Iterative pre-order walk: bodies nest as deep as a file likes. Texts are not entered.
std::vector<XmlNode> LongTextsBelow(XmlNode body) {
  std::vector<XmlNode> found;
  if (body.IsNull()) return found;
  XmlNode node = body.FirstChild();
  while (!node.IsNull() && !(node == body)) {
    bool enter = node.Type() == XmlNodeType::kElement;
    if (enter && GAEBNameIs(node, u"Description")) {
      if (XmlNode detail = GAEBChild(GAEBChild(node, u"CompleteText"), u"DetailTxt")) found.push_back(detail);
      enter = false;
    }
    XmlNode next = enter ? node.FirstChild() : XmlNode();
    if (next.IsNull()) {
      // Up until a node with a next sibling, never above the body.
      for (XmlNode up = node; !up.IsNull() && !(up == body); up = up.Parent()) {
        next = up.NextSibling();
        if (!next.IsNull()) break;
      }
      if (next.IsNull()) break;
    }
    node = next;
  }
  return found;
}

}  // namespace

void SetTextThreadsForTesting(int threads) { g_text_threads = threads; }

struct TextsAhead::Worker {
  explicit Worker(const Settings& settings) : text(&editor.ED()) {
    text.NameSpace = settings.name_space;
    text.ImageID = settings.image_id;
    text.PrefixImage = settings.prefix_image;
    text.WriteLossLessGraphics = settings.write_loss_less_graphics;
    text.ImageInText = settings.image_in_text;
    text.DefFontSize = settings.def_font_size;
    text.Mixed = settings.mixed;
    text.DefFontName = settings.def_font_name;
    text.UseP_Tags = settings.use_p_tags;
    text.UseTableHeader = settings.use_table_header;
    text.RemLeftIdent = settings.rem_left_ident;
    text.RemRightIdent = settings.rem_right_ident;
    text.ImageUnit = settings.image_unit;
    text.FileFolder = settings.file_folder;
    text.MaxPictureBytes = settings.max_picture_bytes;
    text.SetGraphicRefParent(settings.graphic_ref_parent);
  }
  TFmtEdit editor;
  TGAEBXMLText text;  // converts in `editor`
};

TextsAhead::TextsAhead(XmlNode body, TGAEBXMLText& own)
    : settings_{own.NameSpace,   own.ImageID,        own.PrefixImage,     own.WriteLossLessGraphics,
                own.ImageInText, own.DefFontSize,    own.Mixed,           own.DefFontName,
                own.UseP_Tags,   own.UseTableHeader, own.RemLeftIdent,    own.RemRightIdent,
                own.ImageUnit,   own.FileFolder,     own.MaxPictureBytes, own.GraphicRefParent()},
      own_(own) {
  const int asked = g_text_threads;
  if (asked == 1) return;
  nodes_ = LongTextsBelow(body);
  unsigned workers = 0;
  if (asked > 1) {
    workers = static_cast<unsigned>(asked - 1);
  } else if (nodes_.size() >= kMinTexts) {
    workers = foundation::AheadWorkers();
  }
  if (workers == 0) {
    nodes_.clear();
    return;
  }
  workers_.resize(workers + 1);
  ahead_.emplace(
      nodes_.size(), [this](size_t index) { return nodes_[index]; },
      [this](XmlNode& node, unsigned slot) { return Convert(node, slot); }, workers, kWindow);
  if (ahead_->Workers() == 0) {
    ahead_.reset();
    nodes_.clear();
  }
}

TextsAhead::~TextsAhead() = default;

ConvertedText TextsAhead::Convert(XmlNode long_node, unsigned slot) {
  TGAEBXMLText* text = &own_;
  if (slot > 0) {
    std::unique_ptr<Worker>& worker = workers_[slot];
    if (!worker) worker = std::make_unique<Worker>(settings_);
    text = &worker->text;
  }
  ConvertedText converted;
  const XmlNode outline = GAEBChild(GAEBChild(long_node.Parent(), u"OutlineText"), u"OutlTxt");
  converted.too_deep = {XmlTextCharsBelowDepth(long_node, TGAEBXMLDevice::kMaxTextDepth),
                        XmlTextCharsBelowDepth(outline, TGAEBXMLDevice::kMaxTextDepth)};
  if (XmlTextShownChars(long_node) > kMaxPlainTextChars) {
    converted.too_long = true;
    return converted;
  }
  QStringList pictures;  // of the caption: not kept
  QString rtf;
  text->GetText(long_node, converted.pictures, rtf, false, true, true, converted.complements);
  converted.rtf = rtf.toLatin1();  // RTF is ASCII: exact
  if (outline) {
    std::vector<TKNrPart> complements;  // a caption keeps none
    QString caption;
    text->GetText(outline, pictures, caption, false, true, false, complements);
    converted.caption = std::move(caption);
  }
  return converted;
}

std::optional<ConvertedText> TextsAhead::Take(XmlNode long_node) {
  if (!ahead_) return std::nullopt;
  const size_t end = std::min(nodes_.size(), taken_ + kLookAhead);
  size_t index = taken_;
  while (index < end && !(nodes_[index] == long_node)) ++index;
  if (index == end) return std::nullopt;
  taken_ = index + 1;  // the texts before it are given up
  return ahead_->Take(index);
}

}  // namespace gaeb::internal
