// Edits that take a paste as the user meant it, or say why not. TPasteEdit pastes what its maximum
// length leaves room for and says when it cut a paste; TCustomAlignEdit accepts only characters of a
// set: refused typed characters beep, a paste holding a tab or a line break (several values, as a
// spreadsheet copies them) is refused whole, and refused pasted characters are dropped; TAlNumEdit
// accepts signs, digits, the exponent letters and, for floats, the decimal and thousands separators
// and the currency sign of ProgramFormatSettings() (never the locale's), so "1.250,50 €" can be typed
// as the grid shows it, and refuses a paste with any other character as no number. Nothing they
// refuse or cut passes in silence: PasteNote carries the German note for the window to show. None
// converts values: TypedStrToFloat and TypedStrToNumber (foundation/FormatSettings.h) read what was
// typed. GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>

#include <QLineEdit>
#include <QString>

class TPasteEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPasteEdit(QWidget* parent = nullptr);

  // Takes `text` as pasted, in place of the selection. Ctrl+V, the context menu, the middle mouse
  // button and a drop all paste through it; a read-only edit takes nothing. Here: as much of `text`
  // as the maximum length leaves room for, and PasteNote says what was left out ("Das Feld nimmt
  // höchstens 20 Zeichen auf: vom eingefügten Text "+49 (0)221 / 123 456-0" wurde "-0" weggelassen.").
  virtual void Paste(const QString& text);

 signals:
  // A paste was refused or cut; `note` says what and why, not where (the owner names the field).
  void PasteNote(const QString& note);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class TCustomAlignEdit : public TPasteEdit {
  Q_OBJECT

 public:
  explicit TCustomAlignEdit(QWidget* parent = nullptr);

  // True when the character's code is at most 255 and in the set.
  [[nodiscard]] virtual bool IsValidChar(QChar c) const;
  void SetValidChars(const QString& chars);  // exactly these (codes above 255 are ignored)
  void AddValidChars(const QString& chars);
  void RemoveValidChars(const QString& chars);
  // One value: the text without the blanks and line breaks around it (a copied spreadsheet cell ends
  // with a line break). A text that still holds a tab or a line break is several values: refused
  // with a beep and PasteNote, the edit unchanged, never two values joined. Otherwise the characters
  // IsValidChar accepts, in order, in place of the selection.
  void Paste(const QString& text) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Refuses `value` (a paste, trimmed) when it holds several values: true after the beep and the note.
  bool RefuseSeveralValues(const QString& value);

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
  // One value as TCustomAlignEdit takes it, but a text with a character the edit does not accept is
  // no number: refused whole with a beep and PasteNote, which quotes it as pasted and says how a
  // number is written ("Der eingefügte Text "ca. 12,50 EUR" ist keine Zahl und wurde nicht
  // übernommen. Eine Zahl wird so geschrieben: 1.234,50"), never pasted with its letters dropped.
  void Paste(const QString& text) override;

 private:
  TValueKind FValueKind = vkFloat;
};
