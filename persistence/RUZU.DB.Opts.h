// The suite's option table: one member per user or database option, each with its dotted key, where
// it would be stored and its default. This program has no option store: every value reads as empty
// and only the defaults matter (a new project's VAT, the unit list, the names of outline levels).
// The program-wide instance is filled by persistence::initialize() and only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "foundation/Utils.ZVBtypes.h"
#include "persistence/OP.Core.h"
#include "persistence/RUZU.DB.Consts.h"

class TObject;

struct TZVBOpts {
  // Where a value would be kept: on this computer, shared, per database user, in the database.
  enum TValueStoreKind : uint8_t { skLocal, skShared, skDBUser, skDB };
  enum TColorRecKind : uint8_t {
    crkAddendum,
    crkDocumentDone,
    crkAppointment,
    crkPosInWork,
    crkWarranty,
    crkCOQuantityCompleted
  };
  using TColorRecKinds = TOPSet<TColorRecKind>;
  enum TBitmapCompressKind : uint8_t { bckNone, bckPNG, bckJPG };

  struct TZVBOptsValue {
    QString FKeyName;
    uint8_t FStoreKind = skLocal;  // TValueStoreKind
    uint8_t FNameSpace = pnsNone;  // TDBPropNameSpace
    QString FDefaultValue;
    TObject* FContext = nullptr;  // the store; none in this program

    // The key followed by the non-empty sub-names, joined by "."; the key alone without sub-names.
    [[nodiscard]] QString GetName(const QStringList& sub_names) const;
    // The stored value of the key path: always empty here, there is no store.
    [[nodiscard]] QString GetSubValue(const QStringList& sub_names, const QString& default_value) const;
    // Stores nothing here.
    void SetSubValue(const QStringList& sub_names, const QString& value) const;
    [[nodiscard]] QString GetValue() const { return GetSubValue({}, FDefaultValue); }
    void SetValue(const QString& value) const { SetSubValue({}, value); }
    // The value as a number, else the default as a number, else null. "." is the decimal point of the
    // stored texts; the number is read with the program's format settings.
    [[nodiscard]] TDouble GetAsFloatVal() const;
  };

  // One option of the table.
  struct Declaration {
    TZVBOptsValue TZVBOpts::*member;
    QStringView key;
    TValueStoreKind store_kind;
    TDBPropNameSpace name_space;
    QStringView default_value;
  };
  // All 71 options in member order.
  [[nodiscard]] static std::span<const Declaration> Declarations();

  std::array<uint64_t, 6> FColorRecs{};  // one colour entry per TColorRecKind
  TColorRecKinds FColorsValid;           // the entries that are loaded
  TBitmapCompressKind FBitmapCompressKind = bckNone;
  bool FBitmapCompressKindValid = false;

  TZVBOptsValue DVShowDocViewer;
  TZVBOptsValue DVShowReplaceMent;
  TZVBOptsValue WPDefSpeller;
  TZVBOptsValue WPDefDriver;
  TZVBOptsValue WPDriverValue;
  TZVBOptsValue SSDefDriver;
  TZVBOptsValue SSDriverValue;
  TZVBOptsValue EMSetEMailPrefix;
  TZVBOptsValue EMUseInternMailClient;
  TZVBOptsValue EMSSL;
  TZVBOptsValue DRSubjects;
  TZVBOptsValue DROurSign;
  TZVBOptsValue DRDocTemplate;
  TZVBOptsValue DRDocTemplateID;
  TZVBOptsValue DRReSubTime;
  TZVBOptsValue DRReSubDif;
  TZVBOptsValue FscNewDBRecord;
  TZVBOptsValue DNSubject;
  TZVBOptsValue DNProjID;
  TZVBOptsValue BMStart;
  TZVBOptsValue BMMaxCount;
  TZVBOptsValue Colors;
  TZVBOptsValue WARMonths;
  TZVBOptsValue WARSortToDate;
  TZVBOptsValue WARAcceptAll;
  TZVBOptsValue RCViewOpts;
  TZVBOptsValue TOShowExtendedPermanent;
  TZVBOptsValue TOShowExtInShortList;
  TZVBOptsValue TOBreakLines;
  TZVBOptsValue WPSpellOpts;
  TZVBOptsValue TCOpts;
  TZVBOptsValue OSSetUserDefLocale;
  TZVBOptsValue RBCGShowErrorList;
  TZVBOptsValue APSendMails;
  TZVBOptsValue APBringToFront;
  TZVBOptsValue LTZoom;
  TZVBOptsValue LTSpellcheck;
  TZVBOptsValue BiddShowCashDiscount;
  TZVBOptsValue BiddCmpColors;
  TZVBOptsValue WNShowDBNavi;
  TZVBOptsValue TAPIWatchAddr;
  TZVBOptsValue TAPIStdDial;
  TZVBOptsValue COCHCApproval;
  TZVBOptsValue COSubDiscount;
  TZVBOptsValue ODSenderLine;
  TZVBOptsValue ODOffice;
  TZVBOptsValue ODVAT;
  TZVBOptsValue HDLocation;
  TZVBOptsValue BDVGAEB;
  TZVBOptsValue BQUPUnits;
  TZVBOptsValue BMPComprKind;
  TZVBOptsValue CORetention;
  TZVBOptsValue COUseProjSerialNoForBill;
  TZVBOptsValue COWarantyPerc;
  TZVBOptsValue COWarantyPeriod;
  TZVBOptsValue BQLibSTLRec;
  TZVBOptsValue BQLibSTDParams;
  TZVBOptsValue BQTLKOpts;
  TZVBOptsValue DBDatabases;
  TZVBOptsValue SurfaceFontName;
  TZVBOptsValue SurfaceFontSizeMap;
  TZVBOptsValue SurfaceFontHeightMap;
  TZVBOptsValue BQOZNames;
  TZVBOptsValue TapiPrefix;
  TZVBOptsValue TapiPrefixInt;
  TZVBOptsValue TapiPrefixIntRepl;
  TZVBOptsValue LibDBDOpts;
  TZVBOptsValue LUStartDays;
  TZVBOptsValue LUStartDate;
  TZVBOptsValue RTFBQWriteOpts;
  TZVBOptsValue BQSumOpts;

  // Fills every option from the table and marks no colour as loaded.
  void Init();
  // Empties every option.
  void Clear();
};

// The program-wide option table (main thread).
[[nodiscard]] TZVBOpts& ZVBOpts();
