/*
 * Works out window positions and font substitutes. CenterFormInRect chains the placement steps:
 * centre first, then pick the monitor by shared area, then shift the position into that monitor's
 * work area, with the size passed through unchanged. The semibold functions share one table, so a
 * lookup finds nothing until a row has been added. ReplacementFont depends on its arguments alone.
 */
#include "app/Utils.Vcl.Fct.h"

#include <vector>

namespace {

// Built on the first call, so code that runs during static initialisation elsewhere still gets a
// constructed vector.
std::vector<TSemiBoldReplace>& SemiBoldTable() {
  static std::vector<TSemiBoldReplace> table;
  return table;
}

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// One factor is widened before multiplying: 50000 x 50000 is 2,500,000,000, beyond a 32-bit int.
// Disjoint rectangles intersect to an empty one and count as 0.
int64_t Area(const QRect& rect) { return rect.isEmpty() ? 0 : int64_t(rect.width()) * rect.height(); }

}  // namespace

void CenterRectInRect(const QRect& outer, QRect& inner) {
  // C++ division truncates toward zero, as the placement expects for negative differences.
  const int left = outer.left() + (outer.width() - inner.width()) / 2;
  const int top = outer.top() + (outer.height() - inner.height()) / 2;
  inner.moveTo(left, top);
}

std::optional<int> MonitorOfRect(const QRect& rect, std::span<const MonitorInfo> monitors) {
  std::optional<int> best;
  int64_t best_area = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t area = Area(monitors[i].bounds.intersected(rect));
    // Strictly greater, so on a tie the earlier monitor stays and an area of 0 never selects one.
    if (area > best_area) {
      best_area = area;
      best = int(i);
    }
  }
  return best;
}

void FitBoundsToWorkArea(const QRect& work_area, int& left, int& top, int width, int height) {
  // The edge is exclusive, one more than QRect::right(). With x 0 and width 1920, a window 300
  // wide at 1700 would end at 2000 and moves to 1620.
  const int right = work_area.x() + work_area.width();
  const int bottom = work_area.y() + work_area.height();
  if (left + width > right) left = right - width;
  // Must follow the right-edge step: a width of 2000 in 1920 first gives -80, which this line
  // lifts to 0.
  if (left < work_area.x()) left = work_area.x();
  if (top + height > bottom) top = bottom - height;
  if (top < work_area.y()) top = work_area.y();
}

void FitBoundsToMonitor(std::span<const MonitorInfo> monitors, const QRect& fallback_work_area, int& left, int& top,
                        int width, int height) {
  // The monitor is chosen from the position before any shift, and by its full bounds, so a window
  // lying wholly under a task bar still finds its monitor.
  const std::optional<int> monitor = MonitorOfRect(QRect(left, top, width, height), monitors);
  FitBoundsToWorkArea(monitor ? monitors[size_t(*monitor)].work_area : fallback_work_area, left, top, width, height);
}

QRect CenterFormInRect(const QSize& form_size, const QRect& rect, std::span<const MonitorInfo> monitors,
                       const QRect& fallback_work_area) {
  QRect form(QPoint(0, 0), form_size);
  CenterRectInRect(rect, form);
  int left = form.left();
  int top = form.top();
  FitBoundsToMonitor(monitors, fallback_work_area, left, top, form.width(), form.height());
  form.moveTo(left, top);
  return form;
}

void AddSemiBoldReplace(const QString& font, const QString& semibold_font) {
  SemiBoldTable().push_back({font, semibold_font});
}

void ClearSemiBoldReplaces() { SemiBoldTable().clear(); }

bool GetSemiBoldFont(const QString& font_name, QString& semibold_name) {
  for (const TSemiBoldReplace& row : SemiBoldTable()) {
    if (SameText(row.Font, font_name)) {
      semibold_name = row.SemiBoldFont;
      return true;
    }
  }
  // Clears what the caller's string held before, so a miss can't pass for a hit.
  semibold_name.clear();
  return false;
}

std::optional<QString> ReplacementFont(const QString& wanted, const QString& old_font, const QStringList& installed,
                                       const QStringList& fallbacks, bool replaces_sizes) {
  const auto is_installed = [&installed](const QString& font) { return installed.contains(font, Qt::CaseInsensitive); };
  std::optional<QString> chosen;
  if (is_installed(wanted)) {
    chosen = wanted;
  } else {
    // The list serves only the font at its head; the empty check has to come first because front()
    // needs an element.
    if (fallbacks.isEmpty() || !SameText(fallbacks.front(), wanted)) return std::nullopt;
    for (qsizetype i = 1; i < fallbacks.size() && !chosen; ++i) {
      if (is_installed(fallbacks[i])) chosen = fallbacks[i];
    }
    if (!chosen) return std::nullopt;
  }
  if (SameText(*chosen, old_font) && !replaces_sizes) return std::nullopt;
  return chosen;
}
