/*
 * Lets the user enter a currency's display name, code, short names and factor, and writes them to
 * CurrList() when Ok is accepted. The code and factor fields are filtered on every change, so text
 * set by the program is cleaned the same way as typed or pasted text, and each change re-evaluates
 * the Ok button. That button applies only a coarse test; btOkClick() does the full checks before
 * its first write, so refused input leaves the list as it was. The currency or the candidate names
 * must be set before the first showing, because Prepare() reads them then.
 */
#include "foundation/widgets/Utils.WN.CurrChange.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <functional>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.CurrFct.h"

namespace {

QString TextDisplayExists(const QString& s) {
  return QStringLiteral("Währung mit der Anzeige-Bez. \"%1\" existiert bereits!").arg(s);
}
QString TextIsoExists(const QString& s) {
  return QStringLiteral("Währung mit der ISO-Bez. \"%1\" existiert bereits!").arg(s);
}
QString TextShortExists(const QString& s) {
  return QStringLiteral("Währung mit dem Kürzel \"%1\" existiert bereits!").arg(s);
}
QString TextNoShort() { return QStringLiteral("Kein Währungskürzel definiert!"); }
QString TextFactorNotPositive() { return QStringLiteral("Der Faktor muss größer \"0\" sein!"); }

// Keys such as Backspace and Enter deliver a control character as their text, so they must get
// past the filters.
bool IsControl(QChar ch) { return ch.category() == QChar::Other_Control; }

// Refuses typed characters that `accept` rejects; control characters always pass.
class KeyFilter : public QObject {
 public:
  // The edit is the parent, so it deletes the filter and callers need not keep the pointer.
  KeyFilter(QLineEdit& edit, std::function<bool(const QLineEdit&, QChar)> accept)
      : QObject(&edit), accept_(std::move(accept)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (text.isEmpty()) return false;
    for (QChar ch : text) {
      // Returning true swallows the key press, so one rejected character drops the whole event;
      // false passes it on to the edit.
      if (!IsControl(ch) && !accept_(*static_cast<QLineEdit*>(watched), ch)) return true;
    }
    return false;
  }

 private:
  std::function<bool(const QLineEdit&, QChar)> accept_;
};

// Replaces the text by its filtered form whenever it changes (typing, pasting, setText).
void InstallTextFilter(QLineEdit& edit, std::function<QString(const QString&)> filter) {
  // setText() below emits textChanged again, and the nested call ends at the equality test. A
  // filter must therefore leave its own output unchanged, otherwise this would recurse without
  // end.
  QObject::connect(&edit, &QLineEdit::textChanged, &edit, [&edit, filter = std::move(filter)](const QString& text) {
    const QString filtered = filter(text);
    if (filtered == text) return;
    // The cursor is read before setText() moves it to the end, then shifted back by the number of
    // removed characters: with "1,2x,5e3" reduced to "12,53", position 8 becomes 5. The clamp
    // covers characters removed behind the cursor, where the shift could go below 0.
    const int cursor = edit.cursorPosition() - static_cast<int>(text.size() - filtered.size());
    edit.setText(filtered);
    edit.setCursorPosition(std::clamp(cursor, 0, static_cast<int>(filtered.size())));
  });
}

QString KeepCapitals(const QString& text) {
  QString result;
  // Upper-casing comes before the range test, so "a1b" gives "AB"; digits, umlauts and other
  // letters outside A to Z drop out.
  for (QChar ch : text.toUpper()) {
    if (ch >= u'A' && ch <= u'Z') result.append(ch);
  }
  return result;
}

QStringList ShortNames(const QString& text) {
  QStringList names;
  for (const QString& part : text.split(u';')) {
    // Empty and blank parts are skipped: " A ;;Ab" gives "A" and "Ab", and "; ;" gives an empty
    // list.
    if (!part.trimmed().isEmpty()) names.append(part.trimmed());
  }
  return names;
}

}  // namespace

