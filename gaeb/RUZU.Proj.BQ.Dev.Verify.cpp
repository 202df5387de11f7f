// The numbering mask (TOZ) and the verification of a BQ before it is written. Verification runs
// before every bid, on BQs of 50,000 items: one pass over the tree, the numbers seen kept in hash
// sets, no searches in the tree.
#include <algorithm>
#include <limits>

#include <QSet>

#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.h"

namespace {

using TOZrec = TBQOZinfo::TOZrec;

// Part sizes are bytes, so a longer length is held at 255 instead of wrapping: 300 gives 255, not
// 44.
uint8_t ClampByte(qsizetype value) {
  return static_cast<uint8_t>(std::clamp<qsizetype>(value, 0, std::numeric_limits<uint8_t>::max()));
}

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The range test comes first because the set has places for the codes 0 to 255 only; a character
// beyond them counts as not allowed.
bool InSet(const TProjectDevice::CharSet& set, QChar c) { return c.unicode() < 256 && set.test(c.unicode()); }

// The next item after `item` in tree order below `root`, nullptr after the last.
TBQItem* NextInTree(TBQItem* item, TBQItem* root) {
  // Children come before siblings, so a parent is visited before its descendants. Verifier relies
  // on this order when it carries the ancestors' parts along.
  if (TBQItem* child = item->FirstChild()) return child;
  // An item without a next sibling hands the search to its parent. The climb stops at `root`, so
  // the siblings of `root` are not reached.
  while (item && item != root) {
    if (TBQItem* next = item->NextSibling()) return next;
    item = item->ParentItem();
  }
  return nullptr;
}

// Leading blanks and control characters off.
QString TrimLeft(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] <= u' ') ++i;
  return text.mid(i);
}

// Used before an OZ is cut into segments, so blanks on the left have to stay: they hold the
// columns in place.
QString TrimRight(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && text[n - 1] <= u' ') --n;
  return text.left(n);
}

// `oz` cut into consecutive segments of the mask's part sizes (segments past its end are empty).
std::vector<QString> CutOZ(const TOZ& mask, const QString& oz) {
  // Segment i belongs to mask.OZ[i], also when it is empty. With part sizes 2, 2 and 4, "0102  10"
  // gives "01", "02" and "  10"; characters past the mask's total size are dropped.
  std::vector<QString> segments;
  segments.reserve(mask.OZ.size());
  qsizetype pos = 0;
  for (const TOZrec& part : mask.OZ) {
    segments.push_back(pos < oz.size() ? oz.mid(pos, part.Size) : QString());
    pos += part.Size;
  }
  return segments;
}

int64_t Arg(int value) { return value; }

}  // namespace

// ---- TOZ ----------------------------------------------------------------------------------------------

TOZ TOZ::Create(const QString& mask) {
  TOZ oz;
  oz.SetMask(mask);
  return oz;
}

TOZ TOZ::Create(const std::vector<TOZrec>& parts) {
  TOZ oz;
  // The parts are taken in the order given, neither merged nor sorted; a caller who needs the
  // order calls Sort.
  oz.OZ = parts;
  return oz;
}

TOZ TOZ::Create(const std::vector<TOZpart>& parts) {
  TOZ oz;
  oz.OZ.reserve(parts.size());
  for (const TOZpart& part : parts) oz.OZ.push_back(part.OZR);
  return oz;
}

int TOZ::Find(TBQOZinfo::TOZKind kind, int level) const {
  // A level tells structure parts apart and nothing else. Position and index parts are stored by
  // Ensure with level 0, so the level asked for is ignored for them.
  if (kind != TBQOZinfo::ozkStruct) level = 0;
  for (size_t i = 0; i < OZ.size(); ++i)
    if (OZ[i].Kind == kind && OZ[i].Level == level) return static_cast<int>(i);
  return -1;
}

bool TOZ::Find(TBQOZinfo::TOZKind kind, int level, int& index) const {
  // `index` is overwritten on failure too, with -1.
  index = Find(kind, level);
  return index >= 0;
}

