// Pictures the rich-text model cannot show, made into PNG for the preview: device-independent
// bitmaps ("\dibitmap") and Windows metafiles ("\wmetafile"). The printouts write them for BMP and
// WMF pictures, and for every picture once JPEG and PNG blips are switched off in the settings.
//
// Never fails on bad input: data that is no bitmap or metafile gives nothing; a metafile's broken
// record ends the drawing there. GUI thread or any thread (QImage and QPainter on images only).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QSizeF>

namespace output::widgets::internal {

// Given a whole "{\pict ...}" group of a bitmap or metafile: a "{\pict\pngblip ...}" group with the
// same goal size (scaling folded in). Empty for other pictures (blips the model reads itself, EMF,
// device-dependent bitmaps) and for data that cannot be drawn: the group is then used as it is.
[[nodiscard]] QByteArray PictureAsPngBlip(QByteArrayView pict_group);

// A packed device-independent bitmap (header, colour table, pixels) as an image; null when broken.
[[nodiscard]] QImage DibToImage(QByteArrayView dib);

// Draws a Windows metafile (its header and records; a placeable header in front is skipped) onto a
// white image of `size` pixels, the metafile's window fitted to the whole image; a metafile that sets
// no window gets the placeable header's bounds, else `logical_size` (empty: `size`). Null when the
// data is no metafile or the size is empty. Lines, shapes, text and bitmaps are drawn; clipping to rectangles
// is kept; raster operations other than copying are drawn as copying.
[[nodiscard]] QImage DrawMetafile(QByteArrayView data, QSize size, QSizeF logical_size = {});

}  // namespace output::widgets::internal
