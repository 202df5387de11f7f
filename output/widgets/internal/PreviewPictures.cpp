/*
 * Turns an RTF picture group that holds a bitmap or a Windows metafile into a group with the same
 * picture as PNG. PictureAsPngBlip has the group read into a PictGroup, works out the size on
 * paper in twips, gets a QImage from DibToImage or DrawMetafile and writes it out as hex through
 * PngBlip. DrawMetafile checks the headers and leaves the records to a Player, which keeps the
 * drawing state the records set next to a QPainter on the image. Bitmaps inside metafile records
 * go through DibToImage as well. Failures come back as a null image or an empty byte array.
 */
#include "output/widgets/internal/PreviewPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include "foundation/Utils.WStrFct.h"
#include "text/Utils.RTF.Tree.h"

namespace output::widgets::internal {
namespace {

// Largest goal size taken (50 inches) and largest drawn metafile (pixels on the longer side): a
// metafile is drawn at three times the layout's 96 dots per inch, enough for printing.
constexpr int32_t kMaxGoalTwips = 72000;
// At 96 dots per inch times three, a side of 15000 twips gives 15000 / 15 * 3 = 3000 pixels;
// longer sides are drawn with fewer dots per inch.
constexpr int kMaxMetafilePixels = 3000;
constexpr double kMetafileDpiFactor = 3.0;
// Bitmaps beyond this many pixels are not decoded.
constexpr int64_t kMaxBitmapPixels = 40'000'000;
constexpr int kMaxSavedStates = 64;
// The object count comes from a 16-bit header field, so a metafile could ask for 65535 slots;
// objects that find no free slot are dropped by Store.
constexpr int kMaxObjects = 4096;

// Little-endian read without a bounds check: the caller must make sure that at + 2 bytes exist.
// The casts to uint8_t keep bytes from 0x80 up from being sign-extended into the high byte.
uint16_t U16(QByteArrayView d, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | (static_cast<uint8_t>(d[at + 1]) << 8));
}
int16_t I16(QByteArrayView d, qsizetype at) { return static_cast<int16_t>(U16(d, at)); }
uint32_t U32(QByteArrayView d, qsizetype at) { return U16(d, at) | (static_cast<uint32_t>(U16(d, at + 2)) << 16); }
int32_t I32(QByteArrayView d, qsizetype at) { return static_cast<int32_t>(U32(d, at)); }

// Red sits in the lowest byte, so 0x0000FF is pure red; the top byte is ignored.
QColor ColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// ------------------------------------------------------------------------------------------------
// Metafile records

enum : uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetPolyFillMode = 0x0106,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDeleteObject = 0x01F0,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
};

// Records that create an object the player has no use for still take a slot of the object table.
bool CreatesOtherObject(uint16_t function) {
  return function == 0x00F7      // palette
         || function == 0x01F9   // pattern brush
         || function == 0x0142   // pattern brush from a bitmap
         || function == 0x06FF;  // region
}

// The width is in logical units and scales with the window, except 0, which Apply draws one pixel
// wide at any scale.
struct Pen {
  QColor color = Qt::black;
  int16_t width = 0;
  uint16_t style = 0;  // 0 solid, 1 dash, 2 dot, 3 dash dot, 4 dash dot dot, 5 none
};

struct Brush {
  QColor color = Qt::white;
  uint16_t style = 0;  // 0 solid, 1 none, 2 hatched, others drawn solid
  uint16_t hatch = 0;
};

// The sign of the height is dropped when drawing: its absolute value, scaled to pixels, becomes
// the font's pixel size. These defaults hold until a font is selected.
struct Font {
  int16_t height = -12;
  int16_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  QString face = QStringLiteral("Arial");
};

// One slot of the object table; only the member that matches the kind carries data. Selecting
// copies that member into the state, so deleting a selected object does not change what is drawn
// next.
struct Object {
  enum class Kind : uint8_t { kPen, kBrush, kFont, kOther };
  Kind kind = Kind::kOther;
  Pen pen;
  Brush brush;
  Font font;
};

// Everything a save record must bring back, copied as a whole. Positions and the window are in
// logical units. Pen and brush reach the painter only when Apply runs, so a shape has to call it
// before drawing.
struct DcState {
  Pen pen;
  Brush brush;
  Font font;
  QColor text_color = Qt::black;
  QColor bk_color = Qt::white;
  bool bk_opaque = true;
  bool winding = false;
  uint16_t text_align = 0;
  QPointF position;
  QPointF window_org;
  QPointF window_ext;  // 0: not set
};

// Draws metafile records onto an image it does not own. The data and the image must outlive the
// player, and the image should be used only after the player is gone, because its painter stays
// active until then.
class Player {
 public:
  Player(QByteArrayView data, QImage& image, QRectF default_window) : data_(data), image_(image), painter_(&image) {
    state_.window_org = default_window.topLeft();
    state_.window_ext = QPointF(default_window.width(), default_window.height());
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
  }

