// Object XML: a persistent object, optionally with everything below it, as a UTF-8 document with
// root "zvbobject", and such a document read back into existing objects. Field values travel in
// their neutral text form (locale-free numbers, local date-times, hexadecimal bytes), so a document
// reads the same under any settings. Reading builds on the small XML model: no DTD, nothing
// outside the given bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/Stream.h"
#include "persistence/OP.Core.h"

class TXMLNode;

// The namespace written on the root element.
inline constexpr char16_t kZVBObjectNamespace[] = u"http://www.ruzu.de/ZVBObject/2016";

class TCustomZVBDBXML {
 public:
  TCustomZVBDBXML() = default;
  virtual ~TCustomZVBDBXML();
  TCustomZVBDBXML(const TCustomZVBDBXML&) = delete;
  TCustomZVBDBXML& operator=(const TCustomZVBDBXML&) = delete;

  [[nodiscard]] Stream* GetStream() const { return FStream; }
  // A stream the object owns is freed here when another one is set, and with the object.
  void SetStream(Stream* value);
  [[nodiscard]] bool OwnsStream() const { return FOwnsStream; }
  void SetOwnsStream(bool value) { FOwnsStream = value; }

 protected:
  [[nodiscard]] Stream& RequireStream() const;

 private:
  Stream* FStream = nullptr;
  bool FOwnsStream = false;
};

class TZVBDBXMLWriter : public TCustomZVBDBXML {
 public:
  enum TWriteKind : uint8_t { wkWrite, wkWriteBreak, wkWriteChildren };
  // Asked when an object's element starts and again when it ends: wkWriteBreak writes nothing for
  // the object and skips what is below it, wkWriteChildren writes only what is below it.
  std::function<void(TZVBDBXMLWriter* sender, TOPObjectBase* obj, TWriteKind& kind)> OnWriteObj;
  std::function<void(TZVBDBXMLWriter* sender, TOPObjectBase* obj)> OnObjReady;

  // The declaration and the root start tag; `context` (may be nullptr) gives database version and ID.
  void WriteHeader(TOPContext* context);
  // Offset 0 or more indents by offset plus one blank per level and ends lines with a line feed;
  // -1 ends lines only; -2 or less writes one line.
  void WriteObj(TOPObjectBase& obj, bool recursive, int offset);
  void WriteEnd();

 private:
  int Begin(TOPObjectBase& obj);  // 0 go on, 1 skip what is below
  void End(TOPObjectBase& obj);
  void Walk(TOPObjectBase& obj);
  [[nodiscard]] QByteArray Indent(int level) const;
  [[nodiscard]] QByteArray LineEnd() const;
  [[nodiscard]] TWriteKind Ask(TOPObjectBase& obj);
  void Put(const QByteArray& bytes);

  int FOffset = 0;
  int FLevel = 0;
};

class TZVBDBXMLReader : public TCustomZVBDBXML {
 public:
  TZVBDBXMLReader();

  // The data kinds whose fields are read: always with fdkData, never fdkCalculated or fdkPermeable.
  [[nodiscard]] TOPFieldDataKinds KeepFields() const { return FKeepFields; }
  void SetKeepFields(TOPFieldDataKinds value);

  std::function<void(TZVBDBXMLReader* sender, TXMLNode* element)> OnElementProcessed;
  std::function<void(TZVBDBXMLReader* sender, TOPObject* obj)> OnObjectBeginLoad;
  std::function<void(TZVBDBXMLReader* sender, TOPObjectBase* obj)> OnObjectBaseBeginLoad;

  // Parses the stream and reads its root "zvbobject" into `obj`; a document with another root
  // changes nothing. Broken XML raises the EXMLError family, a value that does not read raises
  // EConvertError; the provider's transaction is rolled back then.
  void Read(TOPObjectBase& obj);
  void Read(TOPObjectBase& obj, TXMLNode& element);
  // The root's time stamp in local time; false unless `root` is "zvbobject" with a readable "ts".
  static bool GetTimeStamp(const TXMLNode& root, TDateTime& value);

 private:
  void ReadChildren(TOPObjectBase& target, TXMLNode& element);
  void ReadObject(TOPObject& obj, TXMLNode& element);
  void ReadSubs(TOPObjectBase& obj, TXMLNode& element);
  void ReadListItems(TOPObjList& list, TXMLNode& element);

  TOPFieldDataKinds FKeepFields;
};

void ObjToXMLStream(TOPObjectBase& obj, Stream& stream, int offset, bool recursive);
[[nodiscard]] QByteArray ObjToXMLBytes(TOPObjectBase& obj, int offset, bool recursive);
void XMLStreamToObj(TOPObjectBase& obj, Stream& stream, TOPFieldDataKinds keep_fields);
void XMLBytesToObj(TOPObjectBase& obj, const QByteArray& bytes, TOPFieldDataKinds keep_fields);