// Finds the part or appends it. Appending leaves the indexes handed out before valid but may move
// the parts in memory, so callers keep an index and take a reference only after their last Ensure.
int TOZ::Ensure(TBQOZinfo::TOZKind kind, int level) {
  // The level is stored in a byte; levels above 255 share the part of level 255.
  const int level_key = kind == TBQOZinfo::ozkStruct ? std::clamp(level, 0, 255) : 0;
  const int found = Find(kind, level_key);
  if (found >= 0) return found;
  TOZrec part;
  part.Kind = kind;
  part.Level = static_cast<uint8_t>(level_key);
  OZ.push_back(part);
  return static_cast<int>(OZ.size()) - 1;
}

int TOZ::CountKind(TBQOZinfo::TOZKind kind) const {
  return static_cast<int>(std::count_if(OZ.begin(), OZ.end(), [kind](const TOZrec& p) { return p.Kind == kind; }));
}

int TOZ::TotalSize() const {
  int size = 0;
  for (const TOZrec& part : OZ) size += part.Size;
  return size;
}

QString TOZ::GetMask() const {
  QString mask;
  // Counts the structure parts that have a size, not their levels: levels 1 and 3 with two
  // characters each and a position of four give "1122PPPP".
  int struct_no = 0;
  for (const TOZrec& part : OZ) {
    if (part.Size == 0) continue;
    QChar c;
    switch (part.Kind) {
      case TBQOZinfo::ozkStruct:
        // More than nine levels only come from broken files; their digits run on past "9".
        c = QChar(u'0' + ++struct_no);
        break;
      case TBQOZinfo::ozkPosition:
        c = u'P';
        break;
      case TBQOZinfo::ozkIndex:
        c = u'I';
        break;
    }
    mask += QString(part.Size, c);
  }
  return mask;
}

// Each accepted character adds one to the size of its part: "11223PPPPI" gives structure levels of
// 2, 2 and 1, a position of 4 and an index of 1. The characters of a part need not stand together.
void TOZ::SetMask(const QString& mask) {
  OZ.clear();
  for (QChar c : mask) {
    int index = -1;
    if (c >= u'1' && c <= u'5') {
      index = Ensure(TBQOZinfo::ozkStruct, c.unicode() - u'0');
    } else if (c == u'P') {
      index = Ensure(TBQOZinfo::ozkPosition, 0);
    } else if (c == u'I') {
      index = Ensure(TBQOZinfo::ozkIndex, 0);
      // The mask text has no sign for letters in a part; the index is the one part marked as
      // alphanumeric here.
      OZ[static_cast<size_t>(index)].IsAlpha = true;
    } else {
      continue;
    }
    TOZrec& part = OZ[static_cast<size_t>(index)];
    // Stops at 255, since one more would wrap the byte to 0 and make the part look empty.
    if (part.Size < std::numeric_limits<uint8_t>::max()) ++part.Size;
  }
}

// Names go to the structure parts in the order they stand in OZ, so the parts must be sorted
// first. With fewer names than levels the remaining parts keep their names; surplus names are
// ignored.
void TOZ::SetStructNames(const QStringList& names) {
  qsizetype n = 0;
  for (TOZrec& part : OZ) {
    if (part.Kind != TBQOZinfo::ozkStruct) continue;
    if (n >= names.size()) return;
    part.Name = names[n++];
  }
}

// Orders by the enum value of the kind, then by level. With `compress`, parts without a size go
// first. Indexes taken from Find or Ensure before the call no longer hold afterwards.
void TOZ::Sort(bool compress) {
  if (compress) std::erase_if(OZ, [](const TOZrec& p) { return p.Size == 0; });
  std::stable_sort(OZ.begin(), OZ.end(), [](const TOZrec& a, const TOZrec& b) {
    if (a.Kind != b.Kind) return a.Kind < b.Kind;
    return a.Level < b.Level;
  });
}

// ---- Verification ---------------------------------------------------------------------------------

namespace {

// The state of one verification: the mask being computed and the numbers seen.
class Verifier {
 public:
  Verifier(TProjectDevice& dev, TItemErrors& errors) : dev_(dev), errors_(errors) {}

