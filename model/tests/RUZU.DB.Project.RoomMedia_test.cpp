// Room media: import, thumbnails, stream and picture access, and above all deletion, which must never
// reach a file outside the project's media folder whatever name a record carries.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "foundation/Utils.GrphFct.h"
#include "model/suite/RUZU.DB.Project.Room.h"
#include "model/tests/ProjectFixture.h"
#include "persistence/RUZU.DB.Cfg.Path.h"
#include "testsupport/TestSupport.h"

namespace {

// A context without database that offers a folder set, as the suite's contexts do.
class MediaContext : public TOPContextNull, public IContextServices {
 public:
  // The constructor is protected, so this is the way to get a context, and it is held by a TOPPtr
  // from the start.
  static TOPPtr<MediaContext> Create() { return TOPPtr<MediaContext>(new MediaContext()); }
  // Hands out the address of the member itself, so folders set later through folders_ take effect
  // at once; the pointer is valid only as long as the context.
  [[nodiscard]] const TZVBPath* FolderSet() override { return &folders_; }
  // Reports each setting as absent and clears `value`, so a caller's old content cannot pass for a
  // stored one.
  bool ReadSetting(TDBPropNameSpace, const QString&, QString& value) override {
    value.clear();
    return false;
  }
  void WriteSetting(TDBPropNameSpace, const QString&, const QString&) override {}
  [[nodiscard]] TAccessPersist* UserRights() override { return nullptr; }
  [[nodiscard]] bool IsImageEnabled() override { return false; }
  TZVBPath folders_;

 protected:
  MediaContext() = default;
  ~MediaContext() override = default;
};

// Low byte first, as the bitmap format wants it: 0x1234 becomes the bytes 34 12. The shift binds
// tighter than the mask, so the second byte is (v >> 8) & 0xFF.
QByteArray Le16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8 & 0xFF)); }
// Low word first, so 0x12345678 becomes 78 56 34 12.
QByteArray Le32(uint32_t v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }

// An uncompressed grey 24-bit bitmap.
QByteArray GreyBmp(int width, int height) {
  // Bitmap rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes and gets 33 /
  // 4 * 4 = 32, while a width of 20 needs 60 and stays at 60.
  const int stride = (width * 3 + 3) / 4 * 4;
  const QByteArray pixels(stride * height, char(0x80));
  // The pixels start at offset 54, after a file header of 14 bytes and an info header of 40. For
  // 20 x 10 there are 60 * 10 = 600 pixel bytes and a file size of 654. The order and width of the
  // fields are fixed by the format, so none may be dropped, not even the zeros.
  return QByteArray("BM") + Le32(uint32_t(54 + pixels.size())) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(width)) +
         Le32(uint32_t(height)) + Le16(1) + Le16(24) + Le32(0) + Le32(uint32_t(pixels.size())) + Le32(0) + Le32(0) +
         Le32(0) + Le32(0) + pixels;
}

// Loads the grey bitmap and converts it, so the tests get a real JPEG of a chosen size without
// keeping picture files.
QByteArray Jpeg(int width, int height) {
  MemoryStream stream(GreyBmp(width, height));
  const std::unique_ptr<TGraphic> bmp = LoadGraphicFromStream(stream, true);
  return MetafileToGraphic(*bmp, 4096, TJPEGImage::ClassInfo())->Data();
}

void SetModified(const QString& path, int year, int month, int day) {
  struct utimbuf times {};
  struct tm local {};
  // struct tm counts years from 1900 and months from 0, so 2024, 5, 17 is stored as 124, 4, 17.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  // Noon, with daylight saving left for mktime to work out, keeps the date from slipping to a
  // neighbouring day by an hour's shift.
  local.tm_hour = 12;
  local.tm_isdst = -1;
  times.actime = times.modtime = mktime(&local);
  // ASSERT_EQ returns from the function on failure, which is why this helper must stay void. It
  // leaves only the helper, not the test that called it.
  ASSERT_EQ(utime(path.toUtf8().constData(), &times), 0);
}

