// Which control of the window shows which column of which data set: the one map of the window's
// data-bound controls. A bound control shows the display text of its column in the data set's current
// row, empty when the data set is closed or has no row.
#pragma once

#include <array>

namespace varzelun::window {

enum class BoundSet { SetT, QBT, PayamT };

struct BoundField {
    const char* control;
    BoundSet dataSet;
    const char* column;
};

// clang-format off
inline constexpr std::array<BoundField, 13> BoundFields{{
    {"DBText4", BoundSet::SetT,   "BName"},
    {"cyclet",  BoundSet::SetT,   "CycleTime"},
    {"numberc", BoundSet::SetT,   "NumberCart"},
    {"CycleP",  BoundSet::SetT,   "CyclePayam"},
    {"IDB",     BoundSet::QBT,    "ID"},
    {"DBText5", BoundSet::QBT,    "ltime"},
    {"DBText1", BoundSet::QBT,    "Word"},
    {"DBText3", BoundSet::QBT,    "Word"},
    {"DBMemo4", BoundSet::QBT,    "meaning"},
    {"DBMemo2", BoundSet::QBT,    "synonym"},
    {"DBMemo3", BoundSet::QBT,    "difinition"},
    {"DBMemo1", BoundSet::QBT,    "antonym"},
    {"Payam",   BoundSet::PayamT, "Jomle"},
}};
// clang-format on

} // namespace varzelun::window
