// References between items: a position or markup item refers to a position of its section or to a
// performance description of its BQ by key (the target's RefKey) or, without one, by the target's
// ID. The target usually stands before the reference; one after it is found behind the earlier ones.
#include "model/RUZU.DB.Project.BQ.h"

namespace {

bool IsReferrer(TItemKind kind) { return kind == ikPosition || kind == ikMarkup; }

}  // namespace

TRefItemKind TBQItem::RefItemKind() const {
  if (FRefID().IsNull()) return rikNone;
  const uint32_t opts = OptBits();
  if (opts & (1u << ioRefToPos)) return rikPos;
  if (opts & (1u << ioRefToPerformDescr)) return rikPerform;
  return rikNone;
}

TRefLink TBQItem::RefLink() const {
  const TRefItemKind kind = RefItemKind();
  return TRefLink::Create(kind, kind == rikNone ? QString() : FRefID().AsString());
}

TRefLink TBQItem::RefToMeLink() {
  const TItemKind kind = Kind();
  TRefLink link;
  link.Kind = kind == ikPosition ? rikPos : (kind == ikPerformMain ? rikPerform : rikNone);
  if (link.Kind != rikNone) link.Ref = FRefKey().AsString();
  if (FID().IsNull()) {
    if (TOPProvider* provider = Provider()) provider->InitIDsNew(this, false);
  }
  if (!FID().IsNull()) link.ID = QString::number(FID().AsLargeInt());
  return link;
}

void TBQItem::EnumPossibleRefItems(TRefItemKind kind, const TEnumItemRslt& proc, bool text_ref) {
  if (!text_ref && !IsReferrer(Kind())) return;
  if (kind != rikPos && kind != rikPerform) return;
  // The walk stays inside the BQ, and for a position reference inside the section.
  const auto ends = [&](TBQItem* it) {
    const TItemKind it_kind = it->Kind();
    return it_kind == ikBQ || (kind == rikPos && it_kind == ikStruct && !text_ref);
  };
  const auto offered = [&](TBQItem* it) {
    const TItemKind it_kind = it->Kind();
    // A position that itself refers to a position is no target of another reference.
    if (kind == rikPos) return it_kind == ikPosition && (text_ref || it->RefItemKind() != rikPos);
    return it_kind == ikPerformMain;
  };
  for (TBQItem* it = Previous(); it && !ends(it); it = it->Previous()) {
    if (offered(it) && !proc(it)) return;
  }
  // A file may name a target that stands after the reference (DA XML refers by ID in any order):
  // the items after it come behind the earlier ones. References in texts keep to earlier items.
  if (text_ref) return;
  for (TBQItem* it = Next(); it && !ends(it); it = it->Next()) {
    if (offered(it) && !proc(it)) return;
  }
}

TBQItem* TBQItem::FindRefItem(const TRefLink& link, bool text_ref) {
  TBQItem* found = nullptr;
  EnumPossibleRefItems(
      link.Kind,
      [&](TBQItem* candidate) {
        if (!(candidate->RefToMeLink() == link)) return true;
        found = candidate;
        return false;
      },
      text_ref);
  return found;
}

TBQItem* TBQItem::FindRefItem(TRefItemKind kind, const QString& key, bool text_ref) {
  return FindRefItem(TRefLink::Create(kind, key), text_ref);
}

TBQItem* TBQItem::RefPosition() {
  if (RefItemKind() != rikPos) return nullptr;
  return FindRefItem(rikPos, FRefID().AsString(), false);
}

TBQItem* TBQItem::RefPerformDescr() {
  if (RefItemKind() != rikPerform) return nullptr;
  return FindRefItem(rikPerform, FRefID().AsString(), false);
}

void TBQItem::SetRefPosition(TBQItem* target) {
  if (target && target->Kind() != ikPosition) return;
  SetRefItem(target, rikPos);
}

void TBQItem::SetRefPerformDescr(TBQItem* target) {
  if (target && target->Kind() != ikPerformMain) return;
  SetRefItem(target, rikPerform);
}

void TBQItem::SetRefItem(TBQItem* target, TRefItemKind kind) {
  (void)kind;
  if (!target) {
    SetRefLink(TRefLink());
    return;
  }
  const TRefLink link = target->RefToMeLink();
  // Only a target the reference walk reaches from here: an earlier position that refers to none.
  if (FindRefItem(link, false) != target) return;
  if (RefLink() == link) return;
  SetRefLink(link);
}

void TBQItem::SetRefLink(const TRefLink& link) {
  if (!IsReferrer(Kind())) return;
  if (RefLink() == link) return;
  const TRefItemKind kind = link.Ref.isEmpty() && link.ID.isEmpty() ? rikNone : link.Kind;
  const QString key = kind == rikNone ? QString() : (link.Ref.isEmpty() ? link.ID : link.Ref);
  FRefID().SetAsString(key);
  uint32_t opts = OptBits() & ~((1u << ioRefToPos) | (1u << ioRefToPerformDescr));
  if (kind == rikPos) opts |= 1u << ioRefToPos;
  if (kind == rikPerform) opts |= 1u << ioRefToPerformDescr;
  SetOptBits(opts);
  if (kind == rikNone) return;
  if (TBQItem* target = FindRefItem(kind, key, false)) {
    // The former target of a removed reference keeps its mark: other items may still refer to it.
    if (!target->GetIsOptSet(ioRefFromOther)) {
      target->SetIsOptSet(ioRefFromOther, true);
      target->Post();
    }
  }
}

void TBQItem::EnumRefToMeItems(const TEnumItemRslt& proc) {
  const TItemKind kind = Kind();
  if (kind != ikPosition && kind != ikPerformMain) return;
  // Referring items name this one by its key or by its ID: the link equality takes both.
  const TRefLink me = RefToMeLink();
  const auto ends = [&](TBQItem* it) {
    const TItemKind it_kind = it->Kind();
    return it_kind == ikBQ || (kind == ikPosition && it_kind == ikStruct);
  };
  const auto refers = [&](TBQItem* it) {
    if (!IsReferrer(it->Kind())) return false;
    const TRefLink link = it->RefLink();
    return link.Kind == me.Kind && me == link;
  };
  for (TBQItem* it = Next(); it && !ends(it); it = it->Next()) {
    if (refers(it) && !proc(it)) return;
  }
  // An earlier item refers to this one only by a reference forward, which marked this one.
  if (!GetIsOptSet(ioRefFromOther)) return;
  for (TBQItem* it = Previous(); it && !ends(it); it = it->Previous()) {
    if (refers(it) && !proc(it)) return;
  }
}

bool TBQItem::IsRefPos() {
  if (Kind() != ikPosition) return false;
  bool any = false;
  EnumRefToMeItems([&any](TBQItem*) {
    any = true;
    return false;
  });
  return any;
}

bool TBQItem::IsPerformReferenced() {
  if (Kind() != ikPerformMain) return false;
  bool any = false;
  EnumRefToMeItems([&any](TBQItem*) {
    any = true;
    return false;
  });
  return any;
}
