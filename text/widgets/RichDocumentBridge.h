// Carries the rich-text document model into a QTextDocument and back, without passing through
// any RTF import or export of Qt. Fonts, colours, sub/superscript, alignment, indents, spacing,
// tabs, tables and pictures become Qt formats; what Qt has no field for (bookmarks, kept RTF
// groups, numbering groups, protection, row definitions, tab leaders, the picture's original
// bytes) rides along as format properties or zero-size objects and comes back in place.
//
// Positions: the model counts UTF-16 characters and one position per paragraph break; objects
// (pictures, bookmarks, kept groups) take none. A QTextDocument also counts one position per
// object and per table frame marker and may hold an empty block before a table at the start of the
// document. `PositionMap` translates between the two.
//
// Everything here runs on the thread that owns the QTextDocument.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QTextDocument>

#include "text/RichDocument.h"

class QTextBlock;
class QTextBlockFormat;
class QTextCharFormat;
class QTextCursor;

namespace text::widgets {

// Replaces the content of `target` by `source`. The document's undo stack is not touched; the
// caller clears it when the load should not be undoable.
void RichDocumentToQt(const RichDocument& source, QTextDocument& target);
// The model of a QTextDocument (also one the user has edited since it was filled).
[[nodiscard]] RichDocument RichDocumentFromQt(const QTextDocument& source);

// Registers the drawing of the zero-size objects (bookmarks, kept groups) on the document's
// current layout; RichDocumentToQt does it itself. Call again after replacing the layout.
void RegisterZeroSizeObjects(QTextDocument& document);

// True for a block that only exists because Qt needs a block in front of a table at the start
// of the document; it has no paragraph in the model.
[[nodiscard]] bool IsFillerBlock(const QTextBlock& block);

// Makes the block an item of a Qt list, or of none, as its paragraph's numbering group says: Qt
// then draws the bullet or the number (in front of the text, with the group's texts before and
// after it). Numbered paragraphs of one group that follow each other count on in one list. Qt
// before 6.6 starts every list at 1, whatever the group's start.
void ShowNumbering(const QTextBlock& block);
// How the block's paragraph takes part in a table, as the model would say it.
[[nodiscard]] TablePart TablePartOfBlock(const QTextBlock& block);

// The Qt format of a run, and the model's format of a Qt run (Qt's values where the user changed
// them, the kept values of the fields Qt has none for).
[[nodiscard]] QTextCharFormat QtCharFormat(const CharFormat& format);
[[nodiscard]] CharFormat ModelCharFormat(const QTextCharFormat& format);
// The Qt format to merge into runs whose model format changes from `before` to `after` in the
// values Qt draws its own way or not at all (underline kinds, capitals and the other effects,
// character spacing, kerning, offset): only those that differ are set.
[[nodiscard]] QTextCharFormat RunExtrasFormat(const CharFormat& before, const CharFormat& after);
// The same for a paragraph: its format and its page, section and column breaks.
[[nodiscard]] QTextBlockFormat QtBlockFormat(const Paragraph& paragraph);
void ModelBlockFormat(const QTextBlockFormat& format, Paragraph& paragraph);
// Inserts a picture object at the cursor.
void InsertPicture(QTextCursor& cursor, std::shared_ptr<const TWPOImage> picture, const CharFormat& format);
// Gives every picture of the document its image resource (after a paste or a copy of the document).
void EnsurePictureResources(QTextDocument& document);
// Puts the picture object that `change` answers (nullptr: none) in the place of each picture of the
// document, with its image and goal size. One undo step.
void ChangePictures(QTextDocument& document,
                    const std::function<std::shared_ptr<const TWPOImage>(const TWPOImage&)>& change);

// Translation between QTextDocument positions and model positions. Borrows the document: build
// a new map after every change of its content.
class PositionMap {
 public:
  explicit PositionMap(const QTextDocument& document);

  [[nodiscard]] int ModelLength() const { return model_length_; }
  // The model position of a Qt position; a position on an object or a frame marker gives the model
  // position of the next character.
  [[nodiscard]] int ToModel(int qt_position) const;
  // The Qt position of a model position (clamped to the text): in front of the objects that
  // precede the character there, or behind them with `after_objects`.
  [[nodiscard]] int ToQt(int model_position, bool after_objects = false) const;
  // The characters of the model range [from, to) as the model reads them: CR between paragraphs,
  // a soft line break as LF, an en dash as hyphen-minus, objects left out. With `as_held` the
  // characters stay what the text holds: an en dash stays one, a soft line break is the model's
  // character for it (VT).
  [[nodiscard]] QString TextRange(int from, int to, bool as_held = false) const;

 private:
  struct BlockEntry {
    int qt_start;     // position of the block's first character
    int model_start;  // model position of the same character
    int qt_length;    // characters of the block without its separator
    QString text;     // the block's text (objects as U+FFFC)
  };
  [[nodiscard]] size_t EntryForModel(int model_position) const;
  [[nodiscard]] size_t EntryForQt(int qt_position) const;

  std::vector<BlockEntry> blocks_;  // in document order, filler blocks left out
  int model_length_ = 0;
};

}  // namespace text::widgets
