/*
 * Translates users' rights, areas and kinds to and from their stored names, brings a rights set
 * into its normal form, and answers whether a user holds a right. The queries by area go through
 * SlotOf, which maps an area and sub-area to one member of the record. The queries by program
 * identifier first ask AppIDToUser for the area and stop when there is none.
 */
#include "persistence/RUZU.DB.UserRules.Types.h"

#include <array>
#include <iterator>

namespace {

// The stored names follow the order of their enumerations, because the position is the member's
// value in both directions.
constexpr std::array<const char16_t*, 4> kRightNames = {u"urRead", u"urWrite", u"urNew", u"urDelete"};
constexpr std::array<const char16_t*, 7> kAppNames = {u"uaNone",    u"uaAddress",     u"uaDocument", u"uaTermin",
                                                      u"uaProject", u"uaProjectItem", u"uaTemplates"};
constexpr std::array<const char16_t*, 5> kSubAppNames = {u"usaNone", u"usaSubmission", u"usaAward", u"usaBilling",
                                                         u"usaRooms"};
constexpr std::array<const char16_t*, 3> kKindNames = {u"ukCommon", u"ukUser", u"ukGroup"};

// On failure the member is left untouched, so a caller must test the result before using it.
template <class E, size_t N>
bool FromName(const std::array<const char16_t*, N>& names, const QString& name, E& member) {
  for (size_t i = 0; i < N; ++i) {
    if (name.compare(QStringView(names[i]), Qt::CaseInsensitive) == 0) {
      member = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

template <size_t N>
QString NameOf(const std::array<const char16_t*, N>& names, unsigned index) {
  return index < N ? QString::fromUtf16(names[index]) : QString();
}

}  // namespace

// The read test must come first because the second step depends on what is left of write. Write
// and new without read lose write, then new, and end empty; read and write grow to all four; read
// and new shrink to read.
TUserRights NormalizeRights(TUserRights rights) {
  if (!rights.Contains(urRead)) rights.Exclude(urWrite);
  if (rights.Contains(urWrite)) {
    rights.Include(urNew);
    rights.Include(urDelete);
  } else {
    rights.Exclude(urNew);
    rights.Exclude(urDelete);
  }
  return rights;
}

QString UserRightName(TUserRight right) { return NameOf(kRightNames, right); }
QString UserAppName(TUserApp app) { return NameOf(kAppNames, app); }
QString UserSubAppName(TUserSubApp sub_app) { return NameOf(kSubAppNames, sub_app); }
QString UserKindName(TUserKind kind) { return NameOf(kKindNames, kind); }

bool UserRightFromName(const QString& name, TUserRight& right) { return FromName(kRightNames, name, right); }
bool UserAppFromName(const QString& name, TUserApp& app) { return FromName(kAppNames, name, app); }
bool UserSubAppFromName(const QString& name, TUserSubApp& sub_app) { return FromName(kSubAppNames, name, sub_app); }
bool UserKindFromName(const QString& name, TUserKind& kind) { return FromName(kKindNames, name, kind); }

void TRightsRec::FullRights() {
  // A new area has to be added to this list and to SlotOf, or it stays without rights here.
  for (TUserRights* rights :
       {&Address, &Document, &Termin, &Project, &Templates, &Submission, &Award, &Billing, &Rooms})
    *rights = kAllUserRights;
}

// Being a template on the record, it returns a pointer to const rights for a const record and a
// writable one otherwise.
template <class Rec>
auto* TRightsRec::SlotOf(Rec& rec, TUserApp app, TUserSubApp sub_app) {
  using Slot = decltype(&rec.Address);
  switch (app) {
    case uaAddress:
      return &rec.Address;
    case uaDocument:
      return &rec.Document;
    case uaTermin:
      return &rec.Termin;
    case uaProject:
      return &rec.Project;
    case uaTemplates:
      return &rec.Templates;
    // The sub-area counts only here; for the other areas it is ignored.
    case uaProjectItem:
      switch (sub_app) {
        case usaSubmission:
          return &rec.Submission;
        case usaAward:
          return &rec.Award;
        case usaBilling:
          return &rec.Billing;
        case usaRooms:
          return &rec.Rooms;
        case usaNone:
          break;
      }
      break;
    case uaNone:
      break;
  }
  // The cast gives the null pointer the same type as the other returns, which the deduced return
  // type requires.
  return Slot(nullptr);
}

TUserRights TRightsRec::GetRights(TUserApp app, TUserSubApp sub_app) const {
  const TUserRights* rights = SlotOf(*this, app, sub_app);
  return rights != nullptr ? *rights : TUserRights();
}

bool TRightsRec::HasRight(TUserApp app, TUserSubApp sub_app, TUserRight right) const {
  // The administrator flag is tested first, so it grants the right even for uaNone, where
  // GetRights gives an empty set.
  return IsAdmin || GetRights(app, sub_app).Contains(right);
}

bool TRightsRec::AppIDToUser(TAppID app_id, TUserApp& app, TUserSubApp& sub_app) {
  (void)app_id;
  // Both outputs are written even though the answer is false, so the callers' uninitialised
  // variables get defined values.
  app = uaNone;
  sub_app = usaNone;
  return false;
}

bool TRightsRec::HasRight(TAppID app_id, TUserRight right) const {
  TUserApp app;
  TUserSubApp sub_app;
  // The area comes before the administrator flag, so without an area an administrator gets false
  // too.
  return AppIDToUser(app_id, app, sub_app) && HasRight(app, sub_app, right);
}

bool TRightsRec::HasRight(TAppID app_id, TUserRights rights) const {
  TUserApp app;
  TUserSubApp sub_app;
  if (!AppIDToUser(app_id, app, sub_app)) return false;
  // The intersection equals the wanted set exactly when it is fully contained: all four rights
  // against read and write leave read and write. An empty wanted set passes for any area.
  return IsAdmin || (GetRights(app, sub_app) * rights) == rights;
}
