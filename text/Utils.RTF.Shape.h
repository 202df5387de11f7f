// One RTF drawing shape (a "\shp" group): position and size in thousandths of a millimetre,
// anchors, wrapping, an optional RTF body text (a text box) and named shape properties.
// Every RTF read takes a new "\shplid" from a program-wide counter that is safe across threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>

#include "text/Utils.RTF.Hlp.h"

enum TShpRelation : uint8_t { srPage, srMargin, srContext };
enum TShpWrap : uint8_t { swTopBottom, swAround, swNone, swTightlyAround, swThrough };
enum TShpWrapKind : uint8_t { swkBothSides, swkLeftSide, swkRightSide, swkLargestSide };
enum TShpType : uint8_t { stUnkown, stLine, stPictureFrame, stTextBox, stRectangle };

// A named shape property; descendants hold the value.
class TRTFshapeProp {
 public:
  // The property classes a collection can make.
  enum Class : uint8_t { kBase, kInt, kBool, kEMU, kPic };
  explicit TRTFshapeProp(Class cls) : class_(cls) {}
  virtual ~TRTFshapeProp() = default;
  TRTFshapeProp(const TRTFshapeProp&) = delete;
  TRTFshapeProp& operator=(const TRTFshapeProp&) = delete;

  [[nodiscard]] Class PropClass() const { return class_; }
  [[nodiscard]] virtual QByteArray ValueStr() const { return {}; }
  // "{\sp{\sn NAME}{\sv VALUE}}"
  [[nodiscard]] QByteArray RTF() const;

  QByteArray Name;

 private:
  const Class class_;
};

class TRTFspInt : public TRTFshapeProp {
 public:
  TRTFspInt() : TRTFshapeProp(kInt) {}
  [[nodiscard]] QByteArray ValueStr() const override { return QByteArray::number(Value); }
  int32_t Value = 0;
};

class TRTFspBool : public TRTFshapeProp {
 public:
  TRTFspBool() : TRTFshapeProp(kBool) {}
  [[nodiscard]] QByteArray ValueStr() const override { return Value ? "1" : "0"; }
  bool Value = false;
};

// A length in thousandths of a millimetre, written in English Metric Units (36 per TMM).
class TRTFspEMU : public TRTFshapeProp {
 public:
  TRTFspEMU() : TRTFshapeProp(kEMU) {}
  [[nodiscard]] QByteArray ValueStr() const override { return QByteArray::number(static_cast<int64_t>(Value) * 36); }
  int32_t Value = 0;
};

// A picture; its value is written as the picture's file bytes.
class TRTFspPic : public TRTFshapeProp {
 public:
  TRTFspPic() : TRTFshapeProp(kPic) {}
  [[nodiscard]] QByteArray ValueStr() const override { return Value ? Value->bytes : QByteArray(); }
  std::unique_ptr<RtfGraphic> Value;  // owned copy
};

class TRTFshapeProps {
 public:
  [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
  [[nodiscard]] TRTFshapeProp* Items(int index) const { return items_[static_cast<size_t>(index)].get(); }
  TRTFshapeProp* Add(TRTFshapeProp::Class cls = TRTFshapeProp::kBase);
  TRTFshapeProp* Insert(int index, TRTFshapeProp::Class cls = TRTFshapeProp::kBase);
  void Delete(int index);
  // Index of the first property named `name` (ASCII case ignored), -1 if none.
  [[nodiscard]] int Find(const QByteArray& name) const;
  // The property of that name and class; one of another class is replaced at its index.
  TRTFshapeProp* Ensure(const QByteArray& name, TRTFshapeProp::Class cls);
  [[nodiscard]] QByteArray RTF() const;

 private:
  std::vector<std::unique_ptr<TRTFshapeProp>> items_;
};

class TRTFshape {
 public:
  TRTFshape();
  TRTFshape(const TRTFshape&) = delete;
  TRTFshape& operator=(const TRTFshape&) = delete;

  [[nodiscard]] int32_t Right() const { return Left + Width; }
  void SetRight(int32_t value) { Width = value - Left; }
  [[nodiscard]] int32_t Bottom() const { return Top + Height; }
  void SetBottom(int32_t value) { Height = value - Top; }
  void SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom);

  [[nodiscard]] int16_t ShpTypeW();
  [[nodiscard]] TShpType ShpType();
  void SetShpType(TShpType type);
  [[nodiscard]] const QByteArray& Text() const { return text_; }
  // Stores the RTF body text and makes the shape a text box.
  void SetText(const QByteArray& text);
  // The picture of the "pib" property, nullptr without one.
  [[nodiscard]] const RtfGraphic* Graphic() const;
  // A copy becomes the "pib" property and the shape a picture frame; nullptr removes "pib".
  void SetGraphic(const RtfGraphic* graphic);
  [[nodiscard]] TRTFshapeProps& Properties() { return properties_; }

  // The "\shp" group; every call takes a new shape ID.
  [[nodiscard]] QByteArray RTF();

  int32_t Width = 0, Top = 0, Height = 0, Left = 0;  // thousandths of a millimetre
  bool IsInHeader = false;
  TShpRelation RelationX = srPage, RelationY = srPage;
  TShpWrap Wrap = swAround;
  TShpWrapKind WrapKind = swkBothSides;
  bool IsBelowText = false;
  bool IsAnchorLocked = false;
  int32_t ZOrder = -1;  // negative: none

 private:
  TRTFshapeProps properties_;
  QByteArray text_;
};