  // A metafile may end with saves it never restored; QPainter expects its saves to be balanced
  // before it ends, which happens right after this body.
  ~Player() {
    for (; !saved_.empty(); saved_.pop_back()) painter_.restore();
  }

  // `offset` is the first record behind the metafile header. A record is a 32-bit size in words, a
  // function word and the parameters; the size counts its own three header words, so a size of 5
  // means 10 bytes with 4 bytes of parameters.
  void Play(qsizetype offset, int object_count) {
    objects_.resize(static_cast<size_t>(std::clamp(object_count, 0, kMaxObjects)));
    UpdateTransform();
    qsizetype at = offset;
    while (at + 6 <= data_.size()) {
      const uint32_t words = U32(data_, at);
      const uint16_t function = U16(data_, at + 4);
      // A size below 3 would not cover the record's own header, and 0 would keep the loop on the
      // same spot. Comparing in words avoids overflow from doubling, and the upper bound keeps the
      // slice below inside the data. What was drawn so far stays.
      if (words < 3 || words > static_cast<uint32_t>((data_.size() - at) / 2)) return;  // broken: stop here
      const qsizetype size = static_cast<qsizetype>(words) * 2;
      if (function == kEof) return;
      params_ = data_.sliced(at + 6, size - 6);
      Record(function);
      at += size;
    }
  }

 private:
  // Parameters of the current record; reads past their end give 0.
  int16_t P16(int index) const {
    const qsizetype at = static_cast<qsizetype>(index) * 2;
    return at + 2 <= params_.size() ? I16(params_, at) : 0;
  }
  // The index counts 16-bit words here too: P32(3) reads words 3 and 4. A value only half inside
  // the record gives 0.
  uint32_t P32(int index) const {
    const qsizetype at = static_cast<qsizetype>(index) * 2;
    return at + 4 <= params_.size() ? U32(params_, at) : 0;
  }
  int ParamCount() const { return static_cast<int>(params_.size() / 2); }