  // Must be called in tree order, since CheckParentParts compares an item with what earlier calls
  // left in parents_.
  void Visit(TBQItem& item, bool check_parts) {
    bool numbered_ok = true;
    if (dev_.IsNumberedItem(item)) {
      const TItemKind kind = item.Kind();
      // The bound keeps a kind outside the enum's range from writing past the counter array.
      if (kind < kItemKindCount) ++scanned_[kind];
      switch (kind) {
        case ikStruct:
          numbered_ok = CheckNumber(item, mask_.Ensure(TBQOZinfo::ozkStruct, item.Level()), false);
          break;
        case ikPosition:
        case ikMarkup:
          // Markups share the position part of the mask. An index part is accepted only if the
          // device allows index characters at all.
          numbered_ok = CheckNumber(item, mask_.Ensure(TBQOZinfo::ozkPosition, 0), dev_.OZMaxIndexLen > 0);
          break;
        case ikSubDescr: {
          TBQItem* parent = item.ParentItem();
          if (!parent || !parent->IsSumDescr()) errors_.AddCriticalError(&item, LangProjObj::sERROR_UB_WITHOUT_LB());
          break;
        }
        case ikPerformMain:
          CheckPerformNo(item);
          break;
        case ikPerformText: {
          TBQItem* parent = item.ParentItem();
          if (!parent || parent->Kind() != ikPerformMain)
            errors_.AddCriticalError(&item, LangProjObj::sERROR_AT_WITHOUT_AB());
          break;
        }
        default:
          break;
      }
    }
    // Runs for unnumbered kinds as well, and after the number check, so its errors follow those on
    // the number.
    dev_.CheckItem(item);
    const TItemKind kind = item.Kind();
    // An unnumbered item has been reported once already; the parts check would only repeat it.
    if (check_parts && numbered_ok && (kind == ikStruct || kind == ikPosition || kind == ikMarkup))
      CheckParentParts(item);
  }

  TOZ& Mask() { return mask_; }
  const TItemKindCountAr& Scanned() const { return scanned_; }

 private:
  // The number check of a structure, position or markup item; false when the item has no number.
  bool CheckNumber(TBQItem& item, int part, bool index_allowed) {
    // `part` is an index and not a reference because the Ensure calls below may move the parts. An
    // item without a number is still counted.
    ++mask_.OZ[static_cast<size_t>(part)].ItemCount;
    const QStringList no = item.NoParts();
    const int n = static_cast<int>(no.size());
    const int level = item.Level();
    if (n == 0) {
      errors_.AddCriticalError(&item, LangProjObj::sERROR_ITEM_HAS_NO_NR());
      return false;
    }
    // A number has one part per level, and with an index one more: at level 3 both "01.02.0010"
    // and "01.02.0010.A" pass.
    if (level != n && !(index_allowed && n == level + 1))
      errors_.AddCriticalError(&item, LangProjObj::sERROR_POS_NR_DIFFERS_FROM_HIERARCHY_LOW());
    // The item's own part goes to its own mask part, each part above it to the structure level
    // above.
    int counter = level;
    const bool is_struct = item.Kind() == ikStruct;
    // Walks from the item's own part upwards. For position "01.02.0010" at level 3, "0010" goes to
    // the position part, "02" to structure level 2 and "01" to level 1. A number with too few
    // parts is lined up from the item's level: "01.10" at level 3 puts "01" on structure level 2.
    for (int i = std::min(n, level) - 1; i >= 0; --i, --counter) {
      const bool own = i == std::min(n, level) - 1;
      const int target =
          own && !is_struct ? mask_.Ensure(TBQOZinfo::ozkPosition, 0) : mask_.Ensure(TBQOZinfo::ozkStruct, counter);
      CheckPart(item, no[i], target, false);
    }
    // The index is the part right after the item's own, which is no[level] as the list counts from
    // 0.
    if (index_allowed && level < n) CheckPart(item, no[level], mask_.Ensure(TBQOZinfo::ozkIndex, 0), true);
    // The point keeps "1.12" and "11.2" apart. Case is ignored, but leading zeros count, so "01"
    // and "1" are two numbers.
    const QString key = no.join(u'.').toCaseFolded();
    if (numbers_.contains(key))
      errors_.AddCriticalError(&item, LangProjObj::sERROR_NR_DOUBLE());
    else
      numbers_.insert(key);
    // True even if errors were added: the item has a number, so its parts can still be compared
    // with those of its ancestors.
    return true;
  }

