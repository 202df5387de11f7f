/*
 * Writes persistent objects to XML, reads them back and compares both sides by the text of their
 * fields. ObjToXMLBytes turns a record, an owner of a list or a tree into a document;
 * XMLBytesToObj fills an object the caller has already created, and its last argument names the
 * field kinds to take besides the data fields. The fixture pins the clock and the number format,
 * so expected documents can be spelled out byte for byte. Mismatched, broken and cut documents go
 * through the same reader, while the event and time stamp tests use the writer and reader classes
 * directly.
 */
#include <gtest/gtest.h>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.XML.Simple.h"
#include "persistence/OP.Fields.h"
#include "persistence/RUZU.DB.Utils.XML.h"
#include "persistence/tests/TestClasses.h"
#include "testsupport/TestSupport.h"

namespace {

// A record with texts that need care in XML and a memo kept in the paged file.
class TTestXmlRec : public TOPObject {
  OP_CLASS(TTestXmlRec, TOPObject)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(60))
  OP_FIELD(TOPMemoField, FText, OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPBlobField, FPicture)
  OP_FIELD(TOPDateTimeField, FStamp)
  OP_FIELD(TOPCurrencyField, FPrice)
  OP_FIELD(TOPFloatField, FQty)
  OP_FIELD(TOPBooleanField, FDone)
  OP_FIELD(TOPCurrencyField, FTotal, OPFieldInfoDataKind(fdkCalculated))
};

class ObjectXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // German settings would print 1234,5678 with a comma. The documents must hold 1234.5678 all
    // the same, so a writer that followed the program format would fail here.
    SetProgramFormatSettings(FormatSettings::German());
    // The ts attribute of a document comes from this clock. With the real time, the exact
    // comparison of the document head could not hold.
    SetNowHook([] { return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 42); });
    ctx_ = TOPContextNull::Create();
  }
  // The empty function takes the place of the fixed clock, so that later tests in the same process
  // do not inherit it.
  void TearDown() override { SetNowHook({}); }

  // Every field's neutral text, "name=text" per line, of the object and everything below it.
  static QString Texts(TOPObjectBase& root) {
    QString out;
    root.EnumRecursiv([&out](TOPObjectBase* obj, bool start) {
      // The walk reports an object at its start and again at its end; taking only the start lists
      // it once, ahead of its children.
      if (!start) return 0;
      out += QStringLiteral("[%1]\n").arg(obj->ClassName());
      // A list has no fields of its own and adds just its class line, which still makes a missing
      // or extra list show up in the comparison.
      if (TOPObject* rec = obj->AsObject()) {
        for (int i = 0; i < rec->FieldCount(); ++i) {
          const TOPField f = rec->GetFieldByIdx(i);
          out += f.Name() + u'=' + f.AsNeutralString() + u'\n';
        }
      }
      return 0;
    });
    return out;
  }

  // Objects get the bare pointer. They are locals of the test body and so are destroyed before the
  // fixture lets go of the context.
  TOPPtr<TOPContextNull> ctx_;
};

}  // namespace

TEST_F(ObjectXmlTest, TreeReadsBackIntoFreshObjectsWithEqualTexts) {
  TOPPtr<TTestNode> root(TTestNode::Create(nullptr, ctx_.get()));
  root->FName().SetAsString(QStringLiteral("Los 1 <Rohbau> & Co"));
  root->FNo().SetAsInteger(1);
  auto* a = static_cast<TTestNode*>(root->Add());
  a->FName().SetAsString(QStringLiteral("Titel \"A\""));
  auto* b = static_cast<TTestNode*>(root->Add());
  b->FName().SetAsString(QStringLiteral("Titel 'B'"));
  auto* a1 = static_cast<TTestNode*>(a->Add());
  a1->FName().SetAsString(QStringLiteral("Position äöü €"));
  a1->FNo().SetAsInteger(-7);
  // Posting comes before writing, so the texts compared below are those of the posted tree.
  root->PostWithChilds();

  // 0 and 3 indent the elements, -1 keeps only the line breaks and -2 drops those too. The layout
  // must make no difference to what is read.
  for (int offset : {0, 3, -1, -2}) {
    SCOPED_TRACE(offset);
    const QByteArray xml = ObjToXMLBytes(*root, offset, true);
    TOPPtr<TTestNode> copy(TTestNode::Create(nullptr, ctx_.get()));
    // Texts also lists FID, FParentID and FSortID, so their kinds have to be named here; otherwise
    // the reader would leave such values out and the texts could differ.
    XMLBytesToObj(*copy, xml, TOPFieldDataKinds{fdkData, fdkID, fdkParent, fdkSortID});
    EXPECT_EQ(Texts(*copy), Texts(*root));
    EXPECT_EQ(copy->TotalCount(), root->TotalCount());
  }
}

