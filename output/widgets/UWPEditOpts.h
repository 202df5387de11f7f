// The print settings of one list kind: the rich text printed in place of the standard signature
// line. "&Ok" stores it (an empty editor removes the stored text) and is enabled only while the
// editor holds unsaved changes. GUI thread only.
#pragma once

#include <cstdint>

#include "foundation/widgets/FormsEx.h"
#include "output/widgets/PrintController.h"

class QPushButton;
class TCustomNRichEdit;

class TwnWPEditOpts final : public TFormEx {
 public:
  // `controller` is borrowed for the dialog's life.
  explicit TwnWPEditOpts(output::widgets::PrintController& controller, QWidget* parent = nullptr);
  ~TwnWPEditOpts() override;

  // Creates the dialog for the list kind `opts`, shows it modally and frees it.
  static void ShowDlg(output::widgets::PrintController& controller, uint8_t opts, QWidget* parent = nullptr);

  [[nodiscard]] uint8_t PrintOpts() const { return FPrintOpts; }
  // Shows the list's title in the caption (a long list's title with or without pictures) and loads
  // the text the list prints now, unmodified: the stored text, else the standard signature line.
  void SetPrintOpts(uint8_t opts);
  // The caption pattern as translated ("Einstellung %s"); the options are shown again with it.
  void SetCaptionPattern(const QString& pattern);
  // "&Ok": stores the text and closes.
  void Store();

  TCustomNRichEdit* reSignLinetext;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 private:
  output::widgets::PrintController& FProj;  // borrowed, see the constructor
  uint8_t FPrintOpts = 0;
  QString FCap;
};
