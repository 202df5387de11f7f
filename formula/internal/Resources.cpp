/*
 * Looks up embedded resources by name and delivers them as bytes, text or a picture. All readers
 * go through ResourceBytes, whose empty result stands for a missing resource. ReadPictureResource
 * decides by the first byte whether to inflate the data or to draw it as SVG from its description.
 * RegisterResources has to run before the first lookup, because a static library does not register
 * its Qt resources by itself.
 */
#include "formula/internal/Resources.h"

#include <zlib.h>

#include <QResource>

#include "formula/internal/FormulaPictures.h"
#include "foundation/ErrorLog.h"
#include "foundation/Stream.h"
#include "foundation/Utils.WStrFct.h"

// The resources live in this static library; referencing their initializer keeps the linker from
// dropping them. Q_INIT_RESOURCE must stand outside any namespace.
static void InitFormulaResources() { Q_INIT_RESOURCE(formula); }
static void CleanupFormulaResources() { Q_CLEANUP_RESOURCE(formula); }

namespace formula::internal {

void RegisterResources() { InitFormulaResources(); }

void UnregisterResources() { CleanupFormulaResources(); }

// Qt resource paths are case-sensitive, so the name is raised to upper case and the embedded names
// must be upper case too: "mpfm_x" becomes ":/formula/MPFM_X". Refusing "/" keeps the lookup
// inside that one folder.
QByteArray ResourceBytes(const QString& name) {
  if (name.isEmpty() || name.contains(u'/')) return {};
  const QResource resource(QStringLiteral(":/formula/") + name.toUpper());
  if (!resource.isValid()) return {};
  // This undoes only the compression that Qt itself applied when embedding. A file that was
  // already a zlib stream still comes out as one.
  return resource.uncompressedData();
}

QString ReadTextResource(const QString& name) {
  const QByteArray bytes = ResourceBytes(name);
  if (bytes.isEmpty()) return {};
  return AnsiBytesToStrBOM(bytes);
}

bool ReadCompressedResource(const QString& name, Stream& stream) {
  const QByteArray bytes = ResourceBytes(name);
  if (bytes.isEmpty()) return false;
  // The zero initialisation matters: inflateInit reads the allocator fields, and null there
  // selects zlib's default functions.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  z.avail_in = uInt(bytes.size());
  bool written = false;
  unsigned char block[1024];
  try {
    for (;;) {
      z.next_out = block;
      z.avail_out = sizeof block;
      const int rc = inflate(&z, Z_NO_FLUSH);
      const size_t produced = sizeof block - z.avail_out;
      if (produced > 0) {
        // Written before rc is examined, because the call that returns Z_STREAM_END usually
        // delivers the last bytes too. 3000 bytes arrive as blocks of 1024, 1024 and 952.
        stream.WriteBuffer(block, int64_t(produced));
        written = true;
      }
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK) break;  // a broken stream ends the copy; what came so far stays written
      if (produced == 0 && z.avail_in == 0) break;
    }
  } catch (...) {
    // The inflate state must also be released when the stream throws. The result is then false
    // even if earlier blocks were written.
    LogDroppedException("ReadCompressedResource");
    inflateEnd(&z);
    return false;
  }
  inflateEnd(&z);
  return written;
}

bool ReadPictureResource(const QString& name, Stream& stream, bool sketch) {
  const QByteArray bytes = ResourceBytes(name);
  if (bytes.isEmpty()) return false;
  if (static_cast<unsigned char>(bytes.at(0)) == 0x78) return ReadCompressedResource(name, stream);  // zlib
  try {
    const QString description = QString::fromUtf8(bytes);
    // The SVG is complete before anything is written, so a description that raises leaves the
    // stream untouched.
    const QByteArray svg = sketch ? DrawSketch(description) : TypesetFormula(description);
    stream.WriteBuffer(svg.constData(), svg.size());
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace formula::internal
