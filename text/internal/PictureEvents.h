// The picture events of the editor engines, on the document model: pictures that a text refers to
// by name get their data from the loading event; before a text is written each picture with data
// may be written as a reference instead, left out, or replaced by a smaller one.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "text/RichDocument.h"

namespace text::internal {

using LoadImageFn = std::function<bool(const QString& url_or_id, RtfGraphic& graphic)>;
using SaveImageFn = std::function<bool(QString& url_or_id, const RtfGraphic& graphic)>;
using CompressImageFn = std::function<bool(RtfGraphic& graphic)>;

// Whether the model can write the picture (PNG, JPEG or GIF with a size).
[[nodiscard]] bool IsWritablePicture(const RtfGraphic& graphic);

// Asks `load` for every picture of `doc` that has a reference (its source, else its name) but no
// data. A picture delivered with a true answer is given to the reference (its goal size from the
// picture's pixels when the reference has none); anything else leaves the reference as it is.
// Answers whether a picture arrived.
bool LoadReferencedPictures(RichDocument& doc, const LoadImageFn& load);

// Whether writing needs the pictures prepared: pictures are not all written embedded, or pictures
// may be compressed.
[[nodiscard]] inline bool PicturesNeedPreparing(bool embedded_only, const CompressImageFn& compress) {
  return !embedded_only || static_cast<bool>(compress);
}

// Prepares the pictures of `doc`, a copy made for writing, for each picture with data:
// - with `save`: its reference (source, else name, else stream name) is offered; true writes the
//   returned reference instead of the data, false leaves the picture out;
// - else with `compress`: a different picture it answers true with (one the model can write)
//   replaces the picture; `replaced(old, new)` lets the caller keep it in its own text too;
// - a picture kept with data that has a source is written as that reference unless `embedded_only`.
void PreparePicturesForSaving(
    RichDocument& doc, bool embedded_only, const SaveImageFn& save, const CompressImageFn& compress,
    const std::function<void(const TWPOImage& old, const std::shared_ptr<const TWPOImage>& now)>& replaced);

// Whether `picture` has no data and its source or name is `id` (case ignored).
[[nodiscard]] bool WaitsFor(const TWPOImage& picture, const QString& id);

// Puts `now` in the place of the picture object `old` wherever the document holds it.
void ReplacePicture(RichDocument& doc, const TWPOImage& old, const std::shared_ptr<const TWPOImage>& now);

// The picture `picture` becomes when `graphic` arrives for it (sizes kept, or taken from the
// picture's pixels when it has none).
[[nodiscard]] std::shared_ptr<const TWPOImage> WithGraphic(const TWPOImage& picture, const RtfGraphic& graphic);

}  // namespace text::internal