  void Record(uint16_t function) {
    switch (function) {
      case kSaveDc:
        // State and painter are saved as a pair, or not at all past the limit, so that a restore
        // brings back the clip, which only the painter holds, along with the matching state.
        if (saved_.size() < kMaxSavedStates) {
          saved_.push_back(state_);
          painter_.save();
        }
        break;
      case kRestoreDc: {
        const int n = P16(0);
        // A negative number counts back from the newest save, a positive one names a level counted
        // from 1. With three saves, -1 pops one, and 2 pops 3 - 2 + 1 = 2, leaving the first.
        // Numbers that ask for more than there is just empty the stack.
        int pops = n < 0 ? -n : static_cast<int>(saved_.size()) - n + 1;
        while (pops-- > 0 && !saved_.empty()) {
          state_ = saved_.back();
          saved_.pop_back();
          painter_.restore();
        }
        UpdateTransform();
        break;
      }
      case kSetBkMode:
        state_.bk_opaque = P16(0) == 2;
        break;
      case kSetMapMode:
        break;  // the window is always fitted to the picture
      case kSetPolyFillMode:
        state_.winding = P16(0) == 2;
        break;
      case kSetTextAlign:
        state_.text_align = static_cast<uint16_t>(P16(0));
        break;
      case kSetBkColor:
        state_.bk_color = ColorRef(P32(0));
        break;
      case kSetTextColor:
        state_.text_color = ColorRef(P32(0));
        break;
      case kSetWindowOrg:
        // Points come with y before x in these records, so word 1 is x. The same order holds for
        // the window extent, move, line and text positions; only polygon points are stored x
        // first.
        state_.window_org = QPointF(P16(1), P16(0));
        UpdateTransform();
        break;
      case kSetWindowExt:
        // A zero extent cannot be scaled to the image, so the old window stays. Negative extents
        // are kept and turn the axis round.
        if (P16(0) != 0 && P16(1) != 0) {
          state_.window_ext = QPointF(P16(1), P16(0));
          UpdateTransform();
        }
        break;
      case kCreatePenIndirect: {
        Object o;
        o.kind = Object::Kind::kPen;
        // The mask drops the higher style bits, so a pen that sets them is still matched against
        // the styles 0 to 5.
        o.pen.style = static_cast<uint16_t>(P16(0)) & 0x0F;
        o.pen.width = P16(1);
        // The width takes two words, of which only the first is used, so the colour starts at word
        // 3.
        o.pen.color = ColorRef(P32(3));
        Store(std::move(o));
        break;
      }
      case kCreateBrushIndirect: {
        Object o;
        o.kind = Object::Kind::kBrush;
        o.brush.style = static_cast<uint16_t>(P16(0));
        o.brush.color = ColorRef(P32(1));
        o.brush.hatch = static_cast<uint16_t>(P16(3));
        Store(std::move(o));
        break;
      }
      case kCreateFontIndirect:
        Store(ReadFont());
        break;
      case kSelectObject: {
        const int index = P16(0);
        // An index out of range or an empty slot is ignored, and the object selected before stays
        // in use.
        if (index >= 0 && index < static_cast<int>(objects_.size()) && objects_[static_cast<size_t>(index)]) {
          const Object& o = *objects_[static_cast<size_t>(index)];
          if (o.kind == Object::Kind::kPen) state_.pen = o.pen;
          if (o.kind == Object::Kind::kBrush) state_.brush = o.brush;
          if (o.kind == Object::Kind::kFont) state_.font = o.font;
        }
        break;
      }
      case kDeleteObject: {
        const int index = P16(0);
        // Emptying the slot makes it the next candidate for Store; the table itself does not
        // shrink, so the other indices stay valid.
        if (index >= 0 && index < static_cast<int>(objects_.size())) objects_[static_cast<size_t>(index)].reset();
        break;
      }
      case kMoveTo:
        state_.position = QPointF(P16(1), P16(0));
        break;
      case kLineTo: {
        const QPointF to(P16(1), P16(0));
        Apply(false);
        painter_.drawLine(state_.position, to);
        // The end becomes the new current position, so a run of line records draws a connected
        // line.
        state_.position = to;
        break;
      }
      case kRectangle:
        Apply(true);
        painter_.drawRect(RectParam(0));
        break;
      case kEllipse:
        Apply(true);
        painter_.drawEllipse(RectParam(0));
        break;
      case kRoundRect: {
        Apply(true);
        // Words 0 and 1 hold the height and width of the corner ellipse, so the rectangle starts
        // at word 2. Qt takes radii, hence the halves: a corner width of 20 gives a radius of 10.
        const QRectF r = RectParam(2);
        painter_.drawRoundedRect(r, std::abs(P16(1)) / 2.0, std::abs(P16(0)) / 2.0);
        break;
      }
      case kPolyline:
      case kPolygon: {
        const QPolygonF points = Points(1, P16(0));
        Apply(function == kPolygon);
        if (function == kPolygon)
          painter_.drawPolygon(points, state_.winding ? Qt::WindingFill : Qt::OddEvenFill);
        else
          painter_.drawPolyline(points);
        break;
      }
      case kPolyPolygon:
        PolyPolygon();
        break;
      case kArc:
      case kPie:
      case kChord:
        ArcLike(function);
        break;
      case kIntersectClipRect:
      case kExcludeClipRect: {
        QPainterPath path;
        path.addRect(RectParam(0));
        // Qt may only intersect with a clip that exists, so the first clip record sets it and
        // later ones narrow it. Excluding has no operation of its own in QPainter: the rectangle
        // is cut out of the whole image area, and the rest becomes the clip.
        if (function == kIntersectClipRect) {
          painter_.setClipPath(path, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        } else {
          QPainterPath all;
          all.addRect(Logical(QRectF(image_.rect())));
          painter_.setClipPath(all.subtracted(path), painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        }
        break;
      }
      case kTextOut: {
        const int length = std::max<int>(P16(0), 0);
        // The text starts at byte 2, behind the length. A record without parameters gives -2 here
        // and is skipped; a length beyond the record is cut.
        const qsizetype bytes = std::min<qsizetype>(length, params_.size() - 2);
        if (bytes < 0) break;
        // The position follows the text, which is padded to whole words: 5 bytes take 3 words, so
        // y is word 4 and x is word 5.
        const int after = 1 + static_cast<int>((length + 1) / 2);
        DrawText(QPointF(P16(after + 1), P16(after)), params_.sliced(2, bytes), std::nullopt);
        break;
      }
      case kExtTextOut:
        ExtTextOut();
        break;
      case kStretchDib:
        // raster operation (2 words), colour use, source h, w, y, x, destination h, w, y, x, bitmap
        Bitmap(11, QRectF(P16(6), P16(5), P16(4), P16(3)), QRectF(P16(10), P16(9), P16(8), P16(7)));
        break;
      case kDibStretchBlt:
        // raster operation, source h, w, y, x, destination h, w, y, x, bitmap
        Bitmap(10, QRectF(P16(5), P16(4), P16(3), P16(2)), QRectF(P16(9), P16(8), P16(7), P16(6)));
        break;
      case kDibBitBlt:
        // raster operation, source y, x, height, width, destination y, x, bitmap
        Bitmap(8, QRectF(P16(3), P16(2), P16(5), P16(4)), QRectF(P16(7), P16(6), P16(5), P16(4)));
        break;
      default:
        // Stored with kind kOther: selecting it changes nothing, but without it later objects
        // would land in lower slots than the file's select records expect.
        if (CreatesOtherObject(function)) Store(Object());
        break;
    }
  }

  // A new object goes into the first free slot of the table.
  void Store(Object object) {
    // Records name objects by slot number, so the search order matters: with slots 0 and 1 taken
    // and 0 then deleted, the next object has to become 0 again. When no slot is free the object
    // is dropped.
    for (auto& slot : objects_) {
      if (!slot) {
        slot = std::move(object);
        return;
      }
    }
  }

  // The height is word 0 and the weight word 4; the words between are not used, so text runs
  // horizontally whatever they say.
  Object ReadFont() const {
    Object o;
    o.kind = Object::Kind::kFont;
    o.font.height = P16(0);
    o.font.weight = P16(4);
    const qsizetype flags = 10;  // italic, underline, strike-out: bytes after five words
    if (params_.size() >= flags + 3) {
      o.font.italic = params_[flags] != 0;
      o.font.underline = params_[flags + 1] != 0;
      o.font.strike_out = params_[flags + 2] != 0;
    }
    // The face name follows five words and eight single bytes, 10 + 8 = 18. It may fill its 32
    // bytes without a terminator or be cut short by the record's end, so both bounds are applied
    // before decoding.
    const qsizetype face = 18;
    if (params_.size() > face) {
      QByteArrayView name = params_.sliced(face, std::min<qsizetype>(32, params_.size() - face));
      const qsizetype end = name.indexOf('\0');
      if (end >= 0) name = name.first(end);
      const QString decoded = TEncoding::ANSI().GetString(name).trimmed();
      if (!decoded.isEmpty()) o.font.face = decoded;
    }
    return o;
  }

  // Four words bottom, right, top, left from `first` on.
  QRectF RectParam(int first) const {
    // The corners may come in either order, for example when the y axis points up, so the result
    // is normalized and its width and height are not negative.
    const double bottom = P16(first), right = P16(first + 1), top = P16(first + 2), left = P16(first + 3);
    return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
  }

  // `count` points of x, y words from word `first` on, as many as the record holds.
  QPolygonF Points(int first, int count) const {
    QPolygonF points;
    // With 9 words and `first` at 1 there is room for (9 - 1) / 2 = 4 points. The count comes from
    // the file, so the clamp also turns negative counts into an empty polygon.
    const int available = std::max(0, (ParamCount() - first) / 2);
    count = std::clamp(count, 0, available);
    points.reserve(count);
    for (int i = 0; i < count; ++i) points.append(QPointF(P16(first + 2 * i), P16(first + 2 * i + 1)));
    return points;
  }

  // Word 0 is the number of polygons, then come their point counts, then the points of one polygon
  // after the other. They go into one path so that the fill rule works across them and inner
  // polygons can cut holes.
  void PolyPolygon() {
    const int polygons = std::max<int>(P16(0), 0);
    // The point counts need one word per polygon, so a larger number cannot be right and nothing
    // is drawn.
    if (polygons > ParamCount()) return;
    QPainterPath path;
    path.setFillRule(state_.winding ? Qt::WindingFill : Qt::OddEvenFill);
    int next = 1 + polygons;
    for (int i = 0; i < polygons && next < ParamCount(); ++i) {
      const int count = std::max<int>(P16(1 + i), 0);
      const QPolygonF points = Points(next, count);
      if (!points.isEmpty()) {
        path.addPolygon(points);
        path.closeSubpath();
      }
      // Advances by the declared count, not by the points found. With counts 4 and 3 the points
      // start at words 3 and 3 + 8 = 11; a count that runs past the end stops the loop.
      next += 2 * count;
    }
    Apply(true);
    painter_.drawPath(path);
  }

  // Arc, pie and chord: end point, start point, then the bounding rectangle; drawn counter-clockwise.
  void ArcLike(uint16_t function) {
    // End and start point take the first four words, so the rectangle starts at word 4. A flat box
    // is refused because the angles divide by its size.
    const QRectF box = RectParam(4);
    if (box.width() <= 0 || box.height() <= 0) return;
    const QPointF end(P16(1), P16(0)), start(P16(3), P16(2));
    const QPointF c = box.center();
    // Angles as seen on the page: the logical y axis may point either way.
    const QTransform t = painter_.worldTransform();
    // Dividing by the box size gives the angle as Qt counts it on an ellipse. In a box of 200 by
    // 100 pixels, a point 100 right of and 50 above the centre is at 45 degrees, not 27. The y is
    // negated because pixels count downwards and Qt's angles run counter-clockwise.
    auto angle = [&](QPointF p) {
      const QPointF d = t.map(p) - t.map(c);
      const QRectF b = t.mapRect(box);
      return std::atan2(-d.y() / b.height(), d.x() / b.width()) * 180.0 / M_PI;
    };
    const double a0 = angle(start);
    double sweep = angle(end) - a0;
    // Keeps the sweep counter-clockwise: from 90 to 0 degrees it is -90 + 360 = 270. Equal start
    // and end give the full ellipse.
    if (sweep <= 0) sweep += 360;
    painter_.save();
    // The angles were measured in pixels, so the path is drawn in pixels too; the restore below
    // brings the window's transform back.
    painter_.setTransform(QTransform());
    const QRectF device_box = t.mapRect(box);
    QPainterPath path;
    if (function == kPie) path.moveTo(device_box.center());
    path.arcMoveTo(device_box, a0);
    if (function == kPie) path.lineTo(path.currentPosition());
    path.arcTo(device_box, a0, sweep);
    if (function != kArc) path.closeSubpath();
    // Without the world transform the pen would keep its logical width, so the horizontal scale is
    // passed along: a pen of 2 units at 3 pixels per unit becomes 6 pixels wide.
    Apply(function != kArc, std::hypot(t.m11(), t.m21()));
    painter_.drawPath(path);
    painter_.restore();
  }

  // Words 0 to 3 are y, x, the length in bytes and the options. A rectangle follows only if one of
  // two option bits is set, and moves the text from word 4 to word 8.
  void ExtTextOut() {
    const QPointF at(P16(1), P16(0));
    const int length = std::max<int>(P16(2), 0);
    const uint16_t options = static_cast<uint16_t>(P16(3));
    int text_word = 4;
    std::optional<QRectF> opaque;
    if (options & 0x0006) {
      // left, top, right, bottom
      const QRectF r = QRectF(QPointF(P16(4), P16(5)), QPointF(P16(6), P16(7))).normalized();
      if (options & 0x0002) opaque = r;
      text_word = 8;
    }
    const qsizetype from = static_cast<qsizetype>(text_word) * 2;
    // Text starting exactly at the record's end is let through as empty, so a record that only
    // fills its rectangle still reaches DrawText.
    if (from > params_.size()) return;
    const qsizetype bytes = std::min<qsizetype>(length, params_.size() - from);
    DrawText(at, params_.sliced(from, bytes), opaque);
  }

  // Glyphs are placed in pixels with the world transform switched off; otherwise a window with a
  // reversed axis would mirror them.
  void DrawText(QPointF at, QByteArrayView bytes, std::optional<QRectF> opaque) {
    const QTransform t = painter_.worldTransform();
    // Filled before the check for empty text, and while the world transform is still set, because
    // the rectangle is in logical units.
    if (opaque) {
      painter_.fillRect(*opaque, state_.bk_color);
    }
    const QString text = TEncoding::ANSI().GetString(bytes);
    if (text.isEmpty()) return;
    const bool update_cp = state_.text_align & 0x0001;
    // With this bit the text starts at the current position and the point in the record is
    // ignored.
    if (update_cp) at = state_.position;
    QFont font(state_.font.face);
    // Turns the logical font height into pixels: a height of -20 at 2.5 pixels per unit gives 50.
    // The clamp below keeps the size in a range from 1 to 4000.
    const double scale_y = std::hypot(t.m12(), t.m22());
    const double height = std::max(1.0, std::abs(static_cast<double>(state_.font.height)) * scale_y);
    font.setPixelSize(std::clamp(static_cast<int>(std::lround(height)), 1, 4000));
    font.setBold(state_.font.weight >= 600);
    font.setItalic(state_.font.italic);
    font.setUnderline(state_.font.underline);
    font.setStrikeOut(state_.font.strike_out);
    const QFontMetricsF metrics(font);
    QPointF p = t.map(at);
    const double width = metrics.horizontalAdvance(text);
    const uint16_t horizontal = state_.text_align & 0x0006;
    // Centred is 0x0006 and contains the bit for right-aligned, 0x0002, so the masked value is
    // compared as a whole instead of testing single bits.
    if (horizontal == 0x0006)
      p.rx() -= width / 2;
    else if (horizontal == 0x0002)
      p.rx() -= width;
    // drawText expects the baseline, so a top or bottom reference is shifted by the ascent or
    // descent; other values leave the point as the baseline.
    const uint16_t vertical = state_.text_align & 0x0018;
    if (vertical == 0)  // top
      p.ry() += metrics.ascent();
    else if (vertical == 0x0008)  // bottom
      p.ry() -= metrics.descent();
    painter_.save();
    painter_.setTransform(QTransform());
    // Opaque mode paints a box just behind the text, but not when the record brought its own
    // rectangle, which is already filled.
    if (state_.bk_opaque && !opaque) {
      painter_.fillRect(QRectF(p.x(), p.y() - metrics.ascent(), width, metrics.height()), state_.bk_color);
    }
    painter_.setFont(font);
    painter_.setPen(state_.text_color);
    painter_.drawText(p, text);
    painter_.restore();
    // The next text continues at the right end of this one. The y comes from the reference point,
    // not from `p`, which may have moved to the baseline; otherwise successive texts would step
    // down the page.
    if (update_cp) state_.position = t.inverted().map(QPointF(p.x() + width, t.map(at).y()));
  }

  // `dib_word` is the parameter word at which the bitmap's header starts. Rectangles are given as
  // x, y, width, height and may have negative sizes, so they must not be normalized before the
  // checks below.
  void Bitmap(int dib_word, QRectF source, QRectF dest) {
    const qsizetype from = static_cast<qsizetype>(dib_word) * 2;
    if (from >= params_.size()) return;  // a record without a bitmap
    QImage bitmap = DibToImage(params_.sliced(from));
    if (bitmap.isNull()) return;
    // The source rectangle of a bitmap stored bottom up counts from its lower edge.
    if (I32(params_, from + 8) > 0 && U32(params_, from) >= 40) {
      // The decoded image counts from the top: in a bitmap 100 high, a source at 10 with height 20
      // moves to 100 - 10 - 20 = 70.
      source.moveTop(bitmap.height() - source.top() - source.height());
    }
    // A source without a positive size stands for the whole bitmap.
    if (source.width() <= 0 || source.height() <= 0) source = QRectF(bitmap.rect());
    const bool flip_x = dest.width() < 0, flip_y = dest.height() < 0;
    // A negative size asks for a mirrored picture. The sign is lost in normalized() below, so the
    // bitmap itself is turned first.
    if (flip_x || flip_y) bitmap = bitmap.mirrored(flip_x, flip_y);
    painter_.drawImage(dest.normalized(), bitmap, source);
  }

  // Pen and brush of the state onto the painter; `pen_scale` turns the pen's logical width into
  // pixels when the painter draws in pixels.
  void Apply(bool fill, double pen_scale = 1.0) {
    const Pen& pen = state_.pen;
    if (pen.style == 5) {
      painter_.setPen(Qt::NoPen);
    } else {
      QPen qpen(pen.color);
      const double width = std::abs(static_cast<double>(pen.width)) * pen_scale;
      // A cosmetic pen ignores the world transform, so width 0 stays a one-pixel line in any
      // window.
      if (pen.width == 0) {
        qpen.setCosmetic(true);
        qpen.setWidthF(1);
      } else {
        qpen.setWidthF(width);
      }
      static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                             Qt::DashDotDotLine};
      // Styles the table does not hold are drawn solid; the test also guards the array index.
      qpen.setStyle(pen.style < 5 ? kStyles[pen.style] : Qt::SolidLine);
      painter_.setPen(qpen);
    }
    const Brush& brush = state_.brush;
    // Open shapes such as lines and arcs pass false, so a brush left from an earlier shape cannot
    // fill them.
    if (!fill || brush.style == 1) {
      painter_.setBrush(Qt::NoBrush);
    } else if (brush.style == 2) {
      static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      painter_.setBrush(QBrush(brush.color, brush.hatch < 6 ? kHatches[brush.hatch] : Qt::SolidPattern));
    } else {
      painter_.setBrush(brush.color);
    }
  }

  QRectF Logical(const QRectF& device) const { return painter_.worldTransform().inverted().mapRect(device); }

  // The window onto the whole image.
  void UpdateTransform() {
    const QPointF ext = state_.window_ext;
    if (ext.x() == 0 || ext.y() == 0) return;
    // Qt applies the last call first, so points are shifted by the origin and then scaled; the
    // other order would shift by pixels. With an image 600 wide, origin 100 and extent 2000, x =
    // 1100 lands at (1100 - 100) * 0.3 = 300.
    QTransform t;
    t.scale(image_.width() / ext.x(), image_.height() / ext.y());
    t.translate(-state_.window_org.x(), -state_.window_org.y());
    painter_.setWorldTransform(t);
  }

  // Both views borrow the caller's bytes; params_ is moved on to the next record by Play.
  QByteArrayView data_;
  QByteArrayView params_;
  QImage& image_;
  QPainter painter_;
  DcState state_;
  // Has the same depth as the painter's own save stack; push and pop the two together.
  std::vector<DcState> saved_;
  // The position in the table is the object's number in the file; an empty entry is a free slot.
  std::vector<std::optional<Object>> objects_;
};

// ------------------------------------------------------------------------------------------------
// The picture group

struct PictGroup {
  // kOther marks a group that is not converted.
  enum class Kind : uint8_t { kOther, kDib, kMetafile };
  Kind kind = Kind::kOther;
  QByteArray data;
  // Goals are in twips and scales in percent; 0 in a size or goal means it was not given.
  int32_t picw = 0, pich = 0, goal_w = 0, goal_h = 0, scale_x = 100, scale_y = 100;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The view must begin with the group's opening brace, otherwise the empty kOther result comes
// back. Binary data and hex digits are collected apart, and the hex is used only if there was no
// binary.
PictGroup ReadPictGroup(QByteArrayView group) {
  PictGroup p;
  RtfTokenizer t(group);
  if (t.Next() != RtfTokenizer::Token::kGroupStart) return p;
  QByteArray hex_digits;
  // Kept apart from the kind so that a word for another format wins wherever it stands in the
  // group.
  bool blip_or_other = false;
  for (;;) {
    const RtfTokenizer::Token k = t.Next();
    if (k == RtfTokenizer::Token::kEnd || k == RtfTokenizer::Token::kGroupEnd) break;
    if (k == RtfTokenizer::Token::kGroupStart) {
      // Skipped as a whole, so that hex digits inside such a group do not end up in the picture
      // data.
      t.SkipGroup();  // "\*\picprop", "\*\blipuid"
      continue;
    }
    if (k == RtfTokenizer::Token::kBinary) {
      p.data += t.Text();
      continue;
    }
    if (k == RtfTokenizer::Token::kText) {
      // Line ends and blanks between the digits are dropped.
      for (const char c : t.Text())
        if (HexValue(c) >= 0) hex_digits += c;
      continue;
    }
    const QByteArrayView w = RtfControlWord(t.Text());
    const int v = RtfControlValue(t.Text());
    if (w == "dibitmap") {
      p.kind = PictGroup::Kind::kDib;
    } else if (w == "wmetafile") {
      p.kind = PictGroup::Kind::kMetafile;
    } else if (w == "pngblip" || w == "jpegblip" || w == "emfblip" || w == "wbitmap" || w == "macpict" ||
               w == "pmmetafile") {
      blip_or_other = true;
    } else if (w == "picw") {
      p.picw = v;
    } else if (w == "pich") {
      p.pich = v;
    } else if (w == "picwgoal") {
      p.goal_w = v;
    } else if (w == "pichgoal") {
      p.goal_h = v;
    } else if (w == "picscalex") {
      p.scale_x = v;
    } else if (w == "picscaley") {
      p.scale_y = v;
    }
  }
  if (blip_or_other) p.kind = PictGroup::Kind::kOther;
  if (p.kind != PictGroup::Kind::kOther && p.data.isEmpty()) {
    // fromHex pairs digits from the end, so a digit left over from a cut picture would shift the
    // others by half a byte; dropping the last one keeps the pairs aligned.
    if (hex_digits.size() % 2 != 0) hex_digits.chop(1);
    p.data = QByteArray::fromHex(hex_digits);
  }
  return p;
}

// Takes 64 bits so that callers can multiply first and clamp afterwards. The lower bound of 1
// keeps sizes positive for the divisions that follow.
int32_t ClampGoal(int64_t twips) { return static_cast<int32_t>(std::clamp<int64_t>(twips, 1, kMaxGoalTwips)); }

// The scale is in percent: 1440 at 50 gives 720. Zero and negative scales count as not given and
// leave the goal as it is.
int32_t Scaled(int32_t goal, int32_t scale) {
  if (scale <= 0 || scale == 100) return goal;
  return ClampGoal(static_cast<int64_t>(goal) * scale / 100);
}

// The pixel size goes into "\picw" and "\pich", the size on paper into the goals. No scale is
// written because the callers have already worked it into the goals.
QByteArray PngBlip(const QImage& image, int32_t goal_w, int32_t goal_h) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" + QByteArray::number(image.height()) +
         "\\picwgoal" + QByteArray::number(goal_w) + "\\pichgoal" + QByteArray::number(goal_h) + "\r\n" + png.toHex() +
         '}';
}

}  // namespace

