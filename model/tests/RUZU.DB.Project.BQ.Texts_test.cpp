/*
 * Checks the texts and text-like options of a BQ item, with the fallbacks that apply when an item
 * has no value of its own. ItemTextsTest writes through one accessor and compares both the raw
 * fields and the combined getters, since several values share one field, as the keyed options do.
 * StoredDBDTest goes a step further: it writes text parameters to an item, posts it, fetches the
 * row into a new object and reads the parameters from there. What it compares has therefore passed
 * through the storage and cannot come from the state of the first object.
 */
#include "model/RUZU.DB.Project.BQ.h"

#include <gtest/gtest.h>

#include "foundation/Utils.MemIni.h"
#include "model/tests/BQFixture.h"
#include "persistence/Initialize.h"
#include "testsupport/StoringProvider.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.Std.h"

namespace {

class ItemTextsTest : public BQTest {
 protected:
  TBQItem* Add(TBQItem* parent, TItemKind kind) { return Child(parent, kind); }

  // Initialised after the base fixture has been built, which NewBQ() relies on.
  TBQItem* root_ = NewBQ();
};

TEST_F(ItemTextsTest, CapFullSplitsOverCapAndCapEx) {
  TBQItem* item = Add(root_, ikPosition);
  // The first field takes 70 characters, so anything added to this line has to go on in the second
  // field.
  const QString first70 = QString(70, u'a');
  struct Case {
    QString written;
    QString cap;
    QString cap_ex;
    QString read_back;
  };
  // CapFull joins the two fields with CR LF, so a first line of more than 70 characters comes back
  // with a break that was not in the written text. A single LF or CR is turned into CR LF, and a
  // break at the very end is dropped.
  const Case cases[] = {
      // The rest of a long first line leads the further lines, as it stands.
      {first70 + QStringLiteral("  bcdefgh\r\nZeile 2"), first70, QStringLiteral("  bcdefgh\r\nZeile 2"),
       first70 + QStringLiteral("\r\n  bcdefgh\r\nZeile 2")},
      // A blank rest is dropped.
      {first70 + QString(10, u' ') + QStringLiteral("\r\nZeile 2"), first70, QStringLiteral("Zeile 2"),
       first70 + QStringLiteral("\r\nZeile 2")},
      {QStringLiteral("Kurz"), QStringLiteral("Kurz"), QString(), QStringLiteral("Kurz")},
      {QStringLiteral("Eins\nZwei\rDrei\r\n"), QStringLiteral("Eins"), QStringLiteral("Zwei\r\nDrei"),
       QStringLiteral("Eins\r\nZwei\r\nDrei")},
      {QString(), QString(), QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written.toStdString());
    // The same item serves all cases, so each write must also clear what the one before left:
    // "Kurz" has to empty the further lines, and the empty text both fields.
    item->SetCapFull(c.written);
    EXPECT_EQ(item->FCap().AsString(), c.cap);
    EXPECT_EQ(item->FCapEx().AsString(), c.cap_ex);
    EXPECT_EQ(item->CapFull(), c.read_back);
  }
}

TEST_F(ItemTextsTest, PosOptsKeepSectionsOfKeyedValues) {
  TBQItem* item = Add(root_, ikPosition);
  // Section, key and value all end up as text in the one field FPosOpts. TLKNo() and AddressID()
  // are typed views of the same entries.
  item->SetPosOpt(QStringLiteral("TLK"), QStringLiteral("No"), QStringLiteral("4711"));
  item->SetPosOpt(QStringLiteral("ADDR"), QStringLiteral("ID"), QStringLiteral("12"));
  EXPECT_EQ(item->TLKNo(), u"4711");
  EXPECT_EQ(item->AddressID(), TInt64(12));
  EXPECT_TRUE(item->GetIsLibPos(TBQItem::lkTLK));
  EXPECT_FALSE(item->FPosOpts().AsString().endsWith(u'\n'));
  // The section is found whatever the case of its name. Each line of the result ends with CR LF,
  // although the stored field has no break at its end.
  EXPECT_EQ(item->GetPosOptsSec(QStringLiteral("tlk")), u"No=4711\r\n");

  // The last key of a section takes the section with it.
  item->SetPosOpt(QStringLiteral("TLK"), QStringLiteral("No"), QString());
  EXPECT_TRUE(item->TLKNo().isEmpty());
  EXPECT_FALSE(item->FPosOpts().AsString().contains(u"TLK"));
  // The last entry is gone with this, and the field becomes null instead of holding an empty text.
  item->SetAddressID(TInt64());
  EXPECT_TRUE(item->FPosOpts().IsNull());

  // A whole section: lines without a name or a value are not kept.
  item->SetPosOptsSec(QStringLiteral("STT"), QStringLiteral("1=a\r\n=b\r\n3=\r\nkein Wert\r\n4=x=y"));
  EXPECT_EQ(item->GetPosOptsSec(QStringLiteral("STT")), u"1=a\r\n4=x=y\r\n");
  EXPECT_EQ(item->GetPosOpt(QStringLiteral("STT"), QStringLiteral("4")), u"x=y");
}

TEST_F(ItemTextsTest, DescriptionLine) {
  TBQItem* section = Add(root_, ikStruct);
  TBQItem* markup = Add(section, ikMarkup);
  // The removal is set for one calculation kind, and the description below is asked for the same
  // kind; that is where "entfällt" comes from.
  markup->SetIsRemoved(TBQItem::ckEstimate, true);
  TBQItem* alternative = Add(section, ikPosition);
  // The two numbers are joined with a point in the description: base 1 and alternative 2 give
  // "1.2".
  alternative->FBaseNo().SetAsInteger(1);
  alternative->FAlterNo().SetAsInteger(2);
  TBQItem* addendum = Add(section, ikPosition);
  addendum->FAddNo().SetAsInteger(3);
  TBQItem* perform = Add(section, ikPerformMain);
  TBQItem* marked = Add(section, ikPosition);
  marked->SetIsFlagSet(TBQItem::ifMarkuped, true);
  TBQItem* stlb = Add(section, ikPosition);
  stlb->FLibType().SetAsString(QStringLiteral("STL"));
  stlb->FLibCap().SetAsString(QStringLiteral("1.23.4567"));
  struct Case {
    TBQItem* item;
    const char16_t* expected;
  };
  const Case cases[] = {
      {markup, u"*Zuschlagsposition *entfällt"},
      {alternative, u"*Alternativposition 1.2"},
      {addendum, u"Nachtrag 3"},
      {perform, u"Ausführungsbeschreibung"},
      {marked, u"*bezuschlagt"},
      {stlb, u"StL-Nr.: 1.23.4567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.expected).toStdString());
    EXPECT_EQ(c.item->GetDescrStr(TBQItem::ckEstimate), QString::fromUtf16(c.expected));
  }
}

TEST_F(ItemTextsTest, RelevantVATByCalculationKind) {
  TBQItem* pos = Add(root_, ikPosition);
  // Neither the BQ nor the project has been given a VAT yet, and the answer is empty, not 0.
  EXPECT_TRUE(pos->GetRelevantVAT(TBQItem::ckEstimate).IsNull());
  Project().FVAT().SetAsFloat(19);
  // Without a contract of the BQ, the contract kind has no VAT, even with the project's.
  EXPECT_TRUE(pos->GetRelevantVAT(TBQItem::ckContract).IsNull());
  EXPECT_EQ(pos->GetRelevantVAT(TBQItem::ckEstimate), TDouble(19));
  // The BQ's own VAT comes before the project's.
  root_->BQData()->Props()->FVAT().SetAsFloat(7);
  EXPECT_EQ(pos->GetRelevantVAT(TBQItem::ckEstimate), TDouble(7));
}

TEST_F(ItemTextsTest, ClearLibReachesEveryItemOfEveryLevelOnce) {
  // a and c lie on the third level below two sibling sections. To reach both, the walk must go
  // down, come back up and go on with the next sibling.
  TBQItem* s1 = Add(root_, ikStruct);
  TBQItem* s2 = Add(s1, ikStruct);
  TBQItem* a = Add(s2, ikPosition);
  TBQItem* b = Add(s1, ikStruct);
  TBQItem* c = Add(b, ikRemark);
  for (TBQItem* item : {a, c}) {
    // Type and option section belong to the library kind that is cleared below, the TLK number to
    // another one. Clearing too much would therefore show as well as clearing too little.
    item->FLibType().SetAsString(QStringLiteral("STT"));
    item->SetPosOptsSec(QStringLiteral("STT"), QStringLiteral("60=x"));
    item->SetTLKNo(QStringLiteral("9"));
    item->Post();
  }
  root_->ClearLib({TBQItem::lkStd});
  for (TBQItem* item : {a, c}) {
    EXPECT_TRUE(item->FLibType().IsNull());
    EXPECT_TRUE(item->GetPosOptsSec(QStringLiteral("STT")).isEmpty());
    EXPECT_EQ(item->TLKNo(), u"9");  // not asked for
  }
}

TEST_F(ItemTextsTest, TextParamsOfAPositionText) {
  TBQItem* pos = Add(root_, ikPosition);
  pos->FText().SetAsAnsiString(QByteArray("{\\rtf1 Farbe ''.}"));
  EXPECT_EQ(pos->CreateTextParams(), nullptr);  // no library type yet
  // The parameters are built from the plain text, where the pair of quotes marks one entry.
  TStdTextParams params;
  params.Init(QStringLiteral("Farbe ''."));
  ASSERT_EQ(params.EntryCount(), 1);
  // Writing the parameters also sets the library type, and that is what lets CreateTextParams
  // below return an object where it gave null before.
  EXPECT_TRUE(pos->WriteTextParams(&params));
  EXPECT_EQ(pos->FLibType().AsString(), u"STT");
  EXPECT_TRUE(pos->GetIsLibPos(TBQItem::lkStd));
  std::unique_ptr<TTextParams> made = pos->CreateTextParams();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->EntryCount(), 1);
  EXPECT_TRUE(pos->HasBTE());

  params.SetEntry(0, QStringLiteral("rot"));
  // Puts the chosen value into the text of the item. The check converts the RTF to plain text
  // first, so formatting codes cannot hide the word.
  EXPECT_TRUE(pos->WriteTextParamsVals(&params, true));
  EXPECT_TRUE(TRTFContainer::RTFToText(pos->FText().AsAnsiString(), true).contains(u"rot"));

  // Passing null removes the parameters, and the library type goes with them.
  EXPECT_TRUE(pos->WriteTextParams(nullptr));
  EXPECT_TRUE(pos->FLibType().IsNull());
}

TEST_F(ItemTextsTest, ItemValuesOfANewItem) {
  // Calls Add of the root, not the helper of the fixture, because the test needs an item that has
  // not been posted. Reading a value from such an item gives an empty string.
  TBQItem* pos = root_->Add(ikPosition);
  EXPECT_TRUE(pos->GetItemValue(QStringLiteral("x")).isEmpty());
  pos->SetItemValue(QStringLiteral("x"), QStringLiteral("1"));  // posts the item first
  EXPECT_FALSE(pos->IsNew());
}

TEST_F(ItemTextsTest, WidthsFallBackToTheContentSection) {
  TBQItem* pos = Add(root_, ikPosition);
  EXPECT_DOUBLE_EQ(pos->ValidTextWidth(), 115);
  // The width is stored in thousandths, so 100500 reads as 100.5. The 115 above was the fallback,
  // and the image and notice widths still use theirs.
  pos->FTextWidth().SetAsInteger(100500);
  EXPECT_DOUBLE_EQ(pos->ValidTextWidth(), 100.5);
  EXPECT_DOUBLE_EQ(pos->ValidImageWidth(), 70);
  EXPECT_DOUBLE_EQ(pos->ValidNoticeWidth(), 120);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// A building-data set stored with its item and loaded back from the back end

namespace bq_texts_stored_dbd_test {

class StoredDBDTest : public testing::Test {
 protected:
  // The context comes first, as the project section is created in it, and both initialisations
  // have to run before the first model object is made.
  StoredDBDTest() : context_(testsupport::StoringContext::Create()) {
    persistence::initialize();
    model::initialize();
    section_ = TProjectObj::Create(nullptr, context_.get());
    TProject* project = section_->Projects()->Add();
    project->Post();
    TBQItem* root = project->Content()->BQs()->Add();
    root->SetKind(ikBQ);
    root->Post();
    item_ = root->Add(ikPosition);
    item_->FText().SetAsAnsiString("Sturz, Auflager 'x' je Seite");
    item_->Post();
  }
  ~StoredDBDTest() override {
    // The order matters: the section lives in the context and so goes first, and the model is shut
    // down when both are gone. Left to the members' own destructors, the release would come after
    // this body and thus after finalize().
    section_.reset();
    context_.reset();
    model::finalize();
  }

  // The item as the back end holds it, loaded into a new object.
  TOPPtr<TBQItem> Reloaded() {
    // Fetches by class and ID from the storage, not from item_, so the result shows what Post has
    // written. The item must have been posted before.
    TOPPtr<TOPObject> row = context_->Storage().Fetch(TBQItem::ClassType(), item_->FID().AsLargeInt());
    return TOPPtr<TBQItem>(dynamic_cast<TBQItem*>(row.release()));
  }
  static std::unique_ptr<TDBDParams> DBDOf(TBQItem& item) {
    std::unique_ptr<TTextParams> params = item.CreateTextParams();
    // The type is checked while params still owns the object. If it is another kind, the object is
    // freed on return and the caller gets null; otherwise the static_cast below is known to fit
    // and ownership moves on.
    if (dynamic_cast<TDBDParams*>(params.get()) == nullptr) return nullptr;
    return std::unique_ptr<TDBDParams>(static_cast<TDBDParams*>(params.release()));
  }
  // Fills one set with a catalogue entry, one property and one info that has an extra and an
  // error. The tests below expect exactly these values, so a change here has to be made there too.
  static void Lintel(TDBDParams& set) {
    set.SetKatalog(QStringLiteral("STLB-Bau"));
    set.SetYear(2023);
    set.SetMonth(4);
    set.SetLBNr(QStringLiteral("012"));
    set.SetTLG(520);
    TDBDIdentifier property;
    property.PropID = 200;
    property.PropIdx = 1;
    property.PropValue = 3;
    set.AddId(property);
    TDBDExtInfo info;
    info.IsValid = true;
    info.IsComlete = true;
    info.WCtgCaption = QStringLiteral("Mauerarbeiten");
    info.GroupCaption = QStringLiteral("Stürze");
    info.QuantityLine = QStringLiteral("15*1");
    info.ExtraInfos = {{QStringLiteral("Merkblatt"), QStringLiteral("Doc"), QStringLiteral("merkblatt.pdf")}};
    info.Errors = {{QStringLiteral("Hinweis"), QStringLiteral("Auflagerlänge prüfen")}};
    set.SetExtInfos({info});
  }

  TOPPtr<testsupport::StoringContext> context_;
  TOPPtr<TProjectObj> section_;
  // Belongs to the tree under section_, so it is not released here and is invalid once section_
  // has been reset.
  TBQItem* item_ = nullptr;
};

TEST_F(StoredDBDTest, ExtensionInfosAreStoredWithTheItem) {
  TDBDParams set;
  Lintel(set);
  ASSERT_TRUE(item_->WriteTextParams(&set));
  item_->Post();

  TOPPtr<TBQItem> fresh = Reloaded();
  ASSERT_NE(fresh, nullptr);
  std::unique_ptr<TDBDParams> read = DBDOf(*fresh);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->TLG(), 520);
  // The size is asserted because the next line takes a reference to the first element.
  ASSERT_EQ(read->ExtInfos().size(), 1u);
  const TDBDExtInfo& info = read->ExtInfos()[0];
  EXPECT_TRUE(info.IsValid);
  EXPECT_TRUE(info.IsComlete);
  EXPECT_EQ(info.WCtgCaption, QStringLiteral("Mauerarbeiten"));
  EXPECT_EQ(info.GroupCaption, QStringLiteral("Stürze"));
  EXPECT_EQ(info.QuantityLine, QStringLiteral("15*1"));
  ASSERT_EQ(info.ExtraInfos.size(), 1u);
  EXPECT_EQ(info.ExtraInfos[0].Link, QStringLiteral("merkblatt.pdf"));
  ASSERT_EQ(info.Errors.size(), 1u);
  EXPECT_EQ(info.Errors[0].sMessage, QStringLiteral("Auflagerlänge prüfen"));
  // Compares the complete option text of both sets, which also covers parts that the single checks
  // above do not name.
  EXPECT_EQ(read->PosOpts(), set.PosOpts());
}

// An item stored before the infos were kept reads with none; its set is otherwise whole.
TEST_F(StoredDBDTest, OlderStoredSetReadsWithoutInfos) {
  TDBDParams set;
  Lintel(set);
  // SetExtInfos replaces the whole list, so this takes out the info that Lintel has just added and
  // leaves the rest of the set.
  set.SetExtInfos({});
  ASSERT_TRUE(item_->WriteTextParams(&set));
  item_->Post();
  // The precondition of the test: if the stored text still had an info section, the empty list
  // read below would say nothing about older items.
  ASSERT_FALSE(item_->FPosOpts().AsString().contains(QStringLiteral("EX")));
  TOPPtr<TBQItem> fresh = Reloaded();
  ASSERT_NE(fresh, nullptr);
  std::unique_ptr<TDBDParams> read = DBDOf(*fresh);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->ExtInfos().empty());
  ASSERT_EQ(read->IDCount(), 1);
  EXPECT_EQ(read->GetIDs(0).PropID, 200);
}

}  // namespace bq_texts_stored_dbd_test
