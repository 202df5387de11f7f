// What editability knows of the usual item kinds, for the tables of which cells (grid) and entries
// (detail view) take typed values.
#pragma once

#include "app/widgets/UMain.Grid.h"

struct ItemEditInfos {
  ItemEditInfos() {
    position.IsQuantityAble = position.IsUPAble = position.IsDiscountAble = true;
    free_quantity = position;
    free_quantity.IsFreeQuantity = true;
    split = position;
    split.IsUPSplitt = true;
    markup.IsMarkupPos = markup.IsDiscountAble = true;
    section.IsDiscountAble = true;
    sub_descr.IsQuantityAble = true;
    sub_descr_free = sub_descr;
    sub_descr_free.IsFreeQuantity = true;
  }
  // `info` of an item removed in the estimate (its own removal or a parent's).
  static TItemEditInfo Removed(TItemEditInfo info) {
    info.IsRemoved = true;
    return info;
  }

  TItemEditInfo position;        // quantity, unit price, discount
  TItemEditInfo free_quantity;   // a position whose quantity the bidder gives
  TItemEditInfo split;           // a position with a split unit price
  TItemEditInfo markup;          // a markup item
  TItemEditInfo section;         // a BQ or section
  TItemEditInfo sub_descr;       // a sub-description with a quantity
  TItemEditInfo sub_descr_free;  // the same with a free quantity
  TItemEditInfo remark;          // takes nothing
};