// A bitmap in RTF or in a metafile lacks the 14-byte file header that Qt's BMP reader needs. This
// builds one, for which the offset of the pixels has to be computed from header, masks and
// palette. Returns a null image for what it cannot take.
QImage DibToImage(QByteArrayView dib) {
  if (dib.size() < 12) return {};
  const uint32_t header = U32(dib, 0);
  int64_t width = 0, height = 0;
  uint16_t bits = 0;
  uint32_t compression = 0, used = 0;
  qsizetype palette_entry = 4;
  // The short header has 16-bit sizes and palette entries of three bytes instead of four.
  if (header == 12) {
    width = U16(dib, 4);
    height = I16(dib, 6);
    bits = U16(dib, 10);
    palette_entry = 3;
  } else if (header >= 40 && header <= static_cast<uint32_t>(dib.size())) {
    // The branch condition guarantees at least 40 bytes, which covers the fields read here up to
    // byte 36.
    width = I32(dib, 4);
    height = I32(dib, 8);
    bits = U16(dib, 14);
    compression = U32(dib, 16);
    used = U32(dib, 32);
  } else {
    return {};
  }
  // A negative height means rows stored from the top down, so only 0 is refused. Height is checked
  // alone first; after that the product fits into 64 bits for any 32-bit width.
  if (width <= 0 || height == 0 || std::abs(height) > kMaxBitmapPixels || width * std::abs(height) > kMaxBitmapPixels)
    return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return {};
  // A count of 0 means the full palette for up to 8 bits and none above. A 4-bit bitmap with a
  // 40-byte header gets 16 entries, so its pixels start at 14 + 40 + 16 * 4 = 118.
  int64_t colors = used != 0 ? used : (bits <= 8 ? (int64_t{1} << bits) : 0);
  if (colors > 256 && bits <= 8) return {};
  int64_t offset = 14 + static_cast<int64_t>(header) + colors * palette_entry;
  // With the 40-byte header three 32-bit masks stand between header and palette; longer headers
  // contain them.
  if (compression == 3 && header == 40) offset += 12;  // bit-field masks
  // Refuses palettes that reach past the data, which a large colour count could claim. Too few
  // pixel bytes are left to Qt's reader.
  if (offset > 14 + dib.size()) return {};
  QByteArray bmp;
  bmp.reserve(14 + dib.size());
  const int64_t file_size = 14 + dib.size();
  // Total size at byte 2 and pixel offset at byte 10, both with the low byte first.
  const char file_header[14] = {'B',
                                'M',
                                static_cast<char>(file_size & 0xFF),
                                static_cast<char>((file_size >> 8) & 0xFF),
                                static_cast<char>((file_size >> 16) & 0xFF),
                                static_cast<char>((file_size >> 24) & 0xFF),
                                0,
                                0,
                                0,
                                0,
                                static_cast<char>(offset & 0xFF),
                                static_cast<char>((offset >> 8) & 0xFF),
                                static_cast<char>((offset >> 16) & 0xFF),
                                static_cast<char>((offset >> 24) & 0xFF)};
  bmp.append(file_header, 14);
  bmp.append(dib.data(), dib.size());
  QImage image;
  if (!image.loadFromData(bmp, "BMP")) return {};
  return image;
}

