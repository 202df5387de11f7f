/*
 * Checks that memo, 8-bit memo and blob fields behave alike whether their bytes live in memory, in
 * a paged file or in a temporary file. A test record declares the combinations, and tests loop
 * over them, storing through the typed setters or through the stream from Data() and reading back
 * through the other route. A link on the record counts change notifications, so tests can also
 * check how often a write is reported. The last two tests look at the storage itself: the
 * temporary file and the shared paged file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "persistence/OP.Fields.Blob.h"
#include "persistence/OP.Fields.h"
#include "testsupport/TestSupport.h"

namespace {

// One memo, 8-bit memo and blob field per load kind.
class TTestBlobRec : public TOPObject {
  OP_CLASS(TTestBlobRec, TOPObject)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPMemoField, FMemMemo)
  OP_FIELD(TOPMemoField, FPagedMemo, OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPMemoField, FFileMemo, OPFieldInfoLoadKind(flkFile))
  OP_FIELD(TOPAnsiMemoField, FMemAnsi)
  OP_FIELD(TOPAnsiMemoField, FPagedAnsi, OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPAnsiMemoField, FFileAnsi, OPFieldInfoLoadKind(flkFile))
  OP_FIELD(TOPBlobField, FMemBlob)
  OP_FIELD(TOPBlobField, FPagedBlob, OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPBlobField, FFileBlob, OPFieldInfoLoadKind(flkFile))
};

class BlobFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_ = TOPPtr<TTestBlobRec>(TTestBlobRec::Create(nullptr, nullptr));
    // Only Changed is counted; other notification kinds pass by, so tests can compare exact
    // differences in changes_.
    watch_.OnNotify = [this](TOPLink*, TOPObjectBase*, TOPLinkNotify kind, void*) {
      if (kind == Changed) ++changes_;
    };
    rec_->AddLink(&watch_);
  }
  TTestBlobRec& Rec() { return *rec_; }
  // The memo, 8-bit memo and blob field of each load kind.
  std::vector<TOPBlobField> Fields() {
    return {Rec().FMemMemo(),  Rec().FPagedMemo(), Rec().FFileMemo(),  Rec().FMemAnsi(), Rec().FPagedAnsi(),
            Rec().FFileAnsi(), Rec().FMemBlob(),   Rec().FPagedBlob(), Rec().FFileBlob()};
  }

  // Members are destroyed in reverse order, so watch_ goes while rec_ still holds its reference to
  // the record.
  TOPPtr<TTestBlobRec> rec_;
  TOPLinkDelegate watch_;
  int changes_ = 0;
};

// Each line has 30 fixed characters plus the digits of i, 100,890 characters in all, or 201,780
// bytes as UTF-16.
QString LongText() {
  QString text;
  for (int i = 0; i < 3000; ++i) text += QStringLiteral("Zeile %1: Beton C25/30 – äöü €\r\n").arg(i);
  return text;
}

}  // namespace

TEST_F(BlobFieldTest, EachLoadKindHasItsStream) {
  // The pointer form of dynamic_cast gives null on a mismatch, so a wrong stream type fails the
  // check instead of throwing.
  EXPECT_NE(dynamic_cast<TOPBlobMemStream*>(&Rec().FMemMemo().Data()), nullptr);
  EXPECT_NE(dynamic_cast<TOPBlobPageStream*>(&Rec().FPagedMemo().Data()), nullptr);
  EXPECT_NE(dynamic_cast<TOPBlobFileStream*>(&Rec().FFileMemo().Data()), nullptr);
  EXPECT_EQ(&Rec().FPagedMemo().Data(), &Rec().FPagedMemo().Data());  // made once
}

TEST_F(BlobFieldTest, MemoSizesAndNull) {
  for (TOPBlobField f : {Rec().FMemMemo(), Rec().FPagedMemo(), Rec().FFileMemo()}) {
    SCOPED_TRACE(f.Name().toStdString());
    EXPECT_TRUE(f.IsNull());
    EXPECT_FALSE(f.AsVariant().isValid());
    f.SetAsString(QStringLiteral("abc"));
    EXPECT_EQ(f.Data().Size(), 6);  // UTF-16LE
    EXPECT_EQ(f.AsString(), u"abc");
    f.SetAsString(LongText());
    EXPECT_EQ(f.Data().Size(), LongText().size() * 2);
    EXPECT_EQ(f.AsString(), LongText());
    f.SetAsString(QStringLiteral("x"));  // shorter again: the tail is cut
    EXPECT_EQ(f.AsString(), u"x");
    f.Clear();
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.Data().Size(), 0);
  }
  for (TOPBlobField f : {Rec().FMemAnsi(), Rec().FPagedAnsi(), Rec().FFileAnsi()}) {
    SCOPED_TRACE(f.Name().toStdString());
    f.SetAsString(QStringLiteral("Maß €"));
    EXPECT_EQ(f.Data().Size(), 5);  // code page 1252, one byte each
    // In code page 1252 ß is DF and € is 80. The space after \xDF also ends the hex escape.
    EXPECT_EQ(f.AsAnsiString(), QByteArray("Ma\xDF \x80"));
    EXPECT_EQ(f.AsString(), u"Maß €");
  }
}

TEST_F(BlobFieldTest, WritingThroughDataMarksTheFieldModified) {
  for (TOPBlobField f : Fields()) {
    SCOPED_TRACE(f.Name().toStdString());
    f.SetIsFlagSet(TOPField::ffModified, false);
    // Read after the flag is reset, so a notification caused by the reset itself would not be
    // counted.
    const int before = changes_;
    Stream& s = f.Data();
    s.Write("A", 1);
    EXPECT_TRUE(f.IsModified());
    EXPECT_EQ(changes_, before + 1);
    s.Write("", 0);  // nothing written: no report
    s.SetSize(1);    // same size: no report
    EXPECT_EQ(changes_, before + 1);
    // Growing from 1 to 4 bytes counts as a change even though no data is written.
    s.SetSize(4);
    EXPECT_EQ(changes_, before + 2);
    // The explicit length is needed because the literal contains zero bytes, where a plain C
    // string would end.
    EXPECT_EQ(f.AsBytes(), QByteArray("A\0\0\0", 4));  // grown bytes are zero
    f.SetAsBytes("xyz");                               // a typed store reports once
    EXPECT_EQ(changes_, before + 3);
    f.SetAsBytes("xyz");  // the same value again: no report
    EXPECT_EQ(changes_, before + 3);
  }
}

TEST_F(BlobFieldTest, SequentialWritesSurviveReadsOfTheValue) {
  for (TOPBlobField f : Fields()) {
    SCOPED_TRACE(f.Name().toStdString());
    Stream& s = f.Data();
    // Replaces the fixture's counter, so changes_ stands still here. The field is captured by
    // value because the handler outlives the loop variable.
    watch_.OnNotify = [f](TOPLink*, TOPObjectBase*, TOPLinkNotify kind, void*) {
      if (kind == Changed) (void)f.AsBytes();  // an observer that looks at the value
    };
    f.SetAsBytes("xxxxxx");
    s.Seek(0, SeekOrigin::kBeginning);
    s.Write("AB", 2);
    // Must land at offset 2 although the observer has just read the whole value. If that read left
    // the position at the end, the result would be ABxxxxCD.
    s.Write("CD", 2);
    EXPECT_EQ(f.AsBytes(), QByteArray("ABCDxx"));
    EXPECT_EQ(s.Position(), 4);
  }
}

TEST_F(BlobFieldTest, ReadOnlyFieldRefusesWritesThroughData) {
  for (TOPBlobField f : Fields()) {
    SCOPED_TRACE(f.Name().toStdString());
    // Stored before the field becomes read-only, so there is a value that the refused writes could
    // have damaged.
    f.SetAsBytes("keep");
    f.SetIsReadOnly(true);
    EXPECT_THROW(f.Data().Write("x", 1), EOPFieldIsReadOnlyError);
    EXPECT_THROW(f.Data().SetSize(0), EOPFieldIsReadOnlyError);
    EXPECT_EQ(f.AsBytes(), QByteArray("keep"));
  }
}

TEST_F(BlobFieldTest, StreamHeldAcrossClearStaysUsable) {
  for (TOPBlobField f : Fields()) {
    SCOPED_TRACE(f.Name().toStdString());
    Stream& s = f.Data();
    f.SetAsBytes("abc");
    f.Clear();
    EXPECT_EQ(s.Size(), 0);
    // The write has to start at offset 0 after Clear; a position left over from the three old
    // bytes would put a gap before "de".
    s.Write("de", 2);
    EXPECT_EQ(f.AsBytes(), QByteArray("de"));
  }
}

TEST_F(BlobFieldTest, CompressedValuesRoundTripInEveryLoadKind) {
  const QString text = LongText();
  for (TOPBlobField f : Fields()) {
    SCOPED_TRACE(f.Name().toStdString());
    if (f.DataType() == fdtAnsiMemo)
      f.SetAsAnsiString(QByteArray(20000, 'k') + "end");
    else
      f.SetAsString(text);
    const QByteArray plain = f.AsBytes();
    const QByteArray packed = f.AsCompressedBytes();
    // These four bytes are the signature of a ZIP local file header.
    EXPECT_TRUE(packed.startsWith("PK\x03\x04"));
    EXPECT_LT(packed.size(), plain.size());
    // Empties the field first, so the final comparison can't pass on bytes left from the original
    // store.
    f.Clear();
    f.SetAsCompressedBytes(packed);
    EXPECT_EQ(f.AsBytes(), plain);
  }
}

TEST_F(BlobFieldTest, CopiesOfAnObjectKeepTheirOwnBytes) {
  Rec().FPagedMemo().SetAsString(QStringLiteral("original"));
  // The clone is taken between the two stores, so it shows the old text only if the second store
  // leaves its bytes alone.
  TOPPtr<TOPObject> copy = Rec().Clone();
  Rec().FPagedMemo().SetAsString(QStringLiteral("changed"));
  EXPECT_EQ(copy->FieldByName(QStringLiteral("PagedMemo")).AsString(), u"original");
}

TEST(BlobFileStream, TemporaryFileGoesWithTheField) {
  auto rec = TOPPtr<TTestBlobRec>(TTestBlobRec::Create(nullptr, nullptr));
  auto& file = dynamic_cast<TOPBlobFileStream&>(rec->FFileBlob().Data());
  rec->FFileBlob().SetAsBytes(QByteArray(5000, 'q'));
  struct stat st {};
  // Asks through the open handle, since a file without a name can't be reached by path.
  ASSERT_EQ(::fstat(file.Handle(), &st), 0);
  EXPECT_EQ(st.st_size, 5000);
  EXPECT_EQ(st.st_nlink, 0u);  // no name left behind on disk, whatever happens to the program
  EXPECT_FALSE(FileExistsNoDir(file.FileName()));
}

TEST(BlobPageStream, PagedFieldsShareTheThreadFileUntilTheLastGoes) {
  auto first = TOPPtr<TTestBlobRec>(TTestBlobRec::Create(nullptr, nullptr));
  auto second = TOPPtr<TTestBlobRec>(TTestBlobRec::Create(nullptr, nullptr));
  first->FPagedMemo().SetAsString(QStringLiteral("eins"));
  second->FPagedMemo().SetAsString(QStringLiteral("zwei"));
  TPagedFile* file = TOPBlobPageStream::ThreadFile();
  ASSERT_NE(file, nullptr);
  // Each record declares three paged fields but only one is used, so the count of 2 shows that
  // untouched fields hold no reference. It also relies on no other paged stream being alive on
  // this thread.
  EXPECT_EQ(file->RefCount(), 2);
  // The ID must be taken while the first record exists, because the reset below destroys its
  // stream.
  const uint32_t freed = dynamic_cast<TOPBlobPageStream&>(first->FPagedMemo().Data()).ID();
  first.reset();
  EXPECT_EQ(file->FreePage(), freed);  // its pages go back to the free list
  EXPECT_EQ(second->FPagedMemo().AsString(), u"zwei");
  // Drops the last reference, after which ThreadFile() returns null; file must not be used from
  // here on.
  second.reset();
  EXPECT_EQ(TOPBlobPageStream::ThreadFile(), nullptr);
}
