// Comparing field values and objects: sort comparers and locate comparers.
#include "persistence/OP.Core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Filter.h"
#include "persistence/internal/CoreHelpers.h"

using persistence::internal::FieldOf;

// ---------------------------------------------------------------------------------------------
// Comparers

namespace {
// The program's German order, the same on every machine whatever its locale.
int CompareText(const QString& a, const QString& b, bool case_insensitive) {
  // UserLocaleCompare gets the opposite of this helper's flag, so the negation is what keeps a
  // case-insensitive caller case-insensitive.
  return UserLocaleCompare(a, b, !case_insensitive);
}
}  // namespace

// Three-way comparison: negative, 0 or positive. Null sorts before every value and two nulls are
// equal, so the typed accessors below run only when both sides hold a value. The type of `left`
// picks the accessor for both fields, so a caller comparing fields of different classes has to
// make sure that `right` can be read as that type.
int CompareFieldValues(const TOPField& left, const TOPField& right, bool case_insensitive) {
  const bool ln = left.IsNull(), rn = right.IsNull();
  if (ln && rn) return 0;
  if (ln) return -1;
  if (rn) return 1;
  switch (left.DataType()) {
    case fdtString:
    case fdtMemo:
      return CompareText(left.AsString(), right.AsString(), case_insensitive);
    case fdtAnsiString:
    case fdtAnsiMemo:
      return UserLocaleCompareAnsi(left.AsAnsiString(), right.AsAnsiString(), !case_insensitive);
    case fdtSmallInt:
    case fdtInteger:
    case fdtInt64: {
      const int64_t a = left.AsLargeInt(), b = right.AsLargeInt();
      // Compared rather than subtracted: the difference of two 64-bit values can overflow, and
      // cutting it down to int could turn its sign.
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case fdtFloat: {
      const double a = left.AsFloat(), b = right.AsFloat();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case fdtDateTime:
    case fdtDate:
    case fdtTime: {
      // The date-time values themselves: their texts are German dates, not floats.
      const TDateTime a = left.AsDateTime(), b = right.AsDateTime();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case fdtCurrency: {
      // Compared directly: the difference of two raw amounts can leave the 64-bit range.
      const Currency a = left.AsCurrency(), b = right.AsCurrency();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case fdtBool:
      // false sorts before true: 0 - 1 gives -1.
      return static_cast<int>(left.AsBoolean()) - static_cast<int>(right.AsBoolean());
    default: {
      const QByteArray a = left.AsBytes(), b = right.AsBytes();
      const qsizetype n = std::min(a.size(), b.size());
      // Bytes compare as unsigned values, so 0x80 sorts after 0x7F even where char is signed. When
      // the common length is equal, the shorter array comes first: 01 02 sorts before 01 02 00.
      for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
      return static_cast<int>(a.size() - b.size());
    }
  }
}

// Takes the sort entries from the class's main sort index. Without such an index the list is empty
// and Compare orders by the ID fields alone. Missing metadata also gives an empty list here and is
// then reported by the constructor this one delegates to.
TOPObjSortComparer::TOPObjSortComparer(const TOPClass& cls)
    : TOPObjSortComparer(cls, [&cls] {
        const TOPObjectInfos* infos = cls.Infos();
        const TOPIndexInfo* main = infos ? infos->IndexInfos().MainSortIndex() : nullptr;
        return main ? main->SortRec().Entries : std::vector<TOPSortEntry>{};
      }()) {}

TOPObjSortComparer::TOPObjSortComparer(const TOPClass& cls, const std::vector<TOPSortEntry>& entries) {
  const TOPObjectInfos* infos = cls.Infos();
  if (!infos) throw EOPError(QStringLiteral("Class %1 has no persistence metadata.").arg(cls.ClassName()));
  FSR.Entries = entries;
  // Resolving the names once spares Compare a lookup per entry when the object is of this class.
  // An unknown name throws here, before any sorting starts. The pointers lead into the class's
  // metadata, which has to outlive the comparer.
  for (TOPSortEntry& e : FSR.Entries) e.Info = &infos->FieldByName(e.Name);
  for (int i : infos->FieldsOfKind(fdkID)) FIDs.push_back(&infos->GetItem(i));
}

int TOPObjSortComparer::Compare(TOPObject* left, TOPObject* right) const {
  for (const TOPSortEntry& e : FSR.Entries) {
    const TOPField a = FieldOf(left, e.Info), b = FieldOf(right, e.Info);
    // An object of another class may lack the field; the entry then decides nothing and the next
    // one is tried.
    if (!a || !b) continue;
    const int r = CompareFieldValues(a, b, !e.CaseSensitiv);
    if (r != 0) return e.Descending ? -r : r;
  }
  // Tie-break: objects equal in all sort entries are ordered by their ID fields, ascending even
  // when the entries are descending, so the result does not depend on the former order.
  for (const TOPFieldInfo* id : FIDs) {
    const TOPField a = FieldOf(left, id), b = FieldOf(right, id);
    if (!a || !b) continue;
    const int r = CompareFieldValues(a, b, false);
    if (r != 0) return r;
  }
  return 0;
}

void TOPFieldsLocateComparer::TMatchRec::Init(const TOPFieldInfo* field, const QVariant& value,
                                              TOPLocateOptions options) {
  Field = field;
  Options = options;
  const TOPFieldDataType t = field->DataType();
  IsString = t == fdtString || t == fdtAnsiString || t == fdtMemo || t == fdtAnsiMemo;
  // An empty string or byte array counts as null, so searching for "" finds the objects whose
  // field is null.
  IsNull =
      !value.isValid() || value.isNull() ||
      ((value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) && value.toString().isEmpty());
  Value = IsNull ? QVariant() : value;
  if (!IsNull && IsString) sValue = value.toString();
}

bool TOPFieldsLocateComparer::TMatchRec::Matches(TOPObject* instance) const {
  const TOPField f = FieldOf(instance, Field);
  if (!f) return false;
  if (IsNull) return f.IsNull();
  if (!IsString) {
    const QVariant v = f.AsVariant();
    if (!v.isValid()) return false;
    // When either side is text, both are compared as text, so the search value "5" finds an
    // integer field holding 5.
    if (Value.typeId() == QMetaType::QString || v.typeId() == QMetaType::QString)
      return v.toString() == Value.toString();
    return QVariant::compare(v, Value) == QPartialOrdering::Equivalent;
  }
  const QString text = f.AsString();
  const bool partial = Options.Contains(oploPartialKey);
  const bool ci = Options.Contains(oploCaseInsensitive);
  // A partial key is a plain prefix test by characters, while a full key below goes through the
  // German comparison.
  if (partial) return text.startsWith(sValue, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
  return CompareText(text, sValue, ci) == 0;
}

TOPFieldsLocateComparer::TOPFieldsLocateComparer(const TOPClass& cls, const QString& fields, const QVariant& values,
                                                 TOPLocateOptions options) {
  const TOPObjectInfos* infos = cls.Infos();
  if (!infos) throw EOPError(QStringLiteral("Class %1 has no persistence metadata.").arg(cls.ClassName()));
  // Values are paired with the names that remain after empty parts are dropped: for "A;;B" the
  // second value belongs to B.
  const QStringList names = fields.split(u';', Qt::SkipEmptyParts);
  const bool is_array = values.typeId() == QMetaType::QVariantList;
  const QVariantList list = is_array ? values.toList() : QVariantList();
  for (qsizetype i = 0; i < names.size(); ++i) {
    QVariant v;
    // A name without a value of its own gets a null and so matches only null fields. With "A;B"
    // and the single value 5, A must be 5 and B must be null.
    if (is_array)
      v = i < list.size() ? list[i] : QVariant();
    else
      v = i == 0 ? values : QVariant();
    TMatchRec m;
    m.Init(&infos->FieldByName(names[i].trimmed()), v, options);
    FMatches.push_back(std::move(m));
  }
}

bool TOPFieldsLocateComparer::Match(TOPObject* obj) const {
  // Without this test the loop would find nothing to refuse and an empty field list would match
  // every object.
  if (FMatches.empty()) return false;
  for (const TMatchRec& m : FMatches)
    if (!m.Matches(obj)) return false;
  return true;
}
