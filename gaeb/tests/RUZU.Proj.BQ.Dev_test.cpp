/*
 * Exercises the device layer: registering and finding device classes, tying devices to projects
 * and bidders, walking a tree of items, and calling handlers. TestGaebDevice supplies class
 * objects for the registry and creation tests, while RecordingDevice turns begin and end callbacks
 * into strings such as "P1+", so a whole walk can be compared as one line. Registration acts on
 * state outside any single test, and so does the project initialisation hook, so the tests that
 * change them also undo the change. Tests that walk items call BuildTree first, because the
 * fixture's item pointers are null until then.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.h"

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "gaeb/tests/EmptyDeviceRegistry.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/Utils.Text.Access.h"

namespace {

// Stand-ins for the GAEB device classes: a common base and three file devices in its place.
class TestGaebDevice : public TFileDevice {
 public:
  // Describes a device type at run time. The parent pointers form the chain TFileDevice, Base,
  // then Xml, G2000 or G90, and lookups such as GetDevice search below the class they are called
  // on.
  class Class : public TFileDeviceClass {
   public:
    Class(const QString& name, const TProjectDeviceClass* parent) : TFileDeviceClass(name, parent) {}
    // Answering here is what keeps the call from raising: the same call on
    // TProjectDevice::ClassType() ends in EAbstractError.
    bool Supports(TProjDevKind kind) const override { return kind == pdkReadLV || kind == pdkWriteCascade; }
    // Passes this class object on to the device, so one C++ type can stand for several device
    // classes. The name of that class then appears in errors, as in "TGAEBXMLDevice: Habe keinen
    // Besitzer.".
    std::unique_ptr<TProjectDevice> Create(TProject* owner) const override {
      return std::make_unique<TestGaebDevice>(owner, *this);
    }
    // Decides by content alone: "GAEB file" is accepted and "something" is not, although both test
    // files end in .x83.
    bool SupportsStream(Stream& stream) const override { return stream.ReadAll().startsWith("GAEB"); }
  };
  TestGaebDevice(TProject* owner, const TProjectDeviceClass& cls) : TFileDevice(owner, cls) {}
  QString GetFileName() override { return file_; }
  void SetFileName(const QString& value) override { file_ = value; }

  // The local static is built on the first call and keeps its address until the program ends. The
  // registry tests compare classes by address, so each accessor has to return the same object
  // every time. The derived classes call Base() in their initialisers, which guarantees that the
  // parent exists before them.
  static const Class& Base() {
    static const Class cls(QStringLiteral("TCustomGAEBdevice"), &TFileDevice::ClassType());
    return cls;
  }
  static const Class& Xml() {
    static const Class cls(QStringLiteral("TGAEBXMLDevice"), &Base());
    return cls;
  }
  static const Class& G2000() {
    static const Class cls(QStringLiteral("TGAEB2000Device"), &Base());
    return cls;
  }
  static const Class& G90() {
    static const Class cls(QStringLiteral("TGaeb90Device"), &Base());
    return cls;
  }

 private:
  QString file_;
};

// A device that records the walks' calls; it can refuse an item or raise at one.
class RecordingDevice : public TProjectDevice {
 public:
  // Passes no class object to the base, which is why ClassName() reports "TProjectDevice" for this
  // device.
  explicit RecordingDevice(TProject* owner) : TProjectDevice(owner) {}
  // Reading and writing record in the same form, so both walks can be checked against the same
  // expected string. The record does not tell which direction a call came from.
  void WriteItem(TBQItem& item, bool begin) override { Record(item, begin); }
  void ReadItem(TBQItem& item, bool begin) override { Record(item, begin); }
  // Compares addresses, not contents. With refused left null every item is accepted, since the
  // address of a referenced item is not null.
  bool ItemIsToWrite(TBQItem& item) override { return &item != refused; }

  QStringList calls;
  TBQItem* refused = nullptr;
  // Item whose begin call throws; null means no call throws. Its end call would be recorded
  // normally.
  TBQItem* raise_at = nullptr;

 private:
  // Records first and throws afterwards, so the item that raised is still the last entry: raising
  // at P1 leaves "R+ S+ P1+".
  void Record(TBQItem& item, bool begin) {
    calls << item.FCap().AsString() + (begin ? u'+' : u'-');
    if (begin && &item == raise_at) throw Exception(QStringLiteral("Abbruch"));
  }
};

class DeviceTest : public BQTest {
 protected:
  // R{S{P1, P2}}, captions as names.
  void BuildTree() {
    // The fixture keeps plain pointers and deletes none of these items itself.
    root_ = NewBQ();
    root_->FCap().SetAsString(QStringLiteral("R"));
    section_ = Named(Child(root_, ikStruct, QStringLiteral("01")), "S");
    // The number given here is what a text reference to this position is replaced with later, in
    // the editor test.
    p1_ = Named(Child(section_, ikPosition, QStringLiteral("01.0010")), "P1");
    p2_ = Named(Child(section_, ikPosition, QStringLiteral("01.0020")), "P2");
  }
  // Returns the item it was given, so naming can be wrapped around the call that creates it.
  static TBQItem* Named(TBQItem* item, const char* name) {
    item->FCap().SetAsString(QString::fromLatin1(name));
    return item;
  }

  // Null until BuildTree has run; a test that skips it must not dereference these.
  TBQItem* root_ = nullptr;
  TBQItem* section_ = nullptr;
  TBQItem* p1_ = nullptr;
  TBQItem* p2_ = nullptr;
};

TEST(DeviceRegistry, KeepsOrderAndFindsByNameBelowTheAsker) {
  EmptyDeviceRegistry empty;
  const auto& base = TestGaebDevice::Base();
  const auto& xml = TestGaebDevice::Xml();
  const auto& g2000 = TestGaebDevice::G2000();
  const auto& g90 = TestGaebDevice::G90();
  // Xml is registered twice on purpose. The second call neither adds an entry nor moves the first
  // one, so the list stays Xml, G2000, G90.
  for (const TProjectDeviceClass* cls : {&xml, &g2000, &xml, &g90}) cls->Register();
  using List = std::vector<const TProjectDeviceClass*>;
  EXPECT_EQ(base.Devices(), (List{&xml, &g2000, &g90}));
  // The program's own devices, registered at start-up, stand before these.
  const List file_devices = TFileDevice::ClassType().Devices();
  // Must stop the test on failure, because end() - 3 on a shorter vector would be undefined
  // behaviour.
  ASSERT_GE(file_devices.size(), 3u);
  EXPECT_EQ(List(file_devices.end() - 3, file_devices.end()), (List{&xml, &g2000, &g90}));

  EXPECT_EQ(base.GetDevice(QStringLiteral("tgaebxmldevice")), &xml);
  // Starting from the topmost class shows that the search goes down several levels, and that
  // letter case does not matter here either.
  EXPECT_EQ(TProjectDevice::ClassType().GetDevice(QStringLiteral("TGAEB90DEVICE")), &g90);
  EXPECT_EQ(xml.GetDevice(QStringLiteral("TGaeb90Device")), nullptr);  // not below the asker
  // Base is a parent only and is not registered in this test, so asking it for its own name finds
  // nothing.
  EXPECT_EQ(base.GetDevice(QStringLiteral("TCustomGAEBdevice")), nullptr);

  g2000.UnRegister();
  EXPECT_EQ(base.Devices(), (List{&xml, &g90}));
  EXPECT_EQ(base.GetDevice(QStringLiteral("TGAEB2000Device")), nullptr);
  g2000.Register();  // back at the end
  EXPECT_EQ(base.Devices(), (List{&xml, &g90, &g2000}));
  // Removes all three again, so that none of them stays registered after this test.
  for (const TProjectDeviceClass* cls : {&xml, &g2000, &g90}) cls->UnRegister();
  EXPECT_TRUE(base.Devices().empty());
}

TEST(DeviceRegistry, ClassFunctionsOfAbstractClassesRaise) {
  EXPECT_THROW((void)TProjectDevice::ClassType().Supports(pdkRead), EAbstractError);
  // The error is EAbstractError and not EOutOfParent: the class function raises before the missing
  // owner plays a part.
  EXPECT_THROW((void)TProjectDevice::ClassType().Create(nullptr), EAbstractError);
  MemoryStream stream;
  EXPECT_THROW((void)TFileDevice::ClassType().SupportsStream(stream), EAbstractError);
  // Property queries differ from the calls above: for an unknown name they have a plain answer,
  // pkUnknown or false, and do not raise.
  EXPECT_EQ(TProjectDevice::ClassType().PropKind(QStringLiteral("UseP_Tags")), pkUnknown);
  EXPECT_FALSE(TProjectDevice::ClassType().HasProperty(QStringLiteral("UseP_Tags")));
  EXPECT_TRUE(TestGaebDevice::Xml().Supports(pdkReadLV));
}

TEST(DeviceRegistry, SupportsFileAnswersFalseOnEveryFailure) {
  testsupport::TempFolder folder;
  const QString good = folder.Write(QStringLiteral("a.x83"), QByteArray("GAEB file"));
  const QString other = folder.Write(QStringLiteral("b.x83"), QByteArray("something"));
  EXPECT_TRUE(TestGaebDevice::Xml().SupportsFile(good));
  EXPECT_FALSE(TestGaebDevice::Xml().SupportsFile(other));
  EXPECT_FALSE(TestGaebDevice::Xml().SupportsFile(folder.File(QStringLiteral("missing.x83"))));
  // A folder's path exists but cannot be read as a file; it gives false just like the missing
  // file.
  EXPECT_FALSE(TestGaebDevice::Xml().SupportsFile(folder.Path()));
  // The abstract SupportsStream raises inside: still just false.
  EXPECT_FALSE(TFileDevice::ClassType().SupportsFile(good));

  struct Case {
    QString filter;
    QString expected;
  };
  // The description ends at the first bar and everything after it is kept, so "a|b|c" gives "b|c".
  // Text without a bar comes back whole.
  const Case cases[] = {
      {QStringLiteral("GAEB DA 81 - Dateien|*.X81"), QStringLiteral("*.X81")},
      {QStringLiteral("abc"), QStringLiteral("abc")},
      {QStringLiteral("a|b|c"), QStringLiteral("b|c")},
  };
  for (const Case& c : cases) EXPECT_EQ(TFileDeviceClass::RemFiltBez(c.filter), c.expected);
}

TEST(DeviceProject, NullContextAndDevicesEndWithTheProjectWithoutDoubleFree) {
  {
    TOPPtr<TProject> project = TProjectDevice::CreateProject(QString(), nullptr);
    ASSERT_TRUE(project);
    ASSERT_NE(project->Context(), nullptr);
    EXPECT_NE(project->Content(), nullptr);  // the context serves the project's lists

    std::unique_ptr<TProjectDevice> first = TestGaebDevice::Xml().Create(project.get());
    auto second = std::make_unique<RecordingDevice>(project.get());
    TProjectDevice* found = nullptr;
    // Both devices are attached at this point, but only the first has a class below Base, so the
    // filter must pick that one.
    EXPECT_TRUE(TProjectDevice::FindDevice(project.get(), found, &TestGaebDevice::Base()));
    EXPECT_EQ(found, first.get());
    // A null class means no filter. Either device would do, so only the success is checked.
    EXPECT_TRUE(TProjectDevice::FindDevice(project.get(), found, nullptr));

    second.reset();   // a device freed first leaves the project
    project.reset();  // the project freed first only detaches the devices still attached
    EXPECT_TRUE(first->IsDetached());
    // The pointer is cleared when the project goes, so a device that outlives its project does not
    // hold a dangling one.
    EXPECT_EQ(first->Project(), nullptr);
    first.reset();  // its creator frees it later
  }
  {
    // An ID that is a number asks the initialisation hook, which this program does not install.
    TOPPtr<TProject> project = TProjectDevice::CreateProject(QStringLiteral("12"), nullptr);
    // Without a hook a numeric ID is no error: the project is still created.
    ASSERT_TRUE(project);
    int calls = 0;
    TProjectDevice::SetProjectInitHook(
        [&](TProject&, THeadedProjObj*, const QString& id, TProjectDevice::TProjectInitOpts, const QString&) {
          ++calls;
          EXPECT_EQ(id, QStringLiteral("12"));
          return true;
        });
    TOPPtr<TProject> hooked = TProjectDevice::CreateProject(QStringLiteral("12"), nullptr);
    // The hook must go before this block ends. It holds a reference to calls, and a later
    // CreateProject with a numeric ID would otherwise write to a variable that no longer exists.
    TProjectDevice::SetProjectInitHook({});
    EXPECT_EQ(calls, 1);
  }
  {
    TOPPtr<TOPContextNull> context = TOPContextNull::Create();
    TOPPtr<TProject> project = TProjectDevice::CreateProject(QStringLiteral("7"), context.get());
    ASSERT_TRUE(project);
    // A context passed in is used as it is; only a null one makes CreateProject provide its own.
    EXPECT_EQ(project->Context(), context.get());
    project.reset();
  }
}

TEST_F(DeviceTest, CreationNeedsAProject) {
  // Written as try and catch because the message is checked as well as the type. FAIL is reached
  // only if Create returns normally.
  try {
    TestGaebDevice::Xml().Create(nullptr);
    FAIL() << "no exception";
  } catch (const EOutOfParent& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TGAEBXMLDevice: Habe keinen Besitzer."));
  }
  RecordingDevice dev(&Project());
  // The exception does not mean that nothing changed: the device has already let go of its old
  // project, as the next check shows. It can be attached again afterwards.
  EXPECT_THROW(dev.SetProject(nullptr), EOutOfParent);
  EXPECT_TRUE(dev.IsDetached());
  dev.SetProject(&Project());
  EXPECT_EQ(dev.Project(), &Project());
  EXPECT_EQ(dev.ClassName(), QStringLiteral("TProjectDevice"));
  EXPECT_EQ(dev.FontLangText.Name, QStringLiteral("Arial"));
  EXPECT_EQ(dev.FontKurzText.Size, 10);
  EXPECT_TRUE(dev.OZIdxChars.test('z'));
  EXPECT_FALSE(dev.OZchars.test('A'));
}

TEST_F(DeviceTest, CalcKindIsTheFirstOfTheSet) {
  RecordingDevice dev(&Project());
  struct Case {
    TBQItem::TCalcKinds kinds;
    TBQItem::TCalcKind expected;
  };
  // The result follows the order estimate, contract, billed and not the order in which the kinds
  // are listed: {ckBilled, ckEstimate} gives ckEstimate. An empty set also gives ckEstimate.
  const Case cases[] = {
      {{}, TBQItem::ckEstimate},
      {{TBQItem::ckContract, TBQItem::ckBilled}, TBQItem::ckContract},
      {{TBQItem::ckBilled}, TBQItem::ckBilled},
      {{TBQItem::ckBilled, TBQItem::ckEstimate}, TBQItem::ckEstimate},
  };
  for (const Case& c : cases) {
    dev.SetCalcKinds(c.kinds);
    EXPECT_EQ(dev.CalcKind(), c.expected);
  }
  dev.SetCalcKind(TBQItem::ckBilled);
  // Setting a single kind replaces the whole set, so nothing of the last case above remains.
  EXPECT_EQ(dev.CalcKinds(), TBQItem::TCalcKinds{TBQItem::ckBilled});
  EXPECT_FALSE(dev.IsWriteBidderData());
  dev.SetDevCalcKind(TProjectDevice::dckBidder);
  EXPECT_FALSE(dev.IsWriteBidderData());  // no bidder in the header
  dev.SetBidderID(TInt64(false, 5));
  // Two conditions are needed together: bidder mode and a bidder ID. The mode alone still gave
  // false.
  EXPECT_TRUE(dev.IsWriteBidderData());
}

TEST_F(DeviceTest, ValuesComeFromTheBidderInBidderModeElseFromTheView) {
  BuildTree();
  RecordingDevice dev(&Project());
  dev.SetCalcKind(TBQItem::ckContract);
  // GetItemData sets both pointers on each call, one to the data and the other to null. The later
  // call in bidder mode relies on this, because calc still points to the contract data when it is
  // passed in.
  TBQCalcData* calc = nullptr;
  TBQBiddData* bidd = nullptr;
  dev.GetItemData(*p1_, calc, bidd);
  EXPECT_EQ(calc, p1_->GetCalcData(TBQItem::ckContract));
  EXPECT_EQ(bidd, nullptr);
  EXPECT_EQ(dev.GetItemBiddData(*p1_), nullptr);

  // A file brings a bidder: the header's bidder becomes the BQ's new bidder and the device's data source.
  dev.AN().SetName1(QStringLiteral("Bau GmbH"));
  // The header has to be filled before CreateBidder runs, since that call takes the name, VAT and
  // discount days from it.
  dev.LVInfo().VAT().SetValue(19.0);
  dev.LVInfo().SkontoDays().SetValue(14);
  TBQBidder* bidder = dev.CreateBidder(*root_);
  ASSERT_NE(bidder, nullptr);
  EXPECT_EQ(root_->BQData()->Bidders()->Count(), 1);
  EXPECT_EQ(bidder->FName().AsString(), QStringLiteral("Bau GmbH"));
  EXPECT_DOUBLE_EQ(bidder->FVAT().AsFloat(), 19.0);
  EXPECT_EQ(bidder->FSkontoDays().AsInteger(), 14);
  // The header was given discount days but no discount, and the missing value arrives as null, not
  // as zero.
  EXPECT_TRUE(bidder->FSkonto().IsNull());
  EXPECT_TRUE(bidder->FInCompare().AsBoolean());
  EXPECT_TRUE(bidder->FInMax().AsBoolean());
  EXPECT_EQ(dev.BidderID(), TInt64(false, bidder->FID().AsLargeInt()));
  // Only the root yields a bidder here; a position gives null.
  EXPECT_EQ(dev.CreateBidder(*p1_), nullptr);

  dev.SetDevCalcKind(TProjectDevice::dckBidder);
  dev.GetItemData(*p1_, calc, bidd);
  EXPECT_EQ(calc, nullptr);
  ASSERT_NE(bidd, nullptr);
  // Shows that the bidder created above is the source now, since CreateBidder also stored its ID
  // in the device.
  EXPECT_EQ(bidd->FBidderID().AsLargeInt(), bidder->FID().AsLargeInt());
  EXPECT_EQ(dev.GetItemBiddData(*p1_), bidd);  // the same data on every call
}

TEST_F(DeviceTest, ItemDevIDComesFromTheFileOrFromTheIDs) {
  BuildTree();
  RecordingDevice dev(&Project());
  p1_->FProjectID().SetAsLargeInt(3);
  p1_->FID().SetAsLargeInt(17);
  // Built from the project ID and the item ID: 3 and 17 give "I_3_17". Passing true appends "_R".
  EXPECT_EQ(dev.GetItemDevID(*p1_, false), QStringLiteral("I_3_17"));
  EXPECT_EQ(dev.GetItemDevID(*p1_, true), QStringLiteral("I_3_17_R"));
  auto* odid =
      static_cast<TProjectDevice::TBQODID*>(p1_->FindOptData(TProjectDevice::TBQODID::ClassType(), true, false));
  ASSERT_NE(odid, nullptr);
  EXPECT_EQ(dev.GetItemDevID(*p1_, false), QStringLiteral("I_3_17"));  // an empty file ID does not count
  odid->ID = QStringLiteral("X1");
  // A file ID is returned unchanged: even with true there is neither the "I_" prefix nor the "_R"
  // suffix.
  EXPECT_EQ(dev.GetItemDevID(*p1_, true), QStringLiteral("X1"));
}

TEST_F(DeviceTest, CostGroupMapIgnoresLetterCase) {
  RecordingDevice dev(&Project());
  TCGList* cgs = dev.ProjCGs();
  ASSERT_NE(cgs, nullptr);
  TCG* cg300 = cgs->Add();
  TCG* cg400 = cgs->Add();
  // One key is added in lower case and one in upper case, and each is then looked up in the other
  // case or its own, so the match cannot depend on how the key was entered.
  dev.AddCGMap(QStringLiteral("kg 300"), cg300);
  dev.AddCGMap(QStringLiteral("KG 400"), cg400);
  EXPECT_EQ(dev.FindCGMap(QStringLiteral("KG 300")), cg300);
  EXPECT_EQ(dev.FindCGMap(QStringLiteral("kg 400")), cg400);
  EXPECT_EQ(dev.FindCGMap(QStringLiteral("KG 500")), nullptr);
  EXPECT_EQ(dev.GetCGMapStr(cg400), QStringLiteral("KG 400"));
  EXPECT_TRUE(dev.IsCGMapped(cg300));
  dev.ClearCGMaps();
  EXPECT_FALSE(dev.IsCGMapped(cg300));
}

TEST_F(DeviceTest, WriteWalkVisitsBeginBeforeAndEndAfterTheChildren) {
  BuildTree();
  RecordingDevice dev(&Project());
  dev.WriteBQ(*root_);
  // Begin and end calls nest like brackets, and siblings keep their order: P1 is closed before P2
  // begins.
  EXPECT_EQ(dev.calls.join(u' '), QStringLiteral("R+ S+ P1+ P1- P2+ P2- S- R-"));

  dev.calls.clear();
  dev.ReadBQ(*root_);
  EXPECT_EQ(dev.calls.join(u' '), QStringLiteral("R+ S+ P1+ P1- P2+ P2- S- R-"));

  dev.calls.clear();
  dev.refused = section_;
  dev.WriteBQ(*root_);
  // Refusing an item drops its whole subtree. S gets neither a begin nor an end call, and P1 and
  // P2 are not reached.
  EXPECT_EQ(dev.calls.join(u' '), QStringLiteral("R+ R-"));

  dev.calls.clear();
  dev.refused = root_;
  dev.WriteBQ(*root_);
  EXPECT_TRUE(dev.calls.isEmpty());

  dev.calls.clear();
  dev.refused = nullptr;
  dev.raise_at = p1_;
  EXPECT_THROW(dev.WriteBQ(*root_), Exception);
  // After an exception the walk makes no end calls, so P1, S and R stay open. A device cannot
  // count on the end call for its clean-up.
  EXPECT_EQ(dev.calls.join(u' '), QStringLiteral("R+ S+ P1+"));
  dev.calls.clear();
  EXPECT_THROW(dev.ReadBQ(*root_), Exception);
  EXPECT_EQ(dev.calls.join(u' '), QStringLiteral("R+ S+ P1+"));
  // The items the read walk held from sorting sort again.
  EXPECT_FALSE(root_->IsPreventSort());
  EXPECT_FALSE(section_->IsPreventSort());

  dev.calls.clear();
  dev.raise_at = nullptr;
  // Write and Read handle just the one item, begin then end, without going down to P1 and P2.
  dev.Write(*section_);
  dev.Read(*section_);
  EXPECT_EQ(dev.calls.join(u' '), QStringLiteral("S+ S- S+ S-"));
}

TEST_F(DeviceTest, WalkOfARootWithoutChildrenAndOfADeepTree) {
  TBQItem* root = Named(NewBQ(), "R");
  RecordingDevice dev(&Project());
  dev.WriteBQ(*root);
  EXPECT_EQ(dev.calls.join(u' '), QStringLiteral("R+ R-"));

  TBQItem* item = root;
  // Each new item becomes the parent of the next, giving a single chain 50 levels deep below the
  // root.
  for (int i = 0; i < 50; ++i) item = Named(Child(item, ikStruct, QString::number(i)), "x");
  dev.calls.clear();
  dev.WriteBQ(*root);
  // 51 items with two calls each make 102. Index 0 is "R+", 1 to 50 are the begin calls of the
  // chain, and 51 is the first end call, from the deepest item.
  ASSERT_EQ(dev.calls.size(), 102);
  EXPECT_EQ(dev.calls[50], QStringLiteral("x+"));
  EXPECT_EQ(dev.calls[51], QStringLiteral("x-"));
}

TEST_F(DeviceTest, MessagesAndFilesGoThroughTheHandlers) {
  RecordingDevice dev(&Project());
  QStringList messages;
  dev.OnMessage = [&](TProjectDevice&, const QString& m) { messages << m; };
  dev.DoMessageFmt(QStringLiteral("Datei %s"), {QStringLiteral("a.x83")});
  dev.DoMessageFmt(QStringLiteral("Datei %d %s"), {QStringLiteral("a.x83")});  // a bad template is shown as is
  EXPECT_EQ(messages, (QStringList{QStringLiteral("Datei a.x83"), QStringLiteral("Datei %d %s")}));

  std::vector<int> progress;
  dev.OnProgress = [&](TProjectDevice&, TProgAction, int current, int) { progress.push_back(current); };
  dev.IncProgress();
  dev.IncProgress();
  // The device counts by itself from zero and reports the value after each step.
  EXPECT_EQ(progress, (std::vector<int>{1, 2}));

  testsupport::TempFolder folder;
  QString path = folder.Write(QStringLiteral("bild.jpg"), QByteArray("x"));
  // With no handler set, the path passed in decides: it names an existing file, so the answer is
  // true.
  EXPECT_TRUE(dev.DoNeedExtFile(QStringLiteral("bild.jpg"), path));
  QString dir = folder.Path();
  EXPECT_FALSE(dev.DoNeedExtFile(QStringLiteral("bild.jpg"), dir));  // a folder is no file
  // Once a handler is set, it alone decides. It receives an emptied path although the caller's
  // path named an existing file, and what it writes there reaches the caller even when it returns
  // false.
  dev.OnNeedExtFile = [](TProjectDevice&, const QString&, QString& full) {
    EXPECT_TRUE(full.isEmpty());
    full = QStringLiteral("/x");
    return false;
  };
  EXPECT_FALSE(dev.DoNeedExtFile(QStringLiteral("bild.jpg"), path));
  EXPECT_EQ(path, QStringLiteral("/x"));
}

TEST_F(DeviceTest, EditorIsMadeOnceAndReferencesBecomeNumbers) {
  BuildTree();
  RecordingDevice dev(&Project());
  TTextAccessor& ed = dev.GetED();
  EXPECT_EQ(&dev.GetED(), &ed);
  dev.SetEDFont({QStringLiteral("Courier New"), 12});
  // A text reference names an earlier position by its ID.
  ed.SetText(QStringLiteral("siehe <P=%1>, nicht <P=999999>").arg(p1_->FID().AsLargeInt()));
  dev.ReplacePosVerws(*p2_);
  EXPECT_EQ(ed.Text().trimmed(), QStringLiteral("siehe 01.0010, nicht <P=999999>"));
  // The reference ed is not used after this call; the accessor is fetched from the device again.
  dev.Clear();
  EXPECT_NE(&dev.GetED(), nullptr);
}

}  // namespace
