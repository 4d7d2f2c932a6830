#pragma once
// Style sheets that several widgets of one template carry word for word
// are parsed once per widget by Qt. ShareStyleSheets moves each such group
// into one sheet on the nearest widget that holds the group (never the
// root), its rules narrowed to the group's widgets by a property, so that
// the sheet is parsed once and every widget looks as before. GUI thread only.

#include <QWidget>

namespace kerrow::qt {

// Moves what can be moved without changing any widget's look and leaves
// the rest in place: a group stays where it is when only `root` holds all
// of it, when its sheet has a rule that may reach other widgets
// (combinators, comments), when one of its widgets has children of its
// own, or when a sheet lies between it and its holder or on the holder.
// Returns how many widget sheets were moved.
int ShareStyleSheets(QWidget* root);

}  // namespace kerrow::qt
