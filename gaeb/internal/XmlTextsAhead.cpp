#include "gaeb/internal/XmlTextsAhead.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

#include "text/Utils.Text.Access.FmtEditor.h"

using namespace Qt::StringLiterals;

namespace gaeb::internal {

namespace {

std::atomic<int> g_text_threads{0};

// Workers run at most this many texts ahead of the reader: the results waiting stay small (a few
// MB) however large the body.
constexpr size_t kWindow = 256;
// The reader looks this far ahead for its text; the walk reads texts in document order, apart
// from a sub-description read before the text of its item now and then.
constexpr size_t kLookAhead = 8;
// Below this many texts threads cost more than they bring.
constexpr size_t kMinTexts = 64;
constexpr unsigned kMaxWorkers = 4;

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

TextsAhead::TextsAhead(XmlNode body, const TGAEBXMLText& like)
    : settings_{like.NameSpace,   like.ImageID,        like.PrefixImage,     like.WriteLossLessGraphics,
                like.ImageInText, like.DefFontSize,    like.Mixed,           like.DefFontName,
                like.UseP_Tags,   like.UseTableHeader, like.RemLeftIdent,    like.RemRightIdent,
                like.ImageUnit,   like.FileFolder,     like.MaxPictureBytes, like.GraphicRefParent()} {
  const int asked = g_text_threads;
  if (asked == 1) return;
  nodes_ = LongTextsBelow(body);
  unsigned workers = 0;
  if (asked > 1) {
    workers = static_cast<unsigned>(asked - 1);
  } else if (nodes_.size() >= kMinTexts) {
    workers = std::clamp(std::thread::hardware_concurrency(), 2u, kMaxWorkers + 1) - 1;
  }
  if (workers == 0) {
    nodes_.clear();
    return;
  }
  slots_.resize(nodes_.size());
  try {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    // No more threads to be had: the ones running do the work, the reader the rest.
  }
}

TextsAhead::~TextsAhead() {
  {
    std::lock_guard guard(lock_);
    stop_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TextsAhead::Work() {
  TFmtEdit editor;
  TGAEBXMLText text(&editor.ED());
  text.NameSpace = settings_.name_space;
  text.ImageID = settings_.image_id;
  text.PrefixImage = settings_.prefix_image;
  text.WriteLossLessGraphics = settings_.write_loss_less_graphics;
  text.ImageInText = settings_.image_in_text;
  text.DefFontSize = settings_.def_font_size;
  text.Mixed = settings_.mixed;
  text.DefFontName = settings_.def_font_name;
  text.UseP_Tags = settings_.use_p_tags;
  text.UseTableHeader = settings_.use_table_header;
  text.RemLeftIdent = settings_.rem_left_ident;
  text.RemRightIdent = settings_.rem_right_ident;
  text.ImageUnit = settings_.image_unit;
  text.FileFolder = settings_.file_folder;
  text.MaxPictureBytes = settings_.max_picture_bytes;
  text.SetGraphicRefParent(settings_.graphic_ref_parent);

  std::unique_lock guard(lock_);
  while (true) {
    work_cv_.wait(guard, [this] { return stop_ || (claim_ < nodes_.size() && claim_ < taken_ + kWindow); });
    if (stop_) return;
    const size_t index = claim_++;
    guard.unlock();
    std::optional<ConvertedText> result;
    try {
      ConvertedText converted;
      QStringList pictures;  // kept in the RTF
      QString rtf;
      text.GetText(nodes_[index], pictures, rtf, false, true, true, converted.complements);
      converted.rtf = rtf.toLatin1();  // RTF is ASCII: exact
      result = std::move(converted);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the reader converts it again and meets the error itself
    }
    guard.lock();
    if (index >= taken_) slots_[index].result = std::move(result);
    slots_[index].done = true;
    done_cv_.notify_all();
  }
}

std::optional<ConvertedText> TextsAhead::Take(XmlNode long_node) {
  if (workers_.empty()) return std::nullopt;
  std::unique_lock guard(lock_);
  const size_t end = std::min(nodes_.size(), taken_ + kLookAhead);
  size_t index = taken_;
  while (index < end && !(nodes_[index] == long_node)) ++index;
  if (index == end) return std::nullopt;
  for (size_t k = taken_; k < index; ++k) slots_[k].result.reset();
  taken_ = index + 1;
  if (index >= claim_) {
    // No worker has it yet: the reader converts it at once instead of waiting.
    claim_ = index + 1;
    guard.unlock();
    work_cv_.notify_all();
    return std::nullopt;
  }
  work_cv_.notify_all();
  done_cv_.wait(guard, [this, index] { return slots_[index].done; });
  return std::exchange(slots_[index].result, std::nullopt);
}

}  // namespace gaeb::internal