QString FilterFaktorText(const QString& text, QChar separator) {
  // Without a separator this is -1, which matches no index, so only digits remain. In "1,2x,5e3"
  // it is 4, so the comma at index 1 is dropped and the result is "12,53".
  const qsizetype last = text.lastIndexOf(separator);
  QString result;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if ((text[i] >= u'0' && text[i] <= u'9') || i == last) result.append(text[i]);
  }
  return result;
}

void InstallFaktorFilter(QLineEdit& edit) {
  edit.installEventFilter(new KeyFilter(edit, [](const QLineEdit& e, QChar ch) {
    // Read at each key press, so a changed program setting applies to fields that already exist.
    const QChar separator = ProgramFormatSettings().DecimalSeparator;
    if (ch >= u'0' && ch <= u'9') return true;
    // The text filter alone would keep the later separator and turn a typed "1,5," into "15,";
    // refusing the key preserves the number.
    return ch == separator && !e.text().contains(separator);
  }));
  // Pasting from the menu and setText() produce no key press, so the text needs a filter of its
  // own.
  InstallTextFilter(
      edit, [](const QString& text) { return FilterFaktorText(text, ProgramFormatSettings().DecimalSeparator); });
}

TwnCurrChange::TwnCurrChange(QWidget* parent) : TFormEx(parent) {
  setObjectName(QStringLiteral("wnCurrChange"));  // the language file keys the form on "TwnCurrChange"
  setWindowTitle(QStringLiteral(" "));
  QFont form_font(QStringLiteral("Segoe UI"));
  form_font.setPixelSize(16);
  setFont(form_font);

  edDisplay = new QLineEdit(this);
  edISO = new QLineEdit(this);
  // The length limit cuts the text before the capitals filter sees it, so a pasted "a1bc" becomes
  // "a1b" and then "AB".
  edISO->setMaxLength(3);
  edShort = new QLineEdit(this);
  edFaktor = new QLineEdit(this);
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setDefault(true);
  btOk->setEnabled(false);
  Button2 = new QPushButton(QStringLiteral("&Abbrechen"), this);

  auto* grid = new QGridLayout(this);
  const auto add_row = [&](int row, const QString& label_name, const QString& caption, QLineEdit* edit) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(label_name);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
  };
  add_row(0, QStringLiteral("Label3"), QStringLiteral("Anzeige"), edDisplay);
  add_row(1, QStringLiteral("Label2"), QStringLiteral("ISO-Bez."), edISO);
  add_row(2, QStringLiteral("Label4"), QStringLiteral("Kürzel"), edShort);
  add_row(3, QStringLiteral("Label1"), QStringLiteral("Euro-Faktor"), edFaktor);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 4, 0, 1, 2);

  edISO->installEventFilter(new KeyFilter(*edISO, [](const QLineEdit&, QChar ch) { return ch.isLetter(); }));
  InstallTextFilter(*edISO, KeepCapitals);
  InstallFaktorFilter(*edFaktor);
  // Connected after the text filters, so CheckOk() reads fields that are already filtered.
  for (QLineEdit* edit : {edDisplay, edISO, edShort, edFaktor}) {
    connect(edit, &QLineEdit::textChanged, this, [this] { CheckOk(); });
  }
  // btOkClick() reports refused input by throwing, and an exception must not travel out of a slot
  // into Qt's event loop.
  connect(btOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOkClick(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });
  edDisplay->setObjectName(QStringLiteral("edDisplay"));
  edISO->setObjectName(QStringLiteral("edISO"));
  edShort->setObjectName(QStringLiteral("edShort"));
  edFaktor->setObjectName(QStringLiteral("edFaktor"));
  btOk->setObjectName(QStringLiteral("btOk"));
  Button2->setObjectName(QStringLiteral("Button2"));
  Loaded();
}

TCurr* TwnCurrChange::ChangeCurr(TCurr* curr, const QString& opt_str) {
  if (curr != nullptr && curr->Kind() != ckUser) return nullptr;
  TwnCurrChange dialog(QApplication::activeWindow());
  // Both values must be in place before exec(), because showing the dialog runs Prepare().
  dialog.SetCurr(curr);
  dialog.SetOptStr(opt_str);
  // For a new currency FCurr is null until btOkClick() stores the added entry in it, so Curr() has
  // to be read after exec().
  return dialog.exec() == mrOk ? dialog.Curr() : nullptr;
}

