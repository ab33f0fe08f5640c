#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces the settings panes are built from: titled sections stacked in a scrolling page,
// and the small grey caption lines under them. Main thread.
namespace SettingsSections {

// A page that scrolls inside `pane` (which gets the page's layout); its sections are added
// to the returned column.
QVBoxLayout *scrollingPage(QWidget &pane);
// A titled section (no title: none shown) appended to `column`; rows go into the form.
QFormLayout *section(QVBoxLayout &column, const QString &title);
// A word-wrapped line in the caption font and the secondary colour.
QLabel *caption(const QString &text);

} // namespace SettingsSections
