/*
 * Reads and writes the translatable properties of a form through pairs of getter and setter
 * lambdas, so that one loop can treat captions, tool tips and sizes alike as text. Collect builds
 * these pairs for one object and appends them to FProps; Loaded runs it over the form and its
 * named descendants, records the values and then applies the language file. LoadAllComponents
 * builds the list anew, filtered and sorted, and SaveToTemplate writes the list FProps holds at
 * that moment. Paths from RegisterPath wait in FRegistered and join both lists, so they have to be
 * registered first.
 */
#include "app/widgets/LangClient.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include "app/ULangServer.h"

namespace {

// The tab widget and index of a page, when `widget` is one.
QTabWidget* TabOf(QWidget* widget, int& index) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so a page's tab widget is its
  // grandparent, not its parent.
  auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  index = tabs ? tabs->indexOf(widget) : -1;
  return index >= 0 ? tabs : nullptr;
}

std::optional<int> ToInt(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

// Width or height of a widget: a window is resized, a child of fixed size keeps it fixed.
void SetExtent(QWidget& widget, bool width, const QString& text) {
  // Text that is no integer, or a negative one, changes nothing: "abc" and "-5" both end here.
  const std::optional<int> value = ToInt(text);
  if (!value || *value < 0) return;
  const bool fixed =
      width ? widget.minimumWidth() == widget.maximumWidth() : widget.minimumHeight() == widget.maximumHeight();
  // A plain resize is bounded by the minimum and maximum size, so a child fixed at 80 would stay
  // at 80 when the file says "120"; moving both bounds takes it to 120 and keeps it fixed.
  if (!widget.isWindow() && fixed) {
    width ? widget.setFixedWidth(*value) : widget.setFixedHeight(*value);
  } else {
    width ? widget.resize(*value, widget.height()) : widget.resize(widget.width(), *value);
  }
}

}  // namespace

TLangClient::TLangClient(QWidget& form, const QString& form_class, TLangServer* server)
    : QObject(&form), FForm(form), FFormClass(form_class), FServer(server) {
  setObjectName(QStringLiteral("LangClient"));
}

void TLangClient::RegisterPath(QObject& component, const QString& path, Getter get, Setter set) {
  // Only the accessors are stored here; the original value stays empty until Loaded or
  // LoadAllComponents calls the getter.
  FRegistered.push_back({&component, &component == &FForm, path, QString(), std::move(get), std::move(set)});
}

// Looks the server up at each call, so a main server set up after the client was created is still
// found.
TLangServer& TLangClient::Server() const {
  if (FServer) return *FServer;
  if (TLangMainServer* main = LangMainServer()) return main->LangServer();
  return DefaultLangServer();
}

