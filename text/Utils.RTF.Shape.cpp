/*
 * Builds the text of a "\shp" group from a shape's fields and an ordered list of named properties.
 * The shape type and the picture live in that list, as "ShapeType" and "pib", so the setters go
 * through Ensure, and RTF writes them out in list order. The body text is held apart from the list
 * and is written only while the type is a text box.
 */
#include "text/Utils.RTF.Shape.h"

#include <atomic>

namespace {

// Read both ways, by SetShpType as an index and by ShpType as a search, so its order must follow
// the enum: stTextBox is 3 and gives 202.
constexpr int16_t kTypeNumbers[] = {0, 20, 75, 202, 1};  // by TShpType

std::atomic<int64_t> g_shape_id{0};

std::unique_ptr<TRTFshapeProp> MakeProp(TRTFshapeProp::Class cls) {
  switch (cls) {
    case TRTFshapeProp::kInt:
      return std::make_unique<TRTFspInt>();
    case TRTFshapeProp::kBool:
      return std::make_unique<TRTFspBool>();
    case TRTFshapeProp::kEMU:
      return std::make_unique<TRTFspEMU>();
    case TRTFshapeProp::kPic:
      return std::make_unique<TRTFspPic>();
    case TRTFshapeProp::kBase:
      break;
  }
  return std::make_unique<TRTFshapeProp>(TRTFshapeProp::kBase);
}

}  // namespace

QByteArray TRTFshapeProp::RTF() const { return "{\\sp{\\sn " + Name + "}{\\sv " + ValueStr() + "}}"; }

TRTFshapeProp* TRTFshapeProps::Add(TRTFshapeProp::Class cls) {
  items_.push_back(MakeProp(cls));
  return items_.back().get();
}

TRTFshapeProp* TRTFshapeProps::Insert(int index, TRTFshapeProp::Class cls) {
  auto prop = MakeProp(cls);
  // Taken before the move, which leaves `prop` empty.
  TRTFshapeProp* raw = prop.get();
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::move(prop));
  return raw;
}

void TRTFshapeProps::Delete(int index) {
  // An index out of range is ignored, so the -1 of a failed Find can be passed straight in.
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

int TRTFshapeProps::Find(const QByteArray& name) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)]->Name.compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// Callers cast the result to the class they asked for, which holds because a property of another
// class is replaced, losing its value. The list owns the result; the pointer survives later
// additions but not a deletion or replacement.
TRTFshapeProp* TRTFshapeProps::Ensure(const QByteArray& name, TRTFshapeProp::Class cls) {
  const int index = Find(name);
  if (index >= 0 && items_[static_cast<size_t>(index)]->PropClass() == cls)
    return items_[static_cast<size_t>(index)].get();
  TRTFshapeProp* prop = nullptr;
  if (index >= 0) {
    Delete(index);
    prop = Insert(index, cls);
  } else {
    prop = Add(cls);
  }
  prop->Name = name;
  return prop;
}

QByteArray TRTFshapeProps::RTF() const {
  QByteArray out;
  for (const auto& prop : items_) out += prop->RTF();
  return out;
}

TRTFshape::TRTFshape() { SetShpType(stUnkown); }

void TRTFshape::SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Left and Top come first because SetRight and SetBottom subtract them: left 100 and right 1100
  // give a width of 1000.
  Left = left;
  Top = top;
  SetRight(right);
  SetBottom(bottom);
}

int16_t TRTFshape::ShpTypeW() {
  // Reading can change the list: if the property is absent, Ensure adds one with value 0, which is
  // why this method is not const.
  auto* prop = static_cast<TRTFspInt*>(properties_.Ensure(QByteArrayLiteral("ShapeType"), TRTFshapeProp::kInt));
  return static_cast<int16_t>(prop->Value);
}

TShpType TRTFshape::ShpType() {
  const int16_t number = ShpTypeW();
  for (int i = 0; i < 5; ++i) {
    if (kTypeNumbers[i] == number) return static_cast<TShpType>(i);
  }
  // A number outside the table, set through Properties(), ends here too.
  return stUnkown;
}

void TRTFshape::SetShpType(TShpType type) {
  auto* prop = static_cast<TRTFspInt*>(properties_.Ensure(QByteArrayLiteral("ShapeType"), TRTFshapeProp::kInt));
  prop->Value = kTypeNumbers[type];
}

void TRTFshape::SetText(const QByteArray& text) {
  text_ = text;
  SetShpType(stTextBox);
}

const RtfGraphic* TRTFshape::Graphic() const {
  const int index = properties_.Find(QByteArrayLiteral("pib"));
  if (index < 0 || properties_.Items(index)->PropClass() != TRTFshapeProp::kPic) return nullptr;
  return static_cast<const TRTFspPic*>(properties_.Items(index))->Value.get();
}

void TRTFshape::SetGraphic(const RtfGraphic* graphic) {
  if (graphic == nullptr) {
    properties_.Delete(properties_.Find(QByteArrayLiteral("pib")));
    return;
  }
  SetShpType(stPictureFrame);
  auto* prop = static_cast<TRTFspPic*>(properties_.Ensure(QByteArrayLiteral("pib"), TRTFshapeProp::kPic));
  prop->Value = std::make_unique<RtfGraphic>(*graphic);
}

QByteArray TRTFshape::RTF() {
  QByteArray out = "{\\shp{\\*\\shpinst";
  out += "\\shpleft" + QByteArray::number(TMMToTwips(Left)) + "\\shptop" + QByteArray::number(TMMToTwips(Top)) +
         "\\shpright" + QByteArray::number(TMMToTwips(Right())) + "\\shpbottom" +
         QByteArray::number(TMMToTwips(Bottom()));
  // The increment is atomic, so shapes written at the same time on different threads get different
  // IDs.
  out += "\\shplid" + QByteArray::number(++g_shape_id);
  if (ZOrder >= 0) out += "\\shpz" + QByteArray::number(ZOrder);
  out += IsInHeader ? "\\shpfhdr1" : "\\shpfhdr0";
  static const char* const kX[] = {"\\shpbxpage", "\\shpbxmargin", "\\shpbxcolumn"};
  static const char* const kY[] = {"\\shpbypage", "\\shpbymargin", "\\shpbypara"};
  out += kX[RelationX];
  out += kY[RelationY];
  // The written number is one above the enum value: swAround is 1 and gives "\shpwr2".
  out += "\\shpwr" + QByteArray::number(static_cast<int>(Wrap) + 1);
  out += "\\shpwrk" + QByteArray::number(static_cast<int>(WrapKind));
  out += IsBelowText ? "\\shpfblwtxt1" : "\\shpfblwtxt0";
  if (IsAnchorLocked) out += "\\shplockanchor";
  out += properties_.RTF();
  if (ShpType() == stTextBox) {
    out += "{\\shptxt";
    // The blank ends the control word; without it, leading letters or digits of the text would be
    // read as part of "\shptxt".
    if (!text_.isEmpty()) out += ' ' + text_;
    out += '}';
  }
  out += "}}\r\n";
  return out;
}
