/*
 * Checks how a shape turns its geometry, text, picture and named properties into one \shp group.
 * Setting text or a picture also changes the shape type, which is itself written as a property.
 * Each call of RTF takes a fresh shape ID, so two outputs of the same shape differ.
 */
#include "text/Utils.RTF.Shape.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

TEST(RtfShape, NewShapeDefaults) {
  TRTFshape shape;
  const QByteArray rtf = shape.RTF();
  EXPECT_TRUE(rtf.startsWith("{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shplid"));
  EXPECT_TRUE(
      rtf.contains("\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr2\\shpwrk0\\shpfblwtxt0{\\sp{\\sn ShapeType}{\\sv 0}}}}"));
  // Without a set order or text, their control words are left out, whereas the type is written
  // even when it is 0.
  EXPECT_FALSE(rtf.contains("\\shpz"));
  EXPECT_FALSE(rtf.contains("\\shptxt"));
  EXPECT_TRUE(rtf.endsWith("}}\r\n"));
  EXPECT_EQ(shape.ShpType(), stUnkown);
}

TEST(RtfShape, TextBoxAndGeometry) {
  TRTFshape shape;
  shape.Left = 1000;
  // Left stays put and the width follows: 5000 - 1000. SetBounds likewise takes edges, so the
  // height below is 3000 - 1000.
  shape.SetRight(5000);
  EXPECT_EQ(shape.Width, 4000);
  shape.SetBounds(0, 1000, 2000, 3000);
  EXPECT_EQ(shape.Height, 2000);
  shape.SetText("{\\b x}");
  EXPECT_EQ(shape.ShpType(), stTextBox);
  shape.ZOrder = 3;
  // The same relation gives the column horizontally and the paragraph vertically.
  shape.RelationX = srContext;
  shape.RelationY = srContext;
  shape.Wrap = swNone;
  shape.WrapKind = swkLargestSide;
  shape.IsAnchorLocked = true;
  const QByteArray rtf = shape.RTF();
  EXPECT_TRUE(rtf.contains("\\shpz3\\shpfhdr0\\shpbxcolumn\\shpbypara\\shpwr3\\shpwrk3\\shpfblwtxt0\\shplockanchor"));
  EXPECT_TRUE(rtf.endsWith("{\\sp{\\sn ShapeType}{\\sv 202}}{\\shptxt {\\b x}}}}\r\n"));
}

TEST(RtfShape, Properties) {
  TRTFshape shape;
  TRTFshapeProps& props = shape.Properties();
  auto* emu = static_cast<TRTFspEMU*>(props.Ensure("lineWidth", TRTFshapeProp::kEMU));
  emu->Value = 265;
  EXPECT_EQ(emu->RTF(), "{\\sp{\\sn lineWidth}{\\sv 9540}}");
  // Names match regardless of case, and asking again for the same class returns the existing
  // object.
  EXPECT_EQ(props.Ensure("LINEWIDTH", TRTFshapeProp::kEMU), emu);
  // another class replaces the property at its place
  auto* b = static_cast<TRTFspBool*>(props.Ensure("linewidth", TRTFshapeProp::kBool));
  // The property keeps index 1 after the replacement; emu stood for the old one and is not used
  // from here on.
  EXPECT_EQ(props.Find("lineWidth"), 1);
  EXPECT_EQ(b->ValueStr(), "0");
  EXPECT_EQ(props.Find("none"), -1);
  props.Insert(0, TRTFshapeProp::kInt)->Name = "first";
  EXPECT_EQ(props.Find("first"), 0);
}

TEST(RtfShape, PictureProperty) {
  TRTFshape shape;
  RtfGraphic g;
  g.format = PictureFormat::kPng;
  // These bytes are no real PNG; they show that the property carries them unchanged.
  g.bytes = "PNGDATA";
  shape.SetGraphic(&g);
  EXPECT_EQ(shape.ShpType(), stPictureFrame);
  ASSERT_NE(shape.Graphic(), nullptr);
  EXPECT_EQ(shape.Graphic()->bytes, "PNGDATA");
  EXPECT_TRUE(shape.RTF().contains("{\\sp{\\sn pib}{\\sv PNGDATA}}"));
  shape.SetGraphic(nullptr);
  EXPECT_EQ(shape.Graphic(), nullptr);
}

// Shape IDs are unique, also when shapes are written on several threads at once.
TEST(RtfShape, ShapeIdsAreUniqueAcrossThreads) {
  auto lid = [](const QByteArray& rtf) {
    // 7 is the length of "\shplid", so the digits start there.
    const qsizetype at = rtf.indexOf("\\shplid") + 7;
    qsizetype end = at;
    while (end < rtf.size() && rtf.at(end) >= '0' && rtf.at(end) <= '9') ++end;
    return rtf.mid(at, end - at).toLongLong();
  };
  TRTFshape shape;
  EXPECT_NE(lid(shape.RTF()), lid(shape.RTF()));
  // The outer vector gets its full size up front and each thread appends to its own list, so no
  // lock is needed.
  std::vector<std::vector<long long>> ids(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&ids, &lid, t] {
      TRTFshape own;
      for (int i = 0; i < 500; ++i) ids[static_cast<size_t>(t)].push_back(lid(own.RTF()));
    });
  }
  // The lists may be read only after every thread has ended.
  for (auto& thread : threads) thread.join();
  std::set<long long> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  // The set drops duplicates, so 8 * 500 entries remain only if no ID occurred twice.
  EXPECT_EQ(all.size(), 4000u);
}

}  // namespace