// `size` is the image in pixels, `logical_size` the window assumed when the metafile names none.
// Bounds in a placeable header take precedence over it, and window records override both during
// play.
QImage DrawMetafile(QByteArrayView data, QSize size, QSizeF logical_size) {
  if (size.isEmpty()) return {};
  qsizetype at = 0;
  QRectF default_window(QPointF(), logical_size.isEmpty() ? QSizeF(size) : logical_size);
  if (data.size() >= 22 && U32(data, 0) == 0x9AC6CDD7u) {
    // the placeable header's bounds give the window when the records set none
    const double left = I16(data, 6), top = I16(data, 8);
    const double w = I16(data, 10) - left, h = I16(data, 12) - top;
    // A zero side would leave no scale, so such bounds are ignored; negative sides are kept and
    // reverse the axis.
    if (w != 0 && h != 0) default_window = QRectF(left, top, w, h);
    // The standard header follows the 22 bytes of the placeable one.
    at = 22;
  }
  if (data.size() < at + 18) return {};
  const uint16_t type = U16(data, at);
  const uint16_t header_words = U16(data, at + 2);
  // Nine header words are the 18 bytes skipped before the first record below, so another length is
  // refused.
  if ((type != 1 && type != 2) || header_words != 9) return {};
  const int objects = U16(data, at + 10);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  // A new QImage has undefined pixels, and a metafile need not paint its whole area.
  image.fill(Qt::white);
  {
    // The inner scope ends the player, and with it the painter, before the image is returned.
    Player player(data, image, default_window);
    player.Play(at + 18, objects);
  }
  return image;
}