  // Checks one part of a number and widens the mask part to hold it. The reference below stays
  // valid because no Ensure is called in here.
  void CheckPart(TBQItem& item, const QString& text, int part, bool is_index) {
    if (text.isEmpty()) {
      errors_.AddCriticalError(&item, LangProjObj::sERROR_NR_PART_IS_EMPTY());
      return;
    }
    TOZrec& rec = mask_.OZ[static_cast<size_t>(part)];
    const TProjectDevice::CharSet& allowed = is_index ? dev_.OZIdxChars : dev_.OZchars;
    for (QChar c : text) {
      if (!InSet(allowed, c)) {
        // The message shows the whole text, so one report per text is enough.
        errors_.AddCriticalError(&item, LangProjObj::sERROR_SIGNS_NOT_ALLOWED_NR_1s({text}));
        break;
      }
      // One letter in one item marks the part for the whole BQ; nothing sets it back.
      if (!IsDigit(c)) rec.IsAlpha = true;
    }
    if (is_index && text.size() > dev_.OZMaxIndexLen)
      errors_.AddCriticalError(&item, LangProjObj::sERROR_POSINDEX_TO_LONG_2sd({text, Arg(dev_.OZMaxIndexLen)}));
    // The longest text sets the size: "10" and "0010" give 4.
    rec.Size = std::max(rec.Size, ClampByte(text.size()));
  }

  // These numbers have a set of their own and do not enter the mask, so one may equal an item
  // number without being a duplicate.
  void CheckPerformNo(TBQItem& item) {
    const QString full_no = item.FNo().AsString().trimmed();
    QString no = full_no;
    for (QChar c : no) {
      if (!InSet(dev_.OZPerformChars, c)) {
        errors_.AddCriticalError(&item, LangProjObj::sERROR_SIGNS_NOT_ALLOWED_NR_1s({no}));
        break;
      }
    }
    // Measured before the leading zeros go: "0012" counts as four characters.
    if (no.size() > dev_.OZMaxPerformLen)
      errors_.AddCriticalError(&item,
                               LangProjObj::sERROR_PD_NR_TO_LONG_2dd({int64_t{no.size()}, Arg(dev_.OZMaxPerformLen)}));
    // 0012 and 12 are one number; "0" stays "0".
    qsizetype cut = 0;
    while (no.size() - cut >= 2 && (no[cut] == u'0' || no[cut] == u' ')) ++cut;
    no = no.mid(cut);
    if (no.isEmpty()) {
      errors_.AddCriticalError(&item, LangProjObj::sERROR_ITEM_HAS_NO_NR());
    } else {
      const QString key = no.toCaseFolded();
      // The comparison uses the shortened number, the message the number as entered.
      if (perform_numbers_.contains(key))
        errors_.AddCriticalError(&item, LangGAEB::sERROR_PERFORMDESCR_NR_DOUBLE_1s({full_no}));
      else
        perform_numbers_.insert(key);
    }
    dev_.CheckPerformDescr(item);
  }

  // The parts of an item's number against the parts of its ancestors (one entry per level above).
  void CheckParentParts(TBQItem& item) {
    const int level = item.Level();
    const QStringList no = item.NoParts();
    // Keeps the entries of the levels above the item and drops those of the branch just left.
    // After "01.01.0010" at level 3, an item "01.02" at level 2 keeps "01", is compared with it
    // and adds "02".
    if (static_cast<int>(parents_.size()) > level - 1) parents_.resize(static_cast<size_t>(std::max(level - 1, 0)));
    // The number must be longer than the list of ancestors, which also keeps the index in the loop
    // below within range.
    if (parents_.size() < static_cast<size_t>(no.size())) {
      for (size_t i = 0; i < parents_.size(); ++i) {
        if (parents_[i].compare(no[static_cast<qsizetype>(i)], Qt::CaseInsensitive) != 0) {
          errors_.AddCriticalError(&item, LangProjObj::sERROR_NoPartsMismatch_1s({JoinParents()}));
          break;
        }
      }
      // The own part at the item's level; a number shorter than its level (reported above) gives
      // its last part.
      parents_.push_back(no[std::min<qsizetype>(std::max(level - 1, 0), no.size() - 1)]);
    } else {
      // Nothing is added here, so deeper items are compared with the entries of the levels above
      // this one.
      errors_.AddCriticalError(&item, LangProjObj::sERROR_NoPartsTooShort());
    }
  }