void TwnCurrChange::showEvent(QShowEvent* event) {
  // Filling only once keeps the user's input when the dialog is hidden and shown again.
  if (!FPrepared) Prepare();
  TFormEx::showEvent(event);
}

void TwnCurrChange::Prepare() {
  FPrepared = true;
  if (FCurr != nullptr) {
    setWindowTitle(QStringLiteral("Währung ändern"));
    edDisplay->setText(FCurr->Display());
    edISO->setText(FCurr->ISO());
    edFaktor->setText(FloatToStr(FCurr->EuroFaktor()));
    QStringList shorts;
    for (int i = 0; i < FCurr->CurrShortCount(); ++i) shorts.append(FCurr->CurrShorts(i));
    // The semicolon form is what ShortNames() splits again on Ok.
    edShort->setText(shorts.join(u';'));
  } else {
    setWindowTitle(QStringLiteral("Währung definieren"));
    QString display, code, short_name;
    // Each field takes the first line that fits it, independently of the others, so one line can
    // fill two fields: "SYS", "NZD", "Neuseeland-Dollar" gives the third as display name and "SYS"
    // as both code and short name.
    for (QString line : FOptStr.split(u'\n')) {
      if (line.endsWith(u'\r')) line.chop(1);
      if (display.isEmpty() && line.size() > 3) display = line;
      if (code.isEmpty() && IsISOCode(line)) code = line;
      if (short_name.isEmpty() && line.size() >= 1 && line.size() <= 3) short_name = line;
    }
    edDisplay->setText(display);
    edISO->setText(code);
    edShort->setText(short_name);
  }
  // setText() emits no signal when the text stays the same, so the button state is set explicitly
  // here.
  CheckOk();
}

void TwnCurrChange::CheckOk() {
  // Only a lone ";" is caught here; "; ;" enables the button and is refused later by btOkClick().
  btOk->setEnabled(IsISOCode(edISO->text()) && !edDisplay->text().isEmpty() && !edShort->text().isEmpty() &&
                   edShort->text() != u";" && !edFaktor->text().isEmpty());
}

void TwnCurrChange::btOkClick() {
  TCurrList& list = CurrList();
  const auto fail = [](QLineEdit* field, const QString& message) {
    field->setFocus();
    throw Exception(message);
  };
  const QString display = edDisplay->text();
  const QString code = edISO->text();
  // A hit on the edited currency itself is allowed, so unchanged names pass; for a new currency
  // FCurr is null and every hit is a duplicate.
  if (const TCurr* other = list.FindDisp(display); other != nullptr && other != FCurr) {
    fail(edDisplay, TextDisplayExists(display));
  }
  if (const TCurr* other = list.Find(code); other != nullptr && other != FCurr) fail(edISO, TextIsoExists(code));
  const QStringList shorts = ShortNames(edShort->text());
  for (const QString& name : shorts) {
    // The edited currency is passed along so that its own short names do not count as taken.
    if (list.FindShort(name, FCurr) != nullptr) fail(edShort, TextShortExists(name));
  }
  if (shorts.isEmpty()) fail(edShort, TextNoShort());
  double factor = 0;
  // StrToFloat() throws by itself without going through fail(), so the focus has to be set
  // beforehand.
  edFaktor->setFocus();
  factor = static_cast<double>(StrToFloat(edFaktor->text()));  // EConvertError for unreadable text
  // Written as a negation so that NaN, which compares false, is refused as well.
  if (!(factor > 0)) fail(edFaktor, TextFactorNotPositive());

  // Writing starts only here, after the last check that can refuse the input.
  if (FCurr != nullptr) {
    FCurr->SetISO(code);
  } else {
    FCurr = list.Add(code);
  }
  FCurr->SetDisplay(display);
  FCurr->SetEuroFaktor(factor);
  FCurr->SetCurrShortList(shorts.join(u'\n'));
  done(mrOk);
}