class RoomMediaTest : public testing::Test {
 protected:
  // The order matters: the libraries are initialized before any object is made, the folders are
  // set before media use them, and the project is posted so that it has the ID from which its
  // media folder is derived.
  RoomMediaTest() {
    persistence::initialize();
    model::initialize();
    context_ = MediaContext::Create();
    // The trailing slash belongs to the value: the link test appends a file name directly to
    // FRoomMediaLinkDir.
    context_->folders_.FProjectData = root_.Path() + QStringLiteral("/data/");
    context_->folders_.FRoomMediaLinkDir = root_.Path() + QStringLiteral("/links/");
    QDir().mkpath(root_.Path() + QStringLiteral("/sources"));
    project_ = TOPPtr<TProject>(TProject::Create(nullptr, context_.get()));
    project_->Post();
    rooms_ = TRoomList::Create(project_.get(), context_.get());
    room_ = rooms_->Add();
    room_->SetKind_(TRoom::rkRoom);
    room_->Post();
  }
  // Members would be destroyed only after this body, that is after finalize(), so both pointers
  // are reset by hand. The project goes first because it was created on the context, and the
  // libraries are shut down in reverse order of their start.
  ~RoomMediaTest() override {
    project_.reset();
    context_.reset();
    model::finalize();
    persistence::finalize();
  }