  QString JoinParents() const {
    QStringList parts;
    for (const QString& p : parents_) parts << p;
    return parts.join(u'.');
  }

  TProjectDevice& dev_;
  TItemErrors& errors_;
  // Parts stand in the order they were first met; VerifyBQ sorts its copy after the walk.
  TOZ mask_;
  TItemKindCountAr scanned_{};
  QSet<QString> numbers_;          // item numbers seen, case-folded
  QSet<QString> perform_numbers_;  // performance-description numbers seen, leading zeros off
  std::vector<QString> parents_;   // the number parts of the ancestors of the item visited
};

}  // namespace

// Takes any item of the BQ and verifies the whole BQ. FErrors is not emptied here, so critical
// errors already in it make the run fail too. FOZ is replaced even when the call ends in an
// exception.
void TProjectDevice::VerifyBQ(TBQItem& item) {
  const bool check_parts = CheckOZNoPartsHierachy;
  TBQItem* root = item.BQ();
  if (!root) root = &item;
  FScannedItems = {};
  CheckBQ(*root);

  Verifier verifier(*this, *FErrors);
  // Starts below the root: the BQ item itself is passed to CheckBQ and AfterVerifyBQ, not to
  // Visit.
  for (TBQItem* i = root->FirstChild(); i; i = NextInTree(i, root)) verifier.Visit(*i, check_parts);
  FScannedItems = verifier.Scanned();

  TOZ mask = verifier.Mask();
  // Sorted and freed of empty parts before the names are set, since the names are given out by
  // order.
  mask.Sort(true);
  if (TBQOptBQData* data = root->BQData()) mask.SetStructNames(data->OZInfos()->OZStructNames());
  const int size = mask.TotalSize();
  const int structs = mask.CountKind(TBQOZinfo::ozkStruct);
  if (size < 1) FErrors->AddCriticalError(LangProjObj::sERROR_OZ_MASK_ZERO());
  if (size > OZMaxLen) FErrors->AddCriticalError(LangProjObj::sERROR_OZ_MASK_TO_LONG_2dd({Arg(size), Arg(OZMaxLen)}));
  if (structs > OZMaxStructs)
    FErrors->AddCriticalError(LangProjObj::sERROR_OZ_MASK_HIERARCHIE_2dd({Arg(structs), Arg(OZMaxStructs)}));

  // CheckOZMask compares the wanted masks with FOZ and may replace it, so the computed mask has to
  // be in place first.
  FOZ = std::move(mask);
  CheckOZMask();
  // Called before the errors are counted, so a critical error added there still stops the write.
  AfterVerifyBQ(*root);

  if (FErrors->CriticalCount() > 0) {
    if (FOnVerifyError) {
      FOnVerifyError(*this, *FErrors);
      // The handler has been given the errors, but the caller must not go on to write, hence an
      // exception in this case as well.
      throw EAbort();
    }
    throw EReportErrors(FErrors->Errors());
  }
}

void TProjectDevice::CheckPerformDescr(TBQItem& item) {
  TBQItem* child = item.FirstChild();
  if (!child) {
    FErrors->AddCriticalError(&item, LangProjObj::sERROR_AB_WITHOUT_AT());
    return;
  }
  // Counts every child, also the valid ones: an invalid third child without a number is reported
  // as "3".
  for (int position = 1; child; child = child->NextSibling(), ++position) {
    if (child->Kind() == ikPerformText) continue;
    QString no = child->FNo().AsString().trimmed();
    if (no.isEmpty()) no = QString::number(position);
    FErrors->AddCriticalError(&item, LangProjObj::sERROR_Invalid_Item_AB({no}));
  }
}

