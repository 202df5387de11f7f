#include "text/Utils.RTF.Tree.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "text/Utils.RTF.Hlp.h"
#include "text/internal/Ascii.h"
#include "text/internal/Cp1252.h"
#include "text/internal/RtfControls.h"

namespace {

using text::internal::IsAsciiLetter;
constexpr bool IsDigit(char c) { return text::internal::IsAsciiDigit(c); }
bool IsAlnum(char c) { return IsAsciiLetter(c) || IsDigit(c); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters that form a control symbol after a backslash.
bool IsControlSymbol(char c) {
  switch (c) {
    case '\n':
    case '\r':
    case '*':
    case '-':
    case ':':
    case '\\':
    case '_':
    case '{':
    case '|':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

// Parses an optional "-" and digits; nullopt-like false for anything else or a value beyond 32 bits.
bool ParseInt(const char* p, qsizetype n, int& value) {
  if (n <= 0) return false;
  bool negative = false;
  qsizetype i = 0;
  if (p[0] == '-') {
    negative = true;
    i = 1;
    if (n == 1) return false;
  }
  long long v = 0;
  for (; i < n; ++i) {
    if (!IsDigit(p[i])) return false;
    v = v * 10 + (p[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

// The mark a control word gives its group: the destinations of the shared table.
TRTFSpecial SpecialOfDestination(QByteArrayView text) {
  const text::internal::RtfControlInfo& info = text::internal::LookupRtfControl(text);
  return info.control == text::internal::RtfControl::kDestination ? info.destination : rsNormal;
}

// Bytes that end a run of plain text: group braces, backslash and line breaks.
struct TextStopTable {
  bool stop[256] = {};
  constexpr TextStopTable() {
    stop[static_cast<unsigned char>('{')] = true;
    stop[static_cast<unsigned char>('}')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
    stop[static_cast<unsigned char>('\r')] = true;
    stop[static_cast<unsigned char>('\n')] = true;
  }
};
constexpr TextStopTable kTextStop;

// The control text "bin" with or without a parameter.
bool IsBinControl(QByteArrayView text) {
  return text.size() >= 3 && text[0] == 'b' && text[1] == 'i' && text[2] == 'n' &&
         (text.size() == 3 || !IsAsciiLetter(text[3]));
}

// Family word and written name of the fonts the program writes itself.
struct FontFamily {
  const char* name;
  const char* family;
  int charset;  // -1: none
};
constexpr FontFamily kFontFamilies[] = {
    {"Arial", "swiss", -1},           {"Lucida Sans Unicode", "swiss", -1}, {"Verdana", "swiss", -1},
    {"Times New Roman", "roman", -1}, {"Courier New", "modern", -1},        {"Symbol", "nil", 2},
};

// Plain text keeps to ASCII where the document model has typographic characters: dashes and
// the no-break hyphen become a hyphen-minus, the wide and no-break spaces a blank.
char16_t PlainCharacter(char16_t c) {
  switch (c) {
    case 0x2014:
    case 0x2013:
    case 0x2011:
      return u'-';
    case 0x2003:
    case 0x2002:
    case 0x00A0:
      return u' ';
    default:
      return c;
  }
}

void AppendControlPlain(const text::internal::RtfControlParts& c, QString& out) {
  using C = text::internal::RtfControl;
  switch (c.Control()) {
    case C::kPar:
    case C::kLine:
    case C::kRow:
      out += u"\r\n";
      return;
    case C::kTab:
    case C::kCell:
      out += QChar(u'\t');
      return;
    case C::kSymbol:
      out += QChar(PlainCharacter(c.info->character));
      return;
    case C::kUnicode:
      if (c.IsUnicodeCharacter()) out += QChar(c.UnicodeCharacter());
      return;
    default:
      return;
  }
}

// Walks a subtree in document order, extracting plain text; the shared group walker drops the
// fallback characters after each "\u".
QString PlainOf(const TRTFItem& start) {
  QString out;
  text::internal::RtfGroupWalker walker;
  auto visit_leaf = [&](const TRTFItem& item) {
    if (item.Special() != rsNormal) return;
    switch (item.Kind()) {
      case rikText: {
        const QByteArrayView t = walker.Text(item.Text());
        out.reserve(out.size() + t.size());
        for (const char c : t) out.append(text::internal::DecodeCp1252(c));
        return;
      }
      case rikControl: {
        const text::internal::RtfControlParts c = text::internal::SplitRtfControl(item.Text());
        if (walker.Control(c)) AppendControlPlain(c, out);
        return;
      }
      case rikBinary:
        walker.Binary();
        return;
      case rikGroup:
        return;
    }
  };
  if (start.Kind() != rikGroup) {
    visit_leaf(start);
    return out;
  }
  if (start.Special() != rsNormal || start.Count() == 0) return out;
  std::vector<std::pair<const TRTFItem*, int>> stack;
  stack.emplace_back(&start, 0);
  while (!stack.empty()) {
    auto& [group, index] = stack.back();
    if (index >= group->Count()) {
      stack.pop_back();
      walker.GroupEnd();
      continue;
    }
    const TRTFItem* child = group->Items(index++);
    if (child->Kind() != rikGroup) {
      visit_leaf(*child);
      continue;
    }
    walker.GroupStart();
    if (child->Special() == rsNormal && child->Count() > 0) {
      stack.emplace_back(child, 0);
    } else {
      walker.GroupEnd();
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TRTFItem

namespace {

// Freed nodes of this thread, reused by the next tree: a singly linked list through the freed
// memory, bounded. The list head is plain thread-local data (no guard on each access); the first
// node put on the list arms a thread-exit hook that frees the list.
struct FreeNode {
  FreeNode* next;
};
constexpr size_t kMaxFreeNodes = 4096;
thread_local FreeNode* t_free_nodes = nullptr;
thread_local size_t t_free_count = 0;
thread_local bool t_free_armed = false;

struct FreeNodeReaper {
  ~FreeNodeReaper() {
    while (t_free_nodes != nullptr) {
      FreeNode* node = t_free_nodes;
      t_free_nodes = node->next;
      ::operator delete(static_cast<void*>(node));
    }
    t_free_count = kMaxFreeNodes;  // items freed later in this thread's exit go straight back
  }
};

void ArmFreeNodeReaper() {
  thread_local FreeNodeReaper reaper;
  (void)reaper;
  t_free_armed = true;
}

// Control words and short texts repeat throughout a text ("par", "b0", "fs20", ";"): the reader
// shares one copy of each instead of allocating one per item. A small direct-mapped table per
// thread; a clash just replaces the slot. The copies handed out are ordinary shared byte arrays.
struct ShortTextCache {
  static constexpr qsizetype kMaxLength = 16;
  static constexpr size_t kSlots = 512;
  QByteArray entries[kSlots];
};
thread_local ShortTextCache g_short_texts;

QByteArray SharedText(QByteArrayView text) {
  const qsizetype n = text.size();
  if (n == 0 || n > ShortTextCache::kMaxLength) return text.toByteArray();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  uint32_t hash = static_cast<uint32_t>(n);
  for (qsizetype i = 0; i < n; ++i) hash = hash * 31 + p[i];
  QByteArray& slot = g_short_texts.entries[(hash ^ (hash >> 9)) % ShortTextCache::kSlots];
  if (slot.size() != n || std::memcmp(slot.constData(), p, static_cast<size_t>(n)) != 0) slot = text.toByteArray();
  return slot;
}

}  // namespace

void* TRTFItem::operator new(size_t size) {
  static_assert(sizeof(TRTFItem) >= sizeof(FreeNode) && alignof(TRTFItem) >= alignof(FreeNode));
  if (size == sizeof(TRTFItem) && t_free_nodes != nullptr) {
    FreeNode* node = t_free_nodes;
    t_free_nodes = node->next;
    --t_free_count;
    return node;
  }
  return ::operator new(size);
}

void TRTFItem::operator delete(void* p, size_t size) {
  if (size == sizeof(TRTFItem) && t_free_count < kMaxFreeNodes) {
    if (!t_free_armed) ArmFreeNodeReaper();
    auto* node = static_cast<FreeNode*>(p);
    node->next = t_free_nodes;
    t_free_nodes = node;
    ++t_free_count;
    return;
  }
  ::operator delete(p);
}

TRTFItem::TRTFItem(TRTFTree* tree, TRTFItem* parent, TRTFItemKind kind) : FTree(tree), FKind(kind) {
  if (parent != nullptr) {
    parent->AdoptChild(std::unique_ptr<TRTFItem>(this));
  } else if (tree != nullptr) {
    tree->FItem.reset(this);
  }
}

TRTFItem::~TRTFItem() {
  if (FItems.empty()) return;
  // Tear the subtree down without recursion: deep trees would otherwise exhaust the stack.
  FClearing = true;
  std::vector<std::unique_ptr<TRTFItem>> pending = std::move(FItems);
  FItems.clear();
  while (!pending.empty()) {
    std::unique_ptr<TRTFItem> item = std::move(pending.back());
    pending.pop_back();
    item->FClearing = true;
    for (auto& child : item->FItems) pending.push_back(std::move(child));
    item->FItems.clear();
  }
}

void TRTFItem::AdoptChild(std::unique_ptr<TRTFItem> child) {
  child->FParent = this;
  if (child->FTree == nullptr) child->FTree = FTree;
  child->FSpecial = FSpecial;
  child->FIndex = static_cast<int32_t>(FItems.size());
  // Most groups hold a handful of items: one allocation instead of growing through 1, 2 and 4.
  if (FItems.capacity() == 0) FItems.reserve(8);
  FItems.push_back(std::move(child));
}

void TRTFItem::Renumber(size_t first, size_t last) {
  for (size_t i = first; i < last; ++i) FItems[i]->FIndex = static_cast<int32_t>(i);
}

std::unique_ptr<TRTFItem> TRTFItem::ReleaseChild(const TRTFItem* child) {
  const auto index = static_cast<size_t>(child->FIndex);
  if (index >= FItems.size() || FItems[index].get() != child) return nullptr;
  std::unique_ptr<TRTFItem> result = std::move(FItems[index]);
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
  Renumber(index, FItems.size());
  result->FParent = nullptr;
  result->FIndex = 0;
  return result;
}

void TRTFItem::Free() {
  if (FParent != nullptr) {
    if (FParent->FClearing) return;
    std::unique_ptr<TRTFItem> self = FParent->ReleaseChild(this);
    return;  // `self` destroys this item
  }
  if (FTree != nullptr && FTree->FItem.get() == this) {
    FTree->FItem.reset();
    return;
  }
  delete this;
}

void TRTFItem::Clear() {
  FClearing = true;
  while (!FItems.empty()) FItems.pop_back();
  FItems.shrink_to_fit();
  FClearing = false;
}

TRTFItem* TRTFItem::AddItem(TRTFItemKind kind) {
  // The reader adds every item through here: the child is set up in place rather than handed
  // through AdoptChild.
  if (FItems.capacity() == 0) FItems.reserve(8);
  std::unique_ptr<TRTFItem> item(new TRTFItem(nullptr, nullptr, kind));  // no tree: it would become the root
  TRTFItem* child = item.get();
  FItems.push_back(std::move(item));
  child->FParent = this;
  child->FTree = FTree;
  child->FSpecial = FSpecial;
  child->FIndex = static_cast<int32_t>(FItems.size() - 1);
  return child;
}

TRTFItem* TRTFItem::AddControl(const QByteArray& control) {
  TRTFItem* item = AddItem(rikControl);
  item->FText = control;
  return item;
}

void TRTFItem::AddText(const QString& text) {
  if (text.isEmpty()) return;
  const QByteArray rtf = EscapeRTFText(text);
  qsizetype pos = -1;
  ReadRTF(rtf, pos);
}

TRTFItem* TRTFItem::AddTextBytes(const QByteArray& bytes) {
  if (bytes.isEmpty()) return nullptr;
  TRTFItem* item = AddItem(rikText);
  item->FText = bytes;
  return item;
}

TRTFItem* TRTFItem::FindCtrl(const QByteArray& search) const {
  for (const auto& child : FItems) {
    if (child->FKind == rikControl && child->Control() == search) return child.get();
  }
  return nullptr;
}

void TRTFItem::SetSpecial(TRTFSpecial special) {
  std::vector<TRTFItem*> pending{this};
  while (!pending.empty()) {
    TRTFItem* item = pending.back();
    pending.pop_back();
    item->FSpecial = special;
    for (const auto& child : item->FItems) pending.push_back(child.get());
  }
}

void TRTFItem::ReadRTF(const QByteArray& rtf, qsizetype& pos) {
  TRTFItem* group = this;
  RtfTokenizer tokenizer(rtf, std::max<qsizetype>(pos + 1, 0));
  while (true) {
    switch (tokenizer.Next()) {
      case RtfTokenizer::Token::kEnd:
        pos = tokenizer.Position();
        return;
      case RtfTokenizer::Token::kGroupStart: {
        TRTFItem* child = group->AddItem(rikGroup);
        child->FClosed = false;
        group = child;
        break;
      }
      case RtfTokenizer::Token::kGroupEnd:
        group->FClosed = true;
        if (group == this) {
          pos = tokenizer.Position();
          return;
        }
        group = group->FParent;
        break;
      case RtfTokenizer::Token::kText:
        group->AddItem(rikText)->FText = SharedText(tokenizer.Text());
        break;
      case RtfTokenizer::Token::kBinary:
        group->AddItem(rikBinary)->FText = tokenizer.Text().toByteArray();
        break;
      case RtfTokenizer::Token::kControl: {
        const QByteArrayView text = tokenizer.Text();
        TRTFItem* control = group->AddItem(rikControl);
        control->FText = SharedText(text);
        if (text.size() == 1 && text.at(0) == '*') {
          group->FSpecial = rsComment;
          control->FSpecial = rsComment;
        } else if (text.size() >= 4) {
          const TRTFSpecial special = SpecialOfDestination(text);
          if (special != rsNormal) group->SetSpecial(special);
        }
        break;
      }
    }
  }
}

RtfTokenizer::Token RtfTokenizer::Next() {
  const char* s = rtf_.data();
  const qsizetype n = rtf_.size();
  if (pending_binary_ >= 0) {
    const qsizetype count = std::min(pending_binary_, n - pos_);
    start_ = pos_;
    text_ = QByteArrayView(s + pos_, count);
    pos_ += count;
    pending_binary_ = -1;
    return Token::kBinary;
  }
  buffer_.clear();
  start_ = pos_;
  // Text runs gather escaped characters, so they end only at a group, a control or the end. A
  // text of one unbroken piece is handed out in place; only a text of several pieces is copied
  // together in buffer_.
  const char* piece = nullptr;  // the first piece, not yet copied
  qsizetype piece_size = 0;
  auto add_piece = [&](const char* p, qsizetype size) {
    if (piece == nullptr && buffer_.empty()) {
      piece = p;
      piece_size = size;
      return;
    }
    if (piece != nullptr) {
      buffer_.assign(piece, static_cast<size_t>(piece_size));
      piece = nullptr;
    }
    buffer_.append(p, static_cast<size_t>(size));
  };
  auto has_text = [&] { return piece != nullptr || !buffer_.empty(); };
  while (pos_ < n) {
    const char c = s[pos_];
    if (c == '{' || c == '}') {
      if (has_text()) break;
      start_ = pos_++;
      return c == '{' ? Token::kGroupStart : Token::kGroupEnd;
    }
    if (c == '\r' || c == '\n') {
      ++pos_;
      continue;
    }
    if (c != '\\') {
      const qsizetype run = pos_;
      while (pos_ < n && !kTextStop.stop[static_cast<unsigned char>(s[pos_])]) ++pos_;
      add_piece(s + run, pos_ - run);
      continue;
    }
    // a backslash
    const char d = pos_ + 1 < n ? s[pos_ + 1] : '\0';
    if (pos_ + 1 < n && (d == '\\' || d == '{' || d == '}')) {
      add_piece(s + pos_ + 1, 1);
      pos_ += 2;
      continue;
    }
    if (pos_ + 1 < n && d == '\'') {
      qsizetype p = pos_ + 2;
      int value = 0, digits = 0;
      while (digits < 2 && p < n && HexValue(s[p]) >= 0) {
        value = value * 16 + HexValue(s[p++]);
        ++digits;
      }
      const char byte = digits == 0 ? ' ' : static_cast<char>(value);
      if (piece != nullptr) {
        buffer_.assign(piece, static_cast<size_t>(piece_size));
        piece = nullptr;
      }
      buffer_.push_back(byte);
      pos_ = p;
      continue;
    }
    if (has_text()) break;
    start_ = pos_;
    if (pos_ + 1 < n && IsControlSymbol(d)) {
      pos_ += 2;
      text_ = d == '\n' || d == '\r' ? QByteArrayView("par") : QByteArrayView(s + pos_ - 1, 1);
      return Token::kControl;
    }
    const qsizetype word = ++pos_;
    while (pos_ < n && IsAsciiLetter(s[pos_])) ++pos_;
    if (pos_ + 1 < n && s[pos_] == '-' && IsDigit(s[pos_ + 1])) ++pos_;
    while (pos_ < n && IsDigit(s[pos_])) ++pos_;
    text_ = QByteArrayView(s + word, pos_ - word);
    if (pos_ < n && s[pos_] == ' ') ++pos_;
    if (IsBinControl(text_)) pending_binary_ = std::max(0, RtfControlValue(text_));
    return Token::kControl;
  }
  if (piece != nullptr) {
    text_ = QByteArrayView(piece, piece_size);
    return Token::kText;
  }
  if (!buffer_.empty()) {
    text_ = QByteArrayView(buffer_.data(), static_cast<qsizetype>(buffer_.size()));
    return Token::kText;
  }
  text_ = {};
  return Token::kEnd;
}

bool RtfTokenizer::SkipGroup() {
  int depth = 1;
  while (depth > 0) {
    switch (Next()) {
      case Token::kEnd:
        return false;
      case Token::kGroupStart:
        ++depth;
        break;
      case Token::kGroupEnd:
        --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

QByteArrayView RtfControlWord(QByteArrayView text) {
  if (text.isEmpty()) return {};
  qsizetype i = 1;
  while (i < text.size() && IsAsciiLetter(text.at(i))) ++i;
  return text.first(i);
}

int RtfControlValue(QByteArrayView text) {
  const qsizetype letters = RtfControlWord(text).size();
  int value = 0;
  if (!ParseInt(text.data() + letters, text.size() - letters, value)) return 0;
  return value;
}

QByteArray TRTFItem::Control() const {
  if (FKind != rikControl || FText.isEmpty()) return {};
  qsizetype i = 1;
  while (i < FText.size() && IsAsciiLetter(FText.at(i))) ++i;
  return FText.left(i);
}

void TRTFItem::SetControl(const QByteArray& control) {
  if (FKind == rikControl) FText = control;
}

QByteArray TRTFItem::ValueStr() const {
  if (FKind != rikControl || FText.isEmpty()) return {};
  qsizetype i = 1;
  while (i < FText.size() && IsAsciiLetter(FText.at(i))) ++i;
  return FText.mid(i);
}

void TRTFItem::SetValueStr(const QByteArray& value) {
  if (FKind == rikControl) FText = Control() + value;
}

int TRTFItem::Value() const {
  if (FKind != rikControl || FText.isEmpty()) return 0;
  qsizetype i = 1;
  while (i < FText.size() && IsAsciiLetter(FText.at(i))) ++i;
  int value = 0;
  if (!ParseInt(FText.constData() + i, FText.size() - i, value)) return 0;
  return value;
}

void TRTFItem::SetValue(int value) { SetValueStr(QByteArray::number(value)); }

bool TRTFItem::IsValueOn() const { return FKind == rikControl && ValueStr() != "0"; }

bool TRTFItem::NeedsFollowingSpace() const { return NeedsSpaceBefore(NextSibling()); }

bool TRTFItem::NeedsSpaceBefore(const TRTFItem* next) const {
  if (FKind != rikControl) return false;
  // "\ " is a control without text: its blank is part of it.
  if (FText.isEmpty()) return true;
  if (next == nullptr || (next->FKind != rikText && next->FKind != rikBinary)) return false;
  // Control symbols end by themselves; a blank after them would be read back as text.
  if (FText.size() == 1 && !IsAlnum(FText.at(0))) return false;
  if (FSpecial == rsColorTbl) {
    // "\red255;" needs no blank, but text that could continue the word does.
    if (next->FKind == rikBinary || next->FText.isEmpty()) return next->FKind == rikBinary;
    const char c = next->FText.at(0);
    return IsAlnum(c) || c == ' ' || c == '-';
  }
  return true;
}

namespace {

// Appends to a byte array through a cursor: the writer adds many pieces of a few bytes, and a
// plain copy into reserved room costs less than growing the array for each of them.
// Requires: nothing else touches `out` until Finish, except between Finish and Resume.
class RtfAppender {
 public:
  explicit RtfAppender(QByteArray& out) : out_(out), size_(out.size()) {}
  RtfAppender(const RtfAppender&) = delete;
  RtfAppender& operator=(const RtfAppender&) = delete;

  void Put(const char* p, qsizetype n) {
    char* at = Room(n);
    std::memcpy(at, p, static_cast<size_t>(n));
    size_ += n;
  }
  void Put(char c) {
    *Room(1) = c;
    ++size_;
  }
  // Cuts `out` to what was written; the caller may append to it and then Resume.
  QByteArray& Finish() {
    if (out_.size() != size_) out_.resize(size_);
    return out_;
  }
  void Resume() { size_ = out_.size(); }

 private:
  char* Room(qsizetype n) {
    if (size_ + n > out_.size()) out_.resize(std::max<qsizetype>(2 * out_.size(), size_ + n + 256));
    return out_.data() + size_;
  }

  QByteArray& out_;
  qsizetype size_;  // bytes written; out_ may be longer until Finish
};

// True when the text is written as it is: no byte RTF would need to escape.
bool IsPlainRtfText(const QByteArray& text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b >= 128 || c == '\\' || c == '{' || c == '}') return false;
  }
  return true;
}

}  // namespace

void TRTFItem::WriteRTF(QByteArray& out) const {
  RtfAppender writer(out);
  auto write_leaf = [&writer](const TRTFItem& item, const TRTFItem* next) {
    switch (item.FKind) {
      case rikText:
        if (IsPlainRtfText(item.FText)) {
          writer.Put(item.FText.constData(), item.FText.size());
        } else {
          AppendEscapedRTFTextA(item.FText, writer.Finish());
          writer.Resume();
        }
        break;
      case rikControl: {
        const QByteArray& text = item.FText;
        writer.Put('\\');
        if (IsBinControl(text)) {
          // The count says how many bytes a reader takes as data: the data this tree holds. A count
          // read past the end of its text (the data then ran into the closing braces) would take
          // the braces written after the data too, and grow with every write.
          const qsizetype count = next != nullptr && next->FKind == rikBinary ? next->FText.size() : 0;
          if (RtfControlValue(text) != count) {
            const QByteArray counted = "bin" + QByteArray::number(count);
            writer.Put(counted.constData(), counted.size());
            if (item.NeedsSpaceBefore(next)) writer.Put(' ');
            break;
          }
        }
        writer.Put(text.constData(), text.size());
        if ((text.size() == 3 && std::memcmp(text.constData(), "par", 3) == 0) ||
            (text.size() == 4 && std::memcmp(text.constData(), "line", 4) == 0)) {
          writer.Put("\r\n", 2);
        } else if (item.NeedsSpaceBefore(next)) {
          writer.Put(' ');
        }
        break;
      }
      case rikBinary:
        writer.Put(item.FText.constData(), item.FText.size());
        break;
      case rikGroup:
        break;
    }
  };
  if (FKind != rikGroup) {
    write_leaf(*this, NextSibling());
    writer.Finish();
    return;
  }
  std::vector<std::pair<const TRTFItem*, size_t>> stack;
  writer.Put('{');
  stack.emplace_back(this, 0);
  while (!stack.empty()) {
    auto& [group, index] = stack.back();
    if (index >= group->FItems.size()) {
      writer.Put('}');
      stack.pop_back();
      continue;
    }
    const TRTFItem* child = group->FItems[index++].get();
    if (child->FKind == rikGroup) {
      writer.Put('{');
      stack.emplace_back(child, 0);
    } else {
      write_leaf(*child, index < group->FItems.size() ? group->FItems[index].get() : nullptr);
    }
  }
  writer.Finish();
}

QByteArray TRTFItem::RTF() const {
  QByteArray out;
  out.reserve(4096);
  WriteRTF(out);
  return out;
}

QString TRTFItem::Plain() const { return PlainOf(*this); }

TRTFItem* TRTFItem::NextSibling() const {
  if (FParent == nullptr) return nullptr;
  const auto next = static_cast<size_t>(FIndex) + 1;
  return next < FParent->FItems.size() ? FParent->FItems[next].get() : nullptr;
}

TRTFItem* TRTFItem::PrevSibling() const {
  if (FParent == nullptr || FIndex == 0) return nullptr;
  return FParent->FItems[static_cast<size_t>(FIndex) - 1].get();
}

int TRTFItem::Level() const {
  int level = 0;
  for (const TRTFItem* p = FParent; p != nullptr; p = p->FParent) ++level;
  return level;
}

// Kept by the parent on every change of its list, so sibling steps cost no search.
int TRTFItem::Index() const { return FParent == nullptr ? 0 : FIndex; }

void TRTFItem::SetIndex(int index) {
  if (FParent == nullptr) return;
  auto& items = FParent->FItems;
  const int from = Index();
  index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
  if (from == index) return;
  std::unique_ptr<TRTFItem> self = std::move(items[static_cast<size_t>(from)]);
  items.erase(items.begin() + from);
  items.insert(items.begin() + index, std::move(self));
  FParent->Renumber(static_cast<size_t>(std::min(from, index)), static_cast<size_t>(std::max(from, index)) + 1);
}

// ---------------------------------------------------------------------------------------------
// TRTFTree

TRTFTree::TRTFTree() { new TRTFItem(this, nullptr); }

TRTFTree::~TRTFTree() = default;

void TRTFTree::Clear() {
  FItem.reset();
  new TRTFItem(this, nullptr);
}

QByteArray TRTFTree::RTF() const { return FItem ? FItem->RTF() : QByteArray(); }

void TRTFTree::SetRTF(const QByteArray& rtf) {
  if (!HasRTFHeaderA(rtf)) {
    SetPlain(text::internal::DecodeCp1252(rtf));
    return;
  }
  FItem.reset();
  qsizetype pos = rtf.indexOf('{');
  if (pos < 0) return;
  TRTFItem* root = new TRTFItem(this, nullptr);
  root->FClosed = false;
  root->ReadRTF(rtf, pos);
}

namespace {

// RTF is nearly always 7-bit (the writer escapes other bytes), and for 7-bit text code page 1252
// and Latin-1 agree: the library's bulk conversions then do the work. Plain loops, so the
// compiler can vectorise them.
bool IsAscii(QByteArrayView bytes) {
  unsigned char any = 0;
  for (const char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

bool IsAscii(QStringView text) {
  char16_t any = 0;
  for (const QChar c : text) any |= c.unicode();
  return any < 0x80;
}

}  // namespace

QString TRTFTree::RTFW() const {
  const QByteArray rtf = RTF();
  return IsAscii(rtf) ? QString::fromLatin1(rtf) : text::internal::DecodeCp1252(rtf);
}

void TRTFTree::SetRTFW(const QString& rtf) {
  if (HasRTFHeader(rtf)) {
    SetRTF(IsAscii(rtf) ? rtf.toLatin1() : text::internal::EncodeCp1252(rtf));
  } else {
    SetPlain(rtf);
  }
}

QString TRTFTree::Plain() const { return FItem ? FItem->Plain() : QString(); }

void TRTFTree::SetPlain(const QString& text) {
  Clear();
  FItem->AddControl(QByteArrayLiteral("rtf1"));
  FItem->AddText(text);
}

void TRTFTree::AddStdRTF() {
  Clear();
  FItem->AddControl(QByteArrayLiteral("rtf1"));
  FItem->AddControl(QByteArrayLiteral("ansi"));
  FItem->AddControl(QByteArrayLiteral("ansicpg1252"));
  int font = EnsureFont(QByteArrayLiteral("Arial"));
  if (!FDefFontName.isEmpty()) font = EnsureFont(FDefFontName);
  EnsureColor(0);
  EnsureColor(0xFFFFFF);
  FItem->AddControl("deff" + QByteArray::number(font));
}

TRTFItem* TRTFTree::FindTable(TRTFSpecial special) const {
  if (!FItem) return nullptr;
  for (const auto& child : FItem->FItems) {
    if (child->FKind == rikGroup && child->FSpecial == special) return child.get();
  }
  return nullptr;
}

TRTFItem* TRTFTree::EnsureTable(TRTFSpecial special, const QByteArray& control) {
  if (!FItem) Clear();
  TRTFItem* table = FindTable(special);
  if (table == nullptr) {
    table = FItem->AddGroup();
    table->SetSpecial(special);
  }
  TRTFItem* head = table->FindCtrl(control);
  if (head == nullptr) head = table->AddControl(control);
  head->SetIndex(0);
  return table;
}

int TRTFTree::EnsureFont(const QByteArray& name) {
  TRTFItem* table = EnsureTable(rsFontTbl, QByteArrayLiteral("fonttbl"));
  const QString wanted = text::internal::DecodeCp1252(name);
  int largest = -1;
  for (const auto& entry : table->FItems) {
    if (entry->FKind != rikGroup) continue;
    const TRTFItem* f = entry->FindCtrl(QByteArrayLiteral("f"));
    if (f == nullptr) continue;
    const int number = f->Value();
    for (auto it = entry->FItems.rbegin(); it != entry->FItems.rend(); ++it) {
      if ((*it)->FKind != rikText) continue;
      QByteArray text = (*it)->FText;
      if (text.endsWith(';')) text.chop(1);
      if (QString::compare(text::internal::DecodeCp1252(text), wanted, Qt::CaseInsensitive) == 0) return number;
    }
    largest = std::max(largest, number);
  }
  const int number = largest + 1;
  QByteArray written = name;
  QByteArray family = "nil";
  int charset = -1;
  for (const FontFamily& known : kFontFamilies) {
    if (name.compare(QByteArray(known.name), Qt::CaseInsensitive) == 0) {
      written = known.name;
      family = known.family;
      charset = known.charset;
      break;
    }
  }
  TRTFItem* entry = table->AddGroup();
  entry->AddControl("f" + QByteArray::number(number));
  entry->AddControl("f" + family);
  if (charset >= 0) entry->AddControl("fcharset" + QByteArray::number(charset));
  entry->AddTextBytes(written + ';');
  return number;
}

namespace {

// Walks the entries of a colour table; `visit` gets the entry index and its RGB colour and
// answers true to stop. Components missing from an entry count as 0 (the reading of RTF); an
// empty first entry (the "auto" colour) thus reads as black. Answers the number of entries.
template <typename Visit>
int WalkColorTable(const TRTFItem& table, Visit visit) {
  int index = -1;
  uint32_t red = 0, green = 0, blue = 0;
  for (int i = 1; i < table.Count(); ++i) {
    const TRTFItem* child = table.Items(i);
    if (child->Kind() == rikControl) {
      const QByteArray control = child->Control();
      const auto component = static_cast<uint32_t>(std::clamp(child->Value(), 0, 255));
      if (control == "red")
        red = component;
      else if (control == "green")
        green = component;
      else if (control == "blue")
        blue = component;
    } else if (child->Kind() == rikText) {
      for (const char c : child->Text()) {
        if (c != ';') continue;
        ++index;
        if (visit(index, red | (green << 8) | (blue << 16))) return index;
        red = green = blue = 0;
      }
    }
  }
  return index;
}

}  // namespace

int TRTFTree::EnsureColor(uint32_t color) {
  const uint32_t rgb = ColorToRGB(static_cast<TColor>(color));
  TRTFItem* table = EnsureTable(rsColorTbl, QByteArrayLiteral("colortbl"));
  int found = -1;
  const int last = WalkColorTable(*table, [&](int index, uint32_t entry) {
    if (entry != rgb) return false;
    found = index;
    return true;
  });
  if (found >= 0) return found;
  table->AddControl("red" + QByteArray::number(rgb & 0xFF));
  table->AddControl("green" + QByteArray::number((rgb >> 8) & 0xFF));
  table->AddControl("blue" + QByteArray::number((rgb >> 16) & 0xFF));
  table->AddTextBytes(QByteArrayLiteral(";"));
  return last + 1;
}

uint32_t TRTFTree::GetColor(int index, uint32_t def) const {
  const TRTFItem* table = FindTable(rsColorTbl);
  if (table == nullptr || index < 0) return def;
  uint32_t result = def;
  WalkColorTable(*table, [&](int i, uint32_t entry) {
    if (i != index) return false;
    result = entry;
    return true;
  });
  return result;
}

QByteArray TRTFTree::Font(int index) const {
  const QByteArray kDefault = QByteArrayLiteral("Arial");
  const TRTFItem* table = FindTable(rsFontTbl);
  if (table == nullptr) return kDefault;
  for (const auto& entry : table->FItems) {
    if (entry->FKind != rikGroup || entry->FItems.empty()) continue;
    const TRTFItem* first = entry->FItems.front().get();
    if (first->FKind != rikControl || first->Control() != "f" || first->Value() != index) continue;
    // The name may be split by nested groups ("Arial{\*\panose ...};"): join the direct text runs.
    QByteArray name;
    for (const auto& child : entry->FItems) {
      if (child->FKind == rikText) name += child->FText;
    }
    name = name.trimmed();
    if (!name.endsWith(';')) return kDefault;
    name.chop(1);
    return name.isEmpty() ? kDefault : name;
  }
  return kDefault;
}

TRTFItem* TRTFTree::FindCtrl(const QByteArray& search) const {
  if (!FItem) return nullptr;
  std::vector<std::pair<const TRTFItem*, size_t>> stack;
  stack.emplace_back(FItem.get(), 0);
  while (!stack.empty()) {
    auto& [group, index] = stack.back();
    if (index >= group->FItems.size()) {
      stack.pop_back();
      continue;
    }
    TRTFItem* child = group->FItems[index++].get();
    if (child->FKind == rikGroup) {
      stack.emplace_back(child, 0);
    } else if (child->FKind == rikControl && child->Control() == search) {
      return child;
    }
  }
  return nullptr;
}

int TRTFTree::CodePage() const {
  if (!FItem) return 1252;
  const TRTFItem* cpg = FItem->FindCtrl(QByteArrayLiteral("ansicpg"));
  return cpg != nullptr && cpg->Value() > 0 ? cpg->Value() : 1252;
}
