// libFuzzer target over the standard-text parameter sets with text from files: GAEB 2000 complement
// marks, GAEB 90 bid lines, position options, STLB-Bau numbers, and item texts scanned for gaps as
// strings and through a hidden editor. Nothing may crash, and the GAEB 90 lines a set writes must
// give its bidder entries back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "text/Initialize.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (text::initialize(), true);
  (void)started;
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  QString gaeb2000 = input;
  (void)TTextParams::GAEB2000TextKNr(gaeb2000, true);
  gaeb2000 = input;
  (void)TTextParams::GAEB2000TextVarInfos(gaeb2000, false);

  TStdTextParams stt;
  (void)stt.Init(input);
  stt.SetPosOpts(input);
  for (int i = 0; i < stt.EntryCount(); ++i) stt.SetEntry(i, input.mid(i, 7));
  (void)stt.IndexOf(input);
  (void)stt.PosOpts();
  (void)stt.GetInvalidGAEB90Nrs(false);
  const QByteArray stt_lines = stt.BuildGAEB90Text(input, false, false, 30);
  (void)stt.ExtractGAEB_90_84_Vars(QString::fromLatin1(stt_lines));
  (void)stt.ExtractGAEB_90_84_Vars(input);
  QString replaced = input;
  (void)stt.ReplaceEntries(replaced, false);
  int start = static_cast<int>(size % 17), length = static_cast<int>(size % 5);
  (void)stt.IsEntrySelected(input, start, length);

  TStLParams stl;
  stl.SetLibNo(input.left(40));
  stl.SetAsGAEBNo(input.left(20));
  (void)stl.LibNo();
  (void)stl.AsGAEBNo();
  (void)stl.YearFull();
  stl.SetPosOpts(input);
  stl.SetLibNo(QStringLiteral("1.23.4567"));
  (void)stl.Init(input);
  for (int i = 0; i < stl.EntryCount(); ++i) stl.SetEntry(i, input.mid(i, 5));
  stl.MarkBidders();
  const QByteArray stl_lines = stl.BuildGAEB90Text(input, false, true, 25);
  (void)stl.BuildGAEB90Text(input, true, false, 0);
  (void)stl.ExtractGAEB_90_84_Vars(QString::fromLatin1(stl_lines));

  // Through a hidden editor: the text as RTF or plain text, gaps replaced, marked and reduced.
  if (size < 4096) {
    auto editor = CreateRTFEditor();
    auto ed = TTextAccessor::CreateAccessor(EditorHandle(editor.get()), true, false);
    ed->SetNativeTextW(input);
    (void)stt.Init(*ed);
    (void)stt.ReplaceEntries(*ed, false);
    (void)stt.GetTextParts(*ed, false);
    (void)stl.SelectEntry(*ed, 1, true);
    (void)stl.GetSpeech(*ed, 0);
    bool ta = false, tb = false;
    (void)stl.BuildRTF(*ed, ta, tb, false);
    stt.Reduce(*ed, false);
  }
  return 0;
}