TEST_F(ObjectXmlTest, RecordValuesRoundTrip) {
  TOPPtr<TTestXmlRec> rec(TTestXmlRec::Create(nullptr, ctx_.get()));
  rec->FName().SetAsString(QStringLiteral("  a < b && c > d  "));
  // Carriage returns, the tab, trailing blanks and the control character must survive. XML parsers
  // normally turn CR LF into LF, and XML 1.0 does not allow U+0001 as a plain character, so the
  // text cannot simply be copied into the element.
  rec->FText().SetAsString(QStringLiteral("Zeile 1\r\nZeile 2\n\tEingerückt  \r\n\x01 Steuerzeichen"));
  // The explicit length of 6 keeps the zero byte and the one after it; without it the array would
  // end after "PNG". The bytes appear below as the hex digits 89504E470001.
  rec->FPicture().SetAsBytes(QByteArray("\x89PNG\0\x01", 6));
  rec->FStamp().SetAsDateTime(EncodeDate(2024, 7, 1) + EncodeTime(12, 30, 0, 5));
  rec->FPrice().SetAsCurrency(Currency::FromDouble(1234.5678));
  rec->FQty().SetAsFloat(-0.125);
  rec->FDone().SetAsBoolean(true);
  rec->Post();

  const QByteArray xml = ObjToXMLBytes(*rec, 0, false);
  EXPECT_TRUE(xml.contains("<f n=\"Stamp\">2024-07-01T12:30:00:005</f>")) << xml.toStdString();  // local time
  EXPECT_TRUE(xml.contains("<f n=\"Price\">1234.5678</f>"));
  EXPECT_TRUE(xml.contains("<f n=\"Picture\">89504E470001</f>"));
  EXPECT_TRUE(xml.contains("&lt; b &amp;&amp; c &gt;"));
  EXPECT_FALSE(xml.contains("n=\"Total\""));  // calculated: not written

  TOPPtr<TTestXmlRec> copy(TTestXmlRec::Create(nullptr, ctx_.get()));
  XMLBytesToObj(*copy, xml, TOPFieldDataKinds{fdkID});
  EXPECT_EQ(Texts(*copy), Texts(*rec));
  EXPECT_EQ(copy->FStamp().AsDateTime(), rec->FStamp().AsDateTime());
  // Values that were read count as changes, for the record as well as for the single field.
  EXPECT_TRUE(copy->IsModified());
  EXPECT_TRUE(copy->FName().IsModified());
}

TEST_F(ObjectXmlTest, DocumentLayoutFollowsTheOffset) {
  TOPPtr<TTestPlain> rec(TTestPlain::Create(nullptr, nullptr));
  rec->FID().SetAsLargeInt(5);
  rec->FName().SetAsString(QStringLiteral("x"));
  // The head does not depend on the offset. The clock says 14:07:09 local time and ts says
  // 13:07:09Z, so the expected text holds for a time zone one hour ahead of UTC on that day.
  const QByteArray head = QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zvbobject xmlns=\"") +
                          QString::fromUtf16(kZVBObjectNamespace).toUtf8() +
                          "\" v=\"1.0\" xml:space=\"preserve\" ts=\"2024-03-05T13:07:09:042Z\">\n";
  struct Case {
    int offset;
    const char* body;
  };
  const Case cases[] = {
      {0, "<o c=\"TTestPlain\">\n <d>\n  <f n=\"ID\">5</f>\n  <f n=\"Name\">x</f>\n </d>\n</o>\n"},
      {2, "  <o c=\"TTestPlain\">\n   <d>\n    <f n=\"ID\">5</f>\n    <f n=\"Name\">x</f>\n   </d>\n  </o>\n"},
      {-1, "<o c=\"TTestPlain\">\n<d>\n<f n=\"ID\">5</f>\n<f n=\"Name\">x</f>\n</d>\n</o>\n"},
      {-2, "<o c=\"TTestPlain\"><d><f n=\"ID\">5</f><f n=\"Name\">x</f></d></o>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The closing tag stands outside the body because it is not indented, even with offset 2.
    EXPECT_EQ(ObjToXMLBytes(*rec, c.offset, false), head + c.body + "</zvbobject>");
  }
  // A context adds its version and ID; an object without set fields has no "d".
  TOPPtr<TTestPlain> empty(TTestPlain::Create(nullptr, ctx_.get()));
  const QByteArray xml = ObjToXMLBytes(*empty, 0, false);
  EXPECT_TRUE(xml.contains("Z\" dbv=\"\" dbid=\"\">\n<o c=\"TTestPlain\">\n</o>\n</zvbobject>")) << xml.toStdString();
}

