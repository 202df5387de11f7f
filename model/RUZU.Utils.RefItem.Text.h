// Position references inside item texts: tokens "<P=" key ">" (a position) and "<A=" key ">" (a
// performance description), in any letter case. The converter finds them in an editor (through a
// text accessor) or in a kept plain text, asks its OnFind handler what each token becomes, and can
// list the tokens or find the one at the editor's selection. Passes handle every position token
// first, then every performance token, so token numbers count the P tokens before the A tokens.
// Made, used and freed on one thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "model/RUZU.DB.Types.BQ.h"
#include "text/Utils.Text.Access.h"

class TPosVerwConv {
 public:
  struct TPosVerwEx {
    TRefLink RL;
    int Start = 0;  // position of the token's "<"
    int Len = 0;    // length up to and with its ">"
  };
  // Called with the token's kind and key in `sID`; an answer other than rikNone replaces the whole
  // token by what `sID` then holds.
  using TPosVerwFindEvent = std::function<TRefItemKind(TPosVerwConv& sender, TRefItemKind kind, QString& sID)>;

  // A converter on `editor` (borrowed; it must outlive the converter). Without one the converter
  // works on its kept text until Editor() is asked for, which makes a hidden memo of its own.
  explicit TPosVerwConv(const EditorHandle& editor = nullptr);
  TPosVerwConv(const TPosVerwConv&) = delete;
  TPosVerwConv& operator=(const TPosVerwConv&) = delete;
  virtual ~TPosVerwConv();
  // Converters without editor for an RTF or a plain text; the caller owns them.
  [[nodiscard]] static std::unique_ptr<TPosVerwConv> CreateRTF();
  [[nodiscard]] static std::unique_ptr<TPosVerwConv> CreateText();
  // Whether a plain text may hold a reference the converter replaces (a begin marker, any letter
  // case); false means Replace would leave it as it is.
  [[nodiscard]] static bool MayHoldRefs(const QString& text);

  [[nodiscard]] EditorHandle Editor();
  // Drops the accessor and the own memo and takes `editor` (borrowed).
  void SetEditor(const EditorHandle& editor);

  // The whole text as RTF; a plain text is converted.
  [[nodiscard]] virtual QString RTF();
  // Through the editor; without one the plain text of the RTF is kept.
  virtual void SetRTF(const QString& rtf);
  [[nodiscard]] virtual QString Text();
  virtual void SetText(const QString& text);

  [[nodiscard]] const TPosVerwFindEvent& OnFind() const { return FOnFind; }
  void SetOnFind(TPosVerwFindEvent handler) { FOnFind = std::move(handler); }

  // Rewrites the tokens as the handler decides; the number replaced (0 without handler).
  int Replace();
  // Every token in pass order with its position in the unchanged text; the text stays as it is.
  [[nodiscard]] std::vector<TPosVerwEx> PosVerws();
  // Rewrites the tokens in pass order with the given links: token i becomes the token of entry i
  // (its begin marker, key and ">"); tokens beyond the list and entries of kind rikNone stay.
  void SetPosVerws(const std::vector<TPosVerwEx>& entries);

  // The number of the token that the selection touches (counted in pass order), -1 when none; with
  // `mark` that token is selected. Needs an editor: without one the selection is empty at 0.
  int MarkedIndex(bool mark);
  [[nodiscard]] bool IsInPosVerw() { return MarkedIndex(false) >= 0; }
  bool MarkPosVerw() { return MarkedIndex(true) >= 0; }

 protected:
  // Makes the hidden memo (a plain string list) and takes it as the editor.
  virtual void CreateEditor();
  virtual int DoReplace();

  // First and last character of the token under work (0-based).
  int FCurrBegin = 0;
  int FCurrEnd = 0;

 private:
  [[nodiscard]] TTextAccessor* GetAccessor();
  int ReplaceInEditor(TTextAccessor& ta, TRefItemKind kind);
  int ReplaceInText(TRefItemKind kind);
  // Whether the token text at [FCurrBegin, FCurrEnd] is to be replaced, and by what.
  bool DoFind(const QString& token, QString& replacement);
  // Runs Replace with `handler` in place of OnFind, which comes back afterwards.
  int RunWith(TPosVerwFindEvent handler);

  std::unique_ptr<TStringList> FForm;  // the own hidden memo, when made
  EditorHandle FEditor;                // borrowed, or FForm
  TPosVerwFindEvent FOnFind;
  std::vector<TPosVerwEx> FPosVerws;
  int FPVIndex = -1;  // number of the token under work, -1 before the first
  int FMarked = -1;
  int FBegin = 0;  // selection bounds for MarkedIndex
  int FEnd = 0;
  bool FStop = false;                  // set by a handler to end the run
  QString FText;                       // the kept text without editor
  std::unique_ptr<TTextAccessor> FTA;  // over FEditor, made on first use
};
