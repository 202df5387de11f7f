// libFuzzer target over the object XML reader: any bytes read into a record with fields of every
// kind and a tree of nodes, then written and read again. Reading errors are expected; crashes, hangs
// and leaks are not.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "foundation/Exceptions.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/RUZU.DB.Utils.XML.h"

namespace {

// FName and FCode carry size limits of 60 and 8, while FText and FPicture declare none, so one
// overlong value in the input meets a bounded and an unbounded field. The numeric, date and
// boolean fields make the reader convert text that need not be a number or a date at all.
class TFuzzRecord : public TOPObject {
  OP_CLASS(TFuzzRecord, TOPObject)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(60))
  OP_FIELD(TOPAnsiStringField, FCode, OPFieldInfoSize(8))
  OP_FIELD(TOPMemoField, FText)
  OP_FIELD(TOPBlobField, FPicture)
  OP_FIELD(TOPDateTimeField, FStamp)
  OP_FIELD(TOPDateField, FDay)
  OP_FIELD(TOPCurrencyField, FPrice)
  OP_FIELD(TOPFloatField, FQty)
  OP_FIELD(TOPIntegerField, FCount)
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPBooleanField, FDone)
};

// The tree is built from field roles: FParentID holds the parent's ID, FSortID the order among
// nodes. The first number in OPFieldInfoIndex is the place in the index list of OP_CLASS, so FID
// belongs to the unnamed index 0 and FSortID to index 1, "BySort". Reordering that list means
// renumbering the fields.
class TFuzzNode : public TOPObjHier {
  OP_CLASS(TFuzzNode, TOPObjHier, OPIndexInfo(u"", {}), OPIndexInfo(u"BySort", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(40))
};

// The second read goes into a new object, so nothing left from the first read can hide a value
// that the written XML lacks.
template <class T>
void ReadWriteRead(const QByteArray& input, TOPContext* context) {
  TOPPtr<T> obj = T::Create(nullptr, context);
  try {
    // Input the reader refuses ends the run for this type, since there is then no completely read
    // object to write.
    XMLBytesToObj(*obj, input, {});
  } catch (const Exception&) {
    return;
  }
  // Writing stands outside both try blocks on purpose of the check: whatever was read without an
  // error must also be writable, and an exception here leaves the target and counts as a crash.
  const QByteArray written = ObjToXMLBytes(*obj, 0, true);
  TOPPtr<T> again = T::Create(nullptr, context);
  try {
    XMLBytesToObj(*again, written, {});
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // One context serves both types and outlives their objects, which are local to ReadWriteRead.
  // The whole input goes to each type with no selector byte, so a plain XML file can serve as a
  // seed as it is.
  TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  ReadWriteRead<TFuzzRecord>(input, context.get());
  ReadWriteRead<TFuzzNode>(input, context.get());
  return 0;
}
