/*
 * Builds the shared frame of a settings pane: scrollingPage returns a column, section appends a
 * titled form to it, and caption makes small grey text that the caller places.
 */
#include "app/SettingsSections.h"

#include "widgets/PlainLabel.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SettingsSections {

QVBoxLayout *scrollingPage(QWidget &pane)
{
    // Neither widget has a parent yet: setWidget hands the page to the scroll area and addWidget
    // hands that to the pane, which then deletes both.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The resizable page follows the pane's width, so content that cannot shrink that far is cut
    // off rather than scrolled sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // Tight: the window is small and every section should show without scrolling where it can.
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(&pane);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return column;
}

QFormLayout *section(QVBoxLayout &column, const QString &title)
{
    auto *box = new QGroupBox(title);
    auto *form = new QFormLayout(box);
    form->setContentsMargins(10, 6, 10, 6);
    form->setVerticalSpacing(5);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    column.addWidget(box);
    return form;
}

QLabel *caption(const QString &text)
{
    auto *label = new PlainLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    // Relative to the label's own font: 10 pt becomes 8.5 pt.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace SettingsSections
