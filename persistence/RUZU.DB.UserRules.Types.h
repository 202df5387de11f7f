// The vocabulary of users and rights: the four rights, the application areas and the areas inside a
// project item, the kinds of rights entries, and the flat record of one user's rights per area.
// A rights set is always normalised: empty, read only, or all four rights.
#pragma once

#include <cstdint>
#include <initializer_list>

#include <QString>

#include "foundation/ZVBConst.h"

enum TUserRight : uint8_t { urRead, urWrite, urNew, urDelete };
enum TUserApp : uint8_t { uaNone, uaAddress, uaDocument, uaTermin, uaProject, uaProjectItem, uaTemplates };
// The areas inside uaProjectItem.
enum TUserSubApp : uint8_t { usaNone, usaSubmission, usaAward, usaBilling, usaRooms };
enum TUserKind : uint8_t { ukCommon, ukUser, ukGroup };
enum TProjItemRestriction : uint8_t { pirAllRights, pirNoRights, pirSubmissionReadRights };

// A set of up to eight members of a small enumeration, one bit per member, in one byte.
template <class E>
class TByteSet {
 public:
  constexpr TByteSet() = default;
  constexpr TByteSet(std::initializer_list<E> members) {
    for (E e : members) Include(e);
  }
  [[nodiscard]] static constexpr TByteSet FromBits(uint8_t bits) {
    TByteSet set;
    set.bits_ = bits;
    return set;
  }
  [[nodiscard]] constexpr uint8_t Bits() const { return bits_; }
  [[nodiscard]] constexpr bool Contains(E e) const { return (bits_ >> static_cast<unsigned>(e)) & 1u; }
  constexpr void Include(E e) { bits_ = uint8_t(bits_ | (1u << static_cast<unsigned>(e))); }
  constexpr void Exclude(E e) { bits_ = uint8_t(bits_ & ~(1u << static_cast<unsigned>(e))); }
  [[nodiscard]] constexpr bool IsEmpty() const { return bits_ == 0; }
  [[nodiscard]] constexpr TByteSet operator+(TByteSet other) const { return FromBits(uint8_t(bits_ | other.bits_)); }
  [[nodiscard]] constexpr TByteSet operator*(TByteSet other) const { return FromBits(uint8_t(bits_ & other.bits_)); }
  constexpr bool operator==(const TByteSet&) const = default;

 private:
  uint8_t bits_ = 0;
};

using TUserRights = TByteSet<TUserRight>;
using TUserApps = TByteSet<TUserApp>;

inline constexpr TUserRights kAllUserRights{urRead, urWrite, urNew, urDelete};

// Without read no write; without write neither new nor delete; with write both.
[[nodiscard]] TUserRights NormalizeRights(TUserRights rights);

// Member names as the stored form writes them ("urRead", "uaProjectItem", "usaRooms", "ukCommon").
[[nodiscard]] QString UserRightName(TUserRight right);
[[nodiscard]] QString UserAppName(TUserApp app);
[[nodiscard]] QString UserSubAppName(TUserSubApp sub_app);
[[nodiscard]] QString UserKindName(TUserKind kind);
// The member of that name, compared ignoring case; false for any other text.
bool UserRightFromName(const QString& name, TUserRight& right);
bool UserAppFromName(const QString& name, TUserApp& app);
bool UserSubAppFromName(const QString& name, TUserSubApp& sub_app);
bool UserKindFromName(const QString& name, TUserKind& kind);

// One user's rights per area, flat.
struct TRightsRec {
  bool IsAdmin = false;
  TUserRights Address;
  TUserRights Document;
  TUserRights Termin;
  TUserRights Project;
  TUserRights Templates;
  TUserRights Submission;
  TUserRights Award;
  TUserRights Billing;
  TUserRights Rooms;

  void Clear() { *this = TRightsRec(); }
  // Every area all four rights; IsAdmin stays.
  void FullRights();
  // The byte of the area (of the sub-area for uaProjectItem); empty for uaNone and for uaProjectItem
  // without sub-area.
  [[nodiscard]] TUserRights GetRights(TUserApp app, TUserSubApp sub_app) const;
  // True for an administrator, else whether the right is granted.
  [[nodiscard]] bool HasRight(TUserApp app, TUserSubApp sub_app, TUserRight right) const;
  // The area of one of the suite's programs. This program belongs to no suite: no identifier has
  // an area, so every identifier answers false.
  static bool AppIDToUser(TAppID app_id, TUserApp& app, TUserSubApp& sub_app);
  // False for an identifier without area.
  [[nodiscard]] bool HasRight(TAppID app_id, TUserRight right) const;
  [[nodiscard]] bool HasRight(TAppID app_id, TUserRights rights) const;  // all of them

  bool operator==(const TRightsRec&) const = default;

 private:
  // The member of the area, nullptr for none; for const and non-const records alike.
  template <class Rec>
  static auto* SlotOf(Rec& rec, TUserApp app, TUserSubApp sub_app);
};
