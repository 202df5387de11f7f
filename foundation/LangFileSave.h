// Texts of a file save that did not succeed (AtomicSaveStream): what went wrong, where, and that the
// earlier file stays as it was. Each text is a getter named after its key that asks
// GetLangText("LangFileSave." + name, German default), so a language file may replace it.
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(name, German default). A message is one of the sERROR texts followed by sMSG_EARLIER_KEPT or
// sMSG_NOTHING_CREATED; a reason (sREASON) or a kind of target (sKIND) fills its last "%s".
// clang-format off
#define RUZU_LANG_FILE_SAVE_TEXTS(X) \
  X(sERROR_NOT_WHOLE_2s, u"Die Datei \"%s\" konnte nicht vollständig geschrieben werden: %s.") \
  X(sERROR_NO_NEW_FILE_3s, u"Die Datei \"%s\" konnte nicht geschrieben werden, denn im Ordner \"%s\" kann keine neue Datei angelegt werden: %s.") \
  X(sERROR_NOT_SAVED_2s, u"Die Datei \"%s\" konnte nicht gespeichert werden: %s.") \
  X(sERROR_NOT_A_FILE_2s, u"Die Datei \"%s\" wurde nicht gespeichert: Das Ziel ist %s, keine gewöhnliche Datei, und wird nicht ersetzt.") \
  X(sMSG_EARLIER_KEPT, u"Die bisherige Datei ist unverändert.") \
  X(sMSG_NOTHING_CREATED, u"Es wurde keine Datei angelegt.") \
  X(sKIND_FOLDER, u"ein Ordner") \
  X(sKIND_DEVICE, u"ein Gerät") \
  X(sKIND_PIPE, u"eine benannte Pipe") \
  X(sKIND_SOCKET, u"ein Socket") \
  X(sKIND_OTHER, u"eine besondere Datei") \
  X(sREASON_NO_SPACE, u"Auf dem Datenträger ist kein Platz mehr") \
  X(sREASON_QUOTA, u"Der zugeteilte Speicherplatz auf dem Datenträger ist erschöpft") \
  X(sREASON_TOO_LARGE, u"Die Datei wäre größer, als der Datenträger oder die Grenze für Dateigrößen erlaubt") \
  X(sREASON_IO, u"Der Datenträger meldet einen Ein-/Ausgabefehler") \
  X(sREASON_READ_ONLY, u"Der Datenträger ist schreibgeschützt") \
  X(sREASON_NO_PERMISSION, u"Die Berechtigung dazu fehlt") \
  X(sREASON_FILE_READ_ONLY, u"Die Datei ist schreibgeschützt") \
  X(sREASON_NO_NAME, u"Es ist kein Dateiname angegeben") \
  X(sREASON_NO_FOLDER, u"Der Ordner existiert nicht") \
  X(sREASON_NOT_A_FOLDER, u"Ein Teil des Pfads ist kein Ordner") \
  X(sREASON_NAME_TOO_LONG, u"Der Name ist zu lang") \
  X(sREASON_LINK_LOOP, u"Die symbolischen Verknüpfungen führen im Kreis oder zu tief") \
  X(sREASON_BUSY, u"Die Datei wird gerade verwendet") \
  X(sREASON_OTHER_sd, u"%s (Fehler %d)")
// clang-format on

[[nodiscard]] QString LangFileSavePrefix();  // "LangFileSave."

namespace LangFileSave {
RUZU_LANG_FILE_SAVE_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace LangFileSave

[[nodiscard]] std::span<const LangTextRow> LangFileSaveTexts();