TEST_F(ObjectXmlTest, SubListsAndNamesReadBack) {
  TOPPtr<TTestOwner> owner(TTestOwner::Create(nullptr, ctx_.get()));
  for (const char* name : {"eins", "zwei", "drei"})
    static_cast<TTestPlain*>(owner->Items()->Add())->FName().SetAsString(QString::fromLatin1(name));
  owner->PostWithOwnObjects();
  const QByteArray xml = ObjToXMLBytes(*owner, 0, true);
  // The list element carries the name that EnumSubNames gives, which tells the reader which
  // sub-list of the owner to fill.
  EXPECT_TRUE(xml.contains("<ol c=\"TTestPlainList\" n=\"Items\">")) << xml.toStdString();

  TOPPtr<TTestOwner> copy(TTestOwner::Create(nullptr, ctx_.get()));
  XMLBytesToObj(*copy, xml, TOPFieldDataKinds{fdkID});
  ASSERT_EQ(copy->Items()->Count(), 3);
  EXPECT_EQ(Texts(*copy), Texts(*owner));
  // Writing again does not reload (and so empty) the list the reader filled.
  EXPECT_EQ(ObjToXMLBytes(*copy, 0, true), xml);
}

TEST_F(ObjectXmlTest, KeepFieldsAndUnknownFields) {
  // The class is written in lower case and still matches TTestPlain, so class names compare
  // without regard to case. "Nonsense" fits no field and is passed over without an error.
  const QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><zvbobject v=\"1.0\"><o c=\"ttestplain\"><d>"
      "<f n=\"ID\">77</f><f n=\"Name\">Beton</f><f n=\"Nonsense\">1</f></d></o></zvbobject>";
  struct Case {
    TOPFieldDataKinds keep;
    const char16_t* id;
  };
  // The ID 77 arrives only when fdkID is among the kept kinds; naming other kinds does not let it
  // in.
  const Case cases[] = {{{}, u""}, {{fdkID}, u"77"}, {{fdkCalculated, fdkPermeable}, u""}};
  for (const Case& c : cases) {
    TOPPtr<TTestPlain> rec(TTestPlain::Create(nullptr, nullptr));
    XMLBytesToObj(*rec, xml, c.keep);
    EXPECT_EQ(rec->FName().AsString(), u"Beton");  // data fields are always read
    EXPECT_EQ(rec->FID().AsNeutralString(), QString::fromUtf16(c.id));
  }
}

TEST_F(ObjectXmlTest, MismatchesAndBrokenDocuments) {
  TOPPtr<TTestPlain> rec(TTestPlain::Create(nullptr, nullptr));
  rec->FName().SetAsString(QStringLiteral("alt"));
  // Another class, another root, another name in the parent: nothing is read.
  for (const char* doc : {"<zvbobject><o c=\"TTestNode\"><d><f n=\"Name\">neu</f></d></o></zvbobject>",
                          "<other><o c=\"TTestPlain\"><d><f n=\"Name\">neu</f></d></o></other>",
                          "<zvbobject><o c=\"TTestPlain\" n=\"Sub\"><d><f n=\"Name\">neu</f></d></o></zvbobject>"}) {
    SCOPED_TRACE(doc);
    XMLBytesToObj(*rec, doc, {});
    EXPECT_EQ(rec->FName().AsString(), u"alt");
  }
  // The text ends inside an open element, which is an error, unlike the mismatches above that are
  // passed over quietly.
  EXPECT_THROW(XMLBytesToObj(*rec, "<zvbobject><o c=\"TTestPlain\"><d><f n=\"Name\">neu", {}), EXMLError);
  TOPPtr<TTestXmlRec> typed(TTestXmlRec::Create(nullptr, nullptr));
  EXPECT_THROW(
      XMLBytesToObj(*typed, "<zvbobject><o c=\"TTestXmlRec\"><d><f n=\"Price\">zwölf</f></d></o></zvbobject>", {}),
      EConvertError);
  // The conversion error leaves the reader in the middle of a field. The loading state must be
  // reset on that way out too, or the field would stay in it.
  EXPECT_FALSE(typed->FPrice().IsLoading());
}

