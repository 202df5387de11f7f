// The arithmetic of the form helpers the windows share: centring a rectangle in another, fitting a
// form into a monitor's work area, the semibold companion of a font and the choice of a replacement
// for a font that is not installed. Pure functions of their arguments (the semibold table is filled
// at start-up and only read afterwards); the widget code asks the screens and applies the results.
#pragma once

#include <optional>
#include <span>

#include <QRect>
#include <QString>
#include <QStringList>

// One monitor as the placement code sees it.
struct MonitorInfo {
  QRect bounds;     // the whole monitor
  QRect work_area;  // without task bars and docks
  int dpi = 96;     // pixels per inch
};

// One replacement of a font size or height.
struct TFontSize {
  int Old = 0;
  int New = 0;
};

// A font and its semibold companion.
struct TSemiBoldReplace {
  QString Font;
  QString SemiBoldFont;
};

// `inner` keeps its size; its left := outer.left + (outer width - inner width) / 2 and its top likewise,
// the halves rounded toward zero (so an inner rectangle wider than the outer one starts left of it).
void CenterRectInRect(const QRect& outer, QRect& inner);

// The index of the monitor sharing the largest area with `rect`; nullopt when it touches none.
[[nodiscard]] std::optional<int> MonitorOfRect(const QRect& rect, std::span<const MonitorInfo> monitors);

// Moves left and top so that a width x height rectangle lies inside `work_area`: a right or bottom edge
// beyond the area moves it back, then a left or top edge before it moves it forward, so a rectangle
// larger than the area is aligned to the area's left and top edges.
void FitBoundsToWorkArea(const QRect& work_area, int& left, int& top, int width, int height);

// FitBoundsToWorkArea with the work area of the monitor nearest to the rectangle (the one sharing the
// largest area with it), or `fallback_work_area` when it lies on no monitor (a form's own monitor's,
// else the screen's).
void FitBoundsToMonitor(std::span<const MonitorInfo> monitors, const QRect& fallback_work_area, int& left, int& top,
                        int width, int height);

// Where CenterFormInRect puts a form of `form_size`: centred in `rect` (halves rounded toward zero),
// then fitted to its monitor as by FitBoundsToMonitor. The size stays.
[[nodiscard]] QRect CenterFormInRect(const QSize& form_size, const QRect& rect, std::span<const MonitorInfo> monitors,
                                     const QRect& fallback_work_area);

// The program-wide semibold table: one row after start-up ("Segoe UI" -> "Segoe UI Semibold"),
// emptied at shutdown. Main thread, start-up and shutdown only.
void AddSemiBoldReplace(const QString& font, const QString& semibold_font);
void ClearSemiBoldReplaces();
// The semibold companion of the first row whose font equals `font_name` ignoring case, and true;
// empty and false when no row names it.
bool GetSemiBoldFont(const QString& font_name, QString& semibold_name);

// The font ReplaceControlFonts sets on a form's controls, or nullopt when it leaves them alone:
// `wanted` when it is installed; otherwise, when `fallbacks` starts with `wanted` (ignoring case), the
// first of the other fallbacks that is installed. Nothing either when that font equals `old_font`
// (ignoring case) and no heights or sizes are to be replaced. `installed` is the list of screen fonts;
// names compare ignoring case.
[[nodiscard]] std::optional<QString> ReplacementFont(const QString& wanted, const QString& old_font,
                                                     const QStringList& installed, const QStringList& fallbacks,
                                                     bool replaces_sizes);