// An empty result means no conversion: another kind of picture, data that could not be read, or a
// PNG that could not be written. Callers have to check for it.
QByteArray PictureAsPngBlip(QByteArrayView pict_group) {
  const PictGroup p = ReadPictGroup(pict_group);
  if (p.kind == PictGroup::Kind::kDib) {
    const QImage image = DibToImage(p.data);
    if (image.isNull()) return {};
    // Without a goal a pixel counts as 1440 / 96 = 15 twips, so 200 pixels become 3000 twips.
    const int32_t w = p.goal_w > 0 ? ClampGoal(p.goal_w) : ClampGoal(int64_t{image.width()} * 15);
    const int32_t h = p.goal_h > 0 ? ClampGoal(p.goal_h) : ClampGoal(int64_t{image.height()} * 15);
    return PngBlip(image, Scaled(w, p.scale_x), Scaled(h, p.scale_y));
  }
  if (p.kind == PictGroup::Kind::kMetafile) {
    // "\picw" and "\pich" of a metafile are hundredths of a millimetre
    const int32_t w = Scaled(p.goal_w > 0 ? ClampGoal(p.goal_w) : ClampGoal(int64_t{p.picw} * 1440 / 2540), p.scale_x);
    // 2540 hundredths of a millimetre are one inch, or 1440 twips. If neither goal nor size is
    // given, the clamp leaves 1 twip.
    const int32_t h = Scaled(p.goal_h > 0 ? ClampGoal(p.goal_h) : ClampGoal(int64_t{p.pich} * 1440 / 2540), p.scale_y);
    // Twips to pixels at three times 96 dots per inch: 2880 twips are 192 * 3 = 576 pixels.
    double px_w = w / 15.0 * kMetafileDpiFactor, px_h = h / 15.0 * kMetafileDpiFactor;
    // One factor for both sides keeps the proportions: 6000 by 3000 pixels shrink by 0.5 to 3000
    // by 1500. The goals stay as they are, so the size on paper does not change.
    const double fit = std::min(1.0, kMaxMetafilePixels / std::max(px_w, px_h));
    const QSize size(std::max(1, static_cast<int>(px_w * fit)), std::max(1, static_cast<int>(px_h * fit)));
    // Without a window of its own the metafile counts in pixels of 96 dots per inch.
    const QImage image = DrawMetafile(p.data, size, QSizeF(w / 15.0, h / 15.0));
    if (image.isNull()) return {};
    return PngBlip(image, w, h);
  }
  return {};
}

}  // namespace output::widgets::internal
