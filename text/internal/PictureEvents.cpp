/*
 * Fills, swaps and strips the pictures held by the inlines of a document's paragraphs. Picture
 * objects are shared and const, so a change goes into a copy or a new object whose pointer then
 * replaces the old one in the inline; other holders of the old object see no change. Loading turns
 * a reference into a picture with data through WithGraphic, and saving may go the other way, from
 * data to a bare reference. IsWritablePicture filters what the load and compress callbacks
 * deliver.
 */
#include "text/internal/PictureEvents.h"

#include "text/internal/Cp1252.h"

namespace text::internal {

bool IsWritablePicture(const RtfGraphic& graphic) {
  return !graphic.Empty() && (graphic.format == PictureFormat::kPng || graphic.format == PictureFormat::kJpeg ||
                              graphic.format == PictureFormat::kGif);
}

std::shared_ptr<const TWPOImage> WithGraphic(const TWPOImage& picture, const RtfGraphic& graphic) {
  auto copy = std::make_shared<TWPOImage>(picture);
  copy->SetGraphic(graphic);
  // Pixels at 96 pixels per inch, 15 twips each.
  if (copy->WidthTwips <= 0) copy->WidthTwips = graphic.width * 15;
  if (copy->HeightTwips <= 0) copy->HeightTwips = graphic.height * 15;
  return copy;
}

// An empty id is refused first, since it would otherwise match a picture whose source or name is
// empty.
bool WaitsFor(const TWPOImage& picture, const QString& id) {
  if (!picture.Graphic().bytes.isEmpty() || id.isEmpty()) return false;
  return DecodeCp1252(picture.Source).compare(id, Qt::CaseInsensitive) == 0 ||
         DecodeCp1252(picture.Name).compare(id, Qt::CaseInsensitive) == 0;
}

// Compares addresses, not contents: an equal picture in another object stays, while one object
// held by several inlines is replaced in each.
void ReplacePicture(RichDocument& doc, const TWPOImage& old, const std::shared_ptr<const TWPOImage>& now) {
  for (Paragraph& p : doc.paragraphs)
    for (Inline& in : p.inlines)
      if (in.kind == InlineKind::kPicture && in.picture.get() == &old) in.picture = now;
}

bool LoadReferencedPictures(RichDocument& doc, const LoadImageFn& load) {
  if (!load) return false;
  bool arrived = false;
  for (Paragraph& p : doc.paragraphs) {
    for (Inline& in : p.inlines) {
      if (in.kind != InlineKind::kPicture || !in.picture || !in.picture->Graphic().bytes.isEmpty()) continue;
      const QByteArray& reference = in.picture->Source.isEmpty() ? in.picture->Name : in.picture->Source;
      if (reference.isEmpty()) continue;
      RtfGraphic graphic;
      // A picture the model could not write back would lose the reference: it is not taken.
      if (!load(DecodeCp1252(reference), graphic) || !IsWritablePicture(graphic)) continue;
      // WithGraphic copies the old picture before the assignment lets go of it; `reference` points
      // into that old object and must not be used after this.
      in.picture = WithGraphic(*in.picture, graphic);
      arrived = true;
    }
  }
  return arrived;
}

void PreparePicturesForSaving(
    RichDocument& doc, bool embedded_only, const SaveImageFn& save, const CompressImageFn& compress,
    const std::function<void(const TWPOImage& old, const std::shared_ptr<const TWPOImage>& now)>& replaced) {
  for (Paragraph& p : doc.paragraphs) {
    for (auto it = p.inlines.begin(); it != p.inlines.end();) {
      // The iterator is moved by hand in each branch because erase already returns the next
      // inline.
      Inline& in = *it;
      if (in.kind != InlineKind::kPicture || !in.picture || in.picture->Graphic().bytes.isEmpty()) {
        ++it;
        continue;
      }
      const TWPOImage& picture = *in.picture;
      if (save) {
        const QByteArray& name = !picture.Source.isEmpty() ? picture.Source
                                 : !picture.Name.isEmpty() ? picture.Name
                                                           : picture.StreamName;
        // The callback may rewrite this string, and its final value is what gets encoded as the
        // reference below.
        QString reference = DecodeCp1252(name);
        if (!save(reference, picture.Graphic())) {
          it = p.inlines.erase(it);  // not written at all
          continue;
        }
        auto linked = std::make_shared<TWPOImage>();
        linked->WidthTwips = picture.WidthTwips;
        linked->HeightTwips = picture.HeightTwips;
        linked->Source = linked->Name = linked->StreamName = EncodeCp1252(reference);
        in.picture = std::move(linked);
        ++it;
        continue;
      }
      if (compress) {
        RtfGraphic smaller = picture.Graphic();
        if (compress(smaller) && smaller.bytes != picture.Graphic().bytes && IsWritablePicture(smaller)) {
          auto now = std::make_shared<TWPOImage>(picture);
          now->SetGraphic(std::move(smaller));
          // Must run before in.picture is assigned: `picture` refers to the object in.picture
          // holds, which may be destroyed by the assignment.
          if (replaced) replaced(picture, now);
          in.picture = std::move(now);
        }
      }
      // Reads in.picture again instead of `picture`, which may be gone once a compressed copy has
      // taken its place.
      if (!embedded_only && !in.picture->Source.isEmpty()) {
        // Written as the reference it has: without data, with the field it came in when unchanged.
        auto linked = std::make_shared<TWPOImage>(*in.picture);
        linked->SetGraphic(RtfGraphic{});
        in.picture = std::move(linked);
      }
      ++it;
    }
  }
}

}  // namespace text::internal
