// Edits that accept only characters of a set. TCustomAlignEdit filters typed characters (refused ones
// beep) and pasted text (refused characters are dropped); TAlNumEdit accepts signs, digits, the
// exponent letters and, for floats, the decimal and thousands separators and the currency sign of
// ProgramFormatSettings() (never the locale's), so "1.250,50 €" can be typed as the grid shows it.
// Neither converts values: TypedStrToFloat and TypedStrToNumber (foundation/FormatSettings.h) read what
// was typed. GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>

#include <QLineEdit>
#include <QString>

class TCustomAlignEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TCustomAlignEdit(QWidget* parent = nullptr);

  // True when the character's code is at most 255 and in the set.
  [[nodiscard]] virtual bool IsValidChar(QChar c) const;
  void SetValidChars(const QString& chars);  // exactly these (codes above 255 are ignored)
  void AddValidChars(const QString& chars);
  void RemoveValidChars(const QString& chars);
  // Inserts the characters of `text` that IsValidChar accepts, in order, in place of the selection.
  void PasteFiltered(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::bitset<256> FValidChars;  // all after creation
};

enum TValueKind : uint8_t { vkFloat, vkInt, vkCardinal };

class TAlNumEdit : public TCustomAlignEdit {
  Q_OBJECT

 public:
  explicit TAlNumEdit(QWidget* parent = nullptr);

  [[nodiscard]] TValueKind ValueKind() const { return FValueKind; }
  // vkFloat adds "+", "-", "E", "e"; vkInt removes "E", "e" and adds "+", "-"; vkCardinal removes all
  // four. The digits stay; the decimal and thousands separators, the currency sign and the blank
  // before it count only for vkFloat.
  void SetValueKind(TValueKind value);
  [[nodiscard]] bool IsValidChar(QChar c) const override;

 private:
  TValueKind FValueKind = vkFloat;
};