// Appends to FProps without looking for duplicates. The lambdas hold raw pointers to the
// component, so the QPointer in Component is what tells whether they may still be called.
void TLangClient::Collect(QObject& component, bool is_form) {
  auto add = [&](const QString& name, Getter get, Setter set) {
    FProps.push_back({&component, is_form, name, QString(), std::move(get), std::move(set)});
  };
  QObject* c = &component;
  if (auto* action = qobject_cast<QAction*>(c)) {
    // A separator shows no text of its own to translate, so it gets only the Hint.
    if (!action->isSeparator())
      add(
          QStringLiteral("Caption"), [action] { return action->text(); },
          [action](const QString& v) { action->setText(v); });
    add(
        QStringLiteral("Hint"), [action] { return action->toolTip(); },
        [action](const QString& v) { action->setToolTip(v); });
    return;
  }
  auto* widget = qobject_cast<QWidget*>(c);
  if (!widget) return;
  // QMenu is a QWidget too: it has to be caught before the widget branches, and it returns early
  // so that no tool tip or size is recorded for it.
  if (auto* menu = qobject_cast<QMenu*>(c)) {
    add(
        QStringLiteral("Caption"), [menu] { return menu->title(); }, [menu](const QString& v) { menu->setTitle(v); });
    return;
  }
  int tab_index = -1;
  // At most one branch of this chain applies, and its order decides: a group box that is itself a
  // tab page gets its own title as Caption, not the text of its tab.
  if (qobject_cast<QAbstractButton*>(c)) {
    auto* b = static_cast<QAbstractButton*>(c);
    add(
        QStringLiteral("Caption"), [b] { return b->text(); }, [b](const QString& v) { b->setText(v); });
  } else if (auto* label = qobject_cast<QLabel*>(c)) {
    add(
        QStringLiteral("Caption"), [label] { return label->text(); }, [label](const QString& v) { label->setText(v); });
  } else if (auto* group = qobject_cast<QGroupBox*>(c)) {
    add(
        QStringLiteral("Caption"), [group] { return group->title(); },
        [group](const QString& v) { group->setTitle(v); });
  } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
    add(
        QStringLiteral("Text"), [edit] { return edit->text(); }, [edit](const QString& v) { edit->setText(v); });
  } else if (QTabWidget* tabs = TabOf(widget, tab_index)) {
    // The page can outlive its tab widget, hence the guard. The index is looked up at each call
    // because tabs may be moved or inserted after this.
    QPointer<QTabWidget> guard(tabs);
    add(
        QStringLiteral("Caption"),
        [guard, widget] { return guard ? guard->tabText(guard->indexOf(widget)) : QString(); },
        [guard, widget](const QString& v) {
          if (guard) guard->setTabText(guard->indexOf(widget), v);
        });
  } else if (widget->isWindow()) {
    add(
        QStringLiteral("Caption"), [widget] { return widget->windowTitle(); },
        [widget](const QString& v) { widget->setWindowTitle(v); });
  }
  add(
      QStringLiteral("Hint"), [widget] { return widget->toolTip(); },
      [widget](const QString& v) { widget->setToolTip(v); });
  add(
      QStringLiteral("Width"), [widget] { return QString::number(widget->width()); },
      [widget](const QString& v) { SetExtent(*widget, true, v); });
  add(
      QStringLiteral("Height"), [widget] { return QString::number(widget->height()); },
      [widget](const QString& v) { SetExtent(*widget, false, v); });
}

void TLangClient::LoadAllComponents(const QStringList& names) {
  std::vector<TLangProp> collected;
  // Collect can only append to FProps, so the old list is set aside and swapped back once the new
  // one is complete in `collected`.
  std::swap(collected, FProps);
  Collect(FForm, true);
  for (QObject* child : FForm.findChildren<QObject*>()) {
    // The client is a named child of the form itself and would otherwise be listed as a component.
    if (child->objectName().isEmpty() || child == this) continue;
    Collect(*child, false);
  }
  for (const TLangProp& prop : FRegistered) FProps.push_back(prop);
  std::swap(collected, FProps);

  // Without a dot lastIndexOf gives -1, so mid(0) returns the whole name;
  // "Columns.Items[2].Caption" gives "Caption".
  const auto last_part = [](const QString& path) { return path.mid(path.lastIndexOf(u'.') + 1); };
  std::vector<TLangProp> list;
  for (TLangProp& prop : collected) {
    if (!prop.Component || !names.contains(last_part(prop.PropName), Qt::CaseInsensitive)) continue;
    // The first entry wins, and registered paths come last: a path registered under a standard
    // name such as "Hint" gives way to the pair from Collect.
    const bool twice = std::any_of(list.begin(), list.end(), [&](const TLangProp& p) {
      return p.Component == prop.Component && p.PropName.compare(prop.PropName, Qt::CaseInsensitive) == 0;
    });
    if (twice) continue;
    prop.OrigValue = prop.Get();
    list.push_back(std::move(prop));
  }
  // Form properties compare equal by name and so go straight to the path order. Two components
  // sharing a name end up interleaved by path, which SaveToTemplate allows for.
  std::stable_sort(list.begin(), list.end(), [](const TLangProp& a, const TLangProp& b) {
    if (a.IsForm != b.IsForm) return a.IsForm;
    const int by_name =
        a.IsForm ? 0 : a.Component->objectName().compare(b.Component->objectName(), Qt::CaseInsensitive);
    if (by_name != 0) return by_name < 0;
    return a.PropName.compare(b.PropName, Qt::CaseInsensitive) < 0;
  });
  FProps = std::move(list);
}

