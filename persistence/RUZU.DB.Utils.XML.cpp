/*
 * Turns a persistent object tree into nested XML elements and reads such elements back into
 * objects that already exist. The writer goes depth first: start tag and fields, then sub-objects
 * and children, then the end tag. The reader parses the whole document into nodes and offers
 * elements to a target, which takes those whose class and name match. Both use a stream held by
 * their common base class and run inside a transaction when the object has a provider. A complete
 * document needs header, object and end written in that order, as ObjToXMLStream does.
 */
#include "persistence/RUZU.DB.Utils.XML.h"

#include "foundation/DateTime.h"
#include "foundation/Utils.DateFct.h"
#include "foundation/Utils.XML.Simple.h"
#include "persistence/OP.Fields.h"

namespace {

QByteArray Escaped(const QString& text) { return TXMLNode::ConvToXML(text.toUtf8(), false); }

// Widens but never cuts: 42 at width 3 gives "042", while a number longer than the width stays
// whole.
QString Pad(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// "2024-03-05T13:07:09:042Z": the colon before the milliseconds is part of the format.
QString TimeStampText(TDateTime utc) {
  const DateParts d = DecodeDate(utc);
  const TimeParts t = DecodeTime(utc);
  return Pad(d.year, 4) + u'-' + Pad(d.month, 2) + u'-' + Pad(d.day, 2) + u'T' + Pad(t.hour, 2) + u':' +
         Pad(t.minute, 2) + u':' + Pad(t.second, 2) + u':' + Pad(t.msec, 3) + u'Z';
}

// Element name of an object's class family.
QString ElementName(TOPObjectBase& obj) {
  // The first test that fits decides, and "ob" is the fallback. ReadChildren branches on the same
  // names, so a new one has to be added there too, or its elements are passed over on reading.
  if (obj.AsObject()) return QStringLiteral("o");
  if (obj.AsList()) return QStringLiteral("ol");
  if (obj.InheritsFrom(TOPContextSection::ClassType())) return QStringLiteral("ocs");
  if (obj.InheritsFrom(TOPContext::ClassType())) return QStringLiteral("oc");
  return QStringLiteral("ob");
}

bool IsElement(const TXMLNode& node, QStringView name) { return node.IsElement() && node.NodeName() == name; }

// `c` names the target's class (ASCII case ignored); a non-empty `n` names it in its parent.
bool Matches(const TXMLNode& element, TOPObjectBase& target) {
  // If the element carries a name but the target has none in its parent, they do not match.
  if (element.GetAttrValue(u"c").compare(target.ClassName(), Qt::CaseInsensitive) != 0) return false;
  const QString n = element.GetAttrValue(u"n");
  if (n.isEmpty()) return true;
  QString name;
  return target.GetNamedInParent(name) && name.compare(n, Qt::CaseInsensitive) == 0;
}

// Sets a field flag for the lifetime of the scope.
class FieldFlagScope {
 public:
  // The earlier state is remembered rather than assumed to be off, so a flag that was already set
  // survives the scope, also when an exception ends it.
  FieldFlagScope(TOPField& field, int flag) : field_(field), flag_(flag), old_(field.GetIsFlagSet(flag)) {
    field_.SetIsFlagSet(flag_, true);
  }
  ~FieldFlagScope() { field_.SetIsFlagSet(flag_, old_); }
  FieldFlagScope(const FieldFlagScope&) = delete;
  FieldFlagScope& operator=(const FieldFlagScope&) = delete;

 private:
  TOPField& field_;
  int flag_;
  bool old_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCustomZVBDBXML

TCustomZVBDBXML::~TCustomZVBDBXML() {
  if (FOwnsStream) delete FStream;
}

void TCustomZVBDBXML::SetStream(Stream* value) {
  // Setting the same stream again has to do nothing, otherwise an owned stream would be deleted
  // and its dangling pointer kept.
  if (value == FStream) return;
  // The ownership flag belongs to the holder, not to one stream: it decides about the old stream
  // here and then applies to the new one as well.
  if (FOwnsStream) delete FStream;
  FStream = value;
}

Stream& TCustomZVBDBXML::RequireStream() const {
  if (!FStream) throw EStreamError(QStringLiteral("No stream assigned."));
  return *FStream;
}

// ---------------------------------------------------------------------------------------------
// TZVBDBXMLWriter

void TZVBDBXMLWriter::Put(const QByteArray& bytes) { RequireStream().WriteBytes(bytes); }

QByteArray TZVBDBXMLWriter::Indent(int level) const {
  // Offset 2 at level 1 gives three blanks; a negative offset gives none at any level.
  return FOffset >= 0 ? QByteArray(FOffset + level, ' ') : QByteArray();
}

QByteArray TZVBDBXMLWriter::LineEnd() const { return FOffset >= -1 ? QByteArray("\n") : QByteArray(); }

void TZVBDBXMLWriter::WriteHeader(TOPContext* context) {
  // Starts with the UTF-8 byte order mark. The line feeds in the header are fixed, because the
  // offset that controls line ends only arrives with WriteObj.
  QByteArray head("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zvbobject xmlns=\"");
  head += Escaped(QString::fromUtf16(kZVBObjectNamespace));
  head += "\" v=\"1.0\" xml:space=\"preserve\" ts=\"";
  head += TimeStampText(LocalToUTCDateTime(Now())).toLatin1();
  head += '"';
  if (context) {
    head += " dbv=\"" + Escaped(context->GetDBVersion()) + "\" dbid=\"" + Escaped(context->GetDBID()) + '"';
  }
  head += ">\n";
  Put(head);
}

void TZVBDBXMLWriter::WriteEnd() { Put("</zvbobject>"); }

TZVBDBXMLWriter::TWriteKind TZVBDBXMLWriter::Ask(TOPObjectBase& obj) {
  // Preset so that without a handler, or with one that leaves `kind` alone, the object is written
  // in full.
  TWriteKind kind = wkWrite;
  if (OnWriteObj) OnWriteObj(this, &obj, kind);
  return kind;
}

// Resets offset and level, so nothing carries over from an earlier call. Without `recursive` only
// the object's own element is written, and an answer of wkWriteChildren then yields nothing.
void TZVBDBXMLWriter::WriteObj(TOPObjectBase& obj, bool recursive, int offset) {
  FOffset = offset;
  FLevel = 0;
  TOPProvider* prov = obj.Provider();
  if (prov) prov->TransactionStart();
  try {
    if (recursive) {
      Walk(obj);
    } else if (Begin(obj) == 0) {
      End(obj);
    }
  } catch (...) {
    if (prov) prov->TransactionRollback();
    throw;
  }
  if (prov) prov->TransactionRollback();  // writing never commits
}

// Begin, sub-objects, children, end: the walk of EnumRecursiv, except that a list already holding
// objects is never reloaded (without a database a reload would empty it).
void TZVBDBXMLWriter::Walk(TOPObjectBase& obj) {
  // End is not called for a skipped object, which fits Begin having written no start tag for it.
  if (Begin(obj) == 1) return;
  TOPObjectBase* sub = nullptr;
  for (int i = 0; obj.EnumSubs(i, sub, true); ++i)
    if (sub) Walk(*sub);
  for (TOPObject* c = obj.GetFirstChild(); c;) {
    // Fetched before the walk, because handlers run inside it; `c` is not touched again
    // afterwards.
    TOPObject* next = c->NextSibling();
    Walk(*c);
    c = next;
  }
  End(obj);
}

// Writes the start tag and, for a record, its fields. The handler is asked here and again in End,
// and both answers have to agree, otherwise a start tag stays without its end tag or the reverse.
int TZVBDBXMLWriter::Begin(TOPObjectBase& obj) {
  const TWriteKind kind = Ask(obj);
  if (kind == wkWriteBreak) return 1;
  // Leaves before the level is raised, so the objects below take this one's place in the
  // indentation; End leaves just as early and does not lower it.
  if (kind == wkWriteChildren) return 0;
  const QString element = ElementName(obj);
  QByteArray out = Indent(FLevel) + '<' + element.toLatin1() + " c=\"" + Escaped(obj.ClassName()) + '"';
  QString name;
  if (obj.GetNamedInParent(name) && !name.isEmpty()) out += " n=\"" + Escaped(name) + '"';
  out += '>' + LineEnd();
  if (TOPObject* record = obj.AsObject()) {
    QByteArray fields;
    for (int i = 0; i < record->FieldCount(); ++i) {
      const TOPField field = record->GetFieldByIdx(i);
      // A null field gets no element at all. Since the reader touches just the fields it finds,
      // reading the document back leaves such a field as it was in the target.
      if (!(field.IsReallyData() || field.Info().KeepBackup()) || field.IsNull()) continue;
      // With offset 0, an object at level 1 has one blank before its tag, two before its "d" and
      // three before each "f".
      fields += Indent(FLevel + 2) + "<f n=\"" + Escaped(field.Name()) + "\">" + Escaped(field.AsNeutralString()) +
                "</f>" + LineEnd();
    }
    if (!fields.isEmpty())
      out += Indent(FLevel + 1) + "<d>" + LineEnd() + fields + Indent(FLevel + 1) + "</d>" + LineEnd();
  }
  Put(out);
  // The second test covers a list that was filled without being marked as loaded.
  if (TOPObjList* list = obj.AsList(); list && !list->IsLoaded() && !list->GetFirstChildIfLoaded()) list->Load();
  if (FOffset >= 0) ++FLevel;
  return 0;
}

void TZVBDBXMLWriter::End(TOPObjectBase& obj) {
  if (Ask(obj) != wkWrite) return;
  // Lowered before the tag is put, so that the end tag lines up with its start tag.
  if (FOffset >= 0 && FLevel > 0) --FLevel;
  Put(Indent(FLevel) + "</" + ElementName(obj).toLatin1() + '>' + LineEnd());
  if (OnObjReady) OnObjReady(this, &obj);
}

// ---------------------------------------------------------------------------------------------
// TZVBDBXMLReader

TZVBDBXMLReader::TZVBDBXMLReader() { SetKeepFields({fdkData, fdkID, fdkParent, fdkGlobal, fdkSortID, fdkReference}); }

// Passing {fdkID, fdkCalculated} results in {fdkData, fdkID}.
void TZVBDBXMLReader::SetKeepFields(TOPFieldDataKinds value) {
  value.Include(fdkData);
  value.Exclude(fdkCalculated);
  value.Exclude(fdkPermeable);
  FKeepFields = value;
}

void TZVBDBXMLReader::Read(TOPObjectBase& obj) {
  Stream& stream = RequireStream();
  const std::unique_ptr<TXMLNode> doc = TXMLNode::Create();
  // Parsing is finished before the transaction starts, so malformed XML is reported while `obj` is
  // still untouched.
  doc->LoadFromStream(stream);
  for (TXMLNode* node = doc->FirstChild(); node; node = node->NextSibling()) {
    if (IsElement(*node, u"zvbobject")) {
      Read(obj, *node);
      return;
    }
  }
}

// Reads the children of `element`, so the caller passes the enclosing node, not the object's own
// one.
void TZVBDBXMLReader::Read(TOPObjectBase& obj, TXMLNode& element) {
  TOPProvider* prov = obj.Provider();
  if (prov) prov->TransactionStart();
  try {
    ReadChildren(obj, element);
  } catch (...) {
    if (prov) prov->TransactionRollback();
    throw;
  }
  if (prov) prov->TransactionCommit();
}

// Offers every child element to one target. There is no stop after a match, so two matching "o"
// elements are read into the same object and the later values win. ReadSubs calls this for each
// sub-object with the same element, which is why OnElementProcessed can report one element several
// times, matched or not.
void TZVBDBXMLReader::ReadChildren(TOPObjectBase& target, TXMLNode& element) {
  if (OnObjectBaseBeginLoad) OnObjectBaseBeginLoad(this, &target);
  for (TXMLNode* child = element.FirstChild(); child; child = child->NextSibling()) {
    if (!child->IsElement()) continue;
    const QString name = child->NodeName();
    if (name == u"o") {
      if (TOPObject* record = target.AsObject(); record && Matches(*child, target)) ReadObject(*record, *child);
    } else if (name == u"ol") {
      // A list element also names its list: with two sub-lists each reads only its own.
      if (TOPObjList* list = target.AsList(); list && Matches(*child, target)) {
        ReadListItems(*list, *child);
        ReadSubs(*list, *child);
      }
    } else if (name == u"ob" || name == u"ocs" || name == u"oc") {
      // An "ob" element is accepted for any kind of target, so class and name alone decide there.
      const bool kind_fits = name == u"ob"    ? true
                             : name == u"ocs" ? target.InheritsFrom(TOPContextSection::ClassType())
                                              : target.InheritsFrom(TOPContext::ClassType());
      // The writer puts no fields into these elements, so only sub-objects are read.
      if (kind_fits && Matches(*child, target)) ReadSubs(target, *child);
    }
    if (OnElementProcessed) OnElementProcessed(this, child);
  }
}

// Calls Add for each matching "o" and looks nothing up among the existing items, so reading the
// same document twice adds every item twice.
void TZVBDBXMLReader::ReadListItems(TOPObjList& list, TXMLNode& element) {
  const TOPClass* item_class = list.PersistObjectClass();
  if (!item_class) return;
  for (TXMLNode* child = element.FirstChild(); child; child = child->NextSibling()) {
    if (!IsElement(*child, u"o")) continue;
    // Compared by exact class name, so an element of a derived class is passed over.
    if (child->GetAttrValue(u"c").compare(item_class->ClassName(), Qt::CaseInsensitive) != 0) continue;
    ReadObject(*list.Add(), *child);
  }
}

void TZVBDBXMLReader::ReadSubs(TOPObjectBase& obj, TXMLNode& element) {
  TOPObjectBase* sub = nullptr;
  for (int i = 0; obj.EnumSubs(i, sub, true); ++i)
    if (sub) ReadChildren(*sub, element);
}

// Fills the fields, posts, then goes on to sub-objects and, in a hierarchy, to child objects, so
// whatever lies below is read after its owner was posted.
void TZVBDBXMLReader::ReadObject(TOPObject& obj, TXMLNode& element) {
  if (OnObjectBeginLoad) OnObjectBeginLoad(this, &obj);
  bool any = false;
  for (TXMLNode* d = element.FirstChild(); d; d = d->NextSibling()) {
    if (!IsElement(*d, u"d")) continue;
    for (TXMLNode* f = d->FirstChild(); f; f = f->NextSibling()) {
      if (!IsElement(*f, u"f")) continue;
      TOPField field = obj.GetFieldByName(f->GetAttrValue(u"n"));
      // Unknown names and kinds outside FKeepFields are skipped without an error, so a document
      // may hold more fields than the class.
      if (!field || !FKeepFields.Contains(field.Info().DataKind())) continue;
      {
        // The inner block ends the loading state before the two flags below are set; if the text
        // does not convert, the destructor still restores it.
        FieldFlagScope loading(field, TOPField::ffLoading);
        field.SetAsNeutralString(f->NodeValue());
      }
      field.SetIsFlagSet(TOPField::ffLoaded, true);
      field.SetIsFlagSet(TOPField::ffModified, true);
      any = true;
    }
    break;
  }
  // An object with no accepted field is still posted, but not marked as modified here.
  if (any) obj.SetIsModified(true);
  obj.Post();
  ReadSubs(obj, element);
  if (TOPObjHier* tree = obj.AsHier()) {
    for (TXMLNode* child = element.FirstChild(); child; child = child->NextSibling()) {
      if (!IsElement(*child, u"o")) continue;
      // Child objects and sub-objects stand side by side in the element; only an "o" of the
      // object's own class becomes a child.
      if (child->GetAttrValue(u"c").compare(obj.ClassName(), Qt::CaseInsensitive) != 0) continue;
      ReadObject(*tree->Add(), *child);
    }
  }
}

bool TZVBDBXMLReader::GetTimeStamp(const TXMLNode& root, TDateTime& value) {
  // Cleared first, so that a foreign root gives a defined 0 together with false.
  value = 0;
  if (!IsElement(root, u"zvbobject")) return false;
  return ISOTextToDateTime(root.GetAttrValue(u"ts"), value, 3);  // reads the "…:09:042Z" form as well
}

// ---------------------------------------------------------------------------------------------

void ObjToXMLStream(TOPObjectBase& obj, Stream& stream, int offset, bool recursive) {
  // Stream ownership is off by default, so the caller keeps the stream.
  TZVBDBXMLWriter writer;
  writer.SetStream(&stream);
  writer.WriteHeader(obj.Context());
  writer.WriteObj(obj, recursive, offset);
  writer.WriteEnd();
}

QByteArray ObjToXMLBytes(TOPObjectBase& obj, int offset, bool recursive) {
  MemoryStream stream;
  ObjToXMLStream(obj, stream, offset, recursive);
  return stream.Bytes();
}

void XMLStreamToObj(TOPObjectBase& obj, Stream& stream, TOPFieldDataKinds keep_fields) {
  TZVBDBXMLReader reader;
  reader.SetStream(&stream);
  reader.SetKeepFields(keep_fields);
  reader.Read(obj);
}

void XMLBytesToObj(TOPObjectBase& obj, const QByteArray& bytes, TOPFieldDataKinds keep_fields) {
  MemoryStream stream(bytes);
  XMLStreamToObj(obj, stream, keep_fields);
}
