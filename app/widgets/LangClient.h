// The language client of a form: records, when the form has built its controls, the translatable
// properties of the form and of its named children (Caption, Hint, Text, Width, Height, and paths
// registered by the form such as "Columns.Items[2].Caption"), then applies the language file once:
// the translation where the file has one, else the recorded value. A value that does not convert
// (a width "abc") leaves the property as it is. GUI thread only.
//
// Property names map to Qt: Caption is a button's or label's text, an action's text, a menu's or
// group box's title, a window's title and a page's tab text; Hint is the tool tip; Text the text of
// an edit.
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;
class TLangServer;

class TLangClient : public QObject {
  Q_OBJECT

 public:
  // `form_class` is the name the language file keys the form on ("TwnMain"). Without a server the
  // main server is used (the default server when there is none). The form owns the client.
  TLangClient(QWidget& form, const QString& form_class, TLangServer* server = nullptr);

  using Getter = std::function<QString()>;
  using Setter = std::function<void(const QString&)>;  // gets the text of the file or the recorded one
  // Registers a property path of a named component (or of the form itself) beyond the standard ones.
  // Call before Loaded.
  void RegisterPath(QObject& component, const QString& path, Getter get, Setter set);

  // Records the values as the form built them and applies the language file. Runs once.
  void Loaded();

  // The translator's aid: the list becomes every translatable property of the form and of its named
  // components whose last path part is one of `names` (ignoring case), each path once per component,
  // the form's own first, then the components by name, each one's properties by path; the values now
  // shown count as the original ones.
  void LoadAllComponents(const QStringList& names = {QStringLiteral("Caption"), QStringLiteral("Hint"),
                                                     QStringLiteral("Text")});
  // Writes the form's entry of the translator's template into `file_name` (TLangLoader::SaveToTemplate):
  // the properties of the list with their values now shown. Raises the German error of the file.
  void SaveToTemplate(const QString& file_name) const;

  std::function<void()> OnLanguageChanging;
  std::function<void()> OnLanguageChanged;

  struct TLangProp {
    QPointer<QObject> Component;
    bool IsForm = false;
    QString PropName;
    QString OrigValue;
    Getter Get;
    Setter Set;
  };
  [[nodiscard]] const std::vector<TLangProp>& Props() const { return FProps; }
  // The name the language file keys the form on.
  [[nodiscard]] const QString& FormClass() const { return FFormClass; }

 private:
  [[nodiscard]] TLangServer& Server() const;
  void Collect(QObject& component, bool is_form);

  QWidget& FForm;
  const QString FFormClass;
  TLangServer* FServer;  // not owned; nullptr: the main server
  std::vector<TLangProp> FRegistered;
  std::vector<TLangProp> FProps;
  bool FLoaded = false;
};
