// The selection attributes of the engines over the document model: the attribute properties map
// onto a CharFormat or ParaFormat; each engine reads and writes the formats of its selection.
#pragma once

#include <algorithm>
#include <functional>

#include "text/RTFContainer.h"
#include "text/RichDocument.h"

namespace text::internal {

class ModelSelAttr : public TRTFSelAttr {
 public:
  using TRTFSelAttr::TRTFSelAttr;

  bool Bold() override { return ReadFormat().bold; }
  bool Italic() override { return ReadFormat().italic; }
  bool Underline() override { return ReadFormat().underline; }
  bool Protected() override { return ReadFormat().protect; }
  bool StrikeOut() override { return ReadFormat().strike_out; }
  void SetBold(bool v) override {
    WriteFormat([v](CharFormat& f) { f.bold = v; });
  }
  void SetItalic(bool v) override {
    WriteFormat([v](CharFormat& f) { f.italic = v; });
  }
  void SetUnderline(bool v) override {
    WriteFormat([v](CharFormat& f) { f.underline = v; });
  }
  void SetProtected(bool v) override {
    WriteFormat([v](CharFormat& f) { f.protect = v; });
  }
  void SetStrikeOut(bool v) override {
    WriteFormat([v](CharFormat& f) { f.strike_out = v; });
  }
  // A run without its own font or size has the document's default.
  QString Name() override {
    const CharFormat f = ReadFormat();
    return f.font_name.isEmpty() ? DefaultFont() : f.font_name;
  }
  void SetName(const QString& v) override {
    const QString def = DefaultFont();
    WriteFormat([v, def](CharFormat& f) { f.font_name = v == def ? QString() : v; });
  }
  int Size() override {
    const CharFormat f = ReadFormat();
    const int half = f.size_half_points > 0 ? f.size_half_points : DefaultHalfPoints();
    return (half + 1) / 2;
  }
  void SetSize(int v) override {
    const int def = DefaultHalfPoints();
    WriteFormat([v, def](CharFormat& f) { f.size_half_points = v * 2 == def ? 0 : v * 2; });
  }
  TColor Color() override { return ReadFormat().color; }
  void SetColor(TColor v) override {
    WriteFormat([v](CharFormat& f) { f.color = v; });
  }
  TColor BackColor() override { return ReadFormat().back_color; }
  void SetBackColor(TColor v) override {
    WriteFormat([v](CharFormat& f) { f.back_color = v; });
  }

 protected:
  // The format of the selection's first character, or the typing format without a selection.
  virtual CharFormat ReadFormat() = 0;
  // Changes every run of the selection, or the typing format without a selection.
  virtual void WriteFormat(std::function<void(CharFormat&)> change) = 0;
  virtual QString DefaultFont() = 0;
  virtual int DefaultHalfPoints() = 0;
};

class ModelSelPar : public TRTFSelPar {
 public:
  using TRTFSelPar::TRTFSelPar;

  TParaAlignment Alignment() override {
    // Only the alignments the engines keep read back; the full-justify kinds read as justify.
    const TParaAlignment a = ReadFormat().alignment;
    return a == paCenter || a == paRightJustify || a == paJustify ? a
                                                                  : (a >= paFullInterword ? paJustify : paLeftJustify);
  }
  int32_t IndentFirst() override { return ReadFormat().indent_first; }
  int32_t IndentLeft() override { return ReadFormat().indent_left; }
  int32_t IndentRight() override { return ReadFormat().indent_right; }
  int TabCount() override { return static_cast<int>(ReadFormat().tabs.size()); }
  TTabs Tabs() override { return ReadFormat().tabs; }
  TTab GetTabStyle(int index) override {
    const TTabs tabs = ReadFormat().tabs;
    return index >= 0 && index < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(index)] : TTab();
  }
  void SetAlignment(TParaAlignment v) override {
    WriteFormat([v](ParaFormat& f) {
      f.alignment = v == paCenter || v == paRightJustify || v == paJustify ? v : paLeftJustify;
    });
  }
  void SetIndentFirst(int32_t v) override {
    WriteFormat([v](ParaFormat& f) { f.indent_first = v; });
  }
  void SetIndentLeft(int32_t v) override {
    WriteFormat([v](ParaFormat& f) { f.indent_left = v; });
  }
  void SetIndentRight(int32_t v) override {
    WriteFormat([v](ParaFormat& f) { f.indent_right = v; });
  }
  void SetTabCount(int count) override {
    count = std::max(count, 0);
    WriteFormat([count](ParaFormat& f) {
      while (static_cast<int>(f.tabs.size()) > count) f.tabs.pop_back();
      // New stops follow the last one at the default tab width.
      constexpr int32_t kDefaultTabWidth = 720;
      while (static_cast<int>(f.tabs.size()) < count) {
        const int32_t last = f.tabs.empty() ? 0 : f.tabs.back().Twips;
        f.tabs.push_back(TTab{last + kDefaultTabWidth, tbaLeft, tblNone});
      }
    });
  }
  void SetTabs(const TTabs& tabs) override {
    WriteFormat([tabs](ParaFormat& f) {
      f.tabs.clear();
      for (const TTab& t : tabs) AddTab(f, t);
    });
  }
  // The index is not consulted: the stop is added, replacing one at the same position.
  void SetTabStyle(int, const TTab& value) override {
    WriteFormat([value](ParaFormat& f) { AddTab(f, value); });
  }

 protected:
  // The format of the first paragraph of the selection.
  virtual ParaFormat ReadFormat() = 0;
  // Changes every paragraph the selection touches.
  virtual void WriteFormat(std::function<void(ParaFormat&)> change) = 0;

 private:
  static void AddTab(ParaFormat& f, const TTab& tab) {
    for (TTab& t : f.tabs) {
      if (t.Twips == tab.Twips) {
        t = tab;
        return;
      }
    }
    f.tabs.push_back(tab);
    std::sort(f.tabs.begin(), f.tabs.end(), [](const TTab& a, const TTab& b) { return a.Twips < b.Twips; });
  }
};

}  // namespace text::internal
