// The long texts of a DA XML body, converted on worker threads ahead of the reader that walks the
// body and takes them in document order. Each worker converts with a text object and editor of its
// own, set up like the reader's, so a text converted ahead equals the one the reader would convert.
// The workers only read the document; it must not change while this object lives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/ConvertAhead.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"
#include "text/Utils.XML.h"

namespace gaeb::internal {

// A long text as TGAEBXMLText::GetText gives it for an item (empty complements not ignored,
// standard-text form, RTF), as the Latin-1 bytes the item stores.
struct ConvertedText {
  QByteArray rtf;
  std::vector<TKNrPart> complements;
  QStringList pictures;  // references of the pictures the conversion did not embed
  // The plain short text ("OutlineText/OutlTxt") of the same complete text as TGAEBXMLText::GetText
  // gives it (standard-text form, no RTF); nullopt when there is none.
  std::optional<QString> caption;
  // The text shows more than a reader takes of it (kMaxPlainTextChars): nothing was converted, the
  // reader converts it cut.
  bool too_long = false;
  // The characters of the long text and of the short text beside it that lie deeper than the
  // reader converts (TGAEBXMLDevice::kMaxTextDepth).
  std::array<int64_t, 2> too_deep{};
};

// How many threads convert ahead: 0 lets the reader decide (none for a small body), 1 converts every
// text on the reader's thread, n > 1 starts n - 1 workers for any body. For tests.
void SetTextThreadsForTesting(int threads);

class TextsAhead {
 public:
  // Finds the "DetailTxt" of the complete text of every "Description" below `body` and starts
  // converting them, with the short text beside each, with the settings of `own` (copied here). `own` is the reader's
  // text object; it converts on the reader's thread the texts no worker has started, and must outlive this object.
  // `body` may be null.
  TextsAhead(XmlNode body, TGAEBXMLText& own);
  TextsAhead(const TextsAhead&) = delete;
  TextsAhead& operator=(const TextsAhead&) = delete;
  // Stops the workers and waits for them.
  ~TextsAhead();

  // The text of `long_node`, converted by a worker or, when none had started it, here with the
  // reader's text object (its errors raise here). nullopt when it was not among the next texts in
  // document order or its conversion failed on a worker: the caller converts it then. Texts before it
  // in document order are given up.
  std::optional<ConvertedText> Take(XmlNode long_node);

 private:
  // What a worker's text object takes over from the reader's.
  struct Settings {
    QString name_space;
    int32_t image_id = 0;
    QString prefix_image;
    bool write_loss_less_graphics = false;
    TImageInText image_in_text = iitNone;
    int32_t def_font_size = 0;
    bool mixed = false;
    QString def_font_name;
    bool use_p_tags = false;
    bool use_table_header = false;
    bool rem_left_ident = false;
    bool rem_right_ident = false;
    TGAEBImageUnit image_unit = giuPoints;
    QString file_folder;
    int64_t max_picture_bytes = 0;
    XmlNode graphic_ref_parent;
  };
  struct Worker;  // a worker's editor and text object
  ConvertedText Convert(XmlNode long_node, unsigned slot);

  const Settings settings_;
  TGAEBXMLText& own_;
  std::vector<XmlNode> nodes_;  // in document order; fixed after construction
  size_t taken_ = 0;            // the reader's thread only: texts below are taken or given up
  // One per worker slot (slot 0, the reader's, uses own_), made by the worker on its first text.
  // Declared before ahead_, whose workers use them until it is gone.
  std::vector<std::unique_ptr<Worker>> workers_;
  std::optional<foundation::ConvertWindow<XmlNode, ConvertedText>> ahead_;  // none: the reader converts all
};

// The texts of one body walk converted ahead: lent through `slot` while this object lives, which
// sets it and clears it again at its end, also when the walk raises.
class TextsAheadDuringWalk {
 public:
  TextsAheadDuringWalk(TextsAhead*& slot, XmlNode body, TGAEBXMLText& own) : slot_(slot), ahead_(body, own) {
    slot_ = &ahead_;
  }
  ~TextsAheadDuringWalk() { slot_ = nullptr; }
  TextsAheadDuringWalk(const TextsAheadDuringWalk&) = delete;
  TextsAheadDuringWalk& operator=(const TextsAheadDuringWalk&) = delete;

 private:
  TextsAhead*& slot_;
  TextsAhead ahead_;
};

}  // namespace gaeb::internal
