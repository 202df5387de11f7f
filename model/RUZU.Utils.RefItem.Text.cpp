/*
 * Finds reference tokens such as "<P=12>" in a text and lets a handler replace them. The text is
 * FText until an editor is set or created; from then on access goes through the accessor. Replace
 * resets the run state and makes one pass per kind, handing each token through DoFind to FOnFind.
 * PosVerws, SetPosVerws and MarkedIndex are such runs with a temporary handler, which reads the
 * current token's place and number from FCurrBegin, FCurrEnd and FPVIndex. Numbers run through all
 * rikPos tokens before the rikPerform ones, so they do not follow text order.
 */
#include "model/RUZU.Utils.RefItem.Text.h"

#include <algorithm>
#include <utility>

#include "text/RTFContainer.h"

namespace {

constexpr TRefItemKind kPassKinds[] = {rikPos, rikPerform};

// The first begin marker of `kind` at or after `from` in the editor, in either letter case; -1 when
// none. The accessor's search keeps case, so both spellings are looked for.
int FindBegin(TTextAccessor& ta, TRefItemKind kind, int from) {
  const QString upper = TRefLink::GetRefLinkStr(kind, true);
  const int a = ta.Find(upper, from);
  const int b = ta.Find(upper.toLower(), from);
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

TPosVerwConv::TPosVerwConv(const EditorHandle& editor) : FEditor(editor) {}

TPosVerwConv::~TPosVerwConv() = default;

std::unique_ptr<TPosVerwConv> TPosVerwConv::CreateRTF() { return std::make_unique<TPosVerwConv>(); }

std::unique_ptr<TPosVerwConv> TPosVerwConv::CreateText() { return std::make_unique<TPosVerwConv>(); }

EditorHandle TPosVerwConv::Editor() {
  if (FEditor.IsNull()) CreateEditor();
  return FEditor;
}

void TPosVerwConv::SetEditor(const EditorHandle& editor) {
  // The accessor was made for the previous editor, which FForm may own, so it goes before FForm;
  // the next GetAccessor makes one for the new handle.
  FTA.reset();
  FForm.reset();
  FEditor = editor;
}

void TPosVerwConv::CreateEditor() {
  FTA.reset();
  FForm = std::make_unique<TStringList>();
  FForm->SetText(FText);
  // The handle is built from a raw pointer, so FForm has to stay alive as long as FEditor refers
  // to it.
  FEditor = EditorHandle(FForm.get());
}

TTextAccessor* TPosVerwConv::GetAccessor() {
  // Without an editor this stays null, which tells the callers to work on FText; asking for an
  // accessor does not create an editor.
  if (!FTA && !FEditor.IsNull()) FTA = TTextAccessor::CreateAccessor(FEditor, false, false);
  return FTA.get();
}

QString TPosVerwConv::RTF() {
  TTextAccessor* ta = GetAccessor();
  const QString text = ta ? ta->NativeTextW() : FText;
  if (text.isEmpty() || TRTFContainer::IsRTF(text)) return text;
  return QString::fromLatin1(TRTFContainer::TextToRTF(text, QByteArray(), false));
}

void TPosVerwConv::SetRTF(const QString& rtf) {
  if (TTextAccessor* ta = GetAccessor()) {
    ta->SetNativeTextW(rtf);
    return;
  }
  // Without an editor, RTF is reduced to its plain text here, so a later RTF() builds new markup
  // from that text.
  FText = TRTFContainer::IsRTF(rtf) ? TRTFContainer::RTFToText(rtf, false) : rtf;
}

QString TPosVerwConv::Text() {
  TTextAccessor* ta = GetAccessor();
  return ta ? ta->Text() : FText;
}

void TPosVerwConv::SetText(const QString& text) {
  if (TTextAccessor* ta = GetAccessor()) {
    ta->SetText(text);
    return;
  }
  FText = text;
}

int TPosVerwConv::Replace() {
  FPVIndex = -1;
  FMarked = -1;
  FStop = false;
  return DoReplace();
}

bool TPosVerwConv::MayHoldRefs(const QString& text) {
  return std::any_of(std::begin(kPassKinds), std::end(kPassKinds), [&text](TRefItemKind kind) {
    return text.contains(TRefLink::GetRefLinkStr(kind, true), Qt::CaseInsensitive);
  });
}

int TPosVerwConv::DoReplace() {
  int count = 0;
  TTextAccessor* ta = GetAccessor();
  // Most texts hold no token: one look at the whole text spares the editor's searches, which flatten
  // the document on every call. A begin marker never spans a line break, so the text shows every one.
  if (ta && !MayHoldRefs(ta->Text())) return 0;
  for (TRefItemKind kind : kPassKinds) {
    if (FStop) break;
    count += ta ? ReplaceInEditor(*ta, kind) : ReplaceInText(kind);
  }
  return count;
}

int TPosVerwConv::ReplaceInEditor(TTextAccessor& ta, TRefItemKind kind) {
  const int begin_len = static_cast<int>(TRefLink::GetRefLinkStr(kind, true).size());
  const QString end_marker = TRefLink::GetRefLinkStr(kind, false);
  int count = 0;
  int b = FindBegin(ta, kind, 0);
  while (b >= 0 && !FStop) {
    const int c = ta.Find(end_marker, b + begin_len);
    if (c < 0) break;  // no token can close after this point
    FCurrBegin = b;
    FCurrEnd = c;
    QString replacement;
    // FCurrEnd is the index of ">" itself, hence the + 1: "<P=12>" at 0 has its end at 5 and a
    // length of 6.
    if (DoFind(ta.GetTextRange(b, c + 1), replacement)) {
      ta.SetSelStart(b);
      ta.SetSelLength(c + 1 - b);
      ta.SetSelText(replacement);
      // Leaves b on the last inserted character, so the search resumes behind the replacement and
      // does not visit markers inside it during this pass. A token at 10 replaced by "12" gives 11
      // and a search from 12; an empty replacement gives 9 and a search from 10.
      b += static_cast<int>(replacement.size()) - 1;
      ++count;
    }
    b = FindBegin(ta, kind, b + 1);
  }
  return count;
}

int TPosVerwConv::ReplaceInText(TRefItemKind kind) {
  const QString begin_marker = TRefLink::GetRefLinkStr(kind, true);
  const QString end_marker = TRefLink::GetRefLinkStr(kind, false);
  int count = 0;
  qsizetype b = FText.indexOf(begin_marker, 0, Qt::CaseInsensitive);
  while (b >= 0 && !FStop) {
    const qsizetype c = FText.indexOf(end_marker, b + begin_marker.size());
    if (c < 0) break;
    FCurrBegin = static_cast<int>(b);
    FCurrEnd = static_cast<int>(c);
    QString replacement;
    // A declined token advances the search by one character, so a begin marker inside it can still
    // be found.
    qsizetype next = b + 1;
    if (DoFind(FText.mid(b, c + 1 - b), replacement)) {
      FText.replace(b, c + 1 - b, replacement);
      next = b + replacement.size();
      ++count;
    }
    b = FText.indexOf(begin_marker, next, Qt::CaseInsensitive);
  }
  return count;
}

bool TPosVerwConv::DoFind(const QString& token, QString& replacement) {
  if (!FOnFind) return false;
  const TRefLink link = TRefLink::Create(token);
  if (link.Kind == rikNone) return false;
  // Counted after the validity test and before the handler runs: the handler sees its own token's
  // number, from 0, and a token with an empty key takes none. PosVerws and SetPosVerws rely on
  // this same numbering.
  ++FPVIndex;
  QString id = link.Ref;
  if (FOnFind(*this, link.Kind, id) == rikNone) return false;
  // The handler's text goes in as it stands, without markers being added; the kind it returns is
  // merely tested against rikNone.
  replacement = id;
  return true;
}

int TPosVerwConv::RunWith(TPosVerwFindEvent handler) {
  // The previous handler comes back on both exits. The temporary ones capture this or local
  // variables by reference and must not remain installed after the call.
  TPosVerwFindEvent saved = std::exchange(FOnFind, std::move(handler));
  try {
    const int count = Replace();
    FOnFind = std::move(saved);
    return count;
  } catch (...) {
    FOnFind = std::move(saved);
    throw;
  }
}

std::vector<TPosVerwConv::TPosVerwEx> TPosVerwConv::PosVerws() {
  FPosVerws.clear();
  RunWith([this](TPosVerwConv&, TRefItemKind kind, QString& id) {
    FPosVerws.push_back({TRefLink::Create(kind, id), FCurrBegin, FCurrEnd + 1 - FCurrBegin});
    // Declining each token leaves the text unchanged, so the recorded offsets stay valid for the
    // whole list.
    return rikNone;
  });
  return FPosVerws;
}

void TPosVerwConv::SetPosVerws(const std::vector<TPosVerwEx>& entries) {
  FPosVerws = entries;
  RunWith([this](TPosVerwConv&, TRefItemKind, QString& id) {
    // Entries are matched to tokens by number, not by their stored offsets. Tokens beyond the
    // list, and those whose entry has kind rikNone, stay as they are.
    if (FPVIndex < 0 || FPVIndex >= static_cast<int>(FPosVerws.size())) return rikNone;
    const TRefLink& link = FPosVerws[static_cast<size_t>(FPVIndex)].RL;
    if (link.Kind == rikNone) return rikNone;
    id = TRefLink::GetRefLinkStr(link.Kind, true) + link.Ref + TRefLink::GetRefLinkStr(link.Kind, false);
    return link.Kind;
  });
}

int TPosVerwConv::MarkedIndex(bool mark) {
  TTextAccessor* ta = GetAccessor();
  FBegin = ta ? ta->SelStart() : 0;
  FEnd = ta ? FBegin + ta->SelLength() : 0;
  int found = -1;
  int token_begin = 0;
  int token_end = 0;
  RunWith([&](TPosVerwConv&, TRefItemKind, QString&) {
    // Touching is enough. For a token from 4 to 9, a caret at 4 or 9 hits and one at 10 does not;
    // a selection that ends at 4 hits as well.
    if (FCurrEnd >= FBegin && FCurrBegin <= FEnd) {
      found = FPVIndex;
      token_begin = FCurrBegin;
      token_end = FCurrEnd;
      FStop = true;
    }
    return rikNone;
  });
  // Set after the run, because Replace resets FMarked to -1 at its start.
  FMarked = found;
  if (mark && found >= 0 && ta) {
    ta->SetSelStart(token_begin);
    ta->SetSelLength(token_end + 1 - token_begin);
  }
  return found;
}