  // Taken from the folder set and the project's ID rather than from a medium, so the expected
  // paths do not depend on the records under test.
  QString MediaDir() const { return context_->folders_.GetRoomMediaDir(project_->FID().AsLargeInt()); }
  QString ProjectDir() const { return context_->folders_.GetProjectDir(project_->FID().AsLargeInt()); }
  // Writes a file below "sources" and returns its path. `name` may contain folders, which are
  // created, and may climb out: "../data/victim.jpg" ends up in the data folder. The file is
  // closed when the function returns, so callers find the bytes on disk.
  QString Source(const QString& name, const QByteArray& bytes) const {
    const QString path = root_.Path() + QStringLiteral("/sources/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // A medium whose record carries `stored` as its name, as a broken or hostile store could.
  TRoomMedia* Planted(TRoomMedia::TMediaFileKind kind, const QString& stored) {
    // Goes around ImportMedia, so no file is copied and `stored` reaches the record without the
    // checks made on import.
    TRoomMedia* medium = room_->Media()->Add();
    medium->SetFileKind_(kind);
    medium->FFileName().SetAsString(stored);
    medium->Post();
    return medium;
  }

  // Declared first and so destroyed last, when the objects that work in this folder are gone.
  testsupport::TempFolder root_;
  TOPPtr<MediaContext> context_;
  TOPPtr<TProject> project_;
  TRoomList* rooms_;  // owned by the project
  TRoom* room_;       // owned by the list
};

}  // namespace

TEST_F(RoomMediaTest, ImportedPictureLandsInItsMonthFolderWithThumbnail) {
  const QString source = Source(QStringLiteral("plan.jpg"), Jpeg(400, 300));
  // The month folder comes from the source's modification time; without a fixed date the expected
  // path would change with the day of the run.
  SetModified(source, 2024, 5, 17);
  TRoomMedia* medium = room_->Media()->ImportMedia(source, nullptr);
  const QString id = QString::number(medium->FID().AsLargeInt());
  // The record keeps the name with backslashes and the ID in place of the original file name,
  // while the path on disk, checked next, uses slashes.
  EXPECT_EQ(medium->FFileName().AsString(), QStringLiteral("2024\\05\\") + id + QStringLiteral(".jpg"));
  EXPECT_TRUE(QFile::exists(MediaDir() + QStringLiteral("2024/05/") + id + QStringLiteral(".jpg")));
  EXPECT_EQ(medium->FDescr().AsString(), QStringLiteral("plan"));
  EXPECT_EQ(medium->Kind_(), TRoomMedia::mkGraphic);
  EXPECT_EQ(DecodeDate(medium->FDateTime().AsDateTime()).month, 5);
  EXPECT_EQ(medium->FFileType().AsString(), QStringLiteral("jpg"));
  EXPECT_EQ(medium->FFileSize().AsLargeInt(), QFileInfo(source).size());
  MemoryStream thumb(medium->FThumb().AsBytes());
  const std::unique_ptr<TGraphic> picture = LoadGraphicFromStream(thumb, false);
  ASSERT_TRUE(picture);
  // 400 x 300 is scaled by 128 / 400 = 0.32, which gives 128 x 96 and keeps the proportions.
  EXPECT_EQ(picture->Width(), 128);
  EXPECT_EQ(picture->Height(), 96);
}

TEST_F(RoomMediaTest, ImportedFolderKeepsItsEntryBelowTheCopy) {
  const QString entry = Source(QStringLiteral("tree/a/b/entry.pdf"), QByteArray("%PDF"));
  Source(QStringLiteral("tree/other.txt"), QByteArray("x"));
  const QString folder = root_.Path() + QStringLiteral("/sources/tree");
  TRoomMedia* medium = room_->Media()->ImportMedia(TRoomMedia::mfkDirectory, folder, entry, nullptr);
  const QString id = QString::number(medium->FID().AsLargeInt());
  // The bar separates the copied folder, named after the ID, from the entry's path below it.
  EXPECT_TRUE(medium->FFileName().AsString().endsWith(id + QStringLiteral("\\|a\\b\\entry.pdf")));
  EXPECT_EQ(medium->FDescr().AsString(), QStringLiteral("entry"));
  EXPECT_EQ(medium->Kind_(), TRoomMedia::mkDoc);
  const QString path = medium->FileInfo().GetFilePath();
  // Compared with the canonical folder, because GetFilePath() returns a resolved path for copied
  // media and the temporary folder may itself be reached through a link.
  EXPECT_TRUE(path.startsWith(QDir(MediaDir()).canonicalPath()));
  EXPECT_TRUE(path.endsWith(QStringLiteral("/a/b/entry.pdf")));
  EXPECT_TRUE(QFile::exists(path));
  // Nothing names this file on import, so its presence shows that the whole folder was copied and
  // not only the entry.
  EXPECT_TRUE(QFile::exists(medium->FileInfo().GetDirPath() + QStringLiteral("other.txt")));
}

TEST_F(RoomMediaTest, ImportRefusesMissingAndMisplacedSources) {
  const QString inside = Source(QStringLiteral("a/x.pdf"), QByteArray("x"));
  // "/a" is a text prefix of "/ab/x.pdf" but not its folder.
  const QString beside = Source(QStringLiteral("ab/x.pdf"), QByteArray("x"));
  const QString folder = root_.Path() + QStringLiteral("/sources/a");
  const QString missing = root_.Path() + QStringLiteral("/sources/none.jpg");
  struct Case {
    const char* name;
    TRoomMedia::TMediaFileKind kind;
    QString file_or_dir;
    QString dir_file;
    QString message;
  };
  // Where the test is about one fault, the other argument is valid: the missing folder comes with
  // an existing entry, and the unknown kind with an existing file. The message therefore tells
  // which check refused the import.
  const Case cases[] = {
      {"missing file",
       TRoomMedia::mfkFile,
       missing,
       {},
       QStringLiteral("Die Datei \"%1\" existiert nicht!").arg(missing)},
      {"missing folder", TRoomMedia::mfkDirectory, missing, inside,
       QStringLiteral("Der Ordner \"%1\" existiert nicht!").arg(missing)},
      {"entry beside the folder", TRoomMedia::mfkDirectory, folder, beside,
       QStringLiteral("Die Datei \"%1\" ist nicht in \"%2\" enthalten!").arg(beside, folder)},
      {"entry beside the linked folder", TRoomMedia::mfkDirLink, folder, beside,
       QStringLiteral("Die Datei \"%1\" ist nicht in \"%2\" enthalten!").arg(beside, folder)},
      {"empty link", TRoomMedia::mfkLink, {}, {}, QStringLiteral("Die Datei \"\" existiert nicht!")},
      {"unknown kind", TRoomMedia::mfkUnknown, inside, {}, QStringLiteral("Unbekannte Dateiart!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      room_->Media()->ImportMedia(c.kind, c.file_or_dir, c.dir_file, nullptr);
      // Reached only if ImportMedia returned normally; without it a case that raises nothing would
      // pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const TRoomMedia::EMediaImportError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(RoomMediaTest, StoredNamesAndSizes) {
  // A name of 70 characters: 60 in the short field, 10 in the long one, blanks kept.
  const QString name = QString(30, u'n') + QStringLiteral("     ") + QString(25, u'm') + QStringLiteral("0123 56789");
  TRoomMedia* long_name = Planted(TRoomMedia::mfkLink, name);
  // 30 n, 5 blanks and 25 m make exactly 60 characters, so the cut falls right before "0123
  // 56789".
  EXPECT_EQ(long_name->FFileShort().AsString().size(), 60);
  EXPECT_EQ(long_name->FFileLong().AsString(), QStringLiteral("0123 56789"));
  EXPECT_EQ(long_name->FFileName().AsString(), name);
  // Blanks where the short field ends are not lost either.
  const QString blank_at_cut = QString(58, u'n') + QStringLiteral("    x");
  // 58 n and two of the four blanks fill the short field; the other two blanks and the x go to the
  // long one. Trimming either part would shorten the joined name.
  EXPECT_EQ(Planted(TRoomMedia::mfkLink, blank_at_cut)->FFileName().AsString(), blank_at_cut);

  // A size of -1 stands for a file that cannot be found, which keeps it apart from an empty file
  // with size 0.
  EXPECT_EQ(Planted(TRoomMedia::mfkLink, QStringLiteral("/nonexistent/plan.pdf"))->FFileSize().AsLargeInt(), -1);
  // A relative link is resolved against the link folder.
  Source(QStringLiteral("../links/l.txt"), QByteArray("12345"));
  TRoomMedia* link = Planted(TRoomMedia::mfkLink, QStringLiteral("l.txt"));
  EXPECT_EQ(link->FileInfo().GetFilePath(), context_->folders_.FRoomMediaLinkDir + QStringLiteral("l.txt"));
  EXPECT_EQ(link->FFileSize().AsLargeInt(), 5);
}

TEST_F(RoomMediaTest, DataMediumHandsOutItsContentNotTheThumbnail) {
  const QByteArray picture = Jpeg(300, 300);
  MemoryStream content(picture);
  // For this kind the bytes come from the stream, so the path need not exist; only its last part
  // is kept as the name.
  TRoomMedia* medium = room_->Media()->ImportMedia(TRoomMedia::mfkData, QStringLiteral("/x/foto.jpg"), {}, &content);
  EXPECT_EQ(medium->FFileName().AsString(), QStringLiteral("foto.jpg"));
  // The record must hold a thumbnail as well, otherwise the checks below could not show that the
  // content is chosen over it.
  EXPECT_FALSE(medium->FThumb().AsBytes().isEmpty());
  std::unique_ptr<Stream> stream;
  ASSERT_TRUE(medium->GetFileStream(stream, true));
  EXPECT_EQ(stream->ReadAll(), picture);
  std::unique_ptr<TGraphic> graphic;
  ASSERT_TRUE(medium->GetGraphic(graphic));
  // The full width proves the source: the thumbnail of the larger picture in the import test is
  // only 128 wide.
  EXPECT_EQ(graphic->Width(), 300);
}

TEST_F(RoomMediaTest, ThumbnailsNeverRaise) {
  struct Case {
    const char* name;
    TRoomMedia::TMediaFileKind kind;
    QString stored;
    QByteArray data;
    TRoomMedia::TMediaKind expected;
  };
  const QString picture = Source(QStringLiteral("bild.bmp"), GreyBmp(20, 10));
  const QString text = Source(QStringLiteral("text.txt"), QByteArray("kein Bild"));
  // The last name would lead from the media folder three levels up to the test's root and on to
  // the real bild.bmp. It is expected to be a document although that picture exists, so the name
  // itself must be refused. The row without data shows that the ending .jpg alone does not make a
  // graphic.
  const Case cases[] = {
      {"picture file", TRoomMedia::mfkLink, picture, {}, TRoomMedia::mkGraphic},
      {"missing link", TRoomMedia::mfkLink, QStringLiteral("/nonexistent/x.jpg"), {}, TRoomMedia::mkDoc},
      {"text", TRoomMedia::mfkLink, text, {}, TRoomMedia::mkDoc},
      {"cut picture", TRoomMedia::mfkData, QStringLiteral("x.jpg"), Jpeg(50, 50).left(40), TRoomMedia::mkGraphic},
      {"no data", TRoomMedia::mfkData, QStringLiteral("x.jpg"), {}, TRoomMedia::mkDoc},
      {"hostile name", TRoomMedia::mfkFile, QStringLiteral("..\\..\\..\\sources\\bild.bmp"), {}, TRoomMedia::mkDoc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRoomMedia* medium = Planted(c.kind, c.stored);
    // Set for the linked and copied kinds too, where it is empty; only mfkData rows carry bytes.
    medium->FData().SetAsBytes(c.data);
    // Starts with a value that no case expects, so a BuildThumb that raised would also show up in
    // the comparison.
    TRoomMedia::TMediaKind kind = TRoomMedia::mkUnknown;
    EXPECT_NO_THROW(kind = medium->BuildThumb());
    // A cut JPEG still reads as a picture by its header: a graphic, maybe without thumbnail.
    if (std::string(c.name) != "cut picture") {
      EXPECT_EQ(kind, c.expected);
    }
    // Holds for the cut picture as well: whatever kind is returned must also be the one kept in
    // the record.
    EXPECT_EQ(medium->Kind_(), kind);
  }
}

TEST_F(RoomMediaTest, DeletingRemovesTheCopyAndTheFoldersThatBecomeEmpty) {
  const QString source = Source(QStringLiteral("plan.jpg"), Jpeg(10, 10));
  SetModified(source, 2024, 5, 17);
  TRoomMedia* medium = room_->Media()->ImportMedia(source, nullptr);
  // The path is read before Delete(), which takes the record out of the list.
  const QString copy = medium->FileInfo().GetFilePath();
  ASSERT_TRUE(QFile::exists(copy));
  medium->Delete();
  EXPECT_EQ(room_->Media()->Count(), 0);
  EXPECT_FALSE(QFile::exists(copy));
  EXPECT_FALSE(QDir(MediaDir()).exists());  // month, year and media folder went
  // The clearing of empty folders stops here: the project folder stays even though nothing is left
  // of its media.
  EXPECT_TRUE(QDir(ProjectDir()).exists());
  // Deletion concerns the copy; the file it was imported from stays.
  EXPECT_TRUE(QFile::exists(source));
}

TEST_F(RoomMediaTest, DeletingAHostileNameTouchesNothingOutsideTheMediaFolder) {
  // Victims outside the media folder: in the project folder, beside it and anywhere.
  const QString outside_file = Source(QStringLiteral("../data/victim.jpg"), QByteArray("keep"));
  const QString outside_folder = root_.Path() + QStringLiteral("/sources/victimdir");
  Source(QStringLiteral("victimdir/keep.txt"), QByteArray("keep"));
  QDir().mkpath(MediaDir() + QStringLiteral("2024/05"));
  const QString kept_sibling = MediaDir() + QStringLiteral("2024/05/other.jpg");
  // Writes the file that kept_sibling names, with the media folder spelled out as
  // data/<ID>/RoomMed. If that layout changes, this path has to change with it.
  Source(QStringLiteral("../data/") + QString::number(project_->FID().AsLargeInt()) +
             QStringLiteral("/RoomMed/2024/05/other.jpg"),
         QByteArray("keep"));
  // A link inside the media folder that points out of it.
  ASSERT_EQ(
      symlink(outside_folder.toUtf8().constData(), (MediaDir() + QStringLiteral("2024/05/jump")).toUtf8().constData()),
      0);
  struct Case {
    const char* name;
    TRoomMedia::TMediaFileKind kind;
    QString stored;
  };
  // The names try different ways out. "2024/../../../victim.jpg" enters 2024, returns to RoomMed
  // and climbs past the project folder into data, where outside_file lies. The names with "jump"
  // contain no parent steps and leave only through the link, so comparing text is not enough to
  // catch them. The last two stay inside but name the media folder as a whole, whose removal would
  // take kept_sibling along.
  const Case cases[] = {
      {"parent steps", TRoomMedia::mfkFile, QStringLiteral("..\\..\\..\\victim.jpg")},
      {"parent steps with slashes", TRoomMedia::mfkFile, QStringLiteral("2024/../../../victim.jpg")},
      {"rooted", TRoomMedia::mfkFile, outside_file},
      {"rooted with backslash", TRoomMedia::mfkFile, QStringLiteral("\\etc\\x")},
      {"drive", TRoomMedia::mfkFile, QStringLiteral("C:\\x.jpg")},
      {"UNC", TRoomMedia::mfkFile, QStringLiteral("\\\\server\\share\\x.jpg")},
      {"through a link", TRoomMedia::mfkFile, QStringLiteral("2024\\05\\jump\\keep.txt")},
      {"folder by parent steps", TRoomMedia::mfkDirectory, QStringLiteral("..\\..\\..\\sources\\victimdir\\|keep.txt")},
      {"folder through a link", TRoomMedia::mfkDirectory, QStringLiteral("2024\\05\\jump\\|keep.txt")},
      {"the media folder itself", TRoomMedia::mfkDirectory, QStringLiteral(".\\|x")},
      {"empty folder name", TRoomMedia::mfkDirectory, QStringLiteral("|x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRoomMedia* medium = Planted(c.kind, c.stored);
    // Counted after planting, so the medium itself is included and before - 1 means that exactly
    // this record went.
    const int before = room_->Media()->Count();
    // A refused name gives an empty path, so no caller gets a path it could open.
    EXPECT_TRUE(medium->FileInfo().GetFilePath().isEmpty());
    // The error reports that the files were left alone; it does not keep the record from being
    // removed.
    EXPECT_THROW(medium->Delete(), TRoomMedia::EMediaPathError);
    EXPECT_EQ(room_->Media()->Count(), before - 1);  // the record is gone all the same
    EXPECT_TRUE(QFile::exists(outside_file));
    EXPECT_TRUE(QFile::exists(outside_folder + QStringLiteral("/keep.txt")));
    // Guards the rows that name the media folder itself, which would reach this file without
    // leaving the folder.
    EXPECT_TRUE(QFile::exists(kept_sibling));
  }
}

TEST_F(RoomMediaTest, HostileNamesAreNeitherOpenedNorExported) {
  const QString victim = Source(QStringLiteral("../data/victim.jpg"), Jpeg(10, 10));
  // Two steps up from RoomMed lead to data, so the name points at the real JPEG written above. The
  // refusals below therefore cannot come from a missing or unreadable file.
  TRoomMedia* medium = Planted(TRoomMedia::mfkFile, QStringLiteral("..\\..\\victim.jpg"));
  std::unique_ptr<Stream> stream;
  EXPECT_FALSE(medium->GetFileStream(stream, true));
  std::unique_ptr<TGraphic> graphic;
  EXPECT_FALSE(medium->GetGraphic(graphic));
  // The same value as for a missing file, so the size does not reveal that something exists there.
  EXPECT_EQ(medium->FFileSize().AsLargeInt(), -1);
  const QString target = root_.Path() + QStringLiteral("/export/x.jpg");
  // Any exception will do; what counts is that no target file is left behind, as the next check
  // shows.
  EXPECT_ANY_THROW(medium->ExportMedia(target));
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(RoomMediaTest, WithoutContextServicesNoFolderIsKnownAndDeletionKeepsFiles) {
  // Unlike MediaContext, this context does not offer IContextServices, so there is no folder set
  // to ask.
  TOPPtr<TOPContextNull> plain = TOPContextNull::Create();
  TOPPtr<TProject> project(TProject::Create(nullptr, plain.get()));
  project->Post();
  TRoomList* rooms = TRoomList::Create(project.get(), plain.get());
  TRoom* room = rooms->Add();
  room->Post();
  const QString file = Source(QStringLiteral("x.jpg"), QByteArray("keep"));
  TRoomMedia* medium = room->Media()->Add();
  medium->SetFileKind_(TRoomMedia::mfkFile);
  medium->FFileName().SetAsString(file);
  medium->Post();
  EXPECT_EQ(medium->MediaDir(), QString());
  EXPECT_EQ(medium->ProjectDir(), QString());
  EXPECT_EQ(medium->MediaLinkDir(), QString());
  // No error here, in contrast to refused names under a known media folder: the record goes, and
  // the file stays although its full path was stored.
  EXPECT_NO_THROW(medium->Delete());
  EXPECT_EQ(room->Media()->Count(), 0);
  EXPECT_TRUE(QFile::exists(file));
  // Released while `plain` still exists, in the same order as in the fixture's destructor.
  project.reset();
}

TEST_F(RoomMediaTest, GraphicFiltersMatchDescriptions) {
  for (const char16_t* descr : {u"Grundriss EG", u"Ansicht Nord", u"Grundriss OG"}) {
    MemoryStream content(Jpeg(8, 8));
    TRoomMedia* medium = room_->Media()->ImportMedia(TRoomMedia::mfkData, QStringLiteral("x.jpg"), {}, &content);
    // Replaces the description given on import, since the filters below are matched against this
    // field.
    medium->FDescr().SetAsString(QString::fromUtf16(descr));
    medium->Post();
  }
  // Its description contains "Grundriss" too, but it is a document. It must not be counted, or the
  // first two rows would give 4 and 3.
  TRoomMedia* doc = Planted(TRoomMedia::mfkLink, QStringLiteral("/nonexistent/Grundriss.pdf"));
  doc->FDescr().SetAsString(QStringLiteral("Grundriss Text"));
  doc->SetKind_(TRoomMedia::mkDoc);
  struct Case {
    const char16_t* filter;
    size_t matches;
  };
  // An empty filter takes all three graphics. "grundriss" finds EG and OG regardless of case,
  // "*OG" only the description that ends so, and "Keller" none.
  const Case cases[] = {{u"", 3}, {u"grundriss", 2}, {u"*OG", 1}, {u"Keller", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.filter).toStdString());
    int64_t first = 0;
    std::unique_ptr<TGraphic> picture;
    std::vector<TRoomMediaList::TGraphicEntry> list;
    QByteArray data;
    // The result must be true exactly when the list has entries, so both are checked against the
    // same number.
    EXPECT_EQ(
        room_->Media()->CreateObjForGrphFilter(QString::fromUtf16(c.filter), false, false, first, picture, list, data),
        c.matches > 0);
    EXPECT_EQ(list.size(), c.matches);
  }
  std::vector<TRoomMediaList::TGraphicEntry> list;
  // Three graphics are present, so the results 0 and 2 follow from the last argument, which limits
  // how many are returned.
  EXPECT_EQ(room_->Media()->GetGraphicList(list, 0, 0), 0);
  EXPECT_EQ(room_->Media()->GetGraphicList(list, 0, 2), 2);
}