// Tests whether `requested` can hold the numbers of the BQ, for which FOZ is the measure. FOZ is
// replaced only on success. `report` decides whether failures go to FErrors; the last message is
// kept in FOZFailText either way.
TOZFreeFails TProjectDevice::MapOZ(const TOZ& requested, const QString& invalid_text, const QString& alpha_text,
                                   bool report) {
  TOZFreeFails fails;
  auto compare = [&](int have, int want) {
    // A part the BQ does not use demands nothing of the requested mask.
    if (have < 0) return;
    const TOZrec& mine = FOZ.OZ[static_cast<size_t>(have)];
    // The requested part may be wider but not narrower: numbers of 4 characters fail against a
    // part of 3.
    if (want < 0 || requested.OZ[static_cast<size_t>(want)].Size < mine.Size) fails.Include(offCount);
    if (mine.IsAlpha && (want < 0 || !requested.OZ[static_cast<size_t>(want)].IsAlpha)) fails.Include(offAlpha);
  };
  const int levels = FOZ.CountKind(TBQOZinfo::ozkStruct);
  for (int level = 1; level <= levels; ++level)
    compare(FOZ.Find(TBQOZinfo::ozkStruct, level), requested.Find(TBQOZinfo::ozkStruct, level));
  compare(FOZ.Find(TBQOZinfo::ozkPosition, 0), requested.Find(TBQOZinfo::ozkPosition, 0));
  compare(FOZ.Find(TBQOZinfo::ozkIndex, 0), requested.Find(TBQOZinfo::ozkIndex, 0));

  QString message;
  auto form = [&](const QString& text) {
    message = text;
    if (report) FErrors->AddCriticalError(text);
  };
  if (fails.Contains(offCount)) form(SafeFormat(invalid_text, {requested.GetMask(), FOZ.GetMask()}));
  if (fails.Contains(offAlpha)) form(alpha_text);
  // The device's limits are tested only once the mask fits, so their messages do not displace the
  // reason why it does not.
  if (fails.IsEmpty()) {
    const int size = requested.TotalSize();
    const int structs = requested.CountKind(TBQOZinfo::ozkStruct);
    if (size < 1) {
      fails.Include(offLenZero);
      form(LangProjObj::sERROR_OZ_FREE_IS_ZERO_LEN());
    }
    if (size > OZMaxLen) {
      fails.Include(offMaxLen);
      form(LangProjObj::sERROR_OZ_FREE_IS_TO_LONG_2d({Arg(size), Arg(OZMaxLen)}));
    }
    if (structs > OZMaxStructs) {
      fails.Include(offMaxStruct);
      form(LangProjObj::sERROR_OZ_FREE_HIERARCHIE_2dd({Arg(structs), Arg(OZMaxStructs)}));
    }
  }
  FOZFailText = message;
  // From here numbers are padded to the requested widths instead of the narrowest possible ones.
  if (fails.IsEmpty()) FOZ = requested;
  return fails;
}

// A defined mask takes precedence over a free one; with neither, the computed mask stays.
void TProjectDevice::CheckOZMask() {
  if (FOZDefined.TotalSize() > 0) {
    MapOZ(FOZDefined, LangProjObj::sERROR_OZ_DEF_INVALID_OZ_2ss(), LangProjObj::sERROR_OZ_DEF_NEEDS_ALPHA(), true);
    return;
  }
  if (!FOZfreeIsSet) return;
  if (OZfreeIsTendered) {
    // Real tenders declare breakdowns their own numbers do not follow; the bid must still go out.
    if (MapOZ(FOZfree, LangProjObj::sERROR_OZ_FREE_INVALID_OZ_2ss(), LangProjObj::sERROR_OZ_FREE_NEEDS_ALPHA(), false)
            .IsEmpty())
      return;
    // Not a critical error, so VerifyBQ does not throw for it. MapOZ has left the computed mask in
    // FOZ.
    FErrors->AddError(LangProjObj::sHINT_OZ_TENDER_MASK_REPLACED_2ss({FOZfree.GetMask(), FOZ.GetMask()}));
    return;
  }
  const QString invalid = FOZfreeIsSetFromLVinfo ? LangProjObj::sERROR_OZ_LVINFO_INVALID_OZ_2ss()
                                                 : LangProjObj::sERROR_OZ_FREE_INVALID_OZ_2ss();
  const QString alpha =
      FOZfreeIsSetFromLVinfo ? LangProjObj::sERROR_OZ_LVINFO_NEEDS_ALPHA() : LangProjObj::sERROR_OZ_FREE_NEEDS_ALPHA();
  // Without a handler there is nobody to ask, and with critical errors present the run fails
  // anyway, so the failure is reported directly.
  if (!OnFreeOZFailed || FErrors->CriticalCount() > 0) {
    MapOZ(FOZfree, invalid, alpha, true);
    return;
  }
  constexpr int kMaxAttempts = 10;
  // The handler may set another free mask, which the next pass tries. The limit ends the loop if
  // it keeps giving unsuitable ones, and reporting is off so that failed attempts leave no
  // critical errors behind.
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const TOZFreeFails fails = MapOZ(FOZfree, invalid, alpha, false);
    if (fails.IsEmpty()) return;
    OnFreeOZFailed(*this, FOZFailText, fails);
    if (FOZfree.TotalSize() == 0) return;  // the computed mask stays in force
  }
  if (!FOZFailText.isEmpty()) FErrors->AddCriticalError(FOZFailText);
}