TEST_F(ObjectXmlTest, WriteEventsSkipObjectsOrTheirElement) {
  TOPPtr<TTestNode> root(TTestNode::Create(nullptr, ctx_.get()));
  root->FName().SetAsString(QStringLiteral("root"));
  auto* skip = static_cast<TTestNode*>(root->Add());
  skip->FName().SetAsString(QStringLiteral("skip"));
  static_cast<TTestNode*>(skip->Add())->FName().SetAsString(QStringLiteral("hidden"));
  auto* flat = static_cast<TTestNode*>(root->Add());
  flat->FName().SetAsString(QStringLiteral("flat"));
  static_cast<TTestNode*>(flat->Add())->FName().SetAsString(QStringLiteral("shown"));

  MemoryStream out;
  TZVBDBXMLWriter writer;
  writer.SetStream(&out);
  int ready = 0;
  writer.OnWriteObj = [&](TZVBDBXMLWriter*, TOPObjectBase* obj, TZVBDBXMLWriter::TWriteKind& kind) {
    // wkWriteBreak drops the object together with everything below it, hence neither "skip" nor
    // "hidden" is written.
    if (obj == skip) kind = TZVBDBXMLWriter::wkWriteBreak;
    // wkWriteChildren leaves out only the element of the object itself; "shown" then stands
    // directly inside the element of the root.
    if (obj == flat) kind = TZVBDBXMLWriter::wkWriteChildren;
  };
  writer.OnObjReady = [&](TZVBDBXMLWriter*, TOPObjectBase*) { ++ready; };
  // The order differs from ObjToXMLBytes: here the flag for the children comes before the offset.
  writer.WriteObj(*root, true, -2);
  const QByteArray xml = out.Bytes();
  EXPECT_FALSE(xml.contains("skip"));
  EXPECT_FALSE(xml.contains("hidden"));
  EXPECT_FALSE(xml.contains("flat"));
  EXPECT_TRUE(xml.contains("shown"));
  // The blank in the search text keeps list elements, which begin with "<ol", out of the count.
  EXPECT_EQ(xml.count("<o "), xml.count("</o>"));
  EXPECT_EQ(ready, 2);  // root and "shown"
}

TEST_F(ObjectXmlTest, TimeStampReadsBackInLocalTime) {
  TOPPtr<TTestPlain> rec(TTestPlain::Create(nullptr, nullptr));
  MemoryStream stream(ObjToXMLBytes(*rec, 0, false));
  const std::unique_ptr<TXMLNode> doc = TXMLNode::Create();
  doc->LoadFromStream(stream);
  TXMLNode* root = doc->SelectNode(u"zvbobject");
  ASSERT_NE(root, nullptr);
  TDateTime ts = 0;
  ASSERT_TRUE(TZVBDBXMLReader::GetTimeStamp(*root, ts));
  // The stamp is stored in UTC and comes back as local time. A TDateTime counts days, so 1e-8 is
  // about 0.86 milliseconds: rounding passes, a lost millisecond does not.
  EXPECT_NEAR(ts, EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 42), 1e-8);
  // The first child has no ts attribute, and the answer is false rather than an error.
  EXPECT_FALSE(TZVBDBXMLReader::GetTimeStamp(*root->FirstChild(), ts));
}

TEST_F(ObjectXmlTest, CutDocumentsEndInAResultOrACleanError) {
  TOPPtr<TTestNode> root(TTestNode::Create(nullptr, ctx_.get()));
  root->FName().SetAsString(QStringLiteral("Los & <1>"));
  static_cast<TTestNode*>(root->Add())->FName().SetAsString(QStringLiteral("Titel"));
  root->PostWithChilds();
  const QByteArray xml = ObjToXMLBytes(*root, 0, true);
  // Cuts at each length from 0 up to one byte short of the whole, so the break also falls inside
  // the byte order mark, tags, entities and attribute values.
  for (qsizetype cut = 0; cut < xml.size(); ++cut) {
    SCOPED_TRACE(cut);
    TOPPtr<TTestNode> copy(TTestNode::Create(nullptr, ctx_.get()));
    // Both a normal return and an Exception pass. Anything thrown that is not an Exception leaves
    // the loop and fails the test.
    try {
      XMLBytesToObj(*copy, xml.left(cut), {});
    } catch (const Exception&) {
      // a clean error is fine
    }
  }
}
