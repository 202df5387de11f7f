// The typed field classes. Each is a view over one slot of its owner (see TOPField): the value
// lives in the owner's slot array, the class names the data type that metadata and conversions use.
// Null rules: string fields are null when empty; numeric fields carry a null flag (a null field
// reads 0); blob-like fields are null when they hold no bytes.
#pragma once

#include "persistence/OP.Core.h"

class Stream;

#define OP_FIELD_CLASS(Name, Parent, Type)                             \
  class Name : public Parent {                                         \
   public:                                                             \
    using Parent::Parent;                                              \
    Name() = default;                                                  \
    explicit Name(const TOPField& f) : Parent(f) {}                    \
    static constexpr TOPFieldDataType ClassDataType() { return Type; } \
  };

OP_FIELD_CLASS(TOPStringField, TOPField, fdtString)
OP_FIELD_CLASS(TOPAnsiStringField, TOPField, fdtAnsiString)
OP_FIELD_CLASS(TOPNumericField, TOPField, fdtUnknown)
OP_FIELD_CLASS(TOPIntegerField, TOPNumericField, fdtInteger)
OP_FIELD_CLASS(TOPSmallIntField, TOPIntegerField, fdtSmallInt)
OP_FIELD_CLASS(TOPBooleanField, TOPSmallIntField, fdtBool)
OP_FIELD_CLASS(TOPLargeIntField, TOPNumericField, fdtInt64)
OP_FIELD_CLASS(TOPDateTimeField, TOPNumericField, fdtDateTime)
OP_FIELD_CLASS(TOPDateField, TOPDateTimeField, fdtDate)
OP_FIELD_CLASS(TOPTimeField, TOPDateTimeField, fdtTime)
OP_FIELD_CLASS(TOPFloatField, TOPNumericField, fdtFloat)
OP_FIELD_CLASS(TOPCurrencyField, TOPNumericField, fdtCurrency)

// Bytes in a stream of their own, kept by the field's load kind (memory, the thread's paged
// temporary file, an own temporary file).
class TOPBlobField : public TOPField {
 public:
  using TOPField::TOPField;
  TOPBlobField() = default;
  explicit TOPBlobField(const TOPField& f) : TOPField(f) {}
  static constexpr TOPFieldDataType ClassDataType() { return fdtBlob; }
  // The stream, made on first use and loaded unless the field is loading. Writes and size changes
  // through it vet the change and mark the field modified like a typed store. Lives as long as the
  // owner object.
  [[nodiscard]] Stream& Data() const;
};

OP_FIELD_CLASS(TOPAnsiMemoField, TOPBlobField, fdtAnsiMemo)
OP_FIELD_CLASS(TOPMemoField, TOPBlobField, fdtMemo)
OP_FIELD_CLASS(TOPBytesField, TOPField, fdtBin)

#undef OP_FIELD_CLASS
