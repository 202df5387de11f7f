// 8-bit text: bytes in the ANSI (cp1252) or DOS (cp858) code page, RTF text and raw file bytes.
// Turning such bytes into a QString is always an explicit code-page decision.
#pragma once

#include <QByteArray>

using AnsiString = QByteArray;
