// Optional data of items: the base tying an object to its item.
#include "model/RUZU.DB.Project.BQ.h"

void TBQOptData::TOPOptLink::Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) {
  (void)context;
  if (kind != Destroy || !OptData || obj == OptData) return;
  // The item dies first: the data goes with it.
  TBQOptData* data = OptData;
  OptData = nullptr;
  data->Free();
}

TBQOptData::~TBQOptData() {
  if (FOptLink) FOptLink->OptData = nullptr;
  FOptLink.reset();  // detaches from the item and from this object
}

TBQItem* TBQOptData::Item() const { return persistence::internal::CheckedCast<TBQItem>(Parent()); }

void TBQOptData::AttachTo(TOPObjectBase* owner) {
  if (!FOptLink) {
    FOptLink = std::make_unique<TOPOptLink>();
    FOptLink->OptData = this;
    AddLink(FOptLink.get());
  }
  if (owner == FAttachedTo) return;
  if (FAttachedTo) FAttachedTo->RemoveLink(FOptLink.get());
  FAttachedTo = owner;
  if (owner) owner->AddLink(FOptLink.get());
}

void TBQOptData::SetContext(TOPContext* value) {
  TOPObjectBase::SetContext(value);
  if (Parent()) AttachTo(Parent());
}

TBQOptBQData* TBQItem::BQData() {
  if (Kind() != ikBQ) return nullptr;
  auto* data = static_cast<TBQOptBQData*>(FindOptData(TBQOptBQData::ClassType(), false, false));
  if (!data) {
    data = static_cast<TBQOptBQData*>(FindOptData(TBQOptBQData::ClassType(), true, false));
    // A sub-object made under an item is not announced to it: tie it here unless that happened.
    if (FindOptData(TBQOptBQData::ClassType(), false, false) != data) data->AttachTo(this);
  }
  return data;
}
