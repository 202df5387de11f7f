// A formatted text editor that is never shown: a hidden rich-text container and an unwrapping
// accessor over it. Devices make one per run to read and change item texts through the accessor
// interface. Made, used and freed on one thread.
#pragma once

#include <memory>

#include "text/Utils.Text.Access.h"

class TFmtEdit {
 public:
  TFmtEdit();
  TFmtEdit(const TFmtEdit&) = delete;
  TFmtEdit& operator=(const TFmtEdit&) = delete;
  ~TFmtEdit();

  // The accessor over the container; lives as long as this object.
  [[nodiscard]] TTextAccessor& ED() { return *FED; }
  [[nodiscard]] TRTFContainer& IntEd() { return *FIntED; }
  // The editor has no window: it reads false and ignores writes.
  [[nodiscard]] bool Visible() const { return false; }
  void SetVisible(bool) {}
  [[nodiscard]] bool IsExtendedGraphicAble() { return (FED->Abilities() & TextAbility(taExtendedGraphic)) != 0; }

 private:
  std::unique_ptr<TRTFContainer> FIntED;  // declared first: the accessor goes before the container
  std::unique_ptr<TTextAccessor> FED;
};