// ---- OZ conversions ---------------------------------------------------------------------------------

QString TProjectDevice::GetItemOZ(TBQItem* item) {
  if (!item) return {};
  const QStringList no = item->NoParts();
  const std::vector<TItemKind> chain = item->ChainKind();
  std::vector<QString> texts(FOZ.OZ.size());
  // If the number has fewer parts than the chain has items, or more than the mask has parts, no
  // text is placed and the result is blanks of the mask's width.
  if (chain.size() <= static_cast<size_t>(no.size()) && FOZ.OZ.size() >= static_cast<size_t>(no.size())) {
    int struct_level = 1;
    for (size_t i = 0; i < chain.size(); ++i) {
      int part = -1;
      if (chain[i] == ikStruct)
        part = FOZ.Find(TBQOZinfo::ozkStruct, struct_level++);
      else if (chain[i] == ikPosition || chain[i] == ikMarkup)
        part = FOZ.Find(TBQOZinfo::ozkPosition, 0);
      if (part >= 0) texts[static_cast<size_t>(part)] = no[static_cast<qsizetype>(i)];
    }
    if (item->IsNoIndexAble() && static_cast<size_t>(no.size()) > chain.size()) {
      const int part = FOZ.Find(TBQOZinfo::ozkIndex, 0);
      if (part >= 0) texts[static_cast<size_t>(part)] = no[static_cast<qsizetype>(chain.size())];
    }
  }
  QString oz;
  // With mask "1122PPPPI" and zero filling, "1.2.10" becomes "01020010" and one blank. Unused
  // parts get blanks even with zero filling, which lets the reading side tell them from a number.
  for (size_t i = 0; i < FOZ.OZ.size(); ++i) {
    const int size = FOZ.OZ[i].Size;
    const QString& text = texts[i];
    if (text.isEmpty())
      oz += QString(size, u' ');
    else
      oz += text.rightJustified(size, FOZfillZero ? u'0' : u' ');  // a longer text is not cut
  }
  return oz;
}

QString TProjectDevice::OZToDottedNo(const QString& oz) {
  QStringList parts;
  for (const QString& segment : CutOZ(FOZ, oz)) {
    // Zeros used as filling stay: "01020010" gives "01.02.0010.", while a blank-filled "  10"
    // gives "10".
    const QString part = TrimLeft(segment);
    if (!part.isEmpty()) parts << part;
  }
  return parts.isEmpty() ? QString() : parts.join(u'.') + u'.';
}

std::vector<TOZNoPart> TProjectDevice::SplitOZ(const QString& oz) {
  std::vector<TOZNoPart> result;
  const std::vector<QString> segments = CutOZ(FOZ, oz);
  for (size_t i = 0; i < segments.size(); ++i) {
    if (TrimLeft(segments[i]).isEmpty()) continue;
    const TOZrec& part = FOZ.OZ[i];
    // An index is returned with item kind ikPosition, so the part kind is needed to tell the two
    // apart. The text keeps its filling.
    result.push_back({part.Kind == TBQOZinfo::ozkStruct ? ikStruct : ikPosition, part.Kind, part.Level, segments[i]});
  }
  return result;
}

TItemKind TProjectDevice::KindFromNo(const QString& no) const {
  const std::vector<QString> segments = CutOZ(FOZ, TrimRight(no));
  // The last segment with text decides: with mask "1122PPPP", "0102" is a structure and "01020010"
  // a position. The test i-- > 0 lets the unsigned index run down to 0 without wrapping.
  for (size_t i = segments.size(); i-- > 0;) {
    if (TrimLeft(segments[i]).isEmpty()) continue;
    return FOZ.OZ[i].Kind == TBQOZinfo::ozkStruct ? ikStruct : ikPosition;
  }
  return ikStruct;
}
