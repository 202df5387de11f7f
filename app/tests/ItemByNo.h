// The first item of a BQ whose number, trimmed, is `no` ("01.0010."); nullptr when none.
#pragma once

#include <QString>

#include "model/RUZU.DB.Project.BQ.h"

namespace apptest {

inline TBQItem* ItemByNo(TBQItem* bq, const QString& no) {
  TBQItem* found = nullptr;
  if (bq == nullptr) return nullptr;
  bq->Enum(
      [&](TBQItem* item) {
        if (found == nullptr && item->FNo().AsString().trimmed() == no) found = item;
      },
      true);
  return found;
}

}  // namespace apptest