void TLangClient::SaveToTemplate(const QString& file_name) const {
  const auto template_prop = [](const TLangProp& prop) {
    // The whole path is compared, so only the widget's own Width and Height are integers; a
    // registered "Columns.Items[2].Width" is written as a string.
    const bool integer = prop.PropName.compare(QStringLiteral("Width"), Qt::CaseInsensitive) == 0 ||
                         prop.PropName.compare(QStringLiteral("Height"), Qt::CaseInsensitive) == 0;
    return TLangTemplateProp{prop.PropName, integer ? QStringLiteral("tkInteger") : QStringLiteral("tkUString"),
                             integer ? QStringLiteral("Integer") : QStringLiteral("string"), prop.Get()};
  };
  TLangTemplateComp form{FForm.objectName(), FFormClass, QString(), QString(), {}};
  std::vector<TLangTemplateComp> components;
  std::vector<const QObject*> order;  // the component of each entry of `components`
  for (const TLangProp& prop : FProps) {
    if (!prop.Component) continue;
    if (prop.IsForm) {
      form.Props.push_back(template_prop(prop));
      continue;
    }
    QObject& component = *prop.Component;
    // Searched by address rather than by comparing with the last entry, because the properties of
    // components with equal names can alternate in the list.
    const auto known = std::find(order.begin(), order.end(), &component);
    if (known != order.end()) {
      components[static_cast<size_t>(known - order.begin())].Props.push_back(template_prop(prop));
      continue;
    }
    {
      order.push_back(&component);
      // The named parents up to the form, outermost first.
      QStringList parents;
      // Unnamed parents are skipped: a button in a panel "pnTop" on an unnamed page of "pcMain"
      // gets "pcMain:QTabWidget/pnTop:QFrame", if those are the classes.
      for (QObject* p = component.parent(); p != nullptr && p != &FForm; p = p->parent()) {
        if (!p->objectName().isEmpty())
          parents.prepend(p->objectName() + u':' + QString::fromLatin1(p->metaObject()->className()));
      }
      components.push_back({component.objectName(),
                            QString::fromLatin1(component.metaObject()->className()),
                            parents.join(u'/'),
                            QString(),
                            {}});
    }
    // Reached only for a component just added, so back() is its entry.
    components.back().Props.push_back(template_prop(prop));
  }
  Server().SaveToTemplate(form, components, file_name);
}

void TLangClient::Loaded() {
  if (FLoaded) return;
  FLoaded = true;
  // Record: the form's own properties first, then every named child in creation order.
  Collect(FForm, true);
  for (QObject* child : FForm.findChildren<QObject*>()) {
    if (child->objectName().isEmpty() || child == this) continue;
    Collect(*child, false);
  }
  for (TLangProp& prop : FRegistered) FProps.push_back(prop);
  // All originals are read before the first setter runs, since setting one property may alter
  // another, as when a new caption makes a layout change a width.
  for (TLangProp& prop : FProps) prop.OrigValue = prop.Get();

  if (OnLanguageChanging) OnLanguageChanging();
  const TLangServer& server = Server();
  // The loop walks FProps itself, so neither a setter nor what it triggers may call
  // LoadAllComponents, which replaces the list.
  for (TLangProp& prop : FProps) {
    if (!prop.Component) continue;
    QString value;
    const QString component = prop.IsForm ? QString() : prop.Component->objectName();
    if (!server.GetPropStr(FFormClass, component, prop.PropName, prop.IsForm, value)) value = prop.OrigValue;
    // Setting only real differences spares needless resizes and change signals. With "80" recorded
    // and "100" in the file the setter runs; with no entry in the file it runs only if an earlier
    // setter moved the value away from "80".
    if (value != prop.Get()) prop.Set(value);
  }
  if (OnLanguageChanged) OnLanguageChanged();
}
