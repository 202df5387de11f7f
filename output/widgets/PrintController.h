// What the print forms ask of the project controller: printing, the list titles and the stored
// signature-line texts per list kind, and the tender's file name. The program binds the open project
// and hands it to the forms; tests hand a fake. Print options are the bit set of the
// controller's print options: 1 short list, 2 blank, 4 pictures, 8 extended short text.
#pragma once

#include <cstdint>

#include <QString>

class Stream;

namespace output::widgets {

enum PrintOptBits : uint8_t { kPoShort = 1, kPoBlank = 2, kPoGraphics = 4, kPoShortExtended = 8 };

class PrintController {
 public:
  virtual ~PrintController() = default;
  // Prints into `stream` (the preview) or, without one, into `file_name`, which is then opened.
  // Failures are raised.
  virtual void Print(const QString& file_name, Stream* stream, uint8_t opts) = 0;
  // The list's title; may raise.
  [[nodiscard]] virtual QString PrintTitle(uint8_t opts) = 0;
  [[nodiscard]] virtual QString PrintOptText(uint8_t opts) = 0;
  // An empty text removes the stored one.
  virtual void SetPrintOptText(uint8_t opts, const QString& text) = 0;
  // The file the tender was read from; empty when unknown.
  [[nodiscard]] virtual QString TenderFileName() = 0;
};

}  // namespace output::widgets
